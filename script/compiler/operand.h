// The parser's value record: what the lexer delivers with a token and what
// the grammar's actions and the code generator pass around as an expression.
#pragma once

#include <cstdint>

#include "script/compiler/type_words.h"

namespace compiler {

// A 32-bit name key: the name id in bits 0-15 (a reserved word's key is its
// token), the type character written after the name in bits 16-23.
using NameKey = std::uint32_t;

inline constexpr NameKey makeNameKey(std::uint16_t id, char typeChar)
{
    return id | (static_cast<NameKey>(static_cast<unsigned char>(typeChar)) << 16);
}
inline constexpr std::uint16_t nameIdOf(NameKey key)
{
    return static_cast<std::uint16_t>(key);
}
inline constexpr char typeCharOf(NameKey key)
{
    return static_cast<char>((key >> 16) & 0xFF);
}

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
    std::uint16_t token = 0;          // keywords: the token number
    char typeChar = 0;                // keywords: the type character of the keyword
    NameKey nameKey = 0;              // identifiers, reserved names, commands and functions
    std::uint16_t prototypeKind = 0;  // commands and functions
    NameKey constantName = 0;         // named constants
};

}  // namespace compiler
