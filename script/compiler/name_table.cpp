/*
 * Turns the text of a word into a 16-bit id and back, over two raw blocks per symbol set: an index
 * whose slot n stands for id first + n, and a pool of text records that point back to their slots.
 * A lookup walks the pools of the views, starting with view 0, the own set, and a text that none
 * of them knows is appended to the own set. The scanner's path runs from classifyWord through the
 * keyword table to findOrRegister and identifierToken, which leave what they learn in
 * context.value. When a procedure ends, its slots go into a free list while their texts stay in
 * the pool. Growing may move a block, so pointers into it are fetched again after a resize.
 */
#include "script/compiler/name_table.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_codec.h"
#include "script/compiler/compile_abort.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/compiler_globals.h"
#include "script/compiler/compiler_memory.h"
#include "script/compiler/constant_table.h"
#include "script/compiler/keywords.h"
#include "script/compiler/lexer.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/messages.h"
#include "script/compiler/prototype_table.h"
#include "script/compiler/tokens.h"

namespace compiler {

using platform::get16;
using platform::put16;

namespace {

// Name index (part 1): header, then one entry per index.
constexpr std::size_t IX_FIRST_ID = 0;
// Inclusive. While the set is open this is the limit for new ids; shrinkNameTables lowers it to
// the last slot handed out.
constexpr std::size_t IX_LAST_ID = 2;
constexpr std::size_t IX_CAPACITY = 4;
// Counts the slots ever handed out. A released slot stays counted and waits in the free list.
constexpr std::size_t IX_COUNT = 6;
// Head of a linked list of released slots, threaded through ENTRY_RECORD and ended by NO_INDEX.
constexpr std::size_t IX_FREE_HEAD = 8;
constexpr std::size_t IX_HEADER = 10;
// Entry: the record's offset in the pool (the next free index while the
// entry is free) and the procedure that registered the name.
constexpr std::size_t IX_ENTRY = 4;
constexpr std::size_t ENTRY_RECORD = 0;
constexpr std::size_t ENTRY_PROCEDURE = 2;
constexpr std::uint16_t INDEX_GROWTH = 1000;
constexpr std::uint16_t NO_INDEX = 0xFFFF;
// Stands in ENTRY_PROCEDURE of a free slot. It differs from 0, which marks a module-level name
// that is not released.
constexpr std::uint16_t RELEASED_SCOPE = 0xFFFF;

// Name pool (part 2): header, then name records.
constexpr std::size_t PL_CAPACITY = 0;  // bytes of records the block has room for
// The header is not counted, so the next record goes to PL_HEADER + used.
constexpr std::size_t PL_USED = 2;
constexpr std::size_t PL_RECORD_COUNT = 4;
constexpr std::size_t PL_HEADER = 12;
constexpr std::uint16_t POOL_CAPACITY = 4000;
constexpr std::uint16_t POOL_GROWTH = 4000;
// Record: index relative to the set's first id (NO_INDEX when the name has
// no id now), hash, record length, the name without its type character, NUL;
// padded to an even length.
constexpr std::size_t REC_INDEX = 0;
constexpr std::size_t REC_HASH = 2;
// One byte for the whole record. The longest name of 80 characters needs 86 bytes, so it fits.
constexpr std::size_t REC_LENGTH = 3;
constexpr std::size_t REC_NAME = 4;

unsigned char* indexEntry(unsigned char* index, std::uint16_t i)
{
    return index + IX_HEADER + IX_ENTRY * i;
}

// The view points into the pool block and lasts only until that block is resized.
std::string_view recordName(const unsigned char* record)
{
    const char* name = reinterpret_cast<const char*>(record + REC_NAME);
    return {name, strnlen(name, record[REC_LENGTH] - REC_NAME)};
}

struct FoundName {
    int view = -1;
    unsigned char* record = nullptr;
};

// A linear walk that compares the one-byte hash first and the text only when the hashes agree.
// Case is ignored and the type character is not part of the text, so a$ and A% share one record.
// No match gives view -1 and a null record.
FoundName findName(CompilerContext& context, std::string_view name, std::uint8_t hash)
{
    SetViews& views = context.views;
    for (int v = 0; v < views.count(); ++v) {
        unsigned char* pool = views[v].part[PART_NAME_POOL];
        if (pool == nullptr) continue;
        unsigned char* end = pool + PL_HEADER + get16(pool + PL_USED);
        for (unsigned char* record = pool + PL_HEADER; record < end; record += record[REC_LENGTH]) {
            if (record[REC_LENGTH] == 0) break;  // a damaged pool ends the walk
            if (record[REC_HASH] != hash || !equalsIgnoringCase(recordName(record), name)) continue;
            // Only the own set releases names; a stored set's name always has an id.
            if (get16(record + REC_INDEX) == NO_INDEX && v != 0) continue;
            return {v, record};
        }
    }
    return {};
}

[[noreturn]] void outOfIdentifiers(CompilerContext& context)
{
    reportError(context, MSG_OUT_OF_IDENTIFIER_SPACE);
    abortCompile(context, ABORT_REPORTED);
}

// A new index in the own set. Ids stay inside the set's range and never pass
// MAX_NAME_ID, so they cannot reach another set's ids or wrap into tokens.
std::uint16_t newNameId(CompilerContext& context)
{
    SymbolSetView& own = context.views.own();
    unsigned char* index = own.part[PART_NAME_INDEX];
    std::uint16_t count = get16(index + IX_COUNT);
    std::uint16_t capacity = get16(index + IX_CAPACITY);
    std::uint16_t freeHead = get16(index + IX_FREE_HEAD);
    // Released slots are used up before the index grows. The slot's record word holds the next
    // free index: with head 7 and 3 stored in slot 7, the call returns 7 and the head becomes 3.
    if (freeHead != NO_INDEX) {
        put16(index + IX_FREE_HEAD, get16(indexEntry(index, freeHead) + ENTRY_RECORD));
        return freeHead;
    }
    // Summed in 32 bits so that the test cannot be passed by wrapping: first id 65000 and count
    // 600 give 65600, which is above the limit, where 16 bits would give 64.
    std::uint32_t id = std::uint32_t{get16(index + IX_FIRST_ID)} + count;
    if (id > get16(index + IX_LAST_ID)) outOfIdentifiers(context);
    // Grows one slot early: a capacity of 1000 becomes 2000 when the count is 999.
    if (count + 1 >= capacity) {
        std::uint32_t grown = std::uint32_t{capacity} + INDEX_GROWTH;
        if (!resizePart(own, PART_NAME_INDEX, IX_HEADER + IX_ENTRY * grown)) outOfIdentifiers(context);
        // The resize may have moved the block, so the old pointer must not be used for the writes
        // below.
        index = own.part[PART_NAME_INDEX];
        put16(index + IX_CAPACITY, static_cast<std::uint16_t>(grown));
    }
    put16(index + IX_COUNT, static_cast<std::uint16_t>(count + 1));
    return count;
}

// Appends a name record to the own pool and returns its offset in the pool.
std::uint16_t addNameText(CompilerContext& context, std::string_view name, std::uint8_t hash, std::uint16_t index)
{
    SymbolSetView& own = context.views.own();
    unsigned char* pool = own.part[PART_NAME_POOL];
    // Four bytes of head, the text and its NUL, rounded up to even: "abc" takes 8 bytes and "abcd"
    // takes 10.
    std::size_t length = (name.size() + REC_NAME + 1 + 1) & ~std::size_t{1};
    std::uint16_t used = get16(pool + PL_USED);
    std::uint16_t capacity = get16(pool + PL_CAPACITY);
    // A record that would fill the block exactly also makes it grow. One growth step is enough, as
    // a record is far shorter than 4000 bytes.
    if (used + length >= capacity) {
        std::size_t grown = std::size_t{capacity} + POOL_GROWTH;
        if (PL_HEADER + grown > MAX_BLOCK_SIZE || !resizePart(own, PART_NAME_POOL, PL_HEADER + grown)) {
            reportError(context, MSG_OUT_OF_STRING_SPACE);
            abortCompile(context, ABORT_REPORTED);
        }
        pool = own.part[PART_NAME_POOL];
        put16(pool + PL_CAPACITY, static_cast<std::uint16_t>(grown));
    }
    // Counted from the start of the block, header included, so lookUpId can add it to the pool
    // pointer directly. The first record of an empty pool is at 12.
    std::uint16_t offset = static_cast<std::uint16_t>(PL_HEADER + used);
    unsigned char* record = pool + offset;
    // Clearing first supplies the closing NUL and the padding byte, since only the characters are
    // copied below.
    std::memset(record, 0, length);
    put16(record + REC_INDEX, index);
    record[REC_HASH] = hash;
    record[REC_LENGTH] = static_cast<unsigned char>(length);
    std::memcpy(record + REC_NAME, name.data(), name.size());
    put16(pool + PL_USED, static_cast<std::uint16_t>(used + length));
    put16(pool + PL_RECORD_COUNT, static_cast<std::uint16_t>(get16(pool + PL_RECORD_COUNT) + 1));
    return offset;
}

// Links a slot to its record and stamps it with the current procedure, which decides when the name
// is released. On a reused slot this overwrites the free-list link and the released mark.
void fillEntry(CompilerContext& context, std::uint16_t index, std::uint16_t recordOffset)
{
    unsigned char* entry = indexEntry(context.views.own().part[PART_NAME_INDEX], index);
    put16(entry + ENTRY_RECORD, recordOffset);
    put16(entry + ENTRY_PROCEDURE, context.currentProcedure);
}

// Slots are relative to the set: with first id 5000, slot 3 becomes id 5003.
NameKey ownKey(CompilerContext& context, std::uint16_t index, char typeChar)
{
    std::uint16_t first = get16(context.views.own().part[PART_NAME_INDEX] + IX_FIRST_ID);
    return makeNameKey(static_cast<std::uint16_t>(first + index), typeChar);
}

struct Registered {
    NameKey key;
    bool existed;  // found with an id: the caller asks what it names
};

// Finds the name in the views or registers it in the own set.
Registered findOrRegister(CompilerContext& context, std::string_view name, char typeChar)
{
    // Tested before anything is stored, because the one-byte record length relies on this limit.
    if (name.size() > MAX_NAME_LENGTH) {
        reportError(context, MSG_IDENTIFIER_TOO_LONG);
        abortCompile(context, ABORT_REPORTED);
    }
    std::uint8_t hash = hashWord(name);
    FoundName found = findName(context, name, hash);
    if (found.record != nullptr) {
        std::uint16_t index = get16(found.record + REC_INDEX);
        if (index != NO_INDEX) {
            std::uint16_t first = get16(context.views[found.view].part[PART_NAME_INDEX] + IX_FIRST_ID);
            return {makeNameKey(static_cast<std::uint16_t>(first + index), typeChar), true};
        }
        // A name released at the end of a procedure gets a new id.
        std::uint16_t offset = static_cast<std::uint16_t>(found.record - context.views.own().part[PART_NAME_POOL]);
        // The text is already in the pool, so only a slot is drawn. Record and slot are then
        // linked in both directions.
        index = newNameId(context);
        put16(context.views.own().part[PART_NAME_POOL] + offset + REC_INDEX, index);
        fillEntry(context, index, offset);
        return {ownKey(context, index, typeChar), false};
    }
    // The slot comes first because the record stores it, and the entry is filled last because it
    // stores the record's offset.
    std::uint16_t index = newNameId(context);
    std::uint16_t offset = addNameText(context, name, hash, index);
    fillEntry(context, index, offset);
    return {ownKey(context, index, typeChar), false};
}

struct NameRecord {
    int view = -1;
    unsigned char* entry = nullptr;
    const unsigned char* record = nullptr;
};

// The index entry and record of a name id above the reserved words.
NameRecord lookUpId(CompilerContext& context, std::uint16_t id)
{
    SetViews& views = context.views;
    for (int v = 0; v < views.count(); ++v) {
        unsigned char* index = views[v].part[PART_NAME_INDEX];
        if (index == nullptr) continue;
        std::uint16_t first = get16(index + IX_FIRST_ID);
        // The id ranges of the sets do not overlap, so the first view whose range holds the id
        // settles the answer.
        if (id < first || id > get16(index + IX_LAST_ID)) continue;
        std::uint16_t i = static_cast<std::uint16_t>(id - first);
        // The range of an open set reaches beyond the slots handed out so far, and such an id has
        // no name yet.
        if (i >= get16(index + IX_COUNT)) return {};
        unsigned char* entry = indexEntry(index, i);
        // The record word of a released slot is a free-list link and must not be taken for a pool
        // offset.
        if (get16(entry + ENTRY_PROCEDURE) == RELEASED_SCOPE) return {};
        return {v, entry, views[v].part[PART_NAME_POOL] + get16(entry + ENTRY_RECORD)};
    }
    return {};
}

}  // namespace

// The next-id counter is only read here; shrinkNameTables moves it once the set's size is known.
bool createNameTables(SymbolSet& set)
{
    std::uint16_t first = globals().nextNameId;
    // Added in 32 bits and then capped: a first id of 60000 would reach 68000 and is held at
    // 65534.
    std::uint16_t last =
        static_cast<std::uint16_t>(std::min<std::uint32_t>(std::uint32_t{first} + NAME_ID_RANGE, MAX_NAME_ID));
    QlGlobalHandle index = newRawBlock(IX_HEADER + IX_ENTRY * INDEX_GROWTH);
    QlGlobalHandle pool = newRawBlock(PL_HEADER + POOL_CAPACITY);
    // When one of the two blocks is missing the other is given back, and the set's parts stay
    // untouched.
    if (index == nullptr || pool == nullptr) {
        qlGlobalFree(index);
        qlGlobalFree(pool);
        return false;
    }
    unsigned char* ix = static_cast<unsigned char*>(index);
    put16(ix + IX_FIRST_ID, first);
    put16(ix + IX_LAST_ID, last);
    put16(ix + IX_CAPACITY, INDEX_GROWTH);
    put16(ix + IX_COUNT, 0);
    put16(ix + IX_FREE_HEAD, NO_INDEX);
    put16(static_cast<unsigned char*>(pool) + PL_CAPACITY, POOL_CAPACITY);
    set.parts[PART_NAME_INDEX] = index;
    set.parts[PART_NAME_POOL] = pool;
    return true;
}

void shrinkNameTables(SymbolSetView& view)
{
    unsigned char* index = view.part[PART_NAME_INDEX];
    std::uint16_t first = get16(index + IX_FIRST_ID);
    std::uint16_t count = get16(index + IX_COUNT);
    // With first id 1000 and 20 slots the last id is 1019 and the next set starts at 1020. With no
    // slots the last id lies below the first, so no id matches the set.
    put16(index + IX_LAST_ID, static_cast<std::uint16_t>(first + count - 1));
    globals().nextNameId = static_cast<std::uint16_t>(first + count);
    // Shrinking only gives memory back; a block that stays larger is as good.
    if (resizePart(view, PART_NAME_INDEX, IX_HEADER + IX_ENTRY * count))
        put16(view.part[PART_NAME_INDEX] + IX_CAPACITY, count);
    unsigned char* pool = view.part[PART_NAME_POOL];
    std::uint16_t used = get16(pool + PL_USED);
    if (resizePart(view, PART_NAME_POOL, PL_HEADER + used)) put16(view.part[PART_NAME_POOL] + PL_CAPACITY, used);
}

std::uint16_t firstNameId(const SymbolSetView& view)
{
    return get16(view.part[PART_NAME_INDEX] + IX_FIRST_ID);
}

// Strips one character at most: "a$$" gives $ and leaves "a$", and "$" alone leaves an empty text.
char splitTypeCharacter(std::string_view& text)
{
    if (text.empty()) return 0;
    char last = text.back();
    if (std::string_view("!#$%&").find(last) == std::string_view::npos) return 0;
    text.remove_suffix(1);
    return last;
}

// What a procedure prototype says comes first; constants are asked only when the name has no
// prototype or one with another type character.
std::uint16_t identifierToken(CompilerContext& context, NameKey key)
{
    Operand& value = context.value;
    value = Operand{};
    value.nameKey = key;
    std::uint16_t kind = prototypeKind(context, key);
    switch (kind) {
        case PROTO_NONE:
            // Looked up by id alone, so the type character plays no part, while the constant name
            // kept below is the full key.
            if (constantOperand(context, nameIdOf(key), nullptr)) {
                value.constantName = key;
                return TOK_CONSTANT;
            }
            return TOK_IDENTIFIER;
        case PROTO_SCRIPT_SUB:
        case PROTO_DECLARED_SUB:
        case PROTO_STATEMENT:
            value.prototypeKind = kind;
            return TOK_COMMAND;
        case PROTO_SCRIPT_FUNCTION:
        case PROTO_DECLARED_FUNCTION:
        case PROTO_FUNCTION:
            value.prototypeKind = kind;
            return TOK_FUNCTION_NAME;
        case PROTO_STATEMENT_AND_FUNCTION:
            value.prototypeKind = kind;
            return TOK_COMMAND_FUNCTION;
        case PROTO_OTHER_TYPE_CHARACTER:
            if (constantOperand(context, nameIdOf(key), nullptr)) {
                value.constantName = key;
                return TOK_CONSTANT;
            }
            // Unlike a name without any prototype, one that is no constant either does not become
            // a plain identifier here.
            return TOK_RESERVED_NAME;
        default:
            return TOK_IDENTIFIER;
    }
}

std::uint16_t classifyIdentifier(CompilerContext& context, std::string_view word)
{
    char typeChar = splitTypeCharacter(word);
    Registered name = findOrRegister(context, word, typeChar);
    // A name that has just received its id cannot name a procedure or constant yet, so only an
    // existing one is looked up further.
    if (name.existed) return identifierToken(context, name.key);
    context.value = Operand{};
    context.value.nameKey = name.key;
    return TOK_IDENTIFIER;
}

// Keywords are tried first and with the type character still attached, so a keyword never enters
// the name pool.
std::uint16_t classifyText(CompilerContext& context, std::string_view word)
{
    const KeywordRow* keyword = findKeyword(word);
    if (keyword == nullptr) return classifyIdentifier(context, word);
    context.value = Operand{};
    context.value.token = keyword->token;
    context.value.typeChar = keyword->typeChar;
    return keyword->token;
}

std::uint16_t classifyWord(CompilerContext& context)
{
    std::uint16_t token = classifyText(context, context.lexer.word());
    if (token != TOK_END && token != TOK_IS) return token;

    // Saved because the look-ahead classifies another word, and the value is built anew from these
    // pieces at the end.
    const char typeChar = context.value.typeChar;
    std::uint16_t next = lookAheadToken(context);
    std::uint16_t combined = 0;
    if (token == TOK_END) {
        switch (next) {
            case TOK_SUB:
                combined = TOK_END_SUB;
                break;
            case TOK_IF:
                combined = TOK_END_IF;
                break;
            case TOK_FUNCTION:
                combined = TOK_END_FUNCTION;
                break;
            case TOK_SELECT:
                combined = TOK_END_SELECT;
                break;
            case TOK_DIALOG:
                combined = TOK_END_DIALOG;
                break;
            case TOK_TYPE:
                combined = TOK_END_TYPE;
                break;
            default:
                break;
        }
    } else if (next == TOK_NOT) {
        combined = TOK_IS_NOT;
    }
    if (combined == 0) {
        // No pair was formed, so the second token goes back to be read again. A pair swallows it.
        pushBackToken(context, next);
        combined = token;
    }
    context.value = Operand{};
    context.value.token = combined;
    context.value.typeChar = typeChar;
    return combined;
}

NameKey registerName(CompilerContext& context, std::string_view text)
{
    // A reserved word's token serves as its id. Tokens lie below FIRST_NAME_ID, which is how the
    // functions below tell the two apart.
    if (const KeywordRow* keyword = findKeyword(text)) return makeNameKey(keyword->token, keyword->typeChar);
    char typeChar = splitTypeCharacter(text);
    return findOrRegister(context, text, typeChar).key;
}

const char* nameText(CompilerContext& context, NameKey key, char* buffer, std::size_t size)
{
    if (size == 0) return nullptr;
    std::uint16_t id = nameIdOf(key);
    // Room for the longest name, a type character and the NUL.
    char text[MAX_NAME_LENGTH + 2];
    if (id < FIRST_NAME_ID) {
        const char* name = tokenName(id);
        if (name == nullptr) return nullptr;
        std::snprintf(text, sizeof text, "%s", name);
    } else {
        NameRecord name = lookUpId(context, id);
        if (name.record == nullptr) return nullptr;
        std::string_view stored = recordName(name.record);
        std::size_t n = std::min(stored.size(), MAX_NAME_LENGTH);
        std::memcpy(text, stored.data(), n);
        if (char typeChar = typeCharOf(key)) text[n++] = typeChar;
        text[n] = '\0';
    }
    std::size_t n = std::min(std::strlen(text), size - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return buffer;
}

// The type character is not counted: a$ answers 'a'. Reserved words and released ids answer 0.
char singleCharacterName(CompilerContext& context, NameKey key)
{
    if (nameIdOf(key) < FIRST_NAME_ID) return 0;
    NameRecord name = lookUpId(context, nameIdOf(key));
    if (name.record == nullptr) return 0;
    std::string_view text = recordName(name.record);
    return text.size() == 1 ? text[0] : 0;
}

void moveNameToModule(CompilerContext& context, NameKey key)
{
    if (nameIdOf(key) < FIRST_NAME_ID) return;
    NameRecord name = lookUpId(context, nameIdOf(key));
    // Procedure 0 is passed over by releaseNamesOfProcedure, so the name outlives its procedure.
    // Names of stored sets stay as they are.
    if (name.entry != nullptr && name.view == 0) put16(name.entry + ENTRY_PROCEDURE, 0);
}

void releaseNamesOfProcedure(CompilerContext& context, std::uint16_t procedure,
                             const std::function<void(std::uint16_t nameId)>& beforeRelease)
{
    if (procedure == 0) return;
    SymbolSetView& own = context.views.own();
    const std::uint16_t first = get16(own.part[PART_NAME_INDEX] + IX_FIRST_ID);
    const std::uint16_t count = get16(own.part[PART_NAME_INDEX] + IX_COUNT);
    for (std::uint16_t i = 0; i < count; ++i) {
        if (get16(indexEntry(own.part[PART_NAME_INDEX], i) + ENTRY_PROCEDURE) != procedure) continue;
        // Called while the id still resolves, so the callback can still ask for the name's text.
        beforeRelease(static_cast<std::uint16_t>(first + i));
        // Fetched after the callback, so a block that it caused to move leaves no stale pointer
        // here.
        unsigned char* index = own.part[PART_NAME_INDEX];
        unsigned char* entry = indexEntry(index, i);
        // Must come before the link is written, because the link overwrites the record offset used
        // here.
        put16(own.part[PART_NAME_POOL] + get16(entry + ENTRY_RECORD) + REC_INDEX, NO_INDEX);
        put16(entry + ENTRY_PROCEDURE, RELEASED_SCOPE);
        put16(entry + ENTRY_RECORD, get16(index + IX_FREE_HEAD));
        // The last slot released is the first one reused: releasing 4 and then 6 leaves 6 as head,
        // followed by 4.
        put16(index + IX_FREE_HEAD, i);
    }
}

// Overwrites context.value and, like any classified word, registers a text that no set knows yet.
NameKey nameOfStringConstant(CompilerContext& context, std::uint16_t constantId, Operand& value)
{
    char text[MAX_NAME_LENGTH + 1];
    constantText(context, constantId, text, sizeof text);
    std::uint16_t token = classifyText(context, text);
    value = context.value;
    switch (token) {
        case TOK_CONSTANT:
            return value.constantName;
        case TOK_COMMAND:
        case TOK_FUNCTION_NAME:
        case TOK_COMMAND_FUNCTION:
            return value.nameKey;
        default:
            // A keyword leaves a nonzero token in the value, and that token is its key. For a name
            // the token is 0 and the name key counts.
            return value.token != 0 ? value.token : value.nameKey;
    }
}

}  // namespace compiler
