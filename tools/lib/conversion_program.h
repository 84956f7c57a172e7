// Data definitions ('dDef' resources) and the conversion programs compiled
// from them. A definition lists the items of one resource of a type; its
// program says, operation by operation, how each item moves between a
// file's platform layout and the native one.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tools/lib/resource/resource_format.h"

namespace tools {

inline constexpr std::int32_t CONVERT_OK = 0;
inline constexpr std::int32_t CONVERT_BAD_DATA_COUNT = -1100;  // count from data after a non-integer item
inline constexpr std::int32_t CONVERT_NO_PROGRAM = -1101;
inline constexpr std::int32_t CONVERT_BAD_DEFINITION = -1102;  // no entries, an unknown item, or damaged
inline constexpr std::int32_t CONVERT_NO_DEFINITION = -1103;
inline constexpr std::int32_t CONVERT_NOT_ALIGNED = -1104;  // in place, but not naturally aligned
inline constexpr std::int32_t CONVERT_NOT_CONVERTIBLE = -1107;
inline constexpr std::int32_t CONVERT_NO_MEMORY = -116;  // also: nesting deeper than allowed
inline constexpr std::int32_t CONVERT_SLOT_IN_USE = -126;
inline constexpr std::int32_t CONVERT_NO_BUFFER = -153;
inline constexpr std::int32_t CONVERT_UNMATCHED_END = 0x8000;  // structure end without its begin
// Not among the original codes: the data is shorter than its definition
// needs (file data), or a caller's buffer is (native data, output).
inline constexpr std::int32_t CONVERT_SHORT_DATA = -901;
inline constexpr std::int32_t CONVERT_SHORT_BUFFER = -126;

// Entry kinds of a definition.
enum DefinitionKind : std::int32_t {
    KIND_CHAR = 1,
    KIND_SHORT = 2,
    KIND_LONG = 3,
    KIND_DOUBLE = 4,
    KIND_GROUP = 5,
    KIND_MARKER = 6,
    KIND_STRUCT_BEGIN = 7,
    KIND_STRUCT_END = 8,
};
// Flags in the extra word of kinds 1-4 and 6.
inline constexpr std::int32_t EXTRA_NO_MERGE = 0x1;
inline constexpr std::int32_t EXTRA_REAL_KIND = 0x2;  // bits 2-8 hold the kind whose size applies

struct DefinitionEntry {
    std::int32_t kind = 0;
    std::int32_t alignment = 0;
    std::int32_t format = 0;
    std::int32_t extra = 0;
    friend bool operator==(const DefinitionEntry&, const DefinitionEntry&) = default;
};
inline constexpr std::size_t DEFINITION_ENTRY_SIZE = 16;

// Stored form: a 32-bit entry count, then 16 bytes per entry.
std::vector<unsigned char> encodeDefinition(std::span<const DefinitionEntry> entries);
// CONVERT_OK, or CONVERT_BAD_DEFINITION when the count does not fit the data.
std::int32_t decodeDefinition(std::vector<DefinitionEntry>& out, std::span<const unsigned char> stored);

// The built-in definition of 'dDef' or 'Alia' in stored form; empty for any
// other type. Its items follow the packed layout of the pc platform.
std::vector<unsigned char> builtinDefinition(ResourceType type);
// A copy of a stored definition whose items take their alignment and format
// from the layout: CONVERT_OK, CONVERT_NO_MEMORY or CONVERT_BAD_DEFINITION.
std::int32_t adaptDefinition(std::vector<unsigned char>& out, std::span<const unsigned char> definition,
                             const PlatformLayout& layout);

enum OperationCode : std::int32_t {
    OP_COPY1 = 1,
    OP_COPY2 = 2,
    OP_SWAP2 = 3,
    OP_SWAP2_ALT = 4,
    OP_COPY4 = 5,
    OP_SWAP_HALVES = 6,
    OP_SWAP_HALVES_ALT = 7,
    OP_REVERSE4 = 8,
    OP_REVERSE4_ALT = 9,
    OP_SWAP_IN_HALVES = 10,
    OP_SWAP_IN_HALVES_ALT = 11,
    OP_COPY8 = 12,
    OP_REVERSE8 = 13,
    OP_REVERSE8_ALT = 14,
    OP_SKIP8 = 15,
    OP_VAX_DOUBLE = 16,
    OP_SKIP8_ALT = 17,
    OP_VAX_DOUBLE_ALT = 18,
    OP_GROUP = 19,
    OP_MARKER = 20,
    OP_STRUCT_BEGIN = 21,
    OP_STRUCT_END = 22,
};

struct ConversionOperation {
    std::int32_t code = 0;
    std::int32_t size = 0;        // item size in native layout (0 for a group)
    std::int32_t alignment = 0;   // in the file layout (0 for a group)
    std::int32_t count = 0;       // 0: the value of the preceding item in the data
    std::int32_t bodyLength = 0;  // a group's body: the operations right after it
};

inline constexpr std::uint32_t PROGRAM_MAGIC = typeCode("cvop");
inline constexpr std::size_t PROGRAM_HEAD_SIZE = 32;
inline constexpr std::size_t PROGRAM_OPERATION_SIZE = 20;
// Groups and structures nest at most this deep.
inline constexpr std::size_t MAX_NESTING = 200;

struct ConversionProgram {
    std::uint32_t magic = PROGRAM_MAGIC;
    std::int32_t hasDouble = 0;
    std::int32_t largestSize = 1;
    std::int32_t largestAlignment = 1;
    std::int32_t allNatural = 1;
    std::int32_t countFromData = 0;
    std::vector<ConversionOperation> operations;

    // The size the program has in its 32-byte head and 20-byte operations.
    std::uint32_t byteSize() const
    {
        return static_cast<std::uint32_t>(PROGRAM_HEAD_SIZE + PROGRAM_OPERATION_SIZE * operations.size());
    }
};

// CONVERT_OK, CONVERT_BAD_DEFINITION (no entries, or damaged) or
// CONVERT_NO_MEMORY. Entries of unknown kind are passed over.
std::int32_t compileDefinition(ConversionProgram& out, std::span<const unsigned char> definition);

bool isNotConvertible(const ConversionProgram& program);

}  // namespace tools
