// Variables named by a text, as a debugger's watch window names them: a
// variable, then member names after "." and subscript lists in "(" ")". The
// text is resolved to the value's address and type against the images and
// the context's state, and the value is read or written there.
#include <cstring>
#include <string_view>
#include <vector>

#include "include/quilrun.h"
#include "platform/byte_codec.h"
#include "script/pcode/module_format.h"
#include "script/runtime/array_values.h"
#include "script/runtime/block_heap.h"
#include "script/runtime/debugger_queries.h"
#include "script/runtime/module_reader.h"
#include "script/runtime/object_access.h"
#include "script/runtime/public_data.h"
#include "script/runtime/string_values.h"
#include "script/runtime/structured_values.h"
#include "script/runtime/vm_state.h"

namespace runtime {

namespace {

using platform::get16;

// Array blocks locked while a resolved address is in use.
class HeldBlocks {
public:
    explicit HeldBlocks(QlBlockHeap* heap) : heap_(heap) {}
    ~HeldBlocks()
    {
        // A handle locked twice is listed twice, so each lock gets its own unlock.
        for (std::uint16_t h : handles_) blockHeapUnlock(heap_, h);
    }
    // A copy would unlock the same blocks a second time.
    HeldBlocks(const HeldBlocks&) = delete;
    HeldBlocks& operator=(const HeldBlocks&) = delete;

