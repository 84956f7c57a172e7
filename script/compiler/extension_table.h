// Extension tables: the host's (and the built-in) description of routines,
// constants, types and classes, read into the own set of a context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "script/compiler/operand.h"

namespace compiler {

struct CompilerContext;

// A table whose length is not known: a host's table must end itself.
inline constexpr std::size_t UNKNOWN_TABLE_SIZE = 0;

// Reads a table's words and names. With a known size, reading past it
// fails, so a table that does not end in time is malformed rather than read
// beyond its end.
class ExtensionReader {
public:
    ExtensionReader(const unsigned char* at, std::size_t size)
        : at_(at), end_(size == UNKNOWN_TABLE_SIZE ? nullptr : at + size)
    {
    }

    bool word(std::uint16_t& out);
    bool dword(std::uint32_t& out);
    bool bytes(void* out, std::size_t n);
    // A NUL-terminated name of at most `maxLength` characters; a longer one
    // fails before anything is taken from it.
    bool name(std::string_view& out, std::size_t maxLength);
    // Whether the next word is `value` (without taking it).
    bool nextWordIs(std::uint16_t value) const;

private:
    bool has(std::size_t n) const { return end_ == nullptr || static_cast<std::size_t>(end_ - at_) >= n; }

    const unsigned char* at_;
    const unsigned char* end_;
};

// Reads a table into the context's own set, under the module name (null for
// none). False when the table is malformed; messages raised on the way
// abandon the caller through CompileAbort. What was loaded before a failure
// stays in the set; the caller discards the set.
bool loadExtensionTable(CompilerContext& context, const char* moduleName, const unsigned char* table,
                        std::size_t size = UNKNOWN_TABLE_SIZE);

// Loaders of the four section kinds, reading up to and including their
// section's end mark; false when the section is malformed.
bool loadExtensionRoutines(CompilerContext& context, NameKey module, ExtensionReader& in);
bool loadExtensionConstants(CompilerContext& context, ExtensionReader& in);
bool loadExtensionTypes(CompilerContext& context, NameKey module, ExtensionReader& in);
bool loadExtensionClasses(CompilerContext& context, NameKey module, ExtensionReader& in);

}  // namespace compiler
