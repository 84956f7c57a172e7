// The records behind the engine's handles and the helpers its operations
// share.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/dbf_header.h"
#include "platform/xbase/index_format.h"
#include "platform/xbase/key_expression.h"
#include "platform/xbase/xbase.h"
#include "platform/xbase/xbase_file.h"

namespace platform {

namespace xbase {

// A failure on its way to the operation's caller. Descriptions are copied,
// so that they may be built on the spot.
struct XbFailure {
    std::int32_t code;
    std::string description1;
    std::string description2;
    std::string description3;
};

// The description of errno for a failure, "unexpected end of file" when a
// read came up short.
std::string systemMessage(int error);

void reportFailure(XbContext& context, const XbFailure& failure);

// Runs an operation, turning a failure into its report and code.
template <typename Operation>
std::int32_t guardStatus(XbContext& context, Operation&& operation)
{
    try {
        return operation();
    } catch (const XbFailure& f) {
        reportFailure(context, f);
        return f.code;
    } catch (const std::bad_alloc&) {
        reportFailure(context, XbFailure{XB_ERR_MEMORY, "Allocating memory", {}, {}});
        return XB_ERR_MEMORY;
    }
}

template <typename Handle, typename Operation>
Handle* guardHandle(XbContext& context, Operation&& operation)
{
    try {
        return operation();
    } catch (const XbFailure& f) {
        reportFailure(context, f);
        return nullptr;
    } catch (const std::bad_alloc&) {
        reportFailure(context, XbFailure{XB_ERR_MEMORY, "Allocating memory", {}, {}});
        return nullptr;
    }
}

// A tag's entry: its key and record number.
struct TagKey {
    std::string key;
    std::uint32_t recno;
};

// A seek's text, compared with keys over its own length only.
struct SeekProbe {
    std::string_view text;
};

// The order of a tag: by key, then by record number; descending tags put
// the greatest key first.
struct TagKeyOrder {
    using is_transparent = void;
    bool descending = false;

    bool operator()(const TagKey& a, const TagKey& b) const
    {
        int c = a.key.compare(b.key);
        if (c != 0) return descending ? c > 0 : c < 0;
        return a.recno < b.recno;
    }
    bool operator()(const TagKey& a, const SeekProbe& p) const
    {
        int c = comparePrefix(a, p);
        return descending ? c > 0 : c < 0;
    }
    bool operator()(const SeekProbe& p, const TagKey& a) const
    {
        int c = comparePrefix(a, p);
        return descending ? c < 0 : c > 0;
    }
    static int comparePrefix(const TagKey& a, const SeekProbe& p)
    {
        std::size_t n = std::min(a.key.size(), p.text.size());
        return std::string_view(a.key).substr(0, n).compare(p.text.substr(0, n));
    }
};

using TagKeys = std::set<TagKey, TagKeyOrder>;

}  // namespace xbase

struct XbField {
    XbTable* table;
    xbase::FieldLayout layout;
};

struct XbTag {
    XbTable* table;
    xbase::TagDefinition definition;
    // Why the engine cannot keep this tag (an expression it does not
    // understand); empty when it can.
    std::string unusable;
    xbase::KeyExpression key;
    xbase::KeyExpression filter;
    bool hasFilter = false;
    xbase::TagKeys keys;
    std::string evaluated;  // the text of xbEvaluateKey
};

struct XbTable {
    XbContext* context;
    std::string path;       // the table file
    std::string indexPath;  // its production index; empty when it has none
    XbIndexFormat indexFormat = XbIndexFormat::Mdx;
    xbase::XbFile file;
    xbase::DbfHeader header;
    std::vector<XbField> fields;
    std::vector<std::unique_ptr<XbTag>> tags;
    XbDate indexCreated{};
    std::string readOnly;  // why the table cannot be changed; empty when it can

    XbTag* selected = nullptr;
    std::uint32_t recno = 0;  // the current record; 0 at end of file
    bool appending = false;   // the buffer is a record begun by xbAppendStart
    bool changed = false;     // the buffer differs from the record on disk
    std::vector<unsigned char> buffer;
    std::vector<unsigned char> stored;  // the current record as on disk

    bool keysBuilt = false;     // the tags' keys are in memory
    bool indexChanged = false;  // the index file must be written
};

namespace xbase {

// Record movement and writing (xbase_table.cpp). The operation names what
// was being done, for the failure's report.
void requireWritable(const XbTable& table, const char* operation);
void requireRecord(const XbTable& table, const char* operation);
// Writes the current record's changes; drops an append not completed.
void writeChanges(XbTable& table);
void loadRecord(XbTable& table, std::uint32_t recno);
void goEndOfFile(XbTable& table);
// Calls visit(recno, record) for every record on disk, in record order.
template <typename Visit>
void forEachRecord(XbTable& table, Visit&& visit);

// Tag keys (xbase_order.cpp).
void buildKeys(XbTable& table);
void ensureKeys(XbTable& table);
// Moves a record's entries in the tags from its old image to its new one
// (either may be null: a new record, a record removed).
void updateKeys(XbTable& table, std::uint32_t recno, const unsigned char* oldRecord, const unsigned char* newRecord);
// Goes to the first record in the selected order.
void goTop(XbTable& table);
// Writes the index file from the tags' keys.
void writeIndex(XbTable& table);

void readRecords(XbTable& table, std::uint32_t first, std::uint32_t count, std::vector<unsigned char>& out);

template <typename Visit>
void forEachRecord(XbTable& table, Visit&& visit)
{
    constexpr std::size_t BATCH_BYTES = 256 * 1024;
    std::uint32_t length = table.header.recordLength;
    std::uint32_t perBatch = static_cast<std::uint32_t>(std::max<std::size_t>(1, BATCH_BYTES / length));
    std::vector<unsigned char> batch;
    for (std::uint64_t first = 1; first <= table.header.recordCount; first += perBatch) {
        std::uint32_t at = static_cast<std::uint32_t>(first);
        std::uint32_t count = std::min(perBatch, table.header.recordCount - at + 1);
        readRecords(table, at, count, batch);
        for (std::uint32_t i = 0; i < count; ++i) visit(at + i, batch.data() + std::size_t{i} * length);
    }
}

}  // namespace xbase

}  // namespace platform
