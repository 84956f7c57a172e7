/*
 * Carries out each dictionary command by opening the tables it needs through the engine, changing
 * their rows and closing everything again. A table name is upper-cased and built into a
 * fixed-width key, which finds the table's row in sqltable and its rows in sqlcolmn. TA and TD
 * change sqltable first and go on to sqlcolmn only when that succeeded; IA and ID change one field
 * of the row that the seek found. Helpers take tables that are already open and leave closing them
 * to the command, so every path out of a command that has opened tables must close them.
 */
#include "tools/schem/dictionary_commands.h"

#include <unistd.h>

#include <utility>

#include "tools/lib/file_names.h"
#include "tools/lib/string_functions.h"
#include "tools/schem/dictionary_tables.h"
#include "tools/schem/message_numbers.h"
#include "tools/schem/string_utilities.h"
#include "tools/schem/tool_output.h"

namespace schem {

using namespace platform;

namespace {

bool equalNoCase(std::string_view a, std::string_view b)
{
    // Comparing the sizes first keeps a shorter word from matching as a prefix: "i" is not "INIT".
    // The views need no terminating null, as the length is passed.
    return a.size() == b.size() && compareNoCaseN(a.data(), b.data(), a.size()) == 0;
}

// Table names are upper-cased with the installed string functions, so that
// a multi-byte name keeps its trail bytes.
void upperCaseInPlace(std::string& text)
{
    tools::stringFunctions.strupr(text.data());
}

std::string tablePath(const ToolState& state, const char* table)
{
    return dictionaryPath(state.currentDirectory, table);
}

// The fields a step writes, looked up by name; false when one is missing.
template <std::size_t N>
bool lookUpFields(XbTable* table, const char* const (&names)[N], XbField* (&fields)[N])
{
    for (std::size_t i = 0; i < N; ++i) {
        // When a name is missing, the later entries of fields stay unset, so a caller must not
        // touch the array after false.
        fields[i] = xbFieldByName(table, names[i]);
        if (fields[i] == nullptr) return false;
    }
    return true;
}

// A path stored in a field must fit it whole: a cut path names another file.
bool fitsField(ToolState& state, XbField* field, const std::string& path)
{
    // FILENAME and MDXFILE are 254 wide: a path of 254 bytes passes and one of 255 is refused.
    if (path.size() <= static_cast<std::size_t>(xbFieldLength(field))) return true;
    printFormattedErrorLine(state, MSG_PATH_TOO_LONG, {path});
    return false;
}

// Positions sqltable on the registration of a table: the seek's
// result, or 0x8000 when the tag is missing.
std::int32_t seekRegistration(XbTable* tables, std::string& table)
{
    XbTag* tag = xbTagByName(tables, "CRTB");
    if (tag == nullptr || xbSelectTag(tables, tag) != XB_OK) return SCHEM_FAILURE;
    // The name is changed in the caller's string, so later steps that store it or build a key from
    // it use the same spelling as this seek.
    upperCaseInPlace(table);
    return xbSeek(tables, registrationKey(table).c_str());
}

// Appends the row of a table to sqltable. filename is what FILENAME holds;
// the row's column count comes from the table file at source.
std::int32_t appendTableRow(ToolState& state, XbTable* tables, const std::string& fileArgument,
                            const std::string& table, const std::string& filename, const std::string& source)
{
    // The order must match the structured binding below, which hands out the fields by position.
    static const char* const NAMES[] = {"TABLE", "FILENAME", "COLCOUNT", "CREATOR"};
    XbField* fields[4];
    // MDXFILE is not assigned for a new row. Blanking the record is what lets setIndexFile see
    // later that no index is recorded.
    if (xbAppendStart(tables) != XB_OK || xbBlankRecord(tables) != XB_OK || !lookUpFields(tables, NAMES, fields))
        return SCHEM_FAILURE;
    auto [tableField, filenameField, countField, creatorField] = fields;
    if (!fitsField(state, filenameField, filename)) return SCHEM_FAILURE;
    if (xbAssignString(tableField, table.c_str()) != XB_OK ||
        xbAssignStringN(filenameField, filename.data(), filename.size()) != XB_OK ||
        xbAssignString(creatorField, CREATOR) != XB_OK)
        return SCHEM_FAILURE;

    XbTable* file = xbOpenTable(state.engine, source.c_str());
    if (file == nullptr) {
        printFormattedErrorLine(state, MSG_TABLE_FILE_NOT_OPENED, {fileArgument});
        return SCHEM_FAILURE;
    }
    // The result is kept, not tested at once, so that the file is closed whether or not the
    // assignment worked.
    std::int32_t assigned = xbAssignLong(countField, xbFieldCount(file));
    xbCloseTable(file);
    if (assigned != XB_OK || xbAppend(tables) != XB_OK) return SCHEM_FAILURE;
    return 0;
}

// Registers a table once: the row names the file's base name, which lies in
// the current directory.
std::int32_t addTableRow(ToolState& state, XbTable* tables, const std::string& fileArgument, std::string& table,
                         std::string& source)
{
    std::int32_t found = seekRegistration(tables, table);
    // SCHEM_FAILURE is 0x8000, a positive number, so the test for negative engine results does not
    // cover it.
    if (found == SCHEM_FAILURE || found < 0) return SCHEM_FAILURE;
    if (found == XB_OK) {
        printErrorLine(state, MSG_ALREADY_REGISTERED);
        return SCHEM_FAILURE;
    }
    // source goes back to the caller, which passes it to addColumnRows, so that the count and the
    // columns are read from the same file.
    source = state.currentDirectory + "/" + fileArgument;
    return appendTableRow(state, tables, fileArgument, table, tools::parseFileName(fileArgument).base, source);
}

// Full-path mode: the row names the file by its path, and a table may be
// registered again from another file.
std::int32_t addTableRowFullPath(ToolState& state, XbTable* tables, const std::string& fileArgument, std::string& table,
                                 std::string& source)
{
    // No seek is made in this mode, so the upper-casing that seekRegistration otherwise does has
    // to happen here.
    upperCaseInPlace(table);
    tools::FileNameParts parts = tools::parseFileName(fileArgument);
    // With the current directory /work, "orders" becomes "/work/orders", while "/data/orders" is
    // kept as it was given.
    source = parts.directory.empty() ? state.currentDirectory + "/" + parts.base : fileArgument;
    return appendTableRow(state, tables, fileArgument, table, source, source);
}

// One sqlcolmn row per field of the table file at source.
std::int32_t addColumnRows(ToolState& state, XbTable* columns, const std::string& fileArgument,
                           const std::string& table, const std::string& source)
{
    // Position ties each name to a variable in the binding below, so both lists must change
    // together.
    static const char* const NAMES[] = {"TABLE",    "COLUMN",   "TYPE",    "WIDTH",
                                        "DECIMALS", "POSITION", "CREATOR", "NULLSOK"};
    XbField* fields[8];
    if (!lookUpFields(columns, NAMES, fields)) return SCHEM_FAILURE;
    auto [tableField, columnField, typeField, widthField, decimalsField, positionField, creatorField, nullsField] =
        fields;

    XbTable* file = xbOpenTable(state.engine, source.c_str());
    if (file == nullptr) {
        printFormattedErrorLine(state, MSG_TABLE_FILE_NOT_OPENED, {fileArgument});
        return SCHEM_FAILURE;
    }
    std::int32_t count = xbFieldCount(file);
    // Fields are numbered from 1, and the same number is stored as POSITION.
    for (std::int32_t i = 1; i <= count; ++i) {
        const XbField* field = xbFieldByNumber(file, i);
        const char type[2] = {xbFieldType(field), 0};
        // The chain stops at the first failure, and xbAppend comes last, once the row is filled.
        // All eight fields of sqlcolmn are assigned, so the record is not blanked first; a field
        // added to the table needs an assignment here too.
        bool appended = xbAppendStart(columns) == XB_OK && xbAssignString(creatorField, CREATOR) == XB_OK &&
                        xbAssignString(nullsField, "T") == XB_OK && xbAssignLong(positionField, i) == XB_OK &&
                        xbAssignString(tableField, table.c_str()) == XB_OK &&
                        xbAssignString(columnField, xbFieldName(field)) == XB_OK &&
                        xbAssignString(typeField, type) == XB_OK &&
                        xbAssignLong(widthField, xbFieldLength(field)) == XB_OK &&
                        xbAssignLong(decimalsField, xbFieldDecimals(field)) == XB_OK && xbAppend(columns) == XB_OK;
        if (!appended) {
            xbCloseTable(file);
            return SCHEM_FAILURE;
        }
    }
    xbCloseTable(file);
    return 0;
}

std::int32_t deleteTableRow(ToolState& state, XbTable* tables, std::string& table)
{
    std::int32_t found = seekRegistration(tables, table);
    if (found == SCHEM_FAILURE) return SCHEM_FAILURE;
    if (found != XB_OK) {
        printErrorLine(state, MSG_NOT_REGISTERED);
        return found;
    }
    // The seek has left the table on the row to delete. Deleting only marks it; packing takes it
    // out of the file.
    if (xbDeleteRecord(tables) != XB_OK || xbPack(tables) != XB_OK) return SCHEM_FAILURE;
    return 0;
}

std::int32_t deleteColumnRows(XbTable* columns, const std::string& table)
{
    XbTag* tag = xbTagByName(columns, "CCRTB");
    if (tag == nullptr || xbSelectTag(columns, tag) != XB_OK) return SCHEM_FAILURE;
    std::string key = registrationKey(table);
    // Only a negative result is a failure. A table without column rows is accepted, because the
    // comparison in the loop decides whether there is anything to delete.
    if (xbSeek(columns, key.c_str()) < 0) return SCHEM_FAILURE;
    while (!xbEof(columns)) {
        const char* rowKey = nullptr;
        std::int32_t length = xbEvaluateKey(tag, &rowKey);
        if (length < 0) return SCHEM_FAILURE;
        // With the tag selected, rows come in key order, so the rows of one table lie together and
        // the first different key ends the work. For ORDERS the key is PUBLIC, two blanks, ORDERS
        // and 24 blanks: 38 characters, so ORDERS2 does not match.
        if (std::string_view(rowKey, static_cast<std::size_t>(length)) != std::string_view(key).substr(0, length))
            break;
        if (xbDeleteRecord(columns) != XB_OK) return SCHEM_FAILURE;
        if (xbSkip(columns, 1) < 0) return SCHEM_FAILURE;
    }
    // Packing once after the loop removes all the marked rows together and leaves the positions
    // alone while the loop still steps through them.
    return xbPack(columns) == XB_OK ? 0 : SCHEM_FAILURE;
}

// Closes every table; a failure to write them fails a command that had
// succeeded.
std::int32_t closeAll(ToolState& state, std::int32_t result)
{
    std::int32_t closed = xbCloseAll(state.engine);
    // A result that is already nonzero is kept, so the first failure is the one reported.
    return result == 0 && closed != XB_OK ? SCHEM_FAILURE : result;
}

bool isBlankField(const std::string& contents)
{
    // A character field is padded with blanks to its full width, so an unused one is not empty but
    // starts with a blank.
    return contents.empty() || contents[0] == ' ';
}

std::int32_t setIndexFile(ToolState& state, CommandCode code, XbTable* tables, const std::string& indexArgument,
                          const std::string& table)
{
    // The caller must have positioned tables on the registration row. A row holds one index file:
    // IA needs the field blank and ID needs it filled, so replacing an index takes ID and then IA.
    XbField* field = xbFieldByName(tables, "MDXFILE");
    if (field == nullptr) return SCHEM_FAILURE;
    std::string contents = xbFieldText(field);

    if (code == CommandCode::IndexDelete) {
        if (!isBlankField(contents)) return xbBlankField(field) == XB_OK ? 0 : SCHEM_FAILURE;
        printFormattedErrorLine(state, MSG_NO_INDEX_RECORDED, {table});
        return SCHEM_FAILURE;
    }
    if (!isBlankField(contents)) {
        trimBlanks(contents);
        printFormattedErrorLine(state, MSG_INDEX_RECORDED, {table, contents});
        return SCHEM_FAILURE;
    }
    std::string value;
    if (state.fullPath) {
        if (buildIndexPath(value, state.currentDirectory, indexArgument, state.indexExtension) != 0)
            return SCHEM_FAILURE;
    } else {
        value = tools::parseFileName(indexArgument).base;
        if (value.empty()) return SCHEM_FAILURE;
    }
    if (!fitsField(state, field, value)) return SCHEM_FAILURE;
    // This changes the current record only; the closeAll that follows in runIndexCommand writes it
    // out and reports a failure to do so.
    return xbAssignStringN(field, value.data(), value.size()) == XB_OK ? 0 : SCHEM_FAILURE;
}

// The files of a dictionary table: the table and its production index.
void removeTableFiles(const ToolState& state, const char* table)
{
    // The engine adds the extension when it opens a table, but unlink needs the full file name.
    std::string path = tablePath(state, table);
    const char* indexExtension = state.engine.indexFormat == XbIndexFormat::Mdx ? ".mdx" : ".cdx";
    ::unlink((path + ".dbf").c_str());
    ::unlink((path + indexExtension).c_str());
}

}  // namespace

CommandCode commandCode(std::string_view word)
{
    static const std::pair<const char*, CommandCode> WORDS[] = {
        {"INIT", CommandCode::Init},   {"IA", CommandCode::IndexAdd},    {"ID", CommandCode::IndexDelete},
        {"TA", CommandCode::TableAdd}, {"TD", CommandCode::TableDelete},
    };
    if (word.empty()) return CommandCode::Unknown;
    // "-ta" becomes "ta" and matches TA, but a bare "ta" becomes "a" and is Unknown. A lone "-"
    // leaves an empty word, which matches nothing.
    word.remove_prefix(1);
    for (const auto& [name, code] : WORDS)
        if (equalNoCase(word, name)) return code;
    return CommandCode::Unknown;
}

std::int32_t initDictionary(ToolState& state)
{
    for (const DictionaryTable& t : DICTIONARY_TABLES) {
        // All three tables are looked for before one is created, so INIT never adds to a
        // dictionary that exists even in part.
        if (xbOpenTable(state.engine, tablePath(state, t.name).c_str()) != nullptr) {
            printInitErrorLine(state, MSG_DICTIONARY_EXISTS, t.name);
            xbCloseAll(state.engine);
            // An existing dictionary is reported but counts as success, so a script goes on with
            // its next line.
            return 0;
        }
    }

    // A failed INIT takes back the tables it made, so that it can be run
    // again.
    std::vector<std::pair<const DictionaryTable*, XbTable*>> created;
    // Tables are closed before their files are removed. created is captured by reference and holds
    // just the tables made so far: if the second creation fails, only the first table's files go.
    auto fail = [&](const DictionaryTable& t) {
        printInitErrorLine(state, MSG_DICTIONARY_NOT_CREATED, t.name);
        xbCloseAll(state.engine);
        for (const auto& made : created) removeTableFiles(state, made.first->name);
        return SCHEM_FAILURE;
    };
    for (const DictionaryTable& t : DICTIONARY_TABLES) {
        XbTable* table = xbCreateTable(state.engine, tablePath(state, t.name).c_str(), t.fields, t.tags);
        if (table == nullptr) return fail(t);
        created.emplace_back(&t, table);
    }
    // Closing can fail too, and then all three tables are in created and are taken back.
    for (const auto& [t, table] : created)
        if (xbCloseTable(table) != XB_OK) return fail(*t);
    return 0;
}

std::int32_t runTableCommand(ToolState& state, CommandCode code, std::vector<std::string>& words)
{
    XbTable* tables = xbOpenTable(state.engine, tablePath(state, TABLES_TABLE).c_str());
    XbTable* columns = xbOpenTable(state.engine, tablePath(state, COLUMNS_TABLE).c_str());
    // Both tables must be open before either is changed, so that a missing one stops the command
    // with nothing done.
    if (tables == nullptr || columns == nullptr) {
        printErrorLine(state, MSG_DICTIONARY_NOT_OPENED);
        xbCloseAll(state.engine);
        return SCHEM_FAILURE;
    }

    std::int32_t result;
    if (code == CommandCode::TableAdd) {
        const std::string& fileArgument = words[2];
        // A reference, not a copy: the add step upper-cases the name, and addColumnRows must store
        // that form for the keys to match.
        std::string& table = words[3];
        std::string source;
        result = state.fullPath ? addTableRowFullPath(state, tables, fileArgument, table, source)
                                : addTableRow(state, tables, fileArgument, table, source);
        // The columns come from the file that the table row counted.
        if (result == 0) result = addColumnRows(state, columns, fileArgument, table, source);
    } else {
        std::string& table = words[2];
        result = deleteTableRow(state, tables, table);
        // This must come after deleteTableRow, which upper-cases the name that the key is built
        // from.
        if (result == 0) result = deleteColumnRows(columns, table);
    }
    return closeAll(state, result);
}

std::int32_t runIndexCommand(ToolState& state, CommandCode code, std::vector<std::string>& words)
{
    // The caller has checked that there are four words; ID needs this slot filled as well, because
    // the table is read from slot 3.
    const std::string& indexArgument = words[2];
    std::string& table = words[3];
    XbTable* tables = xbOpenTable(state.engine, tablePath(state, TABLES_TABLE).c_str());
    if (tables == nullptr) {
        printErrorLine(state, MSG_TABLES_NOT_OPENED);
        return SCHEM_FAILURE;
    }
    std::int32_t found = seekRegistration(tables, table);
    if (found != XB_OK) {
        // Nothing has been changed yet, so the result of closing does not matter.
        xbCloseAll(state.engine);
        if (found != SCHEM_FAILURE) printFormattedErrorLine(state, MSG_INDEX_NOT_REGISTERED, {table});
        return SCHEM_FAILURE;
    }
    std::int32_t result = setIndexFile(state, code, tables, indexArgument, table);
    return closeAll(state, result);
}

std::int32_t buildIndexPath(std::string& out, const std::string& currentDirectory, std::string_view indexArgument,
                            std::string_view extension)
{
    tools::FileNameParts parts = tools::parseFileName(indexArgument);
    // On failure out is left untouched. An empty extension fails as well as an argument without a
    // base name.
    if (parts.base.empty() || extension.empty()) return SCHEM_FAILURE;
    out = parts.directory.empty() ? tools::buildFileName({}, currentDirectory, parts.base, extension)
                                  : tools::buildFileName(parts.device, parts.directory, parts.base, extension);
    return 0;
}

}  // namespace schem
