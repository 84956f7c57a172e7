/*
 * Carries values between a host and a script procedure. A host's argument list is decoded by one
 * reader, which serves both the check of a procedure's signature and the building of the frame, so
 * the two agree on the list's layout. The frame holds the values at the top of the stack and,
 * below them, one word per value with its stack offset, the result's word lowest. Copying the
 * result out and freeing the values both find their way through these words, and the copy has to
 * come first because freeing also covers the result.
 */
#include "script/runtime/call_frame.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/byte_codec.h"
#include "script/pcode/module_format.h"
#include "script/runtime/array_values.h"
#include "script/runtime/block_heap.h"
#include "script/runtime/module_reader.h"
#include "script/runtime/module_validator.h"
#include "script/runtime/string_values.h"
#include "script/support/text_routines.h"

namespace runtime {

using platform::get16;
using platform::get32;
using platform::put16;
using platform::put32;

namespace {

// Reads an argument list in either form.
class ArgumentReader {
public:
    // A negative count selects the cell form. There the list is the address of a pointer to the
    // first cell, so that pointer is loaded first; in the packed form the list is the data itself.
    // A null list is acceptable as long as nothing is read from it.
    ArgumentReader(const void* list, std::int16_t count) : cells_(count < 0)
    {
        if (cells_) {
            const QlArgument* cells = nullptr;
            if (list) std::memcpy(&cells, list, sizeof cells);
            cell_ = cells;
        } else {
            bytes_ = static_cast<const unsigned char*>(list);
        }
    }

    // In the cell form even a 16-bit value uses up a whole cell, of which the low 16 bits count;
    // the packed form advances by two bytes.
    std::uint16_t word16()
    {
        if (cells_) return static_cast<std::uint16_t>(*cell_++);
        std::uint16_t v = get16(bytes_);
        bytes_ += 2;
        return v;
    }

    std::uint32_t word32()
    {
        if (cells_) return static_cast<std::uint32_t>(*cell_++);
        std::uint32_t v = get32(bytes_);
        bytes_ += 4;
        return v;
    }

    // A packed pointer has the host's own width and may lie at any address, hence the memcpy and
    // the step of sizeof p.
    const void* pointer()
    {
        if (cells_) return reinterpret_cast<const void*>(*cell_++);
        const void* p;
        std::memcpy(&p, bytes_, sizeof p);
        bytes_ += sizeof p;
        return p;
    }

