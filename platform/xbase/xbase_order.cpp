// Tags: their keys in memory, seeking and skipping in their order, and the
// index file written from them.
#include <cerrno>

#include "platform/xbase/xbase_internal.h"
#include "platform/xbase/xbase_text.h"

namespace platform {

using namespace xbase;

namespace {

// Enters a record in one tag, unless the tag's filter leaves it out. The key string is working
// space passed in by the caller, so that a run over many records can reuse it.
void addKey(XbTag& tag, std::uint32_t recno, const unsigned char* record, std::string& key)
{
    if (tag.hasFilter && !tag.filter.isTrue(record)) return;
    tag.key.evaluate(record, key);
    if (tag.definition.unique) {
        // The probe finds the first entry that agrees over the shorter of the two lengths, so the
        // full comparison after it decides whether the key is really there.
        auto same = tag.keys.lower_bound(SeekProbe{key});
        if (same != tag.keys.end() && same->key == key) return;  // a unique tag keeps the first record of a key
    }
    tag.keys.insert(TagKey{key, recno});
}

// The filter is not asked: erasing an entry the tag does not hold, because it was filtered out or
// was a duplicate in a unique tag, does nothing.
void removeKey(XbTag& tag, std::uint32_t recno, const unsigned char* record, std::string& key)
{
    tag.key.evaluate(record, key);
    tag.keys.erase(TagKey{key, recno});
}

// The entry of the current record in the selected tag, as the tag holds it.
TagKey currentEntry(const XbTable& table)
{
    TagKey entry{{}, table.recno};
    // Evaluated on the stored image, because the buffer may hold assignments the tag does not know
    // yet.
    table.selected->key.evaluate(table.stored.data(), entry.key);
    return entry;
}

std::int32_t skipInRecordOrder(XbTable& table, std::int32_t count)
{
    std::uint32_t records = table.header.recordCount;
    // End of file counts as the place after the last record: with 10 records, skipping -1 from
    // there gives 11 - 1 = 10. The sum is made in 64 bits so that neither a large record number
    // nor a large count overflows.
    std::int64_t position = table.recno == 0 ? std::int64_t{records} + 1 : table.recno;
    std::int64_t target = position + count;
    if (target > records) {
        goEndOfFile(table);
        return XB_EOF;
    }
    // Skipping past the top stops on record 1 and returns XB_BOF; an empty table has no record to
    // stop on and stays at end of file.
    if (target < 1) {
        if (records == 0) {
            goEndOfFile(table);
            return XB_EOF;
        }
        loadRecord(table, 1);
        return XB_BOF;
    }
    loadRecord(table, static_cast<std::uint32_t>(target));
    return XB_OK;
}

// Moves by entries of the selected tag. The bounds are searched with the old entry, which need not
// be in the set any more, so the skip works even when the write has just moved it.
std::int32_t skipInTagOrder(XbTable& table, std::int32_t count)
{
    ensureKeys(table);
    bool atEnd = table.recno == 0;
    TagKey from = atEnd ? TagKey{} : currentEntry(table);
    // The record's changes may move or remove its entry; the skip goes on
    // from where the entry stood.
    writeChanges(table);
    const TagKeys& keys = table.selected->keys;
    if (count > 0) {
        // upper_bound already is one step forward, hence the loop starts at 1. From end of file
        // there is nothing further on, and the result is XB_EOF.
        auto it = atEnd ? keys.end() : keys.upper_bound(from);
        for (std::int32_t i = 1; i < count && it != keys.end(); ++i) ++it;
        if (it == keys.end()) {
            goEndOfFile(table);
            return XB_EOF;
        }
        loadRecord(table, it->recno);
        return XB_OK;
    }
    // lower_bound gives the old entry itself, or the one following its place if it is gone; each
    // step back then counts from there. From end of file, -1 reaches the last entry.
    auto it = atEnd ? keys.end() : keys.lower_bound(from);
    // The count is widened before it is negated, since the lowest 32-bit value has no positive
    // counterpart.
    for (std::int64_t i = 0; i < -std::int64_t{count}; ++i) {
        if (it == keys.begin()) {
            if (keys.empty()) {
                goEndOfFile(table);
                return XB_EOF;
            }
            loadRecord(table, keys.begin()->recno);
            return XB_BOF;
        }
        --it;
    }
    loadRecord(table, it->recno);
    return XB_OK;
}

}  // namespace

namespace xbase {

// Reads every record on disk once and fills all usable tags in the same pass. Assignments still in
// the buffer are not seen; writeChanges brings them in through updateKeys.
void buildKeys(XbTable& table)
{
    for (auto& tag : table.tags) tag->keys.clear();
    std::string key;
    forEachRecord(table, [&](std::uint32_t recno, const unsigned char* record) {
        for (auto& tag : table.tags)
            if (tag->unusable.empty()) addKey(*tag, recno, record, key);
    });
    table.keysBuilt = true;
}

void ensureKeys(XbTable& table)
{
    if (!table.keysBuilt) buildKeys(table);
}

// The old entry goes before the new one is added; in a unique tag whose key has not changed, the
// record's own old entry would otherwise block the new one and then be erased.
void updateKeys(XbTable& table, std::uint32_t recno, const unsigned char* oldRecord, const unsigned char* newRecord)
{
    std::string key;
    for (auto& tag : table.tags) {
        if (!tag->unusable.empty()) continue;
        if (oldRecord) removeKey(*tag, recno, oldRecord, key);
        if (newRecord) addKey(*tag, recno, newRecord, key);
    }
}

void goTop(XbTable& table)
{
    // Written before moving, because loadRecord and goEndOfFile discard what is pending.
    writeChanges(table);
    if (table.selected == nullptr) {
        if (table.header.recordCount == 0)
            goEndOfFile(table);
        else
            loadRecord(table, 1);
        return;
    }
    ensureKeys(table);
    if (table.selected->keys.empty())
        goEndOfFile(table);
    else
        loadRecord(table, table.selected->keys.begin()->recno);
}

// Writes the whole index anew from memory; a table without an index file needs nothing. The old
// file stays in place until the new one is complete.
void writeIndex(XbTable& table)
{
    if (table.indexPath.empty()) return;
    ensureKeys(table);
    XbDate today = table.context->clock();
    IndexImage image;
    image.tableName = baseName(table.path);
    // A creation date with year 0 counts as not set, and today's date takes its place.
    image.created = table.indexCreated.year != 0 ? table.indexCreated : today;
    image.updated = today;
    for (const auto& tag : table.tags) {
        TagImage t{&tag->definition, {}};
        t.entries.reserve(tag->keys.size());
        for (const TagKey& k : tag->keys) t.entries.push_back(KeyEntry{k.key, k.recno});
        image.tags.push_back(std::move(t));
    }
    std::vector<unsigned char> bytes = table.indexFormat == XbIndexFormat::Mdx ? writeMdx(image) : writeCdx(image);
    int error = 0;
    if (!replaceFile(table.indexPath, bytes.data(), bytes.size(), error))
        throw XbFailure{XB_ERR_WRITE, "Writing index", table.indexPath, systemMessage(error)};
    // Cleared only after the file has been replaced, so a failed write remains due and
    // xbCloseTable tries it again.
    table.indexChanged = false;
}

}  // namespace xbase

XbTag* xbTagByName(XbTable* table, const char* name)
{
    if (table == nullptr) return nullptr;
    return guardHandle<XbTag>(*table->context, [&]() -> XbTag* {
        std::string_view wanted = name ? name : "";
        for (auto& tag : table->tags) {
            if (!equalsNoCase(tag->definition.name, wanted)) continue;
            // A tag the engine cannot evaluate is found but refused with its reason, so it cannot
            // be selected from here.
            if (!tag->unusable.empty())
                throw XbFailure{XB_ERR_EXPRESSION, "Selecting tag", tag->definition.name, tag->unusable};
            return tag.get();
        }
        throw XbFailure{XB_ERR_TAG, "Selecting tag", std::string(wanted), "in " + table->path};
    });
}

// Changes the order without moving: the current record and its pending changes stay. A null tag
// returns to record order.
std::int32_t xbSelectTag(XbTable* table, XbTag* tag)
{
    if (table == nullptr) return XB_ERR_STATE;
    return guardStatus(*table->context, [&] {
        if (tag != nullptr && tag->table != table)
            throw XbFailure{XB_ERR_TAG, "Selecting tag", tag->definition.name, "of another table"};
        table->selected = tag;
        return XB_OK;
    });
}

// Finds the first entry that does not come before the text, comparing over the shorter length.
// With the keys ADAMS, BAKER and BOND in ascending order, "B" stops at BAKER with XB_OK, "BE" at
// BOND with XB_AFTER, and "C" goes to end of file with XB_EOF.
std::int32_t xbSeek(XbTable* table, const char* key)
{
    if (table == nullptr) return XB_ERR_STATE;
    return guardStatus(*table->context, [&] {
        if (table->selected == nullptr) throw XbFailure{XB_ERR_STATE, "Seeking", table->path, "no tag selected"};
        // Pending changes go in first, so that the search sees the current record under its new
        // key.
        writeChanges(*table);
        ensureKeys(*table);
        SeekProbe probe{key ? key : ""};
        const TagKeys& keys = table->selected->keys;
        auto it = keys.lower_bound(probe);
        if (it == keys.end()) {
            goEndOfFile(*table);
            return XB_EOF;
        }
        loadRecord(*table, it->recno);
        return TagKeyOrder::comparePrefix(*it, probe) == 0 ? XB_OK : XB_AFTER;
    });
}

std::int32_t xbSkip(XbTable* table, std::int32_t count)
{
    if (table == nullptr) return XB_ERR_STATE;
    return guardStatus(*table->context, [&] {
        // A skip of 0 stays on the record but still writes its changes, or drops a record started
        // and not appended.
        if (count == 0) {
            writeChanges(*table);
            return XB_OK;
        }
        if (table->selected == nullptr) {
            writeChanges(*table);
            return skipInRecordOrder(*table, count);
        }
        // Nothing is written before this call, because skipInTagOrder must first note the entry
        // the record had before its changes.
        return skipInTagOrder(*table, count);
    });
}

bool xbEof(const XbTable* table)
{
    // A record being appended counts as a record, even when it was started at end of file.
    return table == nullptr || (table->recno == 0 && !table->appending);
}

// Uses the buffer, so assignments not yet written show in the key. The text belongs to the tag and
// holds until the next call for it; the return value is its length.
std::int32_t xbEvaluateKey(XbTag* tag, const char** text)
{
    if (tag == nullptr) return XB_ERR_TAG;
    return guardStatus(*tag->table->context, [&] {
        tag->key.evaluate(tag->table->buffer.data(), tag->evaluated);
        if (text) *text = tag->evaluated.c_str();
        return static_cast<std::int32_t>(tag->evaluated.size());
    });
}

}  // namespace platform
