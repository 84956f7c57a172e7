// The record format of extension tables, shared by the encoder of the
// built-in table and the loaders that read every table: a stream of
// little-endian 16-bit words and NUL-terminated names, in sections.
#pragma once

#include <cstddef>
#include <cstdint>

namespace compiler {

enum ExtensionSection : std::uint16_t {
    SECTION_ROUTINES = 1,
    SECTION_CONSTANTS = 2,
    SECTION_TYPES = 3,
    SECTION_CLASSES = 4,
};

// Ends a table where a section kind is expected, a routine section where a
// record head is, a constant section where a type is, a type section where a
// kind is, and a class section where a class name would start.
inline constexpr std::uint16_t EXTENSION_END = 0xFFFF;

// Routine record head: the form in the low byte, flags above it.
enum RoutineHead : std::uint16_t {
    HEAD_FUNCTION = 0,
    HEAD_STATEMENT = 1,
    HEAD_NO_NUMBER = 2,  // a statement without routine number
};
inline constexpr std::uint16_t HEAD_OVERLOAD = 0x4000;  // another signature of the name before
inline constexpr std::uint16_t HEAD_COMPARE_MASK = 0x8200;
inline constexpr std::uint16_t HEAD_COMPARE_BINARY = 0x8000;  // used under Option Compare Binary
inline constexpr std::uint16_t HEAD_COMPARE_TEXT = 0x8200;    // used under Option Compare Text

// Class member head.
enum MemberHead : std::uint16_t {
    MEMBER_METHOD = 1,
    MEMBER_METHOD_WITH_RESULT = 2,
    MEMBER_PROPERTY_READ = 3,
    MEMBER_PROPERTY_WRITE = 4,
    MEMBER_DEFAULT = 5,  // a method with result and without a name
    MEMBER_END = 6,
};

// Type words of results, parameters and members: the value type in the low
// four bits (0 any), then these. Types 7 and 8 are followed by the name of
// the user type or class (an empty class name: any class).
inline constexpr std::uint16_t EXT_BYREF = 0x0400;
inline constexpr std::uint16_t EXT_ARRAY = 0x4000;

// Longest names: routines, types, classes and members; constants.
inline constexpr std::size_t MAX_EXTENSION_NAME = 79;
inline constexpr std::size_t MAX_CONSTANT_NAME = 80;

}  // namespace compiler
