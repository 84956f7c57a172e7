/*
 * Walks a table section by section and hands each one to the loader of its kind. One reader goes
 * by reference through all loaders, so its position links them: a loader has to stop just behind
 * its section's end mark, where the next kind word is read. The first failure ends the walk, as
 * the position is then no longer reliable.
 */
#include "script/compiler/extension_table.h"

#include <cstring>

#include "platform/byte_codec.h"
#include "script/compiler/extension_format.h"
#include "script/compiler/name_table.h"

namespace compiler {

bool ExtensionReader::word(std::uint16_t& out)
{
    if (!has(2)) return false;
    out = platform::get16(at_);
    at_ += 2;
    return true;
}

bool ExtensionReader::dword(std::uint32_t& out)
{
    if (!has(4)) return false;
    out = platform::get32(at_);
    at_ += 4;
    return true;
}

bool ExtensionReader::bytes(void* out, std::size_t n)
{
    if (!has(n)) return false;
    std::memcpy(out, at_, n);
    at_ += n;
    return true;
}

bool ExtensionReader::name(std::string_view& out, std::size_t maxLength)
{
    std::size_t n = 0;
    for (;; ++n) {
        // Both limits are tested before the byte is looked at. With a maximum of 3, "abc" ends at
        // n = 3 and passes, while "abcd" fails at n = 4.
        if (n > maxLength || !has(n + 1)) return false;
        if (at_[n] == '\0') break;
    }
    // The view refers to the table's bytes and is good only as long as the table is.
    out = std::string_view(reinterpret_cast<const char*>(at_), n);
    at_ += n + 1;
    return true;
}

bool ExtensionReader::nextWordIs(std::uint16_t value) const
{
    return has(2) && platform::get16(at_) == value;
}

bool loadExtensionTable(CompilerContext& context, const char* moduleName, const unsigned char* table, std::size_t size)
{
    NameKey module = moduleName != nullptr ? registerName(context, moduleName) : 0;
    if (table == nullptr) return false;
    ExtensionReader in(table, size);
    for (;;) {
        std::uint16_t kind = 0;
        if (!in.word(kind)) return false;
        bool loaded = false;
        switch (kind) {
            case EXTENSION_END:
                return true;
            case SECTION_ROUTINES:
                loaded = loadExtensionRoutines(context, module, in);
                break;
            case SECTION_CONSTANTS:
                loaded = loadExtensionConstants(context, in);
                break;
            case SECTION_TYPES:
                loaded = loadExtensionTypes(context, module, in);
                break;
            case SECTION_CLASSES:
                loaded = loadExtensionClasses(context, module, in);
                break;
            default:
                return false;
        }
        if (!loaded) return false;
    }
}

}  // namespace compiler
