// Type words: the value type of a declaration, a prototype parameter or an
// expression in the low four bits, and the flags that say how and where the
// value is held. Every part of the compiler reads them through this header,
// and `valueSize` is the one rule for the bytes a value takes.
#pragma once

#include <cstdint>

namespace compiler {

// Value type codes (low four bits of a type word).
enum ValueType : std::uint16_t {
    VT_NONE = 0,  // a parameter that takes any type
    VT_INTEGER = 1,
    VT_LONG = 2,
    VT_STRING = 3,
    VT_SINGLE = 4,
    VT_DOUBLE = 5,
    VT_DIALOG = 6,
    VT_USER_TYPE = 7,
    VT_OBJECT = 8,
    VT_VARIANT = 9,
    VT_ANY = 10,  // a parameter declared with the `any` keyword
};

inline constexpr std::uint16_t TYPE_MASK = 0x000F;

// Flags of a type word. Variables, parameters and expression operands share
// one set of bits; which of them a word may carry depends on where it is.
inline constexpr std::uint16_t TW_PUBLIC = 0x0020;        // public module variable
inline constexpr std::uint16_t TW_FIXED_ARRAY = 0x0040;   // fixed array passed as a run-time descriptor
inline constexpr std::uint16_t TW_ANY_ARGUMENT = 0x0080;  // an argument for an `any` parameter
inline constexpr std::uint16_t TW_BYVAL = 0x0100;         // passed by value
inline constexpr std::uint16_t TW_ELEMENT = 0x0200;       // array element: handle and offset in two registers
inline constexpr std::uint16_t TW_BYREF = 0x0400;         // passed by reference
inline constexpr std::uint16_t TW_PRIVATE = 0x0800;       // private module variable
inline constexpr std::uint16_t TW_MEMORY = 0x1000;        // the value lies in memory
inline constexpr std::uint16_t TW_INDIRECT = 0x2000;      // the frame slot holds a reference to the value
inline constexpr std::uint16_t TW_ARRAY = 0x4000;
inline constexpr std::uint16_t TW_CONSTANT = 0x8000;  // a compile-time constant

inline constexpr std::uint16_t TW_PASSING = TW_BYVAL | TW_BYREF;

inline constexpr std::uint16_t valueTypeOf(std::uint16_t typeWord)
{
    return typeWord & TYPE_MASK;
}
inline constexpr bool isArray(std::uint16_t typeWord)
{
    return (typeWord & TW_ARRAY) != 0;
}
inline constexpr bool isConstant(std::uint16_t typeWord)
{
    return (typeWord & TW_CONSTANT) != 0;
}

// Bytes a value of the type word takes in a frame, a data area or the
// argument area: an array is its handle. Dialogs and user types take the
// size of their type, which the caller finds in the type definition.
inline constexpr std::uint16_t valueSize(std::uint16_t typeWord)
{
    if (isArray(typeWord)) return 2;
    switch (valueTypeOf(typeWord)) {
        case VT_INTEGER:
        case VT_STRING:
            return 2;
        case VT_LONG:
        case VT_SINGLE:
        case VT_OBJECT:
            return 4;
        case VT_DOUBLE:
            return 8;
        case VT_VARIANT:
            return 16;
        default:
            return 0;
    }
}

// The type character that belongs to a value type ('%', '&', '$', '!', '#'),
// or 0 for the types that have none.
inline constexpr char typeCharacterOf(std::uint16_t type)
{
    switch (type) {
        case VT_INTEGER:
            return '%';
        case VT_LONG:
            return '&';
        case VT_STRING:
            return '$';
        case VT_SINGLE:
            return '!';
        case VT_DOUBLE:
            return '#';
        default:
            return 0;
    }
}

// The value type of a type character, 0 for any other character.
inline constexpr std::uint16_t typeOfCharacter(char c)
{
    switch (c) {
        case '%':
            return VT_INTEGER;
        case '&':
            return VT_LONG;
        case '$':
            return VT_STRING;
        case '!':
            return VT_SINGLE;
        case '#':
            return VT_DOUBLE;
        default:
            return VT_NONE;
    }
}

}  // namespace compiler
