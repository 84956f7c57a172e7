// Shapes of compiled procedures for the tests, as the compiler lays them
// out: OP_ENTER with the frame size and the exit offset on the procedure's
// first line, the body, then the exit code and OP_RETURN on its last line.
#pragma once

#include <functional>
#include <string>

#include "module_builder.h"

namespace testing_support {

// Locals start below the GoSub counter at -2.
constexpr std::int16_t LOCAL0 = -4;

struct ProcedureLines {
    unsigned first;  // the Sub or Function line
    unsigned last;   // the End line, where the exit code runs
};

// Emits a procedure; `body` emits the statements, `exitCode` the clean-up
// before the return.
inline void procedure(ModuleBuilder& b, const std::string& name, std::uint16_t frameBytes, ProcedureLines lines,
                      const std::function<void(Label exit)>& body, const std::function<void()>& exitCode = {},
                      std::uint16_t kind = pcode::PROC_SUB, std::uint16_t returnType = 0)
{
    Label exit = b.label();
    b.beginProcedure(name, kind, returnType);
    b.line(lines.first);
    b.op(pcode::OP_ENTER, {frameBytes, exit});
    body(exit);
    b.place(exit);
    b.line(lines.last);
    if (exitCode) exitCode();
    b.op(pcode::OP_RETURN);
    b.endProcedure(frameBytes);
}

}  // namespace testing_support
