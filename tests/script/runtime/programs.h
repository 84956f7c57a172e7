// Shapes of compiled procedures for the tests, as the compiler lays them
// out: OP_ENTER with the frame size and the exit offset on the procedure's
// first line, the body, then the exit code and OP_RETURN on its last line.
#pragma once

#include <functional>
#include <string>

#include "include/quilrun.h"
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

namespace testing_support {

// Module variables the tests read back through ScriptModule::data.
inline void storeInt(ModuleBuilder& b, std::uint16_t offset, int value)
{
    b.op(pcode::OP_LOADI_I, {R(9), value});
    b.op(pcode::OP_STORE_MEM, {PRIVATE(offset), R(9), 2});
}

inline std::int16_t moduleInt(const ScriptModule* m, std::uint16_t offset)
{
    return static_cast<std::int16_t>(platform::get16(m->data + offset));
}

// A call of a procedure without arguments, as one statement's code.
inline void callSub(ModuleBuilder& b, Label target)
{
    b.op(pcode::OP_BEGIN_ARGS, {0});
    b.op(pcode::OP_CALL, {target});
    b.op(pcode::OP_END_ARGS);
}

// Integer division by zero: raises 11.
inline void divideByZero(ModuleBuilder& b)
{
    b.op(pcode::OP_LOADI_I, {R(7), 1});
    b.op(pcode::OP_LOADI_I, {R(8), 0});
    b.op(pcode::OP_IDIV_I, {R(7), R(8)});
}

}  // namespace testing_support
