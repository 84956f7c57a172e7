// Opening, creating and closing tables; records: appending, deleting,
// writing changes, packing.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/xbase/xbase_internal.h"
#include "platform/xbase/xbase_text.h"

namespace platform {

using namespace xbase;

namespace {

// "SALES.DBF" leads to "SALES.MDX" and "sales.dbf" to "sales.mdx".
std::string indexPathFor(const std::string& tablePath, XbIndexFormat format)
{
    std::string extension = format == XbIndexFormat::Mdx ? "mdx" : "cdx";
    // A table named in capitals (FILE.DBF) has its index named so too.
    std::string tableExtension = extensionOf(tablePath);
    // An extension such as "001" equals its own upper case but has no letter, so it does not count
    // as capitals.
    bool capitals = !tableExtension.empty() && upperCase(tableExtension) == tableExtension &&
                    std::any_of(tableExtension.begin(), tableExtension.end(), isLetter);
    return withExtension(tablePath, capitals ? upperCase(extension) : extension);
}

// The table file a path names: ".dbf" added when it has no extension, or
// ".DBF" when only a file of that name exists.
std::string tableFilePath(const char* path)
{
    std::string p = nativePath(path);
    if (hasExtension(p)) return p;
    if (!fileExists(p + ".dbf") && fileExists(p + ".DBF")) return p + ".DBF";
    return p + ".dbf";
}

// Each field points back to its table, and callers hold pointers into this vector. The table must
// therefore stay where it is in memory, and the vector must not grow once handles have been given
// out.
void makeFields(XbTable& table)
{
    table.fields.reserve(table.header.fields.size());
    for (const FieldLayout& f : table.header.fields) table.fields.push_back(XbField{&table, f});
}

// A tag of an existing index. One whose expressions this engine cannot
// evaluate is kept out of use, and the table then cannot be changed: its
// keys could not be kept right.
std::unique_ptr<XbTag> makeTag(XbTable& table, const TagDefinition& definition)
{
    auto tag = std::make_unique<XbTag>();
    tag->table = &table;
    tag->definition = definition;
    // The set takes its order when it is made, so the tag's direction has to be settled before the
    // first key is inserted.
    tag->keys = TagKeys(TagKeyOrder{definition.descending});
    std::string error;
    if (!KeyExpression::compile(definition.expression, table.header.fields, tag->key, error)) {
        tag->unusable = "key " + definition.expression + ": " + error;
    } else if (tag->key.type() != ValueType::Character || definition.keyType != 'C' ||
               tag->key.length() != definition.keyLength) {
        tag->unusable = "key " + definition.expression + " is not a character key of its stored length";
    }
    tag->definition.singleField = tag->unusable.empty() && tag->key.singleField() >= 0;
    if (tag->unusable.empty() && !definition.filter.empty()) {
        if (!KeyExpression::compile(definition.filter, table.header.fields, tag->filter, error))
            tag->unusable = "filter " + definition.filter + ": " + error;
        else if (tag->filter.type() != ValueType::Logical)
            tag->unusable = "filter " + definition.filter + " is not logical";
        tag->hasFilter = true;
    }
    // The first reason found is kept, so a file that is itself read-only still reports that.
    if (!tag->unusable.empty() && table.readOnly.empty())
        table.readOnly = "tag " + definition.name + " has an expression this engine does not evaluate";
    return tag;
}

// A tag to create, checked as strictly as a failure to create needs.
TagDefinition defineTag(const XbTable& table, const TagSpec& row, std::uint32_t maxKeyLength)
{
    // Builds the failure without throwing it, so that each check below shows its own throw.
    auto fail = [&](std::int32_t code, std::string why) {
        return XbFailure{code, "Creating table", table.path, "tag " + std::string(row.name) + ": " + why};
    };
    TagDefinition d;
    d.name = upperCase(row.name);
    if (!isFieldName(d.name)) throw fail(XB_ERR_STRUCTURE, "invalid tag name");
    d.expression = row.expression ? row.expression : "";
    d.filter = row.filter ? row.filter : "";
    d.unique = row.unique;
    d.descending = row.descending;
    if (d.expression.size() > MAX_EXPRESSION_LENGTH || d.filter.size() > MAX_EXPRESSION_LENGTH)
        throw fail(XB_ERR_EXPRESSION, "expression longer than 220 characters");

    KeyExpression key;
    std::string error;
    // The expression is compiled against the fields in the table's header, so buildTableHeader
    // must have run before.
    if (!KeyExpression::compile(d.expression, table.header.fields, key, error))
        throw fail(XB_ERR_EXPRESSION, "key " + d.expression + ": " + error);
    if (key.type() != ValueType::Character) throw fail(XB_ERR_EXPRESSION, "key " + d.expression + " is not character");
    if (key.length() > maxKeyLength)
        throw fail(XB_ERR_EXPRESSION, "key " + d.expression + " wider than an index key may be");
    d.keyLength = key.length();
    d.singleField = key.singleField() >= 0;
    if (!d.filter.empty()) {
        KeyExpression filter;
        if (!KeyExpression::compile(d.filter, table.header.fields, filter, error))
            throw fail(XB_ERR_EXPRESSION, "filter " + d.filter + ": " + error);
        if (filter.type() != ValueType::Logical)
            throw fail(XB_ERR_EXPRESSION, "filter " + d.filter + " is not logical");
    }
    return d;
}

// Reads in two steps: the fixed part first, which tells how long the header is, then the whole
// header from offset 0 into header.bytes, where the field descriptors are decoded.
void readHeader(XbTable& table)
{
    auto damaged = [&](std::string why) { return XbFailure{XB_ERR_DATA, "Opening table", table.path, why}; };
    std::uint64_t size = table.file.size();
    unsigned char first[DBF_TABLE_HEADER_SIZE];
    // Tested before reading, so that a short file is reported as damaged data and not as a read
    // error.
    if (size < sizeof first) throw damaged("file shorter than a table header");
    if (!table.file.readAt(0, first, sizeof first))
        throw XbFailure{XB_ERR_READ, "Opening table", table.path, systemMessage(errno)};
    std::string error = decodeTableHeader(first, size, table.header);
    if (!error.empty()) throw damaged(error);
    table.header.bytes.resize(table.header.headerLength);
    if (!table.file.readAt(0, table.header.bytes.data(), table.header.bytes.size()))
        throw XbFailure{XB_ERR_READ, "Opening table", table.path, systemMessage(errno)};
    error = decodeFieldDescriptors(table.header);
    if (!error.empty()) throw damaged(error);
}

// Takes only the tags' definitions from the index file; the keys are built from the records when
// they are first needed. A missing index still lets the table be read, while an index that cannot
// be opened or decoded makes the opening of the table fail.
void openIndex(XbTable& table)
{
    if (!table.header.hasProductionIndex) return;
    std::string path = indexPathFor(table.path, table.indexFormat);
    XbFile file;
    if (!file.open(path, XbFile::Mode::ReadOnly)) {
        if (errno != ENOENT) throw XbFailure{XB_ERR_OPEN, "Opening index", path, systemMessage(errno)};
        // Perhaps the other kind of production index: its keys would go
        // wrong if the table changed here.
        table.readOnly = "its production index " + path + " is missing";
        return;
    }
    IndexDefinition definition;
    std::string error = table.indexFormat == XbIndexFormat::Mdx ? readMdxDefinition(file, definition)
                                                                : readCdxDefinition(file, definition);
    if (!error.empty()) throw XbFailure{XB_ERR_INDEX, "Opening index", path, error};
    // Set only for an index that was found and understood; elsewhere an empty path means there is
    // no index to write.
    table.indexPath = path;
    table.indexCreated = definition.created;
    if (!file.ownerMayWrite() && table.readOnly.empty()) table.readOnly = "its index file is read-only";
    for (const TagDefinition& d : definition.tags) table.tags.push_back(makeTag(table, d));
}

// Writes only the fixed part at the start of the file; the field descriptors after it do not
// change once the table exists. The header is stamped first because the bytes written are those in
// header.bytes.
void writeTableHeader(XbTable& table)
{
    stampTableHeader(table.header, table.context->clock());
    if (!table.file.writeAt(0, table.header.bytes.data(), DBF_TABLE_HEADER_SIZE))
        throw XbFailure{XB_ERR_WRITE, "Writing table header", table.path, systemMessage(errno)};
}

// Records are numbered from 1: with a header of 97 bytes and records of 50, record 3 starts at 97
// + 2 * 50 = 197. The product is made in 64 bits, as tables may pass 4 GB. A record number of 0
// would wrap around, so callers must exclude it.
std::uint64_t recordOffset(const XbTable& table, std::uint32_t recno)
{
    return table.header.headerLength + std::uint64_t{recno - 1} * table.header.recordLength;
}

void markChanged(XbTable& table)
{
    // writeChanges drops an unfinished append without clearing this flag; set here, it would
    // outlive the append and cause a needless rewrite of the record before it.
    if (!table.appending) table.changed = true;
}

// Removes a file being created unless the creation completes.
struct CreatedFile {
    std::string path;
    bool keep = false;
    ~CreatedFile()
    {
        if (!keep) ::unlink(path.c_str());
    }
};

}  // namespace

namespace xbase {

void requireWritable(const XbTable& table, const char* operation)
{
    if (!table.readOnly.empty()) throw XbFailure{XB_ERR_READ_ONLY, operation, table.path, table.readOnly};
}

void requireRecord(const XbTable& table, const char* operation)
{
    // A started append has a buffer to work on, so it passes even at end of file, where recno is
    // 0.
    if (table.recno == 0 && !table.appending) throw XbFailure{XB_ERR_STATE, operation, table.path, "no current record"};
}

// Reads the run with a single call; first and count must lie within the table, since a run past
// the end of the file is reported as a failed read.
void readRecords(XbTable& table, std::uint32_t first, std::uint32_t count, std::vector<unsigned char>& out)
{
    out.resize(std::size_t{count} * table.header.recordLength);
    if (!table.file.readAt(recordOffset(table, first), out.data(), out.size()))
        throw XbFailure{XB_ERR_READ, "Reading records", table.path, systemMessage(errno)};
}

// Makes a record current and keeps a second copy of it in stored, from which its old keys are
// later found. Pending changes are discarded, so callers run writeChanges beforehand.
void loadRecord(XbTable& table, std::uint32_t recno)
{
    table.appending = false;
    table.changed = false;
    if (!table.file.readAt(recordOffset(table, recno), table.buffer.data(), table.buffer.size())) {
        // A failed read may have overwritten part of the buffer, so the table moves to end of file
        // rather than keep a mixed record.
        goEndOfFile(table);
        throw XbFailure{XB_ERR_READ, "Reading record", table.path, systemMessage(errno)};
    }
    table.recno = recno;
    table.stored = table.buffer;
}

// Discards pending changes without writing them. The blank buffer makes fields read as blanks
// while there is no current record.
void goEndOfFile(XbTable& table)
{
    table.recno = 0;
    table.appending = false;
    table.changed = false;
    std::fill(table.buffer.begin(), table.buffer.end(), DBF_BLANK);
    table.stored = table.buffer;
}

// Called before the table moves or closes. It does not check that the table may be changed: the
// functions here that set changed have passed requireWritable first.
void writeChanges(XbTable& table)
{
    if (table.appending) {
        table.appending = false;
        // stored still holds the record that was current before xbAppendStart, and recno has not
        // moved. Starting an append on record 5 and then skipping by 1 in record order thus leads
        // to record 6.
        table.buffer = table.stored;
        return;
    }
    if (!table.changed || table.recno == 0) return;
    // Done before the write, so that a failure to build the keys leaves the file as it was.
    ensureKeys(table);
    if (!table.file.writeAt(recordOffset(table, table.recno), table.buffer.data(), table.buffer.size()))
        throw XbFailure{XB_ERR_WRITE, "Writing record", table.path, systemMessage(errno)};
    table.changed = false;
    // Needs the old image still in stored, so the copy from the buffer has to come after it.
    updateKeys(table, table.recno, table.stored.data(), table.buffer.data());
    table.stored = table.buffer;
    // Marked before the header is written, so that the index is still brought up to date at
    // closing if the header fails.
    table.indexChanged = !table.indexPath.empty();
    writeTableHeader(table);
}

}  // namespace xbase

// Opens a table and goes to its first record in record order. The context takes ownership at the
// very end, so a failure on the way frees everything opened so far. The handle stays valid until
// xbCloseTable.
XbTable* xbOpenTable(XbContext& context, const char* path)
{
    return guardHandle<XbTable>(context, [&]() -> XbTable* {
        if (path == nullptr || *path == 0) throw XbFailure{XB_ERR_OPEN, "Opening table", {}, "no file name"};
        auto table = std::make_unique<XbTable>();
        table->context = &context;
        table->path = tableFilePath(path);
        table->indexFormat = context.indexFormat;
        if (!table->file.open(table->path, XbFile::Mode::ReadWrite)) {
            // Saved because the second attempt sets errno anew, while the report should give the
            // cause of the first.
            int error = errno;
            // Only a refusal of write access leads to a second attempt for reading; a missing
            // file, for one, fails at once.
            bool mayRead = (error == EACCES || error == EROFS || error == EPERM) &&
                           table->file.open(table->path, XbFile::Mode::ReadOnly);
            if (!mayRead) {
                // When the context does not count a failed open as an error, the caller gets null
                // and nothing is reported.
                if (!context.openFailureIsError) return nullptr;
                throw XbFailure{XB_ERR_OPEN, "Opening table", table->path, systemMessage(error)};
            }
            table->readOnly = "the file is read-only";
        }
        // Read-only is the owner's write bit, also for the superuser, whom
        // the system would let write.
        if (!table->file.ownerMayWrite()) table->readOnly = "the file is read-only";
        readHeader(*table);
        if (table->header.version != DBF_VERSION && table->readOnly.empty())
            table->readOnly = "this engine changes only dBASE III+ tables without memo file";
        // From here the order is fixed: the index's expressions are compiled against the header's
        // fields, and the buffer must have the record's length before goTop reads into it.
        makeFields(*table);
        openIndex(*table);
        table->buffer.assign(table->header.recordLength, DBF_BLANK);
        table->stored = table->buffer;
        goTop(*table);
        context.tables.push_back(std::move(table));
        return context.tables.back().get();
    });
}

// Makes an empty table, with an index file if tags are given, and leaves it open at end of file.
// The tag list ends at the first entry with a null name. An existing table file is not
// overwritten, as CreateNew refuses it.
XbTable* xbCreateTable(XbContext& context, const char* path, const FieldSpec* fields, const TagSpec* tags)
{
    return guardHandle<XbTable>(context, [&]() -> XbTable* {
        if (path == nullptr || *path == 0) throw XbFailure{XB_ERR_CREATE, "Creating table", {}, "no file name"};
        auto table = std::make_unique<XbTable>();
        table->context = &context;
        table->path = nativePath(path);
        if (!hasExtension(table->path)) table->path += ".dbf";
        table->indexFormat = context.indexFormat;

        // Everything is checked before anything is written.
        bool hasTags = tags != nullptr && tags->name != nullptr;
        XbDate today = context.clock();
        std::string error = buildTableHeader(fields, hasTags, today, table->header);
        if (!error.empty()) throw XbFailure{XB_ERR_STRUCTURE, "Creating table", table->path, error};
        makeFields(*table);
        bool mdx = table->indexFormat == XbIndexFormat::Mdx;
        std::size_t tagCount = 0;
        for (const TagSpec* t = tags; hasTags && t->name != nullptr; ++t) {
            // The count advances only for MDX, the format to which this limit applies.
            if (mdx && ++tagCount > MDX_MAX_TAGS)
                throw XbFailure{XB_ERR_STRUCTURE, "Creating table", table->path, "more than 47 tags"};
            TagDefinition d = defineTag(*table, *t, mdx ? MDX_MAX_KEY_LENGTH : CDX_MAX_KEY_LENGTH);
            for (const auto& other : table->tags)
                if (other->definition.name == d.name)
                    throw XbFailure{XB_ERR_STRUCTURE, "Creating table", table->path, "duplicate tag " + d.name};
            table->tags.push_back(makeTag(*table, d));
            // dBASE marks the fields that are a tag's whole key.
            if (mdx && table->tags.back()->key.singleField() >= 0)
                markIndexedField(table->header, static_cast<std::size_t>(table->tags.back()->key.singleField()));
        }
        if (hasTags) {
            table->indexPath = indexPathFor(table->path, table->indexFormat);
            table->indexCreated = today;
        }

        if (!table->file.open(table->path, XbFile::Mode::CreateNew))
            throw XbFailure{XB_ERR_CREATE, "Creating table", table->path, systemMessage(errno)};
        // Made only after CreateNew has succeeded, so that the clean-up can remove none but the
        // file created here.
        CreatedFile created{table->path};
        std::vector<unsigned char> bytes = table->header.bytes;
        bytes.push_back(DBF_FILE_END);
        if (!table->file.writeAt(0, bytes.data(), bytes.size()))
            throw XbFailure{XB_ERR_WRITE, "Creating table", table->path, systemMessage(errno)};
        // With no records, the empty key sets are already complete, and writeIndex need not read
        // the table.
        table->keysBuilt = true;
        writeIndex(*table);
        // Comes after the index, so a table whose index could not be written is removed again.
        created.keep = true;

        table->buffer.assign(table->header.recordLength, DBF_BLANK);
        table->stored = table->buffer;
        context.tables.push_back(std::move(table));
        return context.tables.back().get();
    });
}

// Writes what is pending, then frees the table whatever the outcome; its field and tag handles end
// with it. The result is the first failure. A record started but not appended is dropped.
std::int32_t xbCloseTable(XbTable* table)
{
    if (table == nullptr) return XB_ERR_STATE;
    XbContext& context = *table->context;
    std::int32_t result = guardStatus(context, [&] {
        writeChanges(*table);
        return XB_OK;
    });
    // The keys of the changes already written go into the index even when
    // the last record could not be written.
    std::int32_t indexResult = guardStatus(context, [&] {
        if (table->indexChanged) writeIndex(*table);
        return XB_OK;
    });
    if (result == XB_OK) result = indexResult;
    // The context owns the table, so removing its entry closes the file and frees the memory.
    for (auto it = context.tables.begin(); it != context.tables.end(); ++it) {
        if (it->get() == table) {
            context.tables.erase(it);
            break;
        }
    }
    return result;
}

// Gives a blank buffer for the field assignments to fill; nothing reaches the file before
// xbAppend. recno and stored are left alone, so that writeChanges can bring the former record
// back.
std::int32_t xbAppendStart(XbTable* table)
{
    if (table == nullptr) return XB_ERR_STATE;
    return guardStatus(*table->context, [&] {
        requireWritable(*table, "Starting a record");
        // Saves the edits of the current record before its buffer is blanked, and drops an append
        // started earlier.
        writeChanges(*table);
        table->appending = true;
        std::fill(table->buffer.begin(), table->buffer.end(), DBF_BLANK);
        return XB_OK;
    });
}

std::int32_t xbBlankRecord(XbTable* table)
{
    if (table == nullptr) return XB_ERR_STATE;
    return guardStatus(*table->context, [&] {
        requireRecord(*table, "Blanking record");
        requireWritable(*table, "Blanking record");
        // Byte 0 holds the deletion mark and is passed over, so a deleted record stays deleted.
        std::fill(table->buffer.begin() + 1, table->buffer.end(), DBF_BLANK);
        markChanged(*table);
        return XB_OK;
    });
}

// Writes the record begun by xbAppendStart at the end of the table and makes it current. If the
// write itself fails, the count is unchanged and the append stays open, so the call can be
// repeated.
std::int32_t xbAppend(XbTable* table)
{
    if (table == nullptr) return XB_ERR_STATE;
    return guardStatus(*table->context, [&] {
        requireWritable(*table, "Appending record");
        if (!table->appending) throw XbFailure{XB_ERR_STATE, "Appending record", table->path, "no record started"};
        // One more would wrap the 32-bit count to 0.
        if (table->header.recordCount == 0xFFFFFFFF)
            throw XbFailure{XB_ERR_WRITE, "Appending record", table->path, "table full"};
        // Done before the write, so that a failure here leaves the table file untouched.
        ensureKeys(*table);

        std::uint32_t recno = table->header.recordCount + 1;
        std::vector<unsigned char> bytes = table->buffer;
        // The new record takes the place of the old end mark, so a new mark goes out with it. With
        // a header of 97 bytes, records of 50 and a count of 2, record 3 fills 197 to 246 and the
        // mark goes to 247.
        bytes.push_back(DBF_FILE_END);
        if (!table->file.writeAt(recordOffset(*table, recno), bytes.data(), bytes.size()))
            throw XbFailure{XB_ERR_WRITE, "Appending record", table->path, systemMessage(errno)};
        table->header.recordCount = recno;
        table->appending = false;
        table->changed = false;
        table->recno = recno;
        table->stored = table->buffer;
        updateKeys(*table, recno, nullptr, table->buffer.data());
        table->indexChanged = !table->indexPath.empty();
        // The header goes last, so the count on disk does not include a record whose bytes have
        // not been written.
        writeTableHeader(*table);
        return XB_OK;
    });
}

// Only sets the mark in the buffer; the next writeChanges or xbAppend stores it. The record keeps
// its number and its place in the file until xbPack.
std::int32_t xbDeleteRecord(XbTable* table)
{
    if (table == nullptr) return XB_ERR_STATE;
    return guardStatus(*table->context, [&] {
        requireRecord(*table, "Deleting record");
        requireWritable(*table, "Deleting record");
        table->buffer[0] = DBF_DELETED;
        markChanged(*table);
        return XB_OK;
    });
}

// Copies the records not marked as deleted into a new file that replaces the old one, then
// rebuilds the index. Until the commit, a failure leaves the old table file in place. Records are
// renumbered: of five with 2 and 4 deleted, the old 1, 3 and 5 become 1, 2 and 3.
std::int32_t xbPack(XbTable* table)
{
    if (table == nullptr) return XB_ERR_STATE;
    return guardStatus(*table->context, [&] {
        requireWritable(*table, "Packing table");
        // forEachRecord reads from the file, so a deletion still in the buffer must be written
        // first to count.
        writeChanges(*table);

        auto failed = [&](int error) {
            return XbFailure{XB_ERR_WRITE, "Packing table", table->path, systemMessage(error)};
        };
        FileReplacement out;
        // The old header goes in as a placeholder, since the number of records kept is known only
        // after the copy; patch then puts the new one over its start.
        if (!out.begin(table->path) || !out.append(table->header.bytes.data(), table->header.bytes.size()))
            throw failed(out.error());
        std::uint32_t kept = 0;
        forEachRecord(*table, [&](std::uint32_t, const unsigned char* record) {
            if (record[0] == DBF_DELETED) return;
            if (!out.append(record, table->header.recordLength)) throw failed(out.error());
            ++kept;
        });
        const unsigned char end = DBF_FILE_END;
        // A copy, because the table's own header must keep describing the old file until the new
        // one has taken its place.
        DbfHeader packed = table->header;
        packed.recordCount = kept;
        stampTableHeader(packed, table->context->clock());
        if (!out.append(&end, 1) || !out.patch(0, packed.bytes.data(), DBF_TABLE_HEADER_SIZE) || !out.commit())
            throw failed(out.error());

        table->header = std::move(packed);
        goEndOfFile(*table);
        // The open descriptor still refers to the replaced file, so the table has to be opened
        // again under its name.
        if (!table->file.open(table->path, XbFile::Mode::ReadWrite))
            throw XbFailure{XB_ERR_OPEN, "Packing table", table->path, systemMessage(errno)};
        // Built anew even if keys are in memory, because the record numbers in them are out of
        // date; ensureKeys would keep them.
        buildKeys(*table);
        // Set before writing, so that the index is tried again at closing if this attempt fails.
        table->indexChanged = !table->indexPath.empty();
        writeIndex(*table);
        goTop(*table);
        return XB_OK;
    });
}

}  // namespace platform
