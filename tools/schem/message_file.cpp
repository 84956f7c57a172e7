/*
 * Looks up numbered texts in resource files. The other list functions and getMessage all end in
 * getListString and differ in the owner they pass. It picks the file, gets the entries either by
 * loading the whole list or by finding one chunk, and lets findNumberedString scan them. A handle
 * from openMessageFile must stay open during the lookups and go to closeMessageFile afterwards.
 */
#include "tools/schem/message_file.h"

#include "tools/lib/file_names.h"

namespace schem {

namespace {

constexpr std::int32_t NO_LIST = tools::RSC_NO_FILE;       // -903
constexpr std::int32_t UNREADABLE = tools::RSC_NOT_FOUND;  // -912
constexpr std::int32_t NO_ENTRY = -913;

// Releases a loaded resource on every path out of the lookup.
struct LoadedList {
    void* data = nullptr;
    ~LoadedList()
    {
        if (data != nullptr) tools::freeResource(data);
    }
};

}  // namespace

std::int32_t openMessageFile(std::int32_t& handle, const std::string& programPath)
{
    tools::FileNameParts parts = tools::parseFileName(programPath);
    std::string path = tools::buildFileName(parts.device, parts.directory, parts.base, "rsc");
    handle = 0;
    if (tools::openResourceFile(&handle, path.c_str(), 0) != tools::RSC_OK) {
        // A failed open leaves 0, which getListString takes as a request to search the owner's
        // files, not as a file.
        handle = 0;
        return 0x8000;
    }
    return 0;
}

void closeMessageFile(std::int32_t handle)
{
    tools::closeFile(handle);
}

std::string getMessage(std::int32_t handle, std::int32_t number)
{
    std::string text;
    getListStringCurrent(text, handle, MESSAGE_LIST_ID, number);
    return text;
}

std::int32_t getListString(std::string& out, std::int32_t file, std::int32_t listId, std::int32_t number,
                           tools::ResourceOwner* owner)
{
    out.clear();
    const tools::ResourceType type = tools::TYPE_NUMBERED_STRINGS;
    if (file == 0) {
        tools::FoundResource found = tools::findFileWithResource(type, listId, nullptr, tools::LOOKUP_BY_ID, owner);
        // A deleted record counts as no list, even though the search returned a handle.
        if (found.handle == 0 || found.record == nullptr || found.record->deleted()) return NO_LIST;
        file = found.handle;
    }

    LoadedList loaded;
    std::span<const unsigned char> entries;
    if (tools::typeNeedsConversion(file, type)) {
        // Converted data has its own layout in memory: the list is searched
        // whole.
        loaded.data = tools::loadResource(file, type, listId);
        if (loaded.data == nullptr) return UNREADABLE;
        std::uint32_t size = 0;
        // The size check must come before subspan, whose behaviour is undefined for an offset past
        // the end.
        if (tools::queryResource(&size, sizeof size, loaded.data, tools::QUERY_SIZE_IN_MEMORY) != tools::RSC_OK ||
            size < tools::STORED_LIST_HEADER_SIZE)
            return UNREADABLE;
        entries = std::span<const unsigned char>(static_cast<const unsigned char*>(loaded.data), size)
                      .subspan(tools::STORED_LIST_HEADER_SIZE);
    } else {
        entries = tools::findStringListChunk(file, type, listId, static_cast<std::uint32_t>(number));
        if (entries.empty()) return UNREADABLE;
    }

    std::optional<std::string_view> text = findNumberedString(entries, number);
    if (!text) return NO_ENTRY;
    // The view points into the entry bytes, so it is copied out before loaded is destroyed and
    // frees converted data.
    out.assign(*text);
    return 0;
}

std::int32_t getOwnerListString(std::string& out, std::int32_t file, std::int32_t listId, std::int32_t number,
                                tools::ResourceOwner* owner)
{
    return getListString(out, file, listId, number, owner);
}

std::int32_t fetchListString(std::string& out, std::int32_t file, std::int32_t listId, std::int32_t number)
{
    return getListString(out, file, listId, number, nullptr);
}

std::int32_t getListStringCurrent(std::string& out, std::int32_t file, std::int32_t listId, std::int32_t number)
{
    return getListString(out, file, listId, number, tools::getDefaultOwner());
}

std::optional<std::string_view> findNumberedString(std::span<const unsigned char> entries, std::int32_t number)
{
    tools::StoredListCursor cursor = tools::StoredListCursor::overEntries(entries);
    while (std::optional<tools::StoredListEntry> entry = cursor.next()) {
        // Tested first because intAt(0) needs at least one integer.
        if (entry->intCount == 0) continue;
        std::int32_t entryNumber = entry->intAt(0);
        // Relies on the ascending order: with entries 2001, 2003 and 2005, a search for 2002 stops
        // at 2003. In an unsorted list a later match would be missed.
        if (number < entryNumber) return std::nullopt;
        if (number == entryNumber) return entry->text;
    }
    return std::nullopt;
}

}  // namespace schem
