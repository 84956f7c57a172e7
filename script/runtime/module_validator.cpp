/*
 * Checks a compiled module's code, data area and table image against each other before it is
 * accepted. The block sizes come first, then the image is parsed into image_, then the start of
 * every instruction is marked in the map. The remaining checks look offsets up in that map and
 * indexes up in image_, so they can only run after those steps. The first failed check ends the
 * run, and the caller gets the map only for a module that passed.
 */
#include "script/runtime/module_validator.h"

#include <vector>

#include "include/quil_global_memory.h"
#include "platform/byte_codec.h"
#include "script/pcode/instruction.h"
#include "script/pcode/module_format.h"
#include "script/pcode/operations.h"

namespace runtime {

namespace {

using platform::get16;

// The largest size a 16-bit word can express.
constexpr std::size_t BLOCK_LIMIT = 0xFFFF;

class Validator {
public:
    // Only stores the pointers; nothing is read through them until run() has tested them for null
    // and size. The map belongs to the caller and must outlive the validator.
    Validator(const CompiledModule& m, InstructionMap& map)
        : code_(static_cast<const unsigned char*>(m.codeBlock)),
          data_(static_cast<const unsigned char*>(m.dataArea)),
          codeSize_(m.codeSize),
          dataSize_(m.dataSize),
          map_(map)
    {
    }

    // The order matters: each test makes the reads of the next ones possible. The code's first
    // word must repeat its size, and that is read only once the size is known to cover the header.
    bool run(const CompiledModule& m)
    {
        if (m.format != QL_COMPILED_MODULE_FORMAT || !m.codeBlock || !m.dataArea || !m.moduleImage) return false;
        if (!fitsBlock(m.codeBlock, m.codeSize) || !fitsBlock(m.dataArea, m.dataSize) ||
            !fitsBlock(m.moduleImage, m.imageSize))
            return false;
        if (codeSize_ < pcode::CODE_HEADER_SIZE || codeSize_ % 2 || get16(code_) != codeSize_) return false;
        if (dataSize_ < pcode::DATA_AREA_HEADER_SIZE) return false;
        if (!pcode::readModuleImage(static_cast<const unsigned char*>(m.moduleImage), m.imageSize, image_))
            return false;
        // mapInstructions must stay first, because at() answers from the map it builds.
        return mapInstructions() && checkInstructions() && checkProcedures() && checkLines() && checkVariables() &&
               checkTypes() && checkClasses() && checkExternals();
    }

private:
    static bool fitsBlock(QlGlobalHandle block, std::uint32_t size)
    {
        // The stated size must also be covered by the real allocation, so that later checks need
        // to compare offsets with the stated size only.
        return size <= BLOCK_LIMIT && size <= qlGlobalSize(block);
    }

    bool at(std::uint32_t offset) const { return isInstructionStart(map_.bits.get(), codeSize_, offset); }

    // ---- Code ----

    bool mapInstructions()
    {
        map_.codeSize = codeSize_;
        // One bit stands for each 2-byte word of code, and all start cleared. For a code size of
        // 100 that makes 7 bytes; the last possible start, 98, falls into byte 6.
        map_.bits.reset(new unsigned char[codeSize_ / 16 + 1]());
        std::uint32_t last = 0;
        for (std::uint32_t pc = pcode::CODE_HEADER_SIZE; pc < codeSize_;) {
            std::uint16_t word = get16(code_ + pc);
            std::uint32_t next = pc + pcode::instructionLength(word);
            // An instruction whose operands would reach past the end of the code is refused, so
            // later passes can read operands without testing again.
            if (next > codeSize_) return false;
            // Offset 38 sets bit 3 of byte 2. Operand words are stepped over and stay unmarked,
            // which is how a jump into the middle of an instruction is found.
            map_.bits[pc >> 4] |= static_cast<unsigned char>(1u << ((pc >> 1) & 7));
            last = pc;
            pc = next;
        }
        // Execution never runs off the end: the code ends with a return.
        return codeSize_ == pcode::CODE_HEADER_SIZE || get16(code_ + last) == pcode::RETURN_WORD;
    }

