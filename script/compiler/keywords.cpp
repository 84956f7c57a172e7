/*
 * Builds two tables at compile time: rows with hash and token for finding reserved words, and
 * display names indexed by token number. A lookup hashes the word, then compares spellings,
 * ignoring case, in the rows whose hash agrees. Some display names come from string resources
 * instead: initKeywords puts them in the compiler globals, termKeywords drops them, and tokenName
 * draws on both sources. initKeywords therefore has to run before tokenName is asked for one of
 * those names.
 */
#include "script/compiler/keywords.h"

#include <array>

#include "script/compiler/compiler_globals.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/message_texts.h"
#include "script/compiler/tokens.h"

namespace compiler {

namespace {

// A spelling paired with its token. kWords uses it for reserved words as the source writes them,
// kDisplayRows for names that are shown but not looked up.
struct Word {
    const char* name;
    std::uint16_t token;
};

// In the table's order, which decides nothing but is kept as the language
// defines it.
constexpr Word kWords[KEYWORD_COUNT] = {
    {"static", TOK_STATIC},     {"global", TOK_GLOBAL},   {"private", TOK_PRIVATE}, {"public", TOK_PUBLIC},
    {"sub", TOK_SUB},           {"byval", TOK_BYVAL},     {"as", TOK_AS},           {"let", TOK_LET},
    {"set", TOK_SET},           {"if", TOK_IF},           {"then", TOK_THEN},       {"else", TOK_ELSE},
    {"elseif", TOK_ELSEIF},     {"end", TOK_END},         {"goto", TOK_GOTO},       {"exit", TOK_EXIT},
    {"while", TOK_WHILE},       {"wend", TOK_WEND},       {"for", TOK_FOR},         {"to", TOK_TO},
    {"step", TOK_STEP},         {"next", TOK_NEXT},       {"do", TOK_DO},           {"const", TOK_CONST},
    {"dim", TOK_DIM},           {"on", TOK_ON},           {"error", TOK_ERROR_KW},  {"resume", TOK_RESUME},
    {"and", TOK_AND},           {"or", TOK_OR},           {"xor", TOK_XOR},         {"not", TOK_NOT},
    {"imp", TOK_IMP},           {"eqv", TOK_EQV},         {"like", TOK_LIKE},       {"function", TOK_FUNCTION},
    {"string", TOK_STRING_KW},  {"integer", TOK_INTEGER}, {"long", TOK_LONG},       {"single", TOK_SINGLE},
    {"double", TOK_DOUBLE},     {"text", TOK_TEXT},       {"date$", TOK_DATE_S},    {"time$", TOK_TIME_S},
    {"err", TOK_ERR},           {"select", TOK_SELECT},   {"case", TOK_CASE},       {"is", TOK_IS},
    {"declare", TOK_DECLARE},   {"lib", TOK_LIB},         {"alias", TOK_ALIAS},     {"rem", TOK_REM},
    {"call", TOK_CALL},         {"open", TOK_OPEN},       {"input", TOK_INPUT},     {"output", TOK_OUTPUT},
    {"append", TOK_APPEND},     {"line", TOK_LINE},       {"print", TOK_PRINT},     {"spc", TOK_SPC},
    {"tab", TOK_TAB},           {"seek", TOK_SEEK},       {"width", TOK_WIDTH},     {"lock", TOK_LOCK},
    {"unlock", TOK_UNLOCK},     {"get", TOK_GET},         {"put", TOK_PUT},         {"write", TOK_WRITE},
    {"close", TOK_CLOSE},       {"mid$", TOK_MID_S},      {"redim", TOK_REDIM},     {"defint", TOK_DEFINT},
    {"deflng", TOK_DEFLNG},     {"defsng", TOK_DEFSNG},   {"defdbl", TOK_DEFDBL},   {"defstr", TOK_DEFSTR},
    {"mod", TOK_MOD},           {"stop", TOK_STOP},       {"loop", TOK_LOOP},       {"until", TOK_UNTIL},
    {"gosub", TOK_GOSUB},       {"return", TOK_RETURN},   {"option", TOK_OPTION},   {"base", TOK_BASE},
    {"input$", TOK_INPUT_S},    {"name", TOK_NAME},       {"chr$", TOK_CHR_S},      {"len", TOK_LEN},
    {"type", TOK_TYPE},         {"binary", TOK_BINARY},   {"random", TOK_RANDOM},   {"access", TOK_ACCESS},
    {"read", TOK_READ},         {"shared", TOK_SHARED},   {"lset", TOK_LSET},       {"rset", TOK_RSET},
    {"compare", TOK_COMPARE},   {"new", TOK_NEW},         {"nothing", TOK_NOTHING}, {"any", TOK_ANY},
    {"preserve", TOK_PRESERVE},
};

constexpr std::size_t length(const char* s)
{
    std::size_t n = 0;
    while (s[n] != '\0') ++n;
    return n;
}

// Evaluated as a constant expression, so the list must hold exactly KEYWORD_COUNT entries: one too
// many does not compile, and one too few leaves a null name whose length cannot be taken.
constexpr std::array<KeywordRow, KEYWORD_COUNT> makeRows()
{
    std::array<KeywordRow, KEYWORD_COUNT> rows{};
    for (int i = 0; i < KEYWORD_COUNT; ++i) {
        std::string_view name(kWords[i].name, length(kWords[i].name));
        // The type character stays in the name and is also kept apart: "mid$" gets '$', "mod" gets
        // 0. hashWord passes over '$', so "date$" hashes like "date".
        rows[i] = {hashWord(name), name.back() == '$' ? '$' : '\0', kWords[i].name, kWords[i].token};
    }
    return rows;
}

constexpr std::array<KeywordRow, KEYWORD_COUNT> kRows = makeRows();

// Both ends of the token range have a slot, hence the 1 added.
constexpr int kNameCount = TOK_LAST - TOK_CONSTANT + 1;

// Display names of the tokens that are not single words of the source.
// clang-format off
constexpr Word kDisplayRows[] = {
    {"is not", TOK_IS_NOT}, {"end sub", TOK_END_SUB}, {"end func", TOK_END_FUNCTION}, {"end if", TOK_END_IF},
    {"end select", TOK_END_SELECT}, {"end type", TOK_END_TYPE}, {".", TOK_DOT}, {"<>", TOK_NE}, {">", TOK_GT},
    {">=", TOK_GE}, {"<", TOK_LT}, {"<=", TOK_LE}, {"-", TOK_UNARY_MINUS},
};
// clang-format on

// Tokens without a source form show as empty items.
// clang-format off
constexpr std::uint16_t kEmptyNames[] = {
    TOK_COMMAND_FUNCTION, TOK_END_DIALOG, TOK_DIALOG_BLOCK, TOK_DIALOG, 366, 367, 368, 369, 370, 371,
    373, 374, 375, 376, 377, TOK_OBJECT_TYPE, TOK_NO_SOURCE_381, TOK_NO_SOURCE_382,
};
// clang-format on

// Tokens whose display names come from the strings NAME_RESERVED_NAME onwards, in that order.
constexpr std::uint16_t kLoadedTokens[LOADED_NAME_COUNT] = {
    TOK_RESERVED_NAME, TOK_COMMAND, TOK_FUNCTION_NAME, TOK_STRING, TOK_CONSTANT, TOK_NUMBER, TOK_EOL, TOK_IDENTIFIER,
};

// Fills the slots in three passes, a later pass replacing what an earlier one wrote. Slots that no
// pass reaches stay null. A token outside TOK_CONSTANT to TOK_LAST would index outside the array
// and stop the compile-time evaluation.
constexpr std::array<const char*, kNameCount> makeNames()
{
    std::array<const char*, kNameCount> names{};
    for (const KeywordRow& row : kRows) names[row.token - TOK_CONSTANT] = row.name;
    for (const Word& row : kDisplayRows) names[row.token - TOK_CONSTANT] = row.name;
    for (std::uint16_t token : kEmptyNames) names[token - TOK_CONSTANT] = "";
    return names;
}

constexpr std::array<const char*, kNameCount> kNames = makeNames();

char lower(char c)
{
    // Changes ASCII letters alone, whatever the locale; bytes from 0x80 up must match exactly.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // The loop indexes b by the size of a, so the sizes must agree first. This also keeps "date"
    // and "date$" apart.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// The hash must come from hashWord on the same word, or a reserved word goes unfound. It has 8
// bits and covers at most seven characters, so different words can share one and the spelling
// decides. For "As", a is 10 and s is 28: 10 * 38 + 28 = 408, kept as 152.
const KeywordRow* findKeyword(std::string_view word, std::uint8_t hash)
{
    for (const KeywordRow& row : kRows)
        if (row.hash == hash && equalsIgnoringCase(row.name, word)) return &row;
    return nullptr;
}

const KeywordRow* findKeyword(std::string_view word)
{
    return findKeyword(word, hashWord(word));
}

// Does nothing while the names are loaded. String NAME_RESERVED_NAME + i belongs to
// kLoadedTokens[i], so the two orders must change together.
void initKeywords()
{
    CompilerGlobals& g = globals();
    if (g.keywordsReady) return;
    for (int i = 0; i < LOADED_NAME_COUNT; ++i) {
        const char* text = compilerString(static_cast<std::uint16_t>(NAME_RESERVED_NAME + i));
        // The pointer itself is kept, so the text must stay in place until termKeywords. A missing
        // string becomes an empty name, not null.
        g.loadedNames[i] = text != nullptr ? text : "";
    }
    g.keywordsReady = true;
}

// Clears the pointers without freeing the strings, and drops the flag so that a later initKeywords
// loads them afresh.
void termKeywords()
{
    CompilerGlobals& g = globals();
    if (!g.keywordsReady) return;
    for (const char*& name : g.loadedNames) name = nullptr;
    g.keywordsReady = false;
}

const char* tokenName(std::uint16_t token)
{
    // Keeps the index into kNames within its bounds. The loaded names are tried before that table.
    if (token < TOK_CONSTANT || token > TOK_LAST) return nullptr;
    for (int i = 0; i < LOADED_NAME_COUNT; ++i)
        if (kLoadedTokens[i] == token) return globals().loadedNames[i];
    return kNames[token - TOK_CONSTANT];
}

}  // namespace compiler
