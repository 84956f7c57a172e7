// The compiler's module-wide state, in one record. The compiler compiles one
// script at a time and is not re-entrant; everything that outlives a single
// compilation or handle lives here.
#pragma once

#include <cstdint>

#include "include/quilcomp.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/tokens.h"

namespace compiler {

inline constexpr int LOADED_NAME_COUNT = 8;

struct CompilerGlobals {
    // cmpInit succeeded and cmpTerm has not been called since.
    bool started = false;
    // The built-in symbol set, given to every compilation as its last view;
    // state 0 while there is none.
    SymbolSet builtinSet{};

    // Display names of the tokens 262, 263, 264, 258, 257, 259, 260, 261 (in
    // this order), set by initKeywords from the strings 400 to 407.
    bool keywordsReady = false;
    const char* loadedNames[LOADED_NAME_COUNT] = {};

    // The parser's message fragments 200 to 217, set at start-up.
    const char* fragments[FRAGMENT_COUNT] = {};

    // Name ids handed to the next symbol set that is opened. Stored sets move
    // it past their ids; it never goes down, so stored sets never share ids.
    std::uint16_t nextNameId = FIRST_NAME_ID;
    // Constant identifiers, in the same way.
    std::uint16_t nextConstantId = 0;

    // Only feeds message 216; not a lock.
    std::uint16_t compilationsInProgress = 0;

    // Test hook: the number of allocations that still succeed before some
    // fail (negative when none is to fail), and how many fail then
    // (negative: all).
    int allocationsBeforeFailure = -1;
    int allocationFailuresLeft = -1;
};

CompilerGlobals& globals();

}  // namespace compiler