    bool validTemplate(std::uint32_t k) const
    {
        // A template is preceded by its length word, hence at least 2. The fixed part must fit the
        // data area before any of it is read.
        if (k < 2 || k % 2 || k + pcode::ARRAY_HEADER_FIXED_SIZE > dataSize_) return false;
        std::uint32_t length = get16(data_ + k - 2);
        unsigned dims = data_[k + 7];
        // The length is the header's own size: descriptors built from a
        // template put their data operand right after it.
        if (dims == 0 || dims > pcode::MAX_DIMENSIONS || pcode::arrayHeaderSize(dims) != length ||
            k + length > dataSize_)
            return false;
        std::uint64_t count = 1;
        // Each dimension is an upper and a lower bound, both inclusive: 0 to 4 and 1 to 3 give 5 *
        // 3 = 15 elements. Testing the count in every round keeps the product far from
        // overflowing, since one dimension has at most 65536 elements.
        for (unsigned d = 0; d < dims; ++d) {
            auto upper = static_cast<std::int16_t>(get16(data_ + k + 8 + 4 * d));
            auto lower = static_cast<std::int16_t>(get16(data_ + k + 10 + 4 * d));
            if (upper < lower) return false;
            count *= static_cast<std::uint64_t>(upper - lower + 1);
            if (count > BLOCK_LIMIT) return false;
        }
        std::uint16_t size = get16(data_ + k + 4);
        // Header and elements together must stay within BLOCK_LIMIT.
        return size != 0 && pcode::arrayHeaderSize(dims) + count * size <= BLOCK_LIMIT;
    }

    // The size of the elements alone, without the header. It checks nothing itself and may be
    // called only for an offset that validTemplate has accepted.
    std::uint64_t templateBytes(std::uint32_t k) const
    {
        unsigned dims = data_[k + 7];
        std::uint64_t count = 1;
        for (unsigned d = 0; d < dims; ++d)
            count *= static_cast<std::uint64_t>(static_cast<std::int16_t>(get16(data_ + k + 8 + 4 * d)) -
                                                static_cast<std::int16_t>(get16(data_ + k + 10 + 4 * d)) + 1);
        return count * get16(data_ + k + 4);
    }

    bool checkOperand(pcode::OperandKind kind, std::uint16_t v) const
    {
        using K = pcode::OperandKind;
        switch (kind) {
            case K::Reg:
                return pcode::isRegisterOperand(v);
            case K::Code:
                return at(v);
            case K::CallTarget:
                // The low bit tells the two kinds of target apart: 7 means external procedure 3,
                // while 40 means the instruction at offset 40.
                return v & 1 ? (v >> 1) < image_.externals.size() : at(v);
            case K::TrapTarget:
                // The values 0 and 2 are accepted without being instruction starts, as are 0 and 1
                // for ResumeMode below.
                return v == 0 || v == 2 || at(v);
            case K::ResumeMode:
                return v == 0 || v == 1 || at(v);
            case K::Template:
                return validTemplate(v);
            case K::TypeIndex:
                return v < image_.types.size();
            default:
                return true;
        }
    }

    // Operations that move a number of bytes between a register and memory:
    // a register holds at most 16.
    static bool movesRegisterBytes(unsigned op)
    {
        switch (op) {
            case pcode::OP_LOAD_ELEM:
            case pcode::OP_STORE_ELEM:
            case pcode::OP_STORE_MEM:
            case pcode::OP_LOAD_MEM:
            case pcode::OP_LOAD_IND:
            case pcode::OP_STORE_IND:
                return true;
            default:
                return false;
        }
    }

