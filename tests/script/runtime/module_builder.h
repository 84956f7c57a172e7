// A small assembler for tests: builds the three blocks of a compiled module
// (code, data area, table block) from operation names and operands, with
// labels for jump targets, a line table, procedures, module variables,
// types and classes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "include/quil_module.h"
#include "platform/byte_codec.h"
#include "script/pcode/instruction.h"
#include "script/pcode/module_format.h"
#include "script/pcode/operations.h"

namespace testing_support {

struct Label {
    int id;
};

// Register operand r (0-9).
constexpr std::uint16_t R(int r)
{
    return pcode::registerOperand(r);
}
constexpr std::uint16_t LOCALS = pcode::LOCALS_OFFSET_OPERAND;
constexpr std::uint16_t PARAMS = pcode::PARAMS_OFFSET_OPERAND;
constexpr std::uint16_t PRIVATE(std::uint16_t offset)
{
    return pcode::PRIVATE_AREA | offset;
}

// One operand: a number (its width follows the operation's operand kind),
// a floating value or a label.
struct Arg {
    enum Kind { Number, Real, LabelRef } kind;
    std::int64_t number = 0;
    double real = 0;
    int label = -1;

    Arg(int v) : kind(Number), number(v) {}
    Arg(unsigned v) : kind(Number), number(v) {}
    Arg(std::int64_t v) : kind(Number), number(v) {}
    Arg(double v) : kind(Real), real(v) {}
    Arg(Label l) : kind(LabelRef), label(l.id) {}
};

class ModuleBuilder {
public:
    ModuleBuilder();

    // ---- Code
    Label label();
    void place(Label l);
    // The code offset where the next instruction goes.
    std::uint16_t here() const { return static_cast<std::uint16_t>(code_.size()); }
    // The next instruction begins source line `line`.
    void line(unsigned line);
    void op(pcode::Operation op, std::initializer_list<Arg> args = {});
    void op(std::string_view name, std::initializer_list<Arg> args = {});
    // Raw words, for malformed code.
    void word(std::uint16_t w);
    // Offset where label `l` was placed (after build or once placed).
    std::uint16_t at(Label l) const;

    // ---- Procedures: the code between begin and end.
    void beginProcedure(std::string name, std::uint16_t kind = pcode::PROC_SUB, std::uint16_t returnType = 0,
                        std::uint16_t returnIndex = 0);
    void param(std::int16_t offset, std::uint16_t typeWord, std::string name, std::uint16_t typeIndex = 0);
    void endProcedure(std::uint16_t frameBytes = 0);

    // ---- Data area
    std::uint16_t string(std::string_view text);
    std::uint16_t boundsTemplate(const pcode::BoundsDescriptor& d);

    // ---- Table block
    void privateVar(std::uint16_t offset, std::uint16_t typeWord, std::string name, std::uint16_t typeIndex = 0,
                    std::uint16_t bounds = 0);
    void privateDataBytes(std::uint16_t bytes) { image_.privateVars.dataBytes = bytes; }
    std::uint16_t userType(pcode::ImageTypeRecord type);
    std::uint16_t objectClass(pcode::ImageClassEntry entry);
    std::uint16_t name(std::string text);
    std::uint16_t external(pcode::ExternalProcRecord proc);
    pcode::ModuleImage& image() { return image_; }

    // Patches the labels and lays out the blocks.
    void finish();
    std::vector<unsigned char>& codeBytes() { return code_; }
    std::vector<unsigned char>& dataBytes() { return data_.data(); }
    std::vector<unsigned char>& imageBytes() { return imageBytes_; }
    // Three new global blocks holding the finished module; the caller owns them.
    CompiledModule build();

private:
    struct Fixup {
        std::size_t at;
        int label;
    };
    std::vector<unsigned char> code_;
    platform::ByteBuffer data_;
    pcode::ModuleImage image_;
    std::vector<unsigned char> imageBytes_;
    std::vector<int> labels_;
    std::vector<Fixup> fixups_;
    bool inProcedure_ = false;
    bool finished_ = false;
};

// Frees the three blocks of a module made by build().
void freeCompiledModule(CompiledModule& m);

}  // namespace testing_support
