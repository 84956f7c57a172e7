// The state of one compilation or of one open symbol-set handle. A context is
// never shared; everything it holds is owned, so freeing it (also on an
// abort) frees every partial block.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/global_block.h"
#include "script/compiler/lexer.h"
#include "script/compiler/messages.h"
#include "script/compiler/operand.h"
#include "script/compiler/symbol_set.h"

namespace compiler {

// The three blocks of the compiled module while they are built; they pass
// to the host only when the compilation succeeds.
struct ModuleBlocks {
    platform::GlobalBlock code;
    platform::GlobalBlock data;
    platform::GlobalBlock table;
};

struct CompilerContext {
    MessageState messages;
    SetViews views;
    LexerState lexer;
    // The semantic value of the token the lexer returned last.
    Operand value;
    ModuleBlocks module;

    // Procedure whose names are being registered; 0 at module level.
    std::uint16_t currentProcedure = 0;

    bool cancelPolling = false;
    bool parserNotStarted = true;
    // A script may call its procedures before their definition; extension
    // tables may not.
    bool forwardReferencesAllowed = false;
};

// A new, empty context; null when memory is short.
std::unique_ptr<CompilerContext> newContext();

}  // namespace compiler
