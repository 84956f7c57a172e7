/*
 * Assembles a compiled module in memory and hands it out as three global blocks. Instructions are
 * appended to the code as 16-bit words, strings and bounds templates go to the data area, and
 * procedures, variables, types and line entries collect in a ModuleImage. Jump targets may be used
 * before they are placed, because finish() patches them once all the code exists. build() calls
 * finish() and copies the three byte arrays, so everything must be emitted before either is
 * called.
 */
#include "module_builder.h"

#include <cstring>
#include <stdexcept>

namespace testing_support {

// The header space is reserved first, so here() already counts from the start of the block;
// finish() writes the size word into it.
ModuleBuilder::ModuleBuilder()
{
    code_.resize(pcode::CODE_HEADER_SIZE);
    pcode::beginDataArea(data_);
}

Label ModuleBuilder::label()
{
    // -1 marks a label that has no position yet, and finish() throws if a used label still has it.
    labels_.push_back(-1);
    return Label{static_cast<int>(labels_.size() - 1)};
}

void ModuleBuilder::place(Label l)
{
    labels_.at(l.id) = here();
}

std::uint16_t ModuleBuilder::at(Label l) const
{
    return static_cast<std::uint16_t>(labels_.at(l.id));
}

// Source lines count from 1, so 0 must not be passed. Skipped lines keep the entry 0: line(3) on
// an empty table at offset 20 gives 0, 0, 20.
void ModuleBuilder::line(unsigned line)
{
    if (image_.lines.size() < line) image_.lines.resize(line, 0);
    image_.lines[line - 1] = here();
}

// The low byte goes first: 0x1234 is stored as 34 12.
void ModuleBuilder::word(std::uint16_t w)
{
    code_.push_back(static_cast<unsigned char>(w));
    code_.push_back(static_cast<unsigned char>(w >> 8));
}

void ModuleBuilder::op(std::string_view name, std::initializer_list<Arg> args)
{
    const pcode::OperationInfo* info = pcode::operationByName(name);
    if (!info) throw std::invalid_argument(std::string(name));
    op(static_cast<pcode::Operation>(info->number), args);
}

void ModuleBuilder::op(pcode::Operation op, std::initializer_list<Arg> args)
{
    const pcode::OperationInfo& info = pcode::OPERATIONS[op];
    // The count is checked before the instruction word is written, so a wrong call throws without
    // leaving half an instruction in the code.
    if (args.size() != info.operandCount) throw std::invalid_argument("operand count of " + std::string(info.name));
    word(pcode::instructionWord(op));
    std::size_t i = 0;
    for (const Arg& a : args) {
        pcode::OperandKind kind = info.operands[i++];
        // A label takes one word whatever the operand kind says. The zero holds its place until
        // finish() writes the offset there.
        if (a.kind == Arg::LabelRef) {
            fixups_.push_back({code_.size(), a.label});
            word(0);
            continue;
        }
        switch (kind) {
            // The low word goes first: 0x00012345 becomes 0x2345, then 0x0001.
            case pcode::OperandKind::Imm32: {
                auto v = static_cast<std::uint32_t>(a.number);
                word(static_cast<std::uint16_t>(v));
                word(static_cast<std::uint16_t>(v >> 16));
                break;
            }
            // An integer argument is converted to the floating value first, so 1 is stored with
            // the bit pattern of 1.0f and not as the integer 1.
            case pcode::OperandKind::Single: {
                float f = a.kind == Arg::Real ? static_cast<float>(a.real) : static_cast<float>(a.number);
                std::uint32_t bits;
                std::memcpy(&bits, &f, 4);
                word(static_cast<std::uint16_t>(bits));
                word(static_cast<std::uint16_t>(bits >> 16));
                break;
            }
            case pcode::OperandKind::Double: {
                double d = a.kind == Arg::Real ? a.real : static_cast<double>(a.number);
                std::uint64_t bits;
                std::memcpy(&bits, &d, 8);
                for (int k = 0; k < 4; ++k) word(static_cast<std::uint16_t>(bits >> (16 * k)));
                break;
            }
            // Other operand kinds keep the low 16 bits, so -1 is stored as 0xFFFF.
            default:
                word(static_cast<std::uint16_t>(a.number));
                break;
        }
    }
}

void ModuleBuilder::beginProcedure(std::string name, std::uint16_t kind, std::uint16_t returnType,
                                   std::uint16_t returnIndex)
{
    pcode::ProcedureRecord p;
    p.name = std::move(name);
    p.kind = kind;
    p.returnType = returnType;
    p.returnIndex = returnIndex;
    p.codeStart = here();
    image_.procedures.push_back(std::move(p));
    inProcedure_ = true;
}

// Adds to the latest procedure, so beginProcedure() must have been called before.
void ModuleBuilder::param(std::int16_t offset, std::uint16_t typeWord, std::string name, std::uint16_t typeIndex)
{
    image_.procedures.back().vars.push_back({offset, typeWord, typeIndex, 0, std::move(name)});
}

void ModuleBuilder::endProcedure(std::uint16_t frameBytes)
{
    pcode::ProcedureRecord& p = image_.procedures.back();
    // codeEnd is inclusive: when the next free offset is 20, the procedure ends at byte 19.
    p.codeEnd = static_cast<std::uint16_t>(here() - 1);
    p.frameBytes = frameBytes;
    inProcedure_ = false;
}

std::uint16_t ModuleBuilder::string(std::string_view text)
{
    return pcode::appendCountedString(data_, text);
}

std::uint16_t ModuleBuilder::boundsTemplate(const pcode::BoundsDescriptor& d)
{
    return pcode::appendBoundsTemplate(data_, d);
}

void ModuleBuilder::privateVar(std::uint16_t offset, std::uint16_t typeWord, std::string name, std::uint16_t typeIndex,
                               std::uint16_t bounds)
{
    image_.privateVars.vars.push_back(
        {static_cast<std::int16_t>(offset), typeWord, typeIndex, bounds, std::move(name)});
}

// The index returned is the position in the type table, counted from 0, and it is what variables
// and members pass as typeIndex.
std::uint16_t ModuleBuilder::userType(pcode::ImageTypeRecord type)
{
    image_.types.push_back(std::move(type));
    return static_cast<std::uint16_t>(image_.types.size() - 1);
}

std::uint16_t ModuleBuilder::objectClass(pcode::ImageClassEntry entry)
{
    image_.classes.push_back(std::move(entry));
    return static_cast<std::uint16_t>(image_.classes.size() - 1);
}

std::uint16_t ModuleBuilder::name(std::string text)
{
    image_.names.push_back(std::move(text));
    return static_cast<std::uint16_t>(image_.names.size() - 1);
}

std::uint16_t ModuleBuilder::external(pcode::ExternalProcRecord proc)
{
    image_.externals.push_back(std::move(proc));
    return static_cast<std::uint16_t>(image_.externals.size() - 1);
}

void ModuleBuilder::finish()
{
    // Runs once, so a test can call it, inspect or change the bytes, and then call build() without
    // having them laid out again.
    if (finished_) return;
    finished_ = true;
    for (const Fixup& f : fixups_) {
        int offset = labels_.at(f.label);
        if (offset < 0) throw std::logic_error("label not placed");
        platform::put16(code_.data() + f.at, static_cast<std::uint16_t>(offset));
    }
    // The first word of the code holds the size of the whole block, header included.
    platform::put16(code_.data(), static_cast<std::uint16_t>(code_.size()));
    imageBytes_ = pcode::writeModuleImage(image_);
}

namespace {

// The handle is used directly as the address of the block. An empty vector skips the copy, since
// its data pointer may be null.
QlGlobalHandle blockOf(const std::vector<unsigned char>& bytes)
{
    QlGlobalHandle h = qlGlobalAlloc(QL_GMEM_MOVEABLE | QL_GMEM_DDESHARE, bytes.size());
    if (!bytes.empty()) std::memcpy(h, bytes.data(), bytes.size());
    return h;
}

}  // namespace

CompiledModule ModuleBuilder::build()
{
    finish();
    CompiledModule m{};
    m.format = QL_COMPILED_MODULE_FORMAT;
    m.codeBlock = blockOf(code_);
    m.dataArea = blockOf(data_.data());
    m.moduleImage = blockOf(imageBytes_);
    m.codeSize = static_cast<std::uint32_t>(code_.size());
    m.dataSize = static_cast<std::uint32_t>(data_.size());
    m.imageSize = static_cast<std::uint32_t>(imageBytes_.size());
    return m;
}

// Clearing the descriptor as well keeps the freed handles from being used again through m.
void freeCompiledModule(CompiledModule& m)
{
    qlGlobalFree(m.codeBlock);
    qlGlobalFree(m.dataArea);
    qlGlobalFree(m.moduleImage);
    m = CompiledModule{};
}

}  // namespace testing_support
