// The compiler's non-local exit. An operation that cannot go on throws
// CompileAbort; the entry point that is running (compile, add-extension,
// start-up) catches it. Everything a compilation holds is owned by its
// context, so the unwind frees the partial blocks.
#pragma once

namespace compiler {

struct CompilerContext;

enum AbortCode : int {
    ABORT_OUT_OF_MEMORY = 1,  // the entry point reports message number 24
    ABORT_REPORTED = 2,       // the message has already been reported
};

struct CompileAbort {
    AbortCode code;
};

[[noreturn]] void abortCompile(CompilerContext& context, AbortCode code);

// Reports message 24 ("Out of memory") and abandons the compilation.
[[noreturn]] void abortOutOfMemory(CompilerContext& context);

}  // namespace compiler