    // A second pass is needed because a jump may lead forward, to code that is marked only once
    // mapInstructions has finished.
    bool checkInstructions() const
    {
        for (std::uint32_t pc = pcode::CODE_HEADER_SIZE; pc < codeSize_;) {
            std::uint16_t word = get16(code_ + pc);
            unsigned op = pcode::wordOperation(word);
            const pcode::OperationInfo* info = pcode::operationInfo(op);
            if (word & pcode::MARK_BITS) return false;
            // Operations that are unknown or have no effect are passed over by their length alone,
            // with their operands unchecked.
            if (info && !info->noEffect) {
                // The operand count in the word gives the instruction's length, so it must agree
                // with the table that drives the walk over the operands.
                if (info->words != pcode::wordOperandCount(word)) return false;
                const unsigned char* w = code_ + pc + 2;
                for (unsigned i = 0; i < info->operandCount; ++i) {
                    if (!checkOperand(info->operands[i], get16(w))) return false;
                    w += 2 * pcode::operandWords(info->operands[i]);
                }
                // After the loop w is just past the last operand, so the word before it is the
                // byte count.
                if (movesRegisterBytes(op) && get16(w - 2) > pcode::REGISTER_SIZE) return false;
                // The element offset goes to its register, the array handle to the next one.
                if (op == pcode::OP_ELEM_OFFSET_L && get16(code_ + pc + 2) > pcode::registerOperand(8)) return false;
            }
            pc += pcode::instructionLength(word);
        }
        return true;
    }

    // ---- Table block ----

    bool validIndex(std::uint16_t typeWord, std::uint16_t index) const
    {
        // Only these type codes refer to a table; for the others the index has no meaning here and
        // any value passes.
        switch (pcode::typeCode(typeWord)) {
            case pcode::TYPE_DIALOG:
            case pcode::TYPE_USER:
                return index < image_.types.size();
            case pcode::TYPE_OBJECT:
                return index < image_.classes.size();
            default:
                return true;
        }
    }

    // The storage one value takes; types not listed take 2 bytes. The range test in the TYPE_USER
    // case keeps the lookup inside the table even if the index was not checked before. Arrays are
    // the caller's concern.
    std::uint32_t valueBytes(std::uint16_t code, std::uint16_t index) const
    {
        switch (code) {
            case pcode::TYPE_LONG:
            case pcode::TYPE_SINGLE:
            case pcode::TYPE_OBJECT:
                return 4;
            case pcode::TYPE_DOUBLE:
                return 8;
            case pcode::TYPE_USER:
                return index < image_.types.size() ? image_.types[index].size : 0;
            case pcode::TYPE_VARIANT:
                return 16;
            case pcode::TYPE_DIALOG:
                return 0;
            default:
                return 2;
        }
    }

    // A fixed array's template agrees with what its declaration says.
    bool templateFits(std::uint32_t k, std::uint16_t code, std::uint16_t index) const
    {
        // Must come first, since the reads below depend on the template lying inside the data
        // area.
        if (!validTemplate(k)) return false;
        std::uint16_t elementCode = get16(data_ + k);
        if (elementCode != code) return false;
        if (!validIndex(elementCode, get16(data_ + k + 2))) return false;
        // For a user type the template must name the very type that was declared; for other types
        // an index in range is enough.
        if (code == pcode::TYPE_USER && get16(data_ + k + 2) != index) return false;
        std::uint32_t size = valueBytes(code, get16(data_ + k + 2));
        return get16(data_ + k + 4) == size;
    }

    // A procedure must start on an instruction, but its end only has to lie between the start and
    // the end of the code. The return index is looked at only for functions.
    bool checkProcedures() const
    {
        for (const pcode::ProcedureRecord& p : image_.procedures) {
            if (!at(p.codeStart) || p.codeEnd < p.codeStart || p.codeEnd >= codeSize_) return false;
            if (p.kind == pcode::PROC_FUNCTION && !validIndex(p.returnType, p.returnIndex)) return false;
            for (const pcode::VarDescriptor& d : p.vars)
                if (!validIndex(d.typeWord, d.typeIndex)) return false;
        }
        return true;
    }

    bool checkLines() const
    {
        // An entry of 0 marks a line without code.
        for (std::uint16_t offset : image_.lines)
            if (offset != 0 && !at(offset)) return false;
        return true;
    }

    bool checkSection(const pcode::VarSection& s) const
    {
        for (const pcode::VarDescriptor& d : s.vars) {
            if (!validIndex(d.typeWord, d.typeIndex)) return false;
            std::uint16_t code = pcode::typeCode(d.typeWord);
            // An array variable takes 2 bytes in the section whatever its element type, as its
            // elements are not stored there.
            std::uint32_t bytes = pcode::isArrayType(d.typeWord) ? 2 : valueBytes(code, d.typeIndex);
            // Read as unsigned, a negative offset becomes a large one, -2 for example 65534. The
            // sum below is formed in 32 bits and cannot wrap: 8 bytes at offset 10 need a section
            // of at least 18.
            auto offset = static_cast<std::uint16_t>(d.offset);
            if (offset >= pcode::MODULE_DATA_LIMIT || offset + bytes > s.dataBytes) return false;
            if (pcode::isArrayType(d.typeWord) && d.bounds != pcode::BOUNDS_DYNAMIC &&
                !templateFits(d.bounds, code, d.typeIndex))
                return false;
        }
        return true;
    }

