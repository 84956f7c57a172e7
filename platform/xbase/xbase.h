// The xBase engine of the data-dictionary tool: dBASE III+ tables (.dbf)
// with a production index, a dBASE IV multiple index (.mdx) or a FoxPro
// compound index (.cdx), whose tags are kept in step with the table.
//
// Handles: a table belongs to its context, fields and tags to their table.
// A handle stays valid until its table is closed. Every operation that can
// fail reports the failure once through the context's error hook and
// returns a negative code (or no handle); nothing is printed and nothing
// ends the program.
//
// Record changes (field assignments, a deletion) are made in the current
// record's buffer and written when the table moves to another record, starts
// an append, is packed or is closed; the index file is rewritten whole when
// a changed table is closed or packed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct XbContext;
struct XbTable;
struct XbField;
struct XbTag;

// Results. Seek and skip report where they stopped with small positive
// values; every failure is negative.
inline constexpr std::int32_t XB_OK = 0;
inline constexpr std::int32_t XB_BOF = 1;    // skip stopped on the first record
inline constexpr std::int32_t XB_AFTER = 2;  // seek: key not found, on the next greater key
inline constexpr std::int32_t XB_EOF = 3;    // seek or skip ran past the last record

inline constexpr std::int32_t XB_ERR_OPEN = -10;        // a file cannot be opened
inline constexpr std::int32_t XB_ERR_CREATE = -20;      // a file cannot be created, or exists already
inline constexpr std::int32_t XB_ERR_READ = -30;        // reading a file failed
inline constexpr std::int32_t XB_ERR_WRITE = -40;       // writing a file failed
inline constexpr std::int32_t XB_ERR_DATA = -50;        // the file is not a well-formed table
inline constexpr std::int32_t XB_ERR_INDEX = -60;       // the index file is not well formed
inline constexpr std::int32_t XB_ERR_EXPRESSION = -70;  // a key or filter expression is not understood
inline constexpr std::int32_t XB_ERR_FIELD = -80;       // no field of that name or number
inline constexpr std::int32_t XB_ERR_TAG = -90;         // no tag of that name, or a tag of another table
inline constexpr std::int32_t XB_ERR_STRUCTURE = -100;  // a field or tag list that cannot be created
inline constexpr std::int32_t XB_ERR_STATE = -110;      // no current record, no tag selected, no append started
inline constexpr std::int32_t XB_ERR_READ_ONLY = -120;  // the table cannot be changed
inline constexpr std::int32_t XB_ERR_MEMORY = -130;     // out of memory

// The engine's own text for a result code, or none.
const char* xbErrorText(std::int32_t code);

enum class XbIndexFormat : std::uint8_t {
    Mdx,  // dBASE IV production index, extension "mdx"
    Cdx,  // FoxPro structural compound index, extension "cdx"
};

// The index format of the engine library linked in: quilxbase_mdx or
// quilxbase_cdx. xbInit puts it into the context.
XbIndexFormat xbBuildIndexFormat();

// Called once for every failure, before the operation returns. The
// descriptions say what was being done, on which file or name, and why;
// any of them may be null.
using XbErrorHook = void (*)(XbContext* context, std::int32_t code, const char* description1, const char* description2,
                             const char* description3);

// The date written into table and index headers. Tests set a fixed clock.
struct XbDate {
    std::int32_t year;
    std::int32_t month;  // 1-12
    std::int32_t day;    // 1-31
};
using XbClock = XbDate (*)();
XbDate xbSystemDate();  // the local date

struct XbContext {
    XbContext();
    ~XbContext();  // closes every table still open
    XbContext(const XbContext&) = delete;
    XbContext& operator=(const XbContext&) = delete;

    // Settings; xbInit resets each to the value given here.
    XbErrorHook errorHook = nullptr;
    bool openFailureIsError = true;  // a table file that cannot be opened is reported through the hook
    XbIndexFormat indexFormat;       // the production index that tables open and create with
    XbClock clock = xbSystemDate;

    std::int32_t errorCode = XB_OK;  // the last failure reported

    // Engine state.
    std::vector<std::unique_ptr<XbTable>> tables;
    std::string fieldText;  // the text returned by xbFieldText
};