    // A double fills two cells, low half first. The casts to 32 bits drop any sign extension of a
    // wider cell, which would otherwise spoil the other half. 1.0 arrives as the cells 0 and
    // 0x3FF00000 and is joined to 0x3FF0000000000000.
    double real()
    {
        if (cells_) {
            std::uint64_t low = static_cast<std::uint32_t>(*cell_++);
            std::uint64_t high = static_cast<std::uint32_t>(*cell_++);
            std::uint64_t bits = low | high << 32;
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
        double d = platform::getDouble(bytes_);
        bytes_ += 8;
        return d;
    }

    // What follows the TypeWord before the value: the index of types 6 and
    // 7, the class name of type 8.
    const char* prefix(std::uint16_t typeWord)
    {
        // This has to be called once for each argument, between its TypeWord and its value, even
        // when the class name is of no interest; otherwise the index or name would be read as the
        // value.
        std::uint16_t code = pcode::typeCode(typeWord);
        if (code == pcode::TYPE_DIALOG || code == pcode::TYPE_USER) word16();
        if (code == pcode::TYPE_OBJECT) return static_cast<const char*>(pointer());
        return nullptr;
    }

    // Moves past a value by the same steps that buildCallFrame takes to read it, so a change to
    // one layout must be made in both. An array is an element count followed by a pointer; the
    // default covers the 32-bit types.
    void skipValue(std::uint16_t typeWord)
    {
        if (pcode::isArrayType(typeWord)) {
            word16();
            pointer();
            return;
        }
        switch (pcode::typeCode(typeWord)) {
            case pcode::TYPE_INTEGER:
                word16();
                break;
            case pcode::TYPE_DOUBLE:
                real();
                break;
            case pcode::TYPE_STRING:
            case pcode::TYPE_DIALOG:
            case pcode::TYPE_USER:
                pointer();
                break;
            default:
                word32();
                break;
        }
    }

private:
    // Decides which of the two pointers below is in use; the other one stays null.
    bool cells_;
    const unsigned char* bytes_ = nullptr;
    const QlArgument* cell_ = nullptr;
};

// Compares without regard to ASCII case. The names match when both end together, or when limit
// characters agree and b ends there: "Foo" and "fooBar" with a limit of 3 differ, because b goes
// on with 'B'. The callers here pass 0xFFFF, so in practice the terminators decide.
bool sameName(const char* a, const char* b, std::size_t limit)
{
    for (std::size_t i = 0; i < limit; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (support::asciiUpper(x) != support::asciiUpper(y)) return false;
        // This routine also serves 338, so a change to it reaches scripts that use either number.
        if (x == 0) return true;
    }
    return b[limit] == 0;
}

// Bytes that a value takes on the stack or as an array element. Strings and arrays count 2 because
// only their handle is stored; 0 marks types that have no plain value, and callers must handle it.
std::uint16_t valueSize(std::uint16_t typeWord)
{
    if (pcode::isArrayType(typeWord)) return 2;
    switch (pcode::typeCode(typeWord)) {
        case pcode::TYPE_INTEGER:
        case pcode::TYPE_STRING:
            return 2;
        case pcode::TYPE_LONG:
        case pcode::TYPE_SINGLE:
        case pcode::TYPE_OBJECT:
            return 4;
        case pcode::TYPE_DOUBLE:
            return 8;
        default:
            return 0;
    }
}

// A null or empty name stands for the generic class, and 0 is returned when no class has the name.
std::uint16_t classIndexByName(const unsigned char* image, const char* name)
{
    const char* wanted = name && *name ? name : pcode::GENERIC_CLASS_NAME.data();
    ClassDesc c;
    for (bool more = classCursorFirst(image, c); more; more = classCursorNext(c))
        if (sameName(c.name, wanted, 0xFFFF)) return c.classIndex;
    return 0;
}

// An array block from host elements: one dimension from 0, or no dimension
// for an empty array. 0 when it cannot be made.
std::uint16_t arrayFromHost(QlBlockHeap* heap, std::uint16_t typeWord, std::uint16_t classIndex, std::uint16_t count,
                            const void* elements)
{
    // The bare code is passed on because valueSize would answer 2, the size of a handle, for a
    // TypeWord that is marked as an array.
    std::uint16_t code = pcode::typeCode(typeWord);
    std::uint16_t size = valueSize(code);
    if (size == 0 || count > 0x7FFF || (count && !elements)) return 0;
    unsigned dims = count ? 1 : 0;
    std::size_t header = pcode::arrayHeaderSize(dims);
    std::size_t bytes = header + std::size_t{count} * size;
    // A block is limited to 64 KB less one byte, header included, so the count alone is no
    // guarantee: 10000 doubles pass the check above but need 80000 bytes and give 0.
    if (bytes > 0xFFFF) return 0;
    std::uint16_t handle = blockHeapAlloc(heap, bytes);
    if (!handle) return 0;
    unsigned char* h = blockHeapLock(heap, handle);
    // The header holds the element type, class index, element size, flags and number of
    // dimensions, then an upper and a lower bound per dimension. Five elements give the bounds 4
    // and 0.
    put16(h, code);
    put16(h + 2, code == pcode::TYPE_OBJECT ? classIndex : 0);
    put16(h + 4, size);
    h[6] = pcode::ARRAY_FIXED;
    // The four numbers from here on differ only in which of the two dates arrives as text.
    h[7] = static_cast<unsigned char>(dims);
    if (dims) {
        put16(h + 8, static_cast<std::uint16_t>(count - 1));
        put16(h + 10, 0);
    }
    unsigned char* data = h + header;
    if (code == pcode::TYPE_STRING) {
        // The heap's blocks may move while the strings are made.
        blockHeapUnlock(heap, handle);
        // The host passes char pointers while the block keeps 2-byte handles, so the two sides
        // advance by different steps. The array is locked afresh for each store, as making a
        // string may have moved it.
        for (std::uint16_t i = 0; i < count; ++i) {
            const char* text;
            std::memcpy(&text, static_cast<const unsigned char*>(elements) + i * sizeof text, sizeof text);
            std::uint16_t s = text && *text ? newStringInHeap(heap, text) : 0;
            put16(blockHeapLock(heap, handle) + header + 2 * i, s);
            blockHeapUnlock(heap, handle);
        }
        return handle;
    }
    std::memcpy(data, elements, std::size_t{count} * size);
    blockHeapUnlock(heap, handle);
    return handle;
}

}  // namespace

// Values are placed downwards from the end of the stack in argument order, then the result, then
// the offset words. With a stack of 1000 bytes, an Integer and a Double argument and a Long
// result, the values land at 998, 990 and 986; the three words fill 980 to 985 and hold 986, 998
// and 990, and 980 is returned.
std::int32_t buildCallFrame(unsigned char* stackBase, std::uint32_t stackSize, QlBlockHeap* heap, std::int16_t count,
                            const void* arguments, std::uint16_t resultType, std::uint16_t* typeWords,
                            const unsigned char* image)
{
    unsigned n = count < 0 ? static_cast<unsigned>(-count) : static_cast<unsigned>(count);
    if (n > QL_MAX_ENTRY_ARGUMENTS) return -1;
    std::memset(typeWords, 0, sizeof(std::uint16_t) * (QL_MAX_ENTRY_ARGUMENTS + 1));
    typeWords[0] = resultType;
    std::vector<std::uint16_t> slots;
    std::uint32_t top = stackSize;
    bool room = true;
    // Takes room for a value below the ones already placed.
    auto take = [&](std::uint32_t bytes) -> unsigned char* {
        // At least two bytes stay free below each value, so a value never has offset 0, and 0 in
        // an offset word can mean that there is no value.
        if (!room || top < bytes + 2) {
            room = false;
            return nullptr;
        }
        top -= bytes;
        std::memset(stackBase + top, 0, bytes);
        return stackBase + top;
    };

    ArgumentReader in(arguments, count);
    for (unsigned i = 0; i < n; ++i) {
        std::uint16_t tw = in.word16();
        typeWords[1 + i] = tw;
        const char* className = in.prefix(tw);
        std::uint16_t code = pcode::typeCode(tw);
        if (pcode::isArrayType(tw)) {
            // Count and pointer are read before room is taken, so the reader moves past the
            // argument whether or not it fits. An array that cannot be made becomes handle 0 and
            // is not reported as a failure.
            std::uint16_t elements = in.word16();
            const void* data = in.pointer();
            unsigned char* v = take(2);
            if (v) put16(v, arrayFromHost(heap, tw, classIndexByName(image, className), elements, data));
            slots.push_back(static_cast<std::uint16_t>(top));
            continue;
        }
        switch (code) {
            case pcode::TYPE_INTEGER: {
                std::uint16_t value = in.word16();
                if (unsigned char* v = take(2)) put16(v, value);
                break;
            }
            case pcode::TYPE_LONG:
            case pcode::TYPE_SINGLE:
            case pcode::TYPE_OBJECT: {
                std::uint32_t value = in.word32();
                if (unsigned char* v = take(4)) put32(v, value);
                break;
            }
            case pcode::TYPE_DOUBLE: {
                double value = in.real();
                if (unsigned char* v = take(8)) platform::putDouble(v, value);
                break;
            }
            case pcode::TYPE_STRING: {
                const char* text = static_cast<const char*>(in.pointer());
                // Null and empty text both become handle 0 without using the heap. Nothing is
                // allocated either when the stack has no room.
                if (unsigned char* v = take(2)) put16(v, text && *text ? newStringInHeap(heap, text) : 0);
                break;
            }
            default:
                // Dialog records and user types take a slot but no value: a
                // host cannot pass them.
                in.skipValue(tw);
                slots.push_back(0);
                continue;
        }
        slots.push_back(static_cast<std::uint16_t>(top));
    }
    std::uint16_t resultSlot = 0;
    if (resultType != 0) {
        std::uint16_t size = valueSize(resultType);
        // The result's place is zeroed by take, so it reads as 0 or an empty string until
        // something is stored there. Types without a plain size still get a word.
        if (take(size ? size : 2)) resultSlot = static_cast<std::uint16_t>(top);
    }
    std::uint32_t slotWords = static_cast<std::uint32_t>(slots.size()) + (resultType != 0);
    if (!room || top < 2 * slotWords + 2) {
        // Free what the values took; the slot words are not written yet, so
        // walk the values by the recorded offsets.
        for (unsigned i = 0; i < slots.size(); ++i)
            if (slots[i]) freeArgValue(heap, stackBase + slots[i], typeWords[1 + i]);
        return -1;
    }
    top -= 2 * slotWords;
    std::uint32_t at = top;
    if (resultType != 0) {
        put16(stackBase + at, resultSlot);
        at += 2;
    }
    for (std::uint16_t s : slots) {
        put16(stackBase + at, s);
        at += 2;
    }
    return static_cast<std::int32_t>(top);
}

// Only odd handles name heap blocks, so 0 and constants are left alone, and the test for a live
// block makes a second call harmless as long as the handle has not been reused. An Integer that
// happens to look like a live handle is kept, because the type is tested before anything is freed.
void freeArgValue(QlBlockHeap* heap, unsigned char* value, std::uint16_t typeWord)
{
    std::uint16_t handle = get16(value);
    if (!(handle & 1) || !blockHeapIsLive(heap, handle)) return;
    if (pcode::isArrayType(typeWord)) {
        unsigned char* h = blockHeapLock(heap, handle);
        // The elements follow the header only when neither flag places them elsewhere; in the
        // other cases the words there must not be taken for string handles.
        if (arrayElementType(h) == pcode::TYPE_STRING && arrayDimensions(h) >= 1 &&
            !(arrayFlags(h) & (pcode::ARRAY_DATA_AT_OPERAND | pcode::ARRAY_DATA_IN_BLOCK))) {
            std::int32_t extent = std::int32_t{arrayUpper(h, 0)} - arrayLower(h, 0) + 1;
            // Limits the loop to the handles the block can really hold, should the bounds in its
            // header claim more.
            std::size_t limit = (blockHeapDataSize(heap, handle) - arrayHeaderSize(h)) / 2;
            for (std::int32_t i = 0; i < extent && static_cast<std::size_t>(i) < limit; ++i) {
                std::uint16_t s = get16(h + arrayHeaderSize(h) + 2 * i);
                if ((s & 1) && blockHeapIsLive(heap, s)) blockHeapFree(heap, s);
            }
        }
        blockHeapUnlock(heap, handle);
        blockHeapFree(heap, handle);
    } else if (pcode::typeCode(typeWord) == pcode::TYPE_STRING) {
        blockHeapFree(heap, handle);
    }
}

void freeCallArgs(ScriptContext* ctx)
{
    if (!ctx->stack) return;
    QlBlockHeap* heap = ctx->instance->heap;
    // The offset words begin one word above entryStackTop, in the order buildCallFrame wrote them:
    // the result's, if there is one, then the arguments'.
    std::uint32_t at = ctx->entryStackTop + 2;
    auto slotValue = [&](std::uint32_t slotAt) -> unsigned char* {
        if (slotAt + 2 > ctx->stackSize) return nullptr;
        std::uint16_t offset = get16(ctx->stack + slotAt);
        // Offset 0 marks an argument without a value, and a value must lie inside the stack to be
        // touched.
        return offset && offset + 2u <= ctx->stackSize ? ctx->stack + offset : nullptr;
    };
    if (ctx->returnType != 0) {
        if (unsigned char* v = slotValue(at)) freeArgValue(heap, v, ctx->returnType);
        at += 2;
    }
    // The position moves on for arguments without a value too, which keeps each word paired with
    // its type.
    for (unsigned i = 0; i < ctx->argumentCount && i < QL_MAX_ENTRY_ARGUMENTS; ++i, at += 2)
        if (unsigned char* v = slotValue(at)) freeArgValue(heap, v, ctx->argumentTypes[1 + i]);
}

void copyResultToHost(VmState* st)
{
    ScriptContext* ctx = st->context;
    if (!ctx->resultBuffer || ctx->returnType == 0) return;
    std::uint32_t slotAt = ctx->entryStackTop + 2;
    std::uint16_t offset = get16(ctx->stack + slotAt);
    if (offset >= ctx->stackSize) return;
    const unsigned char* value = ctx->stack + offset;
    auto* buffer = static_cast<char*>(ctx->resultBuffer);
    if (pcode::typeCode(ctx->returnType) == pcode::TYPE_STRING && !pcode::isArrayType(ctx->returnType)) {
        if (ctx->resultSize == 0) return;
        std::uint16_t handle = get16(value);
        // A handle the script left behind that names nothing reads as empty.
        bool readable =
            isEmptyHandle(handle) ||
            (isHeapString(handle) ? blockHeapIsLive(st->heap, handle)
                                  : handle + 3u <= st->constantPoolSize &&
                                        handle + 3u + get16(st->constantPool + handle) <= st->constantPoolSize);
        const char* text = readable ? vmStringText(st, handle) : "";
        // One byte is kept for the terminator, so "Hello" in a buffer of 4 arrives as "Hel". The
        // text also ends at its first NUL.
        std::size_t n = strnlen(text, ctx->resultSize - 1u);
        if (readable) n = std::min<std::size_t>(n, stringLength(text));
        std::memcpy(buffer, text, n);
        buffer[n] = 0;
        // The release waits until the copy is done, because text points into the string.
        if (readable) vmStringRelease(st, handle);
        return;
    }
    std::uint16_t size = valueSize(ctx->returnType);
    // The buffer must hold the whole value; a smaller one receives nothing.
    if (size && ctx->resultSize >= size) std::memcpy(buffer, value, size);
}

// The first failing test decides the code: image, name, kind, return type, count, then argument
// types. The entry is set to 0 at the start and stays so on every failure.
int checkEntrySignature(const CompiledModule* module, const char* name, int kind, std::uint16_t returnType,
                        std::int16_t count, const void* arguments, bool typesOnly, std::uint32_t* entry)
{
    if (entry) *entry = 0;
    if (!module || !module->moduleImage) return 12;
    InstructionMap map;
    // Validation must come before the cursors, which walk the raw image.
    if (!validateCompiledModule(*module, map)) return 12;
    const auto* image = static_cast<const unsigned char*>(module->moduleImage);
    ProcCursor p;
    bool found = false;
    for (bool more = procCursorFirst(image, p); more; more = procCursorNext(p))
        if (name && sameName(p.name, name, 0xFFFF)) {
            found = true;
            break;
        }
    if (!found) return 2;
    if (p.kind != kind) return 9;
    if (p.kind == pcode::PROC_FUNCTION && p.returnType != returnType) return 13;
    unsigned n = count < 0 ? static_cast<unsigned>(-count) : static_cast<unsigned>(count);
    // The parameters are the leading descriptors with a frame offset that is
    // not negative, less a Function's own result variable, which follows
    // them. An argument for the result's place would land in the frame's
    // locals, so the count must match exactly.
    unsigned parameters = 0;
    VarCursor v;
    for (bool more = paramCursorFirst(p, v); more && v.offset >= 0; more = paramCursorNext(v)) ++parameters;
    // A Function with two parameters has three such descriptors, the last for its result, and so
    // takes two arguments.
    if (p.kind == pcode::PROC_FUNCTION && parameters > 0) --parameters;
    if (n != parameters) return 11;
    ArgumentReader in(arguments, count);
    paramCursorFirst(p, v);
    for (unsigned i = 0; i < n; ++i, paramCursorNext(v)) {
        std::uint16_t tw = in.word16();
        // TypeWords must be identical; an Integer is not widened to fit a Long parameter.
        if (tw != v.typeWord) return 10;
        const char* className = in.prefix(tw);
        if (pcode::typeCode(tw) == pcode::TYPE_OBJECT) {
            ClassDesc c;
            objectTypeInfo(image, v.typeIndex, c);
            const char* wanted = className && *className ? className : pcode::GENERIC_CLASS_NAME.data();
            if (!sameName(c.name, wanted, 0xFFFF)) return 10;
        }
        // With typesOnly the list has no values between the TypeWords, so skipping one would
        // swallow the next argument's type.
        if (!typesOnly) in.skipValue(tw);
    }
    // A return TypeWord of 3 and a code start of 0x120 give 0x00030120.
    if (entry) *entry = static_cast<std::uint32_t>(p.returnType) << 16 | p.codeStart;
    return 0;
}

}  // namespace runtime