    bool checkVariables() const { return checkSection(image_.privateVars) && checkSection(image_.publicVars); }

    // The members are checked completely before acyclic is called, because acyclic uses their
    // indexes and templates without testing them.
    bool checkTypes() const
    {
        for (const pcode::ImageTypeRecord& t : image_.types) {
            for (const pcode::ImageMemberRecord& m : t.members) {
                if (!validIndex(m.typeWord, m.typeIndex)) return false;
                std::uint16_t code = pcode::typeCode(m.typeWord);
                std::uint64_t bytes = valueBytes(code, m.typeIndex);
                if (pcode::isArrayType(m.typeWord)) {
                    if (!templateFits(m.bounds, code, m.typeIndex)) return false;
                    // Unlike an array variable, an array member lies in the record with all its
                    // elements: three of 4 bytes at offset 6 need a type of at least 18 bytes. It
                    // needs a template too, as there is no exception for BOUNDS_DYNAMIC.
                    bytes = templateBytes(m.bounds);
                }
                if (m.offset + bytes > t.size) return false;
            }
        }
        // Copies and clears recurse into member types: the types must not
        // contain themselves.
        std::vector<int> state(image_.types.size(), 0);
        for (std::size_t i = 0; i < image_.types.size(); ++i)
            if (!acyclic(i, state)) return false;
        return true;
    }

    // Depth-first walk over member types. A state of 0 means not visited, 1 on the current path
    // and 2 finished. Meeting a 1 again closes a circle: if A holds B and B holds A, the walk
    // comes back to A while it is still 1. The states are shared between calls, so a finished type
    // is not walked again.
    bool acyclic(std::size_t i, std::vector<int>& state) const
    {
        if (state[i] == 2) return true;
        if (state[i] == 1) return false;
        state[i] = 1;
        for (const pcode::ImageMemberRecord& m : image_.types[i].members) {
            std::uint16_t code = pcode::typeCode(m.typeWord);
            std::uint16_t index = m.typeIndex;
            // An array's element type is taken from its template, which templateFits has already
            // checked for range.
            if (pcode::isArrayType(m.typeWord)) index = get16(data_ + m.bounds + 2);
            if ((code == pcode::TYPE_USER || code == pcode::TYPE_DIALOG) && !acyclic(index, state)) return false;
        }
        state[i] = 2;
        return true;
    }

    // A class's extension index refers to the name table, unless it is NO_EXTENSION.
    bool checkClasses() const
    {
        for (const pcode::ImageClassEntry& c : image_.classes)
            if (c.extensionIndex != pcode::NO_EXTENSION && c.extensionIndex >= image_.names.size()) return false;
        return true;
    }

    // External procedures have no code here, so only the type indexes of their results and
    // parameters are left to check.
    bool checkExternals() const
    {
        for (const pcode::ExternalProcRecord& e : image_.externals) {
            if (e.kind == pcode::PROC_FUNCTION && !validIndex(e.returnType, e.returnIndex)) return false;
            for (const pcode::ParamType& p : e.params)
                if (!validIndex(p.typeWord, p.typeIndex)) return false;
        }
        return true;
    }

    const unsigned char* code_;
    const unsigned char* data_;
    std::uint32_t codeSize_;
    std::uint32_t dataSize_;
    InstructionMap& map_;
    // Filled by readModuleImage in run(); the checks compare with its tables.
    pcode::ModuleImage image_;
};

}  // namespace

// On failure the map is emptied, since mapInstructions may already have filled all or part of it.
bool validateCompiledModule(const CompiledModule& module, InstructionMap& map)
{
    Validator v(module, map);
    bool ok = v.run(module);
    if (!ok) map = InstructionMap{};
    return ok;
}

}  // namespace runtime