    // Null for a handle that names no live block.
    unsigned char* lock(std::uint16_t handle)
    {
        if (!heap_ || !blockHeapIsLive(heap_, handle)) return nullptr;
        // Listed before the lock is taken: if the vector cannot grow and throws, no lock is left
        // without an entry to release it.
        handles_.push_back(handle);
        return blockHeapLock(heap_, handle);
    }
    QlBlockHeap* heap() const { return heap_; }

private:
    QlBlockHeap* heap_;
    std::vector<std::uint16_t> handles_;
};

// The place the resolution has reached. Each member name or subscript list replaces the address
// and type with those of the narrower part. For an array type the address holds a 16-bit block
// handle, except when inlineTemplate is set: then it is the address of the first element.
struct Value {
    unsigned char* address = nullptr;
    std::uint16_t typeWord = 0;
    std::uint16_t typeIndex = 0;
    // A fixed array inside a user-type value: its shape, elements inline.
    const unsigned char* inlineTemplate = nullptr;
};

// Everything a text is resolved against.
struct Scope {
    ImageView view;
    ScriptContext* context = nullptr;
    VmState* state = nullptr;  // a context's state (its working copy while it runs)
    ScriptInstance* instance = nullptr;
};

std::uint16_t valueBytes(const unsigned char* image, std::uint16_t typeWord, std::uint16_t typeIndex)
{
    // The variable itself holds only the handle of the array's block, whatever the elements are.
    if (pcode::isArrayType(typeWord)) return 2;
    return elementSize(image, pcode::typeCode(typeWord), typeIndex);
}

// An operand address as the interpreter decodes it, checked, without
// raising: null when `bytes` bytes there lie outside their area.
unsigned char* operandAddress(VmState* st, std::uint16_t v, std::uint32_t bytes)
{
    switch (v & pcode::AREA_MASK) {
        case pcode::FRAME_AREA:
            // The sum is made in 32 bits, because a 16-bit one could wrap round and pass the test.
            return std::uint32_t{v} + bytes <= st->stackSize ? st->stackBase + v : nullptr;
        case pcode::PRIVATE_AREA: {
            // The low 14 bits are the offset; the bits above them chose the area.
            std::uint32_t off = v & 0x3FFF;
            return st->moduleData && off + bytes <= st->moduleDataSize ? st->moduleData + off : nullptr;
        }
        default: {
            // Shared data is reached in two steps: the low bits are a byte index into the offset
            // table, and the 16-bit word found there is the offset from the shared base.
            std::uint32_t index = v & 0x3FFF;
            if (!st->sharedOffsetTable || !st->sharedDataBase || index + 2 > st->sharedTableSize) return nullptr;
            return st->sharedDataBase + get16(st->sharedOffsetTable + index);
        }
    }
}

bool findIn(VarCursor& v, bool more, std::string_view name)
{
    // `more` is the result of the caller's First call on the same cursor, and the cursor's mode
    // chooses the matching Next. On success the cursor stays on the match, from which the caller
    // reads type and offset.
    for (; more; more = v.mode == VARS_PRIVATE ? localCursorNext(v) : paramCursorNext(v))
        if (sameName(v.name, name)) return true;
    return false;
}

// A module-level variable of the scope's module.
int moduleVariable(const Scope& s, const VarCursor& v, Value& out)
{
    ScriptModule* m = s.view.module;
    std::uint32_t bytes = valueBytes(s.view.image, v.typeWord, v.typeIndex);
    // A module without data, or a record that reaches past the end of it, has nothing to read.
    if (!m->data || static_cast<std::uint32_t>(v.offset) + bytes > m->dataSize) return QL_VAR_NO_SCOPE;
    out.address = m->data + v.offset;
    return QL_VAR_OK;
}

// A variable of the running procedure's frame; parameters hold the operand
// address of the value passed.
int frameVariable(const Scope& s, const VarCursor& v, Value& out)
{
    VmState* st = s.state;
    std::int32_t at = localsOffset(*st) + v.offset;
    // Two bytes are enough to fetch a parameter's operand address. The full size of the value is
    // tested below, when it is known where the value lies. The sign is tested first because the
    // cast would turn a negative offset into a huge one.
    if (at < 0 || static_cast<std::uint32_t>(at) + 2 > st->stackSize) return QL_VAR_NO_SCOPE;
    out.address = st->stackBase + at;
    std::uint32_t bytes = valueBytes(s.view.image, v.typeWord, v.typeIndex);
    // A positive offset marks a parameter, whose slot is followed one step further: if it holds
    // the private area's bits with offset 10, the value is at moduleData + 10. Other variables lie
    // in the frame itself.
    if (v.offset > 0) {
        out.address = operandAddress(st, get16(out.address), bytes);
    } else if (static_cast<std::uint32_t>(at) + bytes > st->stackSize) {
        out.address = nullptr;
    }
    return out.address ? QL_VAR_OK : QL_VAR_NO_SCOPE;
}

int lookUp(const Scope& s, std::int32_t scope, std::string_view name, Value& out)
{
    VarCursor v;
    // Copies the type from the cursor that found the name, keeping only the type code and the
    // array bit, which the later steps test. The address has been filled in by then, since the
    // argument is evaluated first.
    auto found = [&](int r) {
        out.typeWord = static_cast<std::uint16_t>(v.typeWord & (pcode::TYPE_CODE_MASK | pcode::TYPE_ARRAY));
        out.typeIndex = v.typeIndex;
        return r;
    };
    switch (scope) {
        // The running procedure is searched before the module, so its variable hides a module
        // variable of the same name. A name found there ends the search even if its storage cannot
        // be reached; the module is not tried after that. Without a context or a ready frame the
        // search starts at the module.
        case QL_SCOPE_SEARCH: {
            if (s.context) {
                CurrentProcedure cp = currentProcedure(s.context);
                if (cp.frameReady && findIn(v, paramCursorFirst(cp.proc, v), name))
                    return found(frameVariable(s, v, out));
            }
            if (s.view.image && findIn(v, localCursorFirst(s.view.image, v), name))
                return found(moduleVariable(s, v, out));
            // Public data linked across scripts has no records to search.
            return QL_VAR_NOT_FOUND;
        }
        case QL_SCOPE_PROCEDURE: {
            if (!s.context) return QL_VAR_NO_SCOPE;
            CurrentProcedure cp = currentProcedure(s.context);
            // Until the frame is ready its slots cannot be read, so this counts as no scope, not
            // as an unknown name.
            if (!cp.frameReady) return QL_VAR_NO_SCOPE;
            if (!findIn(v, paramCursorFirst(cp.proc, v), name)) return QL_VAR_NOT_FOUND;
            return found(frameVariable(s, v, out));
        }
        case QL_SCOPE_PUBLIC:
            return s.instance ? QL_VAR_NOT_FOUND : QL_VAR_NO_SCOPE;
        case QL_SCOPE_MODULE:
            if (!s.view.image) return QL_VAR_NO_SCOPE;
            if (!findIn(v, localCursorFirst(s.view.image, v), name)) return QL_VAR_NOT_FOUND;
            return found(moduleVariable(s, v, out));
        // Any other scope value is taken as the entry of a procedure in the image. The name is
        // looked up before the frame is considered, so an unknown name gives QL_VAR_NOT_FOUND even
        // when that procedure is not running.
        default: {
            if (!s.view.image) return QL_VAR_NO_SCOPE;
            ProcCursor p;
            if (!procedureWithEntry(s.view.image, static_cast<std::uint32_t>(scope), p) ||
                !findIn(v, paramCursorFirst(p, v), name))
                return QL_VAR_NOT_FOUND;
            // Only the running procedure has a frame to read.
            if (!s.context) return QL_VAR_NO_SCOPE;
            CurrentProcedure cp = currentProcedure(s.context);
            // Entries are compared because the two cursors were reached in different ways; equal
            // entries mean the same procedure.
            if (!cp.frameReady || procedureEntry(cp.proc) != procedureEntry(p)) return QL_VAR_NO_SCOPE;
            return found(frameVariable(s, v, out));
        }
    }
}

int member(const Scope& s, std::string_view name, Value& value)
{
    // An array of a user type must be subscripted first: "a(1).x" has a member, "a.x" does not.
    if (pcode::isArrayType(value.typeWord) || pcode::typeCode(value.typeWord) != pcode::TYPE_USER)
        return QL_VAR_WRONG_TYPE;
    MemberCursor m;
    for (bool more = memberCursorFirst(s.view.image, value.typeIndex, m); more; more = memberCursorNext(m)) {
        if (!sameName(m.name, name)) continue;
        value.address += m.offset;
        value.typeWord = m.typeWord;
        value.typeIndex = m.typeIndex;
        // An array member keeps its elements inside the record, so the address just computed is
        // already that of the elements. The bounds come from a header in the module's data area,
        // which element() uses in place of a block. Other members clear a template left from an
        // earlier step.
        value.inlineTemplate = pcode::isArrayType(m.typeWord)
                                   ? static_cast<const unsigned char*>(s.view.module->compiled.dataArea) + m.bounds
                                   : nullptr;
        return QL_VAR_OK;
    }
    return QL_VAR_NOT_FOUND;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Decimal Integers separated by "," up to ")"; `p` is left after the ")".
int parseSubscripts(const char*& p, std::vector<std::int16_t>& subscripts)
{
    for (;;) {
        while (isBlank(*p)) ++p;
        bool negative = *p == '-';
        if (negative) ++p;
        // An empty list such as "()" fails here, and so does the end of the text, so the scan does
        // not run past the terminator.
        if (*p < '0' || *p > '9') return QL_VAR_SYNTAX;
        std::int32_t n = 0;
        for (; *p >= '0' && *p <= '9'; ++p) {
            n = n * 10 + (*p - '0');
            // 32768 passes for now because "-32768" is valid; without a minus sign it is refused
            // below. Testing after each digit also keeps n from overflowing on a long run of
            // digits.
            if (n > 32768) return QL_VAR_SYNTAX;
        }
        if (negative) n = -n;
        if (n > 32767) return QL_VAR_SYNTAX;
        subscripts.push_back(static_cast<std::int16_t>(n));
        while (isBlank(*p)) ++p;
        if (*p == ')') {
            ++p;
            return QL_VAR_OK;
        }
        if (*p != ',') return QL_VAR_SYNTAX;
        ++p;
    }
}

// The elements of an array block, as the interpreter locates them.
unsigned char* blockElements(const Scope& s, HeldBlocks& held, unsigned char* header)
{
    // What follows the header depends on the flags: a handle and an offset, an operand address, or
    // the elements themselves.
    unsigned char* tail = header + arrayHeaderSize(header);
    std::uint8_t flags = arrayFlags(header);
    if ((flags & pcode::ARRAY_FIXED) && (flags & pcode::ARRAY_DATA_IN_BLOCK)) {
        // Here the elements lie in a second block. The tail gives its handle, then an offset
        // counted from the end of that block's own header. The second block is locked as well, and
        // stays so as long as the first.
        unsigned char* inner = held.lock(get16(tail));
        return inner ? inner + arrayHeaderSize(inner) + get16(tail + 2) : nullptr;
    }
    if ((flags & pcode::ARRAY_FIXED) && (flags & pcode::ARRAY_DATA_AT_OPERAND))
        return s.state ? operandAddress(s.state, get16(tail), arrayElementSize(header)) : nullptr;
    return tail;
}

int element(const Scope& s, HeldBlocks& held, const std::vector<std::int16_t>& subscripts, Value& value)
{
    const unsigned char* header = value.inlineTemplate;
    unsigned char* elements = value.address;
    if (!header) {
        std::uint16_t handle = get16(value.address);
        // Handle 0 is an array that has no block yet, so no subscript can be valid.
        if (handle == 0) return QL_VAR_DIMENSIONS;
        // The lock is held by the caller's HeldBlocks, not released here, because the resulting
        // address points into the block.
        unsigned char* block = held.lock(handle);
        if (!block) return QL_VAR_DIMENSIONS;
        header = block;
        elements = blockElements(s, held, block);
        if (!elements) return QL_VAR_DIMENSIONS;
    }
    const unsigned dimensions = arrayDimensions(header);
    // Checked before the loop, which indexes the subscripts by the header's dimension count.
    if (subscripts.size() != dimensions) return QL_VAR_DIMENSIONS;
    // The last subscript varies fastest. For bounds (1 To 2, 0 To 3) and 2-byte elements, the
    // subscripts (2, 3) add 3 * 2 = 6, the stride becomes 2 * 4 = 8, and 1 * 8 more gives offset
    // 14, the last of the eight elements.
    std::uint32_t offset = 0;
    std::uint32_t stride = arrayElementSize(header);
    // Header dimension 0 is the last one written.
    for (unsigned d = 0; d < dimensions; ++d) {
        std::int32_t sub = subscripts[dimensions - 1 - d];
        std::int32_t lower = arrayLower(header, d);
        std::int32_t upper = arrayUpper(header, d);
        // Each subscript is tested against its own bounds. A test of the final offset alone would
        // let one subscript too large land on another row's element.
        if (sub < lower || sub > upper) return QL_VAR_OUT_OF_RANGE;
        offset += static_cast<std::uint32_t>(sub - lower) * stride;
        stride *= static_cast<std::uint32_t>(upper - lower + 1);
    }
    value.address = elements + offset;
    value.typeWord = arrayElementType(header);
    // The index in the header is translated to the type index of this scope's module, since a
    // following member name is looked up in that image. Where there is no such type the header's
    // own index is kept.
    const std::uint16_t index = imageTypeIndex(s.view.module, value.typeWord, arrayElementIndex(header));
    value.typeIndex = index == NO_IMAGE_TYPE ? arrayElementIndex(header) : index;
    // The value is now a single element, so the template must not be taken for the bounds of a
    // later array.
    value.inlineTemplate = nullptr;
    return QL_VAR_OK;
}

std::string_view nameAt(const char*& p)
{
    // The name runs to "(", "." or the end, blanks included. The view points into the caller's
    // text, and p is left on the character that stopped it.
    const char* start = p;
    while (*p && *p != '(' && *p != '.') ++p;
    return {start, static_cast<std::size_t>(p - start)};
}

// Looks up the leading name, then applies each suffix in turn to the same Value: for
// "list(2).size", lookUp finds the array, element narrows it to one record and member to one
// field. The first step that fails ends the walk with its code; this relies on QL_VAR_OK being
// zero. Blocks locked on the way stay in `held`, which must live as long as the address is used.
int resolveVarText(const Scope& s, std::int32_t scope, const char* text, HeldBlocks& held, Value& value)
{
    if (!text) return QL_VAR_SYNTAX;
    const char* p = text;
    while (isBlank(*p)) ++p;
    std::string_view name = nameAt(p);
    if (name.empty()) return QL_VAR_SYNTAX;
    if (int r = lookUp(s, scope, name, value)) return r;
    while (*p) {
        if (*p == '.') {
            ++p;
            std::string_view m = nameAt(p);
            if (m.empty()) return QL_VAR_SYNTAX;
            if (int r = member(s, m, value)) return r;
        } else if (*p == '(') {
            ++p;
            // Tested before the subscripts are parsed, so subscripts on a plain variable give
            // QL_VAR_WRONG_TYPE even when they are malformed.
            if (!pcode::isArrayType(value.typeWord)) return QL_VAR_WRONG_TYPE;
            std::vector<std::int16_t> subscripts;
            if (int r = parseSubscripts(p, subscripts)) return r;
            if (int r = element(s, held, subscripts, value)) return r;
        } else {
            // Only reached after a ")", since a name stops at "(", "." or the end: "a(1)x" is
            // refused here.
            return QL_VAR_SYNTAX;
        }
    }
    return QL_VAR_OK;
}

// Gathers what the object can offer. Parts may be null, and the lookups test for them and answer
// QL_VAR_NO_SCOPE where one is needed.
Scope scopeOf(void* object)
{
    Scope s;
    s.view = imageOf(object);
    s.context = objContext(object);
    s.state = objExecState(object);
    s.instance = objInstance(object);
    return s;
}

}  // namespace

}  // namespace runtime

using namespace runtime;

// Reads a variable's type and value. The type outputs and the destination are each optional, so a
// caller can ask for the type first and then supply a large enough buffer. On failure none of them
// is written.
QL_API int32_t QL_STDCALL qlGetVarValue(void* object, int32_t scope, const char* text, void* destination,
                                        uint16_t* typeWord, uint16_t* typeIndex)
{
    Scope s = scopeOf(object);
    // Must outlive the copy below, because its destructor unlocks the blocks the address may point
    // into. Without an instance there is no heap, and subscripts on an array held in a block then
    // fail with QL_VAR_DIMENSIONS.
    HeldBlocks held(s.instance ? s.instance->heap : nullptr);
    Value value;
    if (int r = resolveVarText(s, scope, text, held, value)) return r;
    if (typeWord) *typeWord = value.typeWord;
    if (typeIndex) *typeIndex = value.typeIndex;
    // A user-type value has no single value to copy; its members do.
    const bool userValue = !pcode::isArrayType(value.typeWord) && pcode::typeCode(value.typeWord) == pcode::TYPE_USER;
    if (destination && !userValue)
        std::memcpy(destination, value.address, valueBytes(s.view.image, value.typeWord, value.typeIndex));
    return QL_VAR_OK;
}

// Writes one simple value. The source must supply as many bytes as the variable's type takes; for
// a string that is a 16-bit handle, whose ownership passes to the variable on success.
QL_API int32_t QL_STDCALL qlSetVarValue(void* object, int32_t scope, const char* text, const void* source)
{
    Scope s = scopeOf(object);
    HeldBlocks held(s.instance ? s.instance->heap : nullptr);
    Value value;
    if (int r = resolveVarText(s, scope, text, held, value)) return r;
    const std::uint16_t code = pcode::typeCode(value.typeWord);
    // These have no single value that a plain copy could replace. Elements and members of simple
    // type can still be set by naming them.
    if (pcode::isArrayType(value.typeWord) || code == pcode::TYPE_USER || code == pcode::TYPE_OBJECT)
        return QL_VAR_WRONG_TYPE;
    // With no source the call only tells whether the text names a variable that can be set.
    if (!source) return QL_VAR_OK;
    if (code == pcode::TYPE_STRING) {
        // The old string has to be freed in the instance's heap, so without one the string cannot
        // be replaced.
        if (!held.heap()) return QL_VAR_NO_SCOPE;
        const std::uint16_t handle = get16(static_cast<const unsigned char*>(source));
        const std::uint16_t old = get16(value.address);
        // The variable takes over a live heap string; one that names no
        // block would be freed later as if it did.
        if (isHeapString(handle) && !blockHeapIsLive(held.heap(), handle)) return QL_VAR_WRONG_TYPE;
        // Storing the handle already there must do nothing: freeing the old string would free the
        // new one too.
        if (handle == old) return QL_VAR_OK;
        freeStringInHeap(held.heap(), old);
        platform::put16(value.address, handle);
        return QL_VAR_OK;
    }
    std::memcpy(value.address, source, valueBytes(s.view.image, value.typeWord, value.typeIndex));
    return QL_VAR_OK;
}
