/*
 * Checks how the compiler turns source words into numbers and back. A word is first looked up
 * among the keywords; other words get an id from a process-wide counter, and id and type character
 * together form a name key. Prototype and constant tables, searched by that id, then decide which
 * token a word is classified as. Most tests work on a fresh ContextFixture, and classification
 * leaves its details in the context's value, which has to be read before the next word is
 * classified.
 */
#include "script/compiler/name_table.h"

#include <gtest/gtest.h>

#include <string>

#include "compiler_test_support.h"
#include "platform/byte_codec.h"
#include "script/compiler/constant_table.h"
#include "script/compiler/keywords.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/prototype_table.h"
#include "script/compiler/tokens.h"

namespace compiler {
namespace {

using test::ContextFixture;

TEST(Keywords, HashCountsTheFirstSevenCharacters)
{
    struct Case {
        const char* word;
        std::uint8_t hash;
    };
    // The running value is multiplied by 38 before a character is added, and eight bits are kept:
    // "a1" gives 10 * 38 + 1 = 381, less 256 is 125. A character outside the range is skipped
    // without multiplying, so "a0" hashes like "a" and "x$" like "x". '@' lies inside the range
    // and adds 0, but still multiplies: 380 - 256 = 124.
    const Case cases[] = {
        {"a", 10},   {"A", 10},  {"ab", 135},  // 10 * 38 + 11 = 391
        {"a1", 125}, {"a0", 10}, {"a_", 160},  // '0' is outside '1'..'z'
        {"a@", 124}, {"x$", 33}, {"", 0},     {"abcdefg", hashWord("ABCDEFG")}, {"abcdefgXYZ", hashWord("abcdefg")},
    };
    for (const Case& c : cases) EXPECT_EQ(hashWord(c.word), c.hash) << c.word;
}

TEST(Keywords, EveryReservedWordIsFoundIgnoringCase)
{
    const char* words[] = {"static", "GLOBAL", "Sub", "eNd", "date$", "DATE$", "mid$", "preserve", "mod", "text"};
    const std::uint16_t tokens[] = {TOK_STATIC, TOK_GLOBAL, TOK_SUB,      TOK_END, TOK_DATE_S,
                                    TOK_DATE_S, TOK_MID_S,  TOK_PRESERVE, TOK_MOD, TOK_TEXT};
    for (std::size_t i = 0; i < std::size(words); ++i) {
        const KeywordRow* row = findKeyword(words[i]);
        ASSERT_NE(row, nullptr) << words[i];
        EXPECT_EQ(row->token, tokens[i]) << words[i];
    }
    // The type character is part of a reserved word, so date$ is found and date is not.
    EXPECT_EQ(findKeyword("date"), nullptr);
    EXPECT_EQ(findKeyword("ends"), nullptr);
    EXPECT_EQ(findKeyword("mid$")->typeChar, '$');
    EXPECT_EQ(findKeyword("mid"), nullptr);
    EXPECT_EQ(findKeyword("dim")->typeChar, 0);

    // Each of the 101 words names its own token.
    int found = 0;
    for (std::uint16_t token = TOK_STATIC; token <= TOK_LAST; ++token) {
        const char* name = tokenName(token);
        // Tokens without a name, and names that have no keyword row, are passed over; the count
        // after the loop is what shows that no row was missed.
        if (name == nullptr || *name == '\0') continue;
        const KeywordRow* row = findKeyword(name);
        if (row == nullptr) continue;
        EXPECT_EQ(row->token, token) << name;
        ++found;
    }
    EXPECT_EQ(found, KEYWORD_COUNT);
}

TEST(Names, IdentifiersGetIdsAboveTheTokens)
{
    ContextFixture f;
    CompilerContext& c = *f.context;
    EXPECT_EQ(classifyIdentifier(c, "Total%"), TOK_IDENTIFIER);
    NameKey total = c.value.nameKey;
    // Ids below FIRST_NAME_ID are token numbers, so the id alone tells a reserved word from an
    // identifier.
    EXPECT_GE(nameIdOf(total), FIRST_NAME_ID);
    EXPECT_EQ(typeCharOf(total), '%');
    EXPECT_EQ(classifyIdentifier(c, "TOTAL"), TOK_IDENTIFIER);
    EXPECT_EQ(c.value.nameKey, makeNameKey(nameIdOf(total), 0)) << "one name, any case and type character";
    EXPECT_EQ(registerName(c, "total$"), makeNameKey(nameIdOf(total), '$'));
    EXPECT_NE(nameIdOf(registerName(c, "other")), nameIdOf(total));
}

TEST(Names, ReservedWordsRegisterUnderTheirTokens)
{
    ContextFixture f;
    EXPECT_EQ(registerName(*f.context, "mid$"), makeNameKey(TOK_MID_S, '$'));
    EXPECT_EQ(registerName(*f.context, "Name"), makeNameKey(TOK_NAME, 0));
    EXPECT_GE(nameIdOf(registerName(*f.context, "name$")), FIRST_NAME_ID) << "not the reserved word itself";
}

TEST(Names, NameTextIsCutToTheBuffer)
{
    ContextFixture f;
    CompilerContext& c = *f.context;
    // With its '$' the name has 80 characters. The 80-byte buffer needs one byte for the
    // terminator and so loses the '$', while the 90-byte one holds it all.
    std::string name(79, 'q');
    NameKey key = registerName(c, name + "$");
    char buffer[80];
    ASSERT_NE(nameText(c, key, buffer, sizeof buffer), nullptr);
    EXPECT_EQ(std::string(buffer), name);
    char wide[90];
    EXPECT_EQ(std::string(nameText(c, key, wide, sizeof wide)), name + "$");
    EXPECT_STREQ(nameText(c, makeNameKey(TOK_END_SUB, 0), wide, sizeof wide), "end sub");
    // The id after the one just given out belongs to no name yet, and the answer is null rather
    // than an empty text.
    EXPECT_EQ(nameText(c, makeNameKey(static_cast<std::uint16_t>(nameIdOf(key) + 1), 0), wide, sizeof wide), nullptr);
    EXPECT_EQ(nameText(c, 'x', wide, sizeof wide), nullptr);
}

TEST(Names, SingleCharacterNames)
{
    ContextFixture f;
    CompilerContext& c = *f.context;
    // The type character does not count towards the length, and the letter keeps the case it was
    // registered in. Zero means that the name is not a single character.
    EXPECT_EQ(singleCharacterName(c, registerName(c, "a%")), 'a');
    EXPECT_EQ(singleCharacterName(c, registerName(c, "Z")), 'Z');
    EXPECT_EQ(singleCharacterName(c, registerName(c, "ab")), 0);
    EXPECT_EQ(singleCharacterName(c, makeNameKey(TOK_UNARY_MINUS, 0)), 0);
}

TEST(Names, ModuleNamesLongerThanAWordAreRefused)
{
    ContextFixture f;
    int code = test::abortCodeOf([&] { registerName(*f.context, std::string(81, 'm')); });
    EXPECT_EQ(code, ABORT_REPORTED);
    EXPECT_EQ(f.context->messages.lastMessage, MSG_IDENTIFIER_TOO_LONG);
}

// Registers distinct names until the compilation is abandoned; the count.
int registerUntilAbort(CompilerContext& context, std::size_t length, int limit)
{
    // The counter lives outside the lambda so that it survives the abort, and it goes up after
    // registerName returns, so the refused name is not counted.
    int registered = 0;
    test::abortCodeOf([&] {
        for (; registered < limit; ++registered) {
            std::string name = std::to_string(registered);
            // Pads the number to the wanted length: length 4 and number 2 give "n__2". The min
            // keeps the unsigned subtraction from wrapping when the number has more digits than
            // there is room for.
            registerName(context, "n" + std::string(length - 1 - std::min(name.size(), length - 1), '_') + name);
        }
    });
    return registered;
}

TEST(Names, IdsNeverWrapPastTheLastId)
{
    // The id counter is process-wide: give it back so later tests in this
    // process still have names to hand out.
    struct RestoreCounter {
        decltype(globals().nextNameId) saved = globals().nextNameId;
        ~RestoreCounter() { globals().nextNameId = saved; }
    } restore;
    // Three ids are left, MAX_NAME_ID - 2 to MAX_NAME_ID, so the fourth name is refused.
    globals().nextNameId = MAX_NAME_ID - 2;
    ContextFixture f;
    EXPECT_EQ(registerUntilAbort(*f.context, 4, 10), 3);
    EXPECT_EQ(f.context->messages.lastMessage, MSG_OUT_OF_IDENTIFIER_SPACE);
    // Registering a known name finds its entry and takes no new id, so this works with the counter
    // used up.
    EXPECT_EQ(nameIdOf(registerName(*f.context, "n__2")), MAX_NAME_ID) << "the names made keep their ids";

    // From here one more step would wrap a 16-bit counter to 0, among the token numbers; not one
    // name may be given out.
    globals().nextNameId = 0xFFFF;
    ContextFixture full;
    EXPECT_EQ(registerUntilAbort(*full.context, 4, 10), 0);
}

TEST(Names, PoolIsLimitedTo64KB)
{
    ContextFixture f;
    // The limit of 9000 lies far beyond what the pool holds, so the pool ends the loop. At 86
    // bytes a name, the bounds below accept 698 to 762 names.
    int registered = registerUntilAbort(*f.context, MAX_NAME_LENGTH, 9000);
    EXPECT_EQ(f.context->messages.lastMessage, MSG_OUT_OF_STRING_SPACE);
    EXPECT_EQ(f.log.messages.back().text, "Out of string storage space");
    EXPECT_GT(registered * 86, 60000);
    EXPECT_LT(registered * 86, 65536);
}

// Appends a prototype record of a kind to the own set, as the loaders do.
void addPrototype(CompilerContext& context, NameKey key, std::uint16_t kind, std::uint16_t flags = 0)
{
    unsigned char* table = context.views.own().part[PART_PROTOTYPES];
    std::uint16_t used = platform::get16(table + PT_USED);
    // Rounds the used size up to a multiple of 4, so that records start aligned: 10 becomes 12,
    // and 12 stays 12.
    std::uint16_t at = static_cast<std::uint16_t>((used + 3) & ~3);
    std::uint16_t last = platform::get16(table + PT_LAST_RECORD);
    unsigned char* record = table + at;
    std::memset(record, 0, PROTOTYPE_SIZE);
    // Records are chained backwards by distance, starting from PT_LAST_RECORD; 0 marks the first
    // record and ends the chain.
    platform::put16(record + PR_BACK, last == 0 ? 0 : static_cast<std::uint16_t>(at - last));
    platform::put16(record + PR_FLAGS, flags);
    platform::put16(record + PR_NAME, nameIdOf(key));
    record[PR_TYPE_CHAR] = static_cast<unsigned char>(typeCharOf(key));
    platform::put32(record + PR_KIND, kind);
    platform::put16(table + PT_LAST_RECORD, at);
    platform::put16(table + PT_USED, static_cast<std::uint16_t>(at + PROTOTYPE_SIZE));
}

TEST(Names, WordsAreClassifiedByWhatTheyName)
{
    ContextFixture f;
    CompilerContext& c = *f.context;
    NameKey left = registerName(c, "left$");
    addPrototype(c, left, PROTO_FUNCTION);
    NameKey beep = registerName(c, "beep");
    addPrototype(c, beep, PROTO_STATEMENT);
    NameKey seekish = registerName(c, "where$");
    addPrototype(c, seekish, PROTO_FUNCTION);
    // The same name has a record of each kind, and the search must take both into account to give
    // TOK_COMMAND_FUNCTION.
    addPrototype(c, seekish, PROTO_STATEMENT);
    NameKey mine = registerName(c, "Mine");
    addPrototype(c, mine, PROTO_SCRIPT_SUB);
    NameKey plain = registerName(c, "plain");
    addPrototype(c, plain, PROTO_SCRIPT_SUB, PF_NO_ROUTINE_NUMBER);
    NameKey pi = registerName(c, "PI");
    double value = 3.25;
    addConstant(c, nameIdOf(pi), VT_DOUBLE, 0, &value);

    struct Case {
        const char* word;
        std::uint16_t token;
    };
    // "left" shares its id with left$ but not the type character of the prototype, so it is a
    // reserved name and no function. A constant is found by id alone, so "pi#" is still PI. The
    // flag on plain's prototype leaves it an ordinary identifier, unlike mine.
    const Case cases[] = {
        {"LEFT$", TOK_FUNCTION_NAME}, {"left", TOK_RESERVED_NAME},
        {"beep", TOK_COMMAND},        {"where$", TOK_COMMAND_FUNCTION},
        {"mine", TOK_COMMAND},        {"plain", TOK_IDENTIFIER},
        {"pi", TOK_CONSTANT},         {"pi#", TOK_CONSTANT},
        {"fresh", TOK_IDENTIFIER},
    };
    for (const Case& k : cases) EXPECT_EQ(classifyText(c, k.word), k.token) << k.word;

    classifyText(c, "left$");
    EXPECT_EQ(c.value.prototypeKind, PROTO_FUNCTION);
    EXPECT_EQ(c.value.nameKey, left);
    classifyText(c, "pi");
    EXPECT_EQ(c.value.constantName, pi);
    Operand constant;
    ASSERT_TRUE(constantOperand(c, nameIdOf(pi), &constant));
    EXPECT_EQ(constant.typeWord, TW_CONSTANT | VT_DOUBLE);
    EXPECT_EQ(constant.value.dbl, 3.25);
}

TEST(Names, StringConstantsClassifyAsWords)
{
    ContextFixture f;
    CompilerContext& c = *f.context;
    NameKey beep = registerName(c, "beep");
    addPrototype(c, beep, PROTO_STATEMENT);
    Operand value;
    // The text of the constant goes through the same classification as a source word: a known name
    // gives its key, a reserved word its token, and a new word is registered on the spot.
    EXPECT_EQ(nameOfStringConstant(c, addStringConstant(c, CONSTANT_UNNAMED, "Beep"), value), beep);
    EXPECT_EQ(nameOfStringConstant(c, addStringConstant(c, CONSTANT_UNNAMED, "then"), value), TOK_THEN);
    NameKey fresh = nameOfStringConstant(c, addStringConstant(c, CONSTANT_UNNAMED, "Field1"), value);
    EXPECT_EQ(fresh, registerName(c, "field1"));
}

}  // namespace
}  // namespace compiler
