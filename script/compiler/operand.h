// The parser's value record: what the lexer delivers with a token and what
// the grammar's actions and the code generator pass around as an expression.
#pragma once

#include <cstdint>

namespace compiler {

// Value type codes (low four bits of a type word).
enum ValueType : std::uint16_t {
    VT_NONE = 0,
    VT_INTEGER = 1,
    VT_LONG = 2,
    VT_STRING = 3,
    VT_SINGLE = 4,
    VT_DOUBLE = 5,
    VT_DIALOG = 6,
    VT_USER_TYPE = 7,
    VT_OBJECT = 8,
    VT_VARIANT = 9,
    VT_ANY = 10,
};

inline constexpr std::uint16_t TYPE_MASK = 0x000F;
inline constexpr std::uint16_t TW_CONSTANT = 0x8000;  // a compile-time constant

// A 32-bit name key: the name id in bits 0-15 (a reserved word's key is its
// token), the type character written after the name in bits 16-23.
using NameKey = std::uint32_t;

inline constexpr NameKey makeNameKey(std::uint16_t id, char typeChar)
{
    return id | (static_cast<NameKey>(static_cast<unsigned char>(typeChar)) << 16);
}
inline constexpr std::uint16_t nameIdOf(NameKey key) { return static_cast<std::uint16_t>(key); }
inline constexpr char typeCharOf(NameKey key) { return static_cast<char>((key >> 16) & 0xFF); }

struct Operand {
    std::uint16_t typeWord = 0;  // value type and storage flags
    std::uint16_t typeId = 0;    // user type or class of types 7 and 8
    union Value {
        std::int16_t integer;
        std::int32_t longValue;
        float single;
        double dbl;
        std::uint16_t constantId;  // String constants
        std::uint16_t words[4];
    } value{};

    // What the lexer fills in for words.
    std::uint16_t token = 0;        // keywords: the token number
    char typeChar = 0;              // keywords: the type character of the keyword
    NameKey nameKey = 0;            // identifiers, reserved names, commands and functions
    std::uint16_t prototypeKind = 0;  // commands and functions
    NameKey constantName = 0;       // named constants
};

}  // namespace compiler
