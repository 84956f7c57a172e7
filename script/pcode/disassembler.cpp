/*
 * Turns p-code words into readable text, appending to one string that passes through the helpers.
 * The low three bits of an instruction word give its length, so the walk goes on past an unknown
 * operation; the operation table only supplies the name and the operand kinds. disassemble() feeds
 * each returned offset into the next call, so `start` must be the beginning of an instruction. A
 * truncated instruction returns `size`, which ends that loop.
 */
#include "script/pcode/disassembler.h"

#include <cinttypes>
#include <cstdio>

#include "platform/byte_codec.h"
#include "script/pcode/instruction.h"
#include "script/pcode/module_format.h"
#include "script/pcode/operations.h"

namespace pcode {

namespace {

void appendf(std::string& out, const char* format, auto... args)
{
    // snprintf returns the length the full text would have, so a result of 64 or more means the
    // text was cut and 63 characters are appended.
    char buffer[64];
    int n = std::snprintf(buffer, sizeof buffer, format, args...);
    if (n > 0) out.append(buffer, static_cast<std::size_t>(n) < sizeof buffer ? n : sizeof buffer - 1);
}

// Reads one operand at `w` according to its kind. Imm32, Single and Double read beyond the first
// word, so the caller must have checked that the operand's full width lies in the code.
void appendOperand(std::string& out, OperandKind kind, const unsigned char* w)
{
    std::uint16_t v = platform::get16(w);
    auto s = static_cast<std::int16_t>(v);
    switch (kind) {
        case OperandKind::Reg:
            // The two offset operands are tested first because isRegisterOperand() accepts them
            // too: 164 / 16 would print as r10. A plain register operand of 32 prints as r2.
            if (v == LOCALS_OFFSET_OPERAND)
                out += "locals";
            else if (v == PARAMS_OFFSET_OPERAND)
                out += "params";
            else if (isRegisterOperand(v))
                appendf(out, "r%u", v / REGISTER_SIZE);
            else
                appendf(out, "r?%u", v);
            break;
        case OperandKind::Imm32:
            appendf(out, "%" PRId32, static_cast<std::int32_t>(platform::get32(w)));
            break;
        case OperandKind::Single:
            appendf(out, "%.9g", static_cast<double>(platform::getFloat(w)));
            break;
        case OperandKind::Double:
            appendf(out, "%.17g", platform::getDouble(w));
            break;
        case OperandKind::Local:
            appendf(out, "L%+d", s);
            break;
        case OperandKind::Param:
            appendf(out, "P%+d", s);
            break;
        case OperandKind::Mem:
            if ((v & AREA_MASK) == FRAME_AREA)
                appendf(out, "frame:%u", v);
            else if ((v & AREA_MASK) == PRIVATE_AREA)
                appendf(out, "private:%u", v & 0x3FFF);
            else
                appendf(out, "public:%u", v & 0x3FFF);
            break;
        case OperandKind::Code:
            appendf(out, "@%04X", v);
            break;
        case OperandKind::CallTarget:
            // An odd value is an external procedure with its index in the upper bits, so 7 prints
            // as external#3; an even value is a code offset.
            if (v & 1)
                appendf(out, "external#%u", v >> 1);
            else
                appendf(out, "@%04X", v);
            break;
        case OperandKind::TrapTarget:
            if (v == 0)
                out += "off";
            else if (v == 2)
                out += "resume-next";
            else
                appendf(out, "@%04X", v);
            break;
        case OperandKind::ResumeMode:
            if (v == 0)
                out += "here";
            else if (v == 1)
                out += "next";
            else
                appendf(out, "@%04X", v);
            break;
        case OperandKind::Routine:
            appendf(out, "builtin#%u", v);
            break;
        case OperandKind::Template:
            appendf(out, "template:%u", v);
            break;
        case OperandKind::TypeIndex:
            appendf(out, "type#%u", v);
            break;
        case OperandKind::DataRef:
            appendf(out, "data:%u", v);
            break;
        case OperandKind::Unused:
            out += "-";
            break;
        default:
            appendf(out, "%d", s);
            break;
    }
}

}  // namespace

std::size_t disassembleInstruction(const unsigned char* code, std::size_t size, std::size_t offset, std::string& out)
{
    appendf(out, "%04zX  ", offset);
    if (offset + 2 > size) {
        out += "(truncated)";
        return size;
    }
    std::uint16_t word = platform::get16(code + offset);
    // Word 282, for example, is operation 35 with two operand words, so the next instruction
    // starts 6 bytes on.
    std::size_t next = offset + instructionLength(word);
    if (word & BREAKPOINT_MARK) out += '*';
    if (word & STEP_MARK) out += '+';
    // wordOperation() masks off both breakpoint marks, so a marked instruction still finds its
    // table row.
    const OperationInfo* info = operationInfo(wordOperation(word));
    out += info ? info->name : std::string_view("?");
    if (next > size) {
        out += " (truncated)";
        return size;
    }
    const unsigned char* w = code + offset + 2;
    const unsigned char* end = code + next;
    bool first = true;
    // Operands follow the table when the word has the table's count;
    // otherwise the words are shown as they are.
    if (info && info->words == wordOperandCount(word)) {
        for (unsigned i = 0; i < info->operandCount; ++i) {
            out += first ? " " : ", ";
            first = false;
            appendOperand(out, info->operands[i], w);
            w += 2 * operandWords(info->operands[i]);
        }
    }
    // Prints what the table did not consume: all operand words when the operation is unknown or
    // its count differs, none when the decoded widths add up to the count.
    for (; w < end; w += 2) {
        out += first ? " " : ", ";
        first = false;
        appendf(out, "0x%04X", platform::get16(w));
    }
    return next;
}

std::string disassemble(const unsigned char* code, std::size_t size, std::size_t start)
{
    std::string out;
    for (std::size_t offset = start; offset < size;) {
        offset = disassembleInstruction(code, size, offset, out);
        out += '\n';
    }
    return out;
}

}  // namespace pcode