// A field of a table to create. A list ends with a row whose name is null.
// Types: C character (width 1-254), N and F numeric (width 1-20, decimals
// below width - 1), D date (width 8), L logical (width 1).
struct FieldSpec {
    const char* name;
    char type;
    std::int32_t width;
    std::int32_t decimals;
};

// A tag of a table to create. A list ends with a row whose name is null.
// The key expression must give a character value; the filter (null or empty
// for none) a logical one. A unique tag keeps only the first record of each
// key; a descending tag orders its keys from the greatest.
struct TagSpec {
    const char* name;
    const char* expression;
    const char* filter;
    bool unique;
    bool descending;
};

// Closes every open table and resets the context's settings.
void xbInit(XbContext& context);
// Closes every table, writing its pending changes; the first failure, or 0.
std::int32_t xbCloseAll(XbContext& context);

// Opens a table with its production index; ".dbf" is added to a path
// without an extension. Backslashes separate directories; a drive prefix
// ("C:") is ignored. Returns the table positioned on its first record, or
// none: a file that cannot be opened is reported only when
// openFailureIsError is set, a file that is not a well-formed table always.
XbTable* xbOpenTable(XbContext& context, const char* path);
// Creates a table file and, when tags are given, its production index; an
// existing table file is never replaced. Returns the open, empty table.
XbTable* xbCreateTable(XbContext& context, const char* path, const FieldSpec* fields, const TagSpec* tags);
// Writes the table's pending changes and closes it; the handle is gone
// afterwards even when writing failed.
std::int32_t xbCloseTable(XbTable* table);

// Starts a new record: a blank buffer that xbAppend adds to the table.
std::int32_t xbAppendStart(XbTable* table);
// Fills every field of the record buffer with blanks.
std::int32_t xbBlankRecord(XbTable* table);
// Adds the buffer begun by xbAppendStart as the last record, which becomes
// the current record; the tags take its keys.
std::int32_t xbAppend(XbTable* table);
// Marks the current record deleted.
std::int32_t xbDeleteRecord(XbTable* table);
// Removes the deleted records and rebuilds the tags; the table is then on
// its first record in the selected order.
std::int32_t xbPack(XbTable* table);

// Finds a key in the selected tag: 0 on the first record whose key begins
// with the text; XB_AFTER on the next greater key; XB_EOF at end of file.
std::int32_t xbSeek(XbTable* table, const char* key);
// Moves count records in the selected order (backward when negative): 0,
// XB_EOF past the last record, XB_BOF when stopped on the first.
std::int32_t xbSkip(XbTable* table, std::int32_t count);
bool xbEof(const XbTable* table);

std::int32_t xbFieldCount(const XbTable* table);
// The field of that name (any letter case), or none.
XbField* xbFieldByName(XbTable* table, const char* name);
// The field of that 1-based number, or none.
XbField* xbFieldByNumber(XbTable* table, std::int32_t number);
const char* xbFieldName(const XbField* field);
// The field's type letter; a float field (F) reports N.
char xbFieldType(const XbField* field);
std::int32_t xbFieldLength(const XbField* field);
std::int32_t xbFieldDecimals(const XbField* field);

// Stores text in the current record's field, cut to the field's width and
// padded with blanks.
std::int32_t xbAssignString(XbField* field, const char* text);
std::int32_t xbAssignStringN(XbField* field, const char* text, std::size_t length);
// Stores the number as text aligned to the right, with the field's
// decimals; a number too wide for the field fills it with asterisks.
std::int32_t xbAssignLong(XbField* field, std::int32_t value);
std::int32_t xbBlankField(XbField* field);
// The field's contents in the current record as NUL-terminated text, valid
// until the next xbFieldText of the same context.
const char* xbFieldText(XbField* field);

// The tag of that name (any letter case), or none.
XbTag* xbTagByName(XbTable* table, const char* name);
// The order of seek and skip: a tag of the table, or none for record order.
std::int32_t xbSelectTag(XbTable* table, XbTag* tag);
// Evaluates the tag's key expression for the current record: the key's
// length, with *text set to the key (NUL-terminated, valid until the next
// evaluation of that tag); negative on failure.
std::int32_t xbEvaluateKey(XbTag* tag, const char** text);

}  // namespace platform
