// The registry of names: every identifier of a script, of the built-in table
// and of the host's extension tables has a 16-bit name id in a symbol set
// (the name index and the name pool, parts 1 and 2) and is handled everywhere
// else as a name key. Classifying a word tells the lexer which token it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "script/compiler/operand.h"
#include "script/compiler/symbol_set.h"

namespace compiler {

struct CompilerContext;

// Ids of an open set reach at most this far above its first id.
inline constexpr std::uint16_t NAME_ID_RANGE = 8000;
// The highest name id; 0xFFFF marks a name record without an id.
inline constexpr std::uint16_t MAX_NAME_ID = 0xFFFE;
// Longest name the pool keeps (the lexer refuses longer words).
inline constexpr std::size_t MAX_NAME_LENGTH = 80;

// Set hooks: a new set's index and pool (false without memory), and their
// shrinking to the used sizes before the set is stored, which also moves the
// next-id counter past the set's ids.
bool createNameTables(SymbolSet& set);
void shrinkNameTables(SymbolSetView& view);
// The first name id of a set.
std::uint16_t firstNameId(const SymbolSetView& view);

// Removes a trailing type character (! # $ % &) from the text and returns
// it, or 0.
char splitTypeCharacter(std::string_view& text);

// The token of the lexer's current word, with the look-ahead that makes
// `end sub`, `end if`, ... and `is not` single tokens. The semantic value is
// left in the context.
std::uint16_t classifyWord(CompilerContext& context);
// The same without the look-ahead, for any text.
std::uint16_t classifyText(CompilerContext& context, std::string_view word);
// The word path for non-keywords: finds or registers the name.
std::uint16_t classifyIdentifier(CompilerContext& context, std::string_view word);
// The token of an existing name, by what it names (procedure, constant).
std::uint16_t identifierToken(CompilerContext& context, NameKey key);

// Finds or registers a name read from an extension table (a reserved word
// gets its token as key) without touching the parser value.
NameKey registerName(CompilerContext& context, std::string_view text);

// The text of a name key (the name and its type character; the display name
// for reserved words), cut to the buffer; null when there is none.
const char* nameText(CompilerContext& context, NameKey key, char* buffer, std::size_t size);
// The character when the name is exactly one character long, else 0.
char singleCharacterName(CompilerContext& context, NameKey key);
// Gives a name of the context's own set to the module level.
void moveNameToModule(CompilerContext& context, NameKey key);
// Releases every name of the own set that the procedure registered: each
// name id is handed to `beforeRelease`, then the name loses its id (its
// text stays and gets a new id when it is met again).
void releaseNamesOfProcedure(CompilerContext& context, std::uint16_t procedure,
                             const std::function<void(std::uint16_t nameId)>& beforeRelease);
// Classifies the text of a String constant like a word: the constant key of
// a named constant, the name key of a command or function name, else the
// keyword token or name key. The classification is left in `value`.
NameKey nameOfStringConstant(CompilerContext& context, std::uint16_t constantId, Operand& value);

}  // namespace compiler
