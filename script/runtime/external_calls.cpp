/*
 * Carries a procedure call from one script module into another of the same instance and brings it
 * back. A call looks for its target in the caller's cache, then in the loaded modules, then
 * through the instance's resolver; it builds a frame on the stack, converts strings and array
 * headers for the other module and switches the VM state over. The return checks that frame,
 * reverses the conversions, copies values back and switches again. Both directions depend on which
 * module is current at each step, so their order matters. The link check fills the same caches
 * ahead of any call.
 */
#include "script/runtime/external_calls.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/byte_codec.h"
#include "script/pcode/module_format.h"
#include "script/runtime/array_values.h"
#include "script/runtime/block_heap.h"
#include "script/runtime/module_reader.h"
#include "script/runtime/module_validator.h"
#include "script/runtime/public_data.h"
#include "script/runtime/string_values.h"
#include "script/runtime/structured_values.h"
#include "script/runtime/trap_stack.h"
#include "script/runtime/vm_errors.h"
#include "script/runtime/vm_memory.h"
#include "script/runtime/vm_state.h"
#include "script/support/text_routines.h"

namespace runtime {

namespace {

using platform::get16;
using platform::put16;

// Words of the cross-module frame after the argument words: the external
// procedure number, the calling module (64 bits) and the bytes of the
// copies of arguments that live outside the stack.
constexpr std::uint32_t NUMBER_WORD = 0;
// Four 16-bit words hold the pointer, lowest word first, which puts the copy byte count at word 5.
constexpr std::uint32_t MODULE_WORDS = 1;
constexpr std::uint32_t COPY_BYTES_WORD = 5;
constexpr std::uint32_t TAIL_WORDS = 6;
// A resolver that keeps answering without a module that defines the
// procedure is asked at most this often for one call.
constexpr int MAX_RESOLVER_ANSWERS = 16;

const unsigned char* imageOf(const ScriptModule* m)
{
    return static_cast<const unsigned char*>(m->compiled.moduleImage);
}
const unsigned char* constantsOf(const ScriptModule* m)
{
    return static_cast<const unsigned char*>(m->compiled.dataArea);
}

// Only ASCII case is folded. Names of different length differ at the shorter one's terminator, so
// neither is read past its end: "Sum" against "SUMS" fails at the fourth character.
bool sameName(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        if (support::asciiUpper(static_cast<unsigned char>(*a)) != support::asciiUpper(static_cast<unsigned char>(*b)))
            return false;
        if (*a == 0) return true;
    }
}

constexpr std::uint16_t SIGNATURE_BITS = pcode::TYPE_CODE_MASK | pcode::TYPE_ARRAY;

// A type index has meaning only inside its own image, so classes are matched by name. An extension
// name must be present in both or in neither.
bool sameClass(const ScriptModule* a, std::uint16_t ia, const ScriptModule* b, std::uint16_t ib)
{
    ClassDesc ca, cb;
    objectTypeInfo(imageOf(a), ia, ca);
    objectTypeInfo(imageOf(b), ib, cb);
    if ((ca.extensionName == nullptr) != (cb.extensionName == nullptr)) return false;
    if (ca.extensionName && !sameName(ca.extensionName, cb.extensionName)) return false;
    return sameName(ca.name, cb.name);
}

// Compares layout, because both modules will read the same bytes: total size, member count, then
// each member in order, with nested types compared recursively. Type and member names play no
// part.
bool sameUserType(const ScriptModule* a, std::uint16_t ta, const ScriptModule* b, std::uint16_t tb)
{
    TypeDesc da, db;
    structInfo(imageOf(a), ta, da);
    structInfo(imageOf(b), tb, db);
    if (da.size != db.size || da.memberCount != db.memberCount) return false;
    MemberCursor ma, mb;
    bool moreA = memberCursorFirst(imageOf(a), ta, ma);
    bool moreB = memberCursorFirst(imageOf(b), tb, mb);
    for (; moreA && moreB; moreA = memberCursorNext(ma), moreB = memberCursorNext(mb)) {
        // Members must agree in the whole type word, whereas sameType looks only at SIGNATURE_BITS
        // for parameters and results.
        if (ma.typeWord != mb.typeWord) return false;
        if (pcode::isArrayType(ma.typeWord)) {
            const unsigned char* ha = constantsOf(a) + ma.bounds;
            const unsigned char* hb = constantsOf(b) + mb.bounds;
            // The bounds start at byte 8 of the header and take 4 bytes per dimension, so two
            // dimensions compare 8 bytes.
            if (arrayDimensions(ha) != arrayDimensions(hb) ||
                std::memcmp(ha + 8, hb + 8, 4u * arrayDimensions(ha)) != 0)
                return false;
        }
        std::uint16_t code = pcode::typeCode(ma.typeWord);
        if (code == pcode::TYPE_USER && !sameUserType(a, ma.typeIndex, b, mb.typeIndex)) return false;
        if (code == pcode::TYPE_OBJECT && !sameClass(a, ma.typeIndex, b, mb.typeIndex)) return false;
    }
    return moreA == moreB;
}

bool sameType(const ScriptModule* a, std::uint16_t wa, std::uint16_t ia, const ScriptModule* b, std::uint16_t wb,
              std::uint16_t ib)
{
    if ((wa & SIGNATURE_BITS) != (wb & SIGNATURE_BITS)) return false;
    switch (pcode::typeCode(wa)) {
        case pcode::TYPE_USER:
            return sameUserType(a, ia, b, ib);
        case pcode::TYPE_OBJECT:
            return sameClass(a, ia, b, ib);
        default:
            return true;
    }
}

// External procedure e of module a against procedure d of module b.
bool sameSignature(const ScriptModule* a, const ProcCursor& e, const ScriptModule* b, const ProcCursor& d)
{
    if (e.kind != d.kind) return false;
    if (e.kind == pcode::PROC_FUNCTION && !sameType(a, e.returnType, e.returnIndex, b, d.returnType, d.returnIndex))
        return false;
    // The parameters are the leading descriptors with a frame offset that
    // is not negative; a Function's result comes after them.
    std::vector<VarCursor> params;
    VarCursor v;
    for (bool more = paramCursorFirst(d, v); more && v.offset >= 0; more = paramCursorNext(v)) params.push_back(v);
    // A Function with two parameters has collected three descriptors here. Dropping the last
    // leaves two, to be matched with the external record's descriptorCount; the result type was
    // already compared above.
    if (e.kind == pcode::PROC_FUNCTION) {
        if (params.empty()) return false;
        params.pop_back();
    }
    // Equal counts are required before the loop below, which indexes params by the position of the
    // external parameter.
    if (params.size() != e.descriptorCount) return false;
    VarCursor p;
    std::size_t i = 0;
    for (bool more = externalParamFirst(e, p); more; more = externalParamNext(p), ++i)
        if (!sameType(a, p.typeWord, p.typeIndex, b, params[i].typeWord, params[i].typeIndex)) return false;
    return true;
}

// The candidate is compared by address and dereferenced only once it is found in the list, so
// externalFrameCaller can pass a pointer rebuilt from stack words. A listed module without an
// instruction map counts as not loaded.
bool isLoadedIn(const ScriptInstance* in, const ScriptModule* candidate)
{
    for (const ScriptModule* m = in->firstModule; m; m = m->next)
        if (m == candidate) return m->instructionMap != nullptr;
    return false;
}

// What the caller passes for external procedure n: a Function's result slot
// first, then one word per parameter, each with its type.
struct PassedValue {
    std::uint16_t typeWord;
    std::uint16_t typeIndex;
};

// A Function's result slot and the arguments of one call; the compiler
// passes at most 30 arguments.
constexpr std::uint32_t MAX_PASSED = 34;

struct PassedList {
    std::uint32_t count = 0;
    PassedValue values[MAX_PASSED];
    std::uint16_t words[MAX_PASSED];  // where each value lies during the call
};

std::uint32_t passedCount(const ScriptModule* caller, std::uint32_t n)
{
    ProcCursor e;
    externalProcInfo(imageOf(caller), n, e);
    return e.descriptorCount + (e.kind == pcode::PROC_FUNCTION ? 1u : 0u);
}

// False when the record has more parameters than a call passes.
bool passedValues(const ScriptModule* caller, std::uint32_t n, PassedList& list)
{
    ProcCursor e;
    externalProcInfo(imageOf(caller), n, e);
    list.count = 0;
    // Tested before anything is stored, since both arrays in the list hold just MAX_PASSED
    // entries.
    if (passedCount(caller, n) > MAX_PASSED) return false;
    if (e.kind == pcode::PROC_FUNCTION) list.values[list.count++] = {e.returnType, e.returnIndex};
    VarCursor p;
    for (bool more = externalParamFirst(e, p); more; more = externalParamNext(p))
        list.values[list.count++] = {p.typeWord, p.typeIndex};
    return true;
}

// Bytes of a passed value as the caller's image lays it out, rounded to a
// whole stack word.
std::uint16_t passedBytes(const ScriptModule* caller, const PassedValue& v)
{
    // An array travels as its two-byte handle, whatever its size. Other values are rounded up, so
    // a 5-byte structure takes 6; this keeps the copy area even, and vmReturnExternal can halve
    // its byte count to get words.
    std::uint16_t bytes =
        pcode::isArrayType(v.typeWord) ? 2 : elementSize(imageOf(caller), pcode::typeCode(v.typeWord), v.typeIndex);
    return static_cast<std::uint16_t>((bytes + 1u) & ~1u);
}

// ---- String constants that cross between the two scripts -------------------

void fixString(VmState* st, unsigned char* at)
{
    std::uint16_t h = get16(at);
    // A heap handle means the same in both modules because they share the state's heap, while a
    // constant is an offset into one module's pool. Fixing a value twice changes nothing.
    if (isHeapString(h) || isEmptyHandle(h)) return;
    put16(at, vmCopyString(st, h));
}

void fixValue(VmState* st, const ScriptModule* types, std::uint16_t typeWord, std::uint16_t typeIndex,
              unsigned char* at);

void fixElements(VmState* st, const ScriptModule* types, const unsigned char* header, unsigned char* elements)
{
    std::uint16_t code = arrayElementType(header);
    if (code != pcode::TYPE_STRING && code != pcode::TYPE_USER) return;
    std::uint32_t count = arrayElementCount(header);
    std::uint16_t size = arrayElementSize(header);
    // The index stored in the header is translated into an index of the types image. This works
    // only while the header is tagged in that module's terms, which fixes the order of fixup and
    // retagging in the call and the return.
    const std::uint16_t index = imageTypeIndex(types, code, arrayElementIndex(header));
    if (index == NO_IMAGE_TYPE) return;
    for (std::uint32_t i = 0; i < count; ++i) fixValue(st, types, code, index, elements + i * size);
}

void fixValue(VmState* st, const ScriptModule* types, std::uint16_t typeWord, std::uint16_t typeIndex,
              unsigned char* at)
{
    if (pcode::isArrayType(typeWord)) {
        std::uint16_t handle = get16(at);
        // An array variable may hold no live block; there is nothing to fix then.
        if (!blockHeapIsLive(st->heap, handle)) return;
        unsigned char* header = blockHeapLock(st->heap, handle);
        // Elements held elsewhere belong to a value that is fixed where it lives.
        if ((arrayFlags(header) & (pcode::ARRAY_DATA_AT_OPERAND | pcode::ARRAY_DATA_IN_BLOCK)) == 0 &&
            arrayHeaderSize(header) + arrayDataBytes(header) <= blockHeapDataSize(st->heap, handle))
            fixElements(st, types, header, header + arrayHeaderSize(header));
        blockHeapUnlock(st->heap, handle);
        return;
    }
    switch (pcode::typeCode(typeWord)) {
        case pcode::TYPE_STRING:
            fixString(st, at);
            break;
        case pcode::TYPE_USER: {
            MemberCursor m;
            for (bool more = memberCursorFirst(imageOf(types), typeIndex, m); more; more = memberCursorNext(m)) {
                // An array inside a structure has no handle: its header lies in the module's
                // constants and its elements lie inline at the member's offset.
                if (pcode::isArrayType(m.typeWord))
                    fixElements(st, types, constantsOf(types) + m.bounds, at + m.offset);
                else
                    fixValue(st, types, m.typeWord, m.typeIndex, at + m.offset);
            }
            break;
        }
        default:
            break;
    }
}

// Every string constant reachable from the passed values becomes a heap
// copy, made while the module whose constant pool it names is current.
void fixupPassedValues(VmState* st, const ScriptModule* caller, const PassedList& list)
{
    for (std::uint32_t k = 0; k < list.count; ++k) {
        const PassedValue& v = list.values[k];
        fixValue(st, caller, v.typeWord, v.typeIndex, vmSlotSpan(st, list.words[k], passedBytes(caller, v)));
    }
}

// ---- Arrays that cross between the two scripts --------------------------------

// The values of procedure d as the called module declares them, in the order
// of the caller's list (a Function's result slot first).
void calleeValues(const ScriptModule* callee, std::uint16_t codeStart, const PassedList& list, PassedValue* values)
{
    ProcCursor d;
    bool more = procCursorFirst(imageOf(callee), d);
    while (more && d.codeStart != codeStart) more = procCursorNext(d);
    // The caller's types serve as the default and stay in place if no procedure starts at
    // codeStart.
    for (std::uint32_t k = 0; k < list.count; ++k) values[k] = list.values[k];
    if (!more) return;
    std::uint32_t k = 0;
    if (d.kind == pcode::PROC_FUNCTION && k < list.count) values[k++] = {d.returnType, d.returnIndex};
    VarCursor v;
    // The bound on k also keeps the trailing result descriptor out. For a Function with two
    // parameters the list has three entries: the result fills entry 0, the parameters fill 1 and
    // 2, and the loop ends before the result comes round again.
    for (bool param = paramCursorFirst(d, v); param && v.offset >= 0 && k < list.count; param = paramCursorNext(v))
        values[k++] = {v.typeWord, v.typeIndex};
}

// The element type index in the header of an array passed by reference is
// read by whichever module runs: it is rewritten in the terms of `owner`,
// whose declarations `values` are, on the way in and on the way back.
void retagPassedArrays(VmState* st, const ScriptModule* owner, const PassedList& list, const PassedValue* values)
{
    for (std::uint32_t k = 0; k < list.count; ++k) {
        const PassedValue& v = values[k];
        const std::uint16_t code = pcode::typeCode(v.typeWord);
        if (!pcode::isArrayType(v.typeWord) || (code != pcode::TYPE_USER && code != pcode::TYPE_OBJECT)) continue;
        const std::uint16_t handle = get16(vmSlotSpan(st, list.words[k], 2));
        if (!blockHeapIsLive(st->heap, handle) || blockHeapDataSize(st->heap, handle) < pcode::ARRAY_HEADER_FIXED_SIZE)
            continue;
        unsigned char* header = blockHeapLock(st->heap, handle);
        // The word at byte 2 is the element type index. One structure may be type 4 in the caller
        // and type 1 in the called module, so an unchanged header would select the wrong type
        // there. A header whose element type differs from the declaration is left as it is.
        if (arrayElementType(header) == code) put16(header + 2, headerTypeIndex(owner, code, v.typeIndex));
        blockHeapUnlock(st->heap, handle);
    }
}

// Argument words that name module data would be read through the called
// module's own areas: such a value is passed as a copy on the stack, and
// copied back on the return.
bool passedAsCopy(std::uint16_t word)
{
    return word >= pcode::PUBLIC_AREA;
}

[[noreturn]] void failCall(VmState* st, unsigned number)
{
    // The call does not happen: its return offset comes off the stack again.
    setStackTop(*st, stackTop(*st) + 2);
    vmRaiseError(st, number);
}

}  // namespace

// Replaces all module-bound pointers and sizes together; a partial switch would read one module's
// offsets against another's areas. The stack and the heap are not touched, which is why stack
// offsets and heap handles can cross.
void enterModule(VmState* st, ScriptModule* m)
{
    st->module = m;
    st->codeBase = static_cast<const unsigned char*>(m->compiled.codeBlock);
    st->codeSize = m->compiled.codeSize;
    st->constantPool = constantsOf(m);
    st->constantPoolSize = m->compiled.dataSize;
    st->image = imageOf(m);
    st->moduleData = m->data;
    st->moduleDataSize = m->dataSize;
    // The pool belongs to the instance and is common to its modules; the offset table set next is
    // the module's own view of it.
    st->sharedDataBase = static_cast<unsigned char*>(m->instance ? m->instance->dataPool : nullptr);
    st->sharedOffsetTable = m->publicOffsets;
    st->sharedTableSize = m->publicOffsetsSize;
    if (st->context) st->context->objectSlots = m->objectSlots;
}

int resolveExternalProc(VmState* st, std::uint32_t n, ExternalCallEntry* entry, ScriptModule* only)
{
    return resolveCall(st->module, n, entry, only);
}

// Returns 0 when found, 1 when no eligible module defines the name and 2 when the first definition
// found has another signature. The caller's cache must exist, as success writes to it. With `only`
// set, just that module is tried, and it still has to be loaded in the caller's instance.
int resolveCall(ScriptModule* caller, std::uint32_t n, ExternalCallEntry* entry, ScriptModule* only)
{
    ProcCursor e;
    externalProcInfo(imageOf(caller), n, e);
    ScriptInstance* in = caller->instance;
    for (ScriptModule* m = only ? only : in->firstModule; m; m = only ? nullptr : m->next) {
        if (m == caller || !isLoadedIn(in, m)) continue;
        ProcCursor d;
        for (bool more = procCursorFirst(imageOf(m), d); more; more = procCursorNext(d)) {
            if (!sameName(d.name, e.name)) continue;
            // A name match with the wrong signature ends the search; later modules are not tried.
            if (!sameSignature(caller, e, m, d)) return 2;
            caller->callCache[n] = ExternalCallEntry{m, d.codeStart};
            *entry = caller->callCache[n];
            return 0;
        }
    }
    return 1;
}

bool externalProcCached(const ScriptModule* module, std::uint32_t n, ExternalCallEntry* entry)
{
    if (!module->callCache || n >= externalProcCount(imageOf(module))) return false;
    *entry = module->callCache[n];
    // A code offset of 0 marks an empty slot, the state clearCallCaches restores.
    return entry->codeOffset != 0;
}

std::uint16_t vmCallExternal(VmState* st, std::uint16_t target)
{
    ScriptModule* caller = st->module;
    // The operand carries the procedure number doubled: a target of 6 names external procedure 3.
    const std::uint32_t n = target >> 1;
    if (!caller->callCache || n >= externalProcCount(imageOf(caller))) failCall(st, ERR_INTERNAL);

    ExternalCallEntry entry{};
    if (!externalProcCached(caller, n, &entry)) {
        int r = resolveExternalProc(st, n, &entry, nullptr);
        ScriptInstance* in = caller->instance;
        std::vector<ScriptModule*> answers;
        // The resolver is asked only while the name is undefined; a signature mismatch ends the
        // search. Each new answer is tried alone, and a null or repeated answer stops the loop, as
        // it would bring nothing new.
        while (r == 1 && in->resolver && answers.size() < MAX_RESOLVER_ANSWERS) {
            ProcCursor e;
            externalProcInfo(imageOf(caller), n, e);
            ScriptModule* answer = in->resolver(st->context, e.name);
            if (!answer || std::find(answers.begin(), answers.end(), answer) != answers.end()) break;
            answers.push_back(answer);
            r = resolveExternalProc(st, n, &entry, answer);
        }
        if (r == 1) failCall(st, ERR_NOT_DEFINED);
        if (r == 2) failCall(st, ERR_TYPE_MISMATCH);
    }
    ScriptModule* callee = entry.module;
    // The offset, cached or fresh, becomes the next execution position, so it has to fall on an
    // instruction boundary of the called module.
    if (!isInstructionStart(callee->instructionMap, callee->compiled.codeSize, entry.codeOffset))
        failCall(st, ERR_INTERNAL);

    // Above the return offset lie the caller's argument words.
    PassedList list;
    if (!passedValues(caller, n, list)) failCall(st, ERR_INTERNAL);
    const std::uint32_t count = list.count;
    std::uint32_t copyBytes = 0;
    for (std::uint32_t k = 0; k < count; ++k) {
        // Word 0 is the return offset, so value k is found at word k + 1.
        list.words[k] = vmStackWord(st, static_cast<int>(k + 1));
        if (passedAsCopy(list.words[k])) copyBytes += passedBytes(caller, list.values[k]);
    }
    // The frame is one marker word, the argument words, the tail and the copies. Two values with 8
    // bytes of copies need 2 * (1 + 2 + 6) + 8 = 26 bytes.
    const std::uint32_t frameBytes = 2 * (1 + count + TAIL_WORDS) + copyBytes;
    const std::uint32_t returnAt = stackTop(*st);
    // The stack grows downwards, so this keeps at least 256 bytes below the new frame. The copy
    // size must also fit the single word that records it.
    if (returnAt < frameBytes + 256 || copyBytes > 0xFFFF) failCall(st, ERR_STACK_SPACE);

    const std::uint32_t top = returnAt - frameBytes;
    // The copies lie directly below the return offset, in argument order. vmReturnExternal
    // recomputes their places from that order, so both loops have to advance alike.
    std::uint32_t at = returnAt - copyBytes;
    for (std::uint32_t k = 0; k < count; ++k) {
        if (!passedAsCopy(list.words[k])) continue;
        std::uint16_t bytes = passedBytes(caller, list.values[k]);
        // The span is resolved while the caller is still current, because the word may name the
        // caller's own module data.
        std::memcpy(st->stackBase + at, vmSlotSpan(st, list.words[k], bytes), bytes);
        list.words[k] = static_cast<std::uint16_t>(at);
        at += bytes;
    }
    // Strings are fixed first, while the array headers still carry the caller's type indexes;
    // retagging then moves them to the called module's. Swapping the two would translate the
    // indexes against the wrong image.
    fixupPassedValues(st, caller, list);
    PassedValue declared[MAX_PASSED]{};
    calleeValues(callee, entry.codeOffset, list, declared);
    retagPassedArrays(st, callee, list, declared);

    unsigned char* frame = st->stackBase + top;
    // The lowest bit marks a cross-module frame and the remaining bits give the count: three
    // values store 7.
    put16(frame, static_cast<std::uint16_t>(2 * count + 1));
    for (std::uint32_t k = 0; k < count; ++k) put16(frame + 2 + 2 * k, list.words[k]);
    unsigned char* tail = frame + 2 + 2 * count;
    put16(tail + 2 * NUMBER_WORD, static_cast<std::uint16_t>(n));
    const auto callerBits = reinterpret_cast<std::uintptr_t>(caller);
    for (std::uint32_t w = 0; w < 4; ++w)
        put16(tail + 2 * (MODULE_WORDS + w),
              static_cast<std::uint16_t>(static_cast<std::uint64_t>(callerBits) >> (16 * w)));
    put16(tail + 2 * COPY_BYTES_WORD, static_cast<std::uint16_t>(copyBytes));
    setStackTop(*st, top);

    enterModule(st, callee);
    return entry.codeOffset;
}

std::uint16_t vmReturnExternal(VmState* st, std::uint16_t frameWord)
{
    // The stack top is at the frame's first argument word. The frame is
    // checked, since the script could have written there.
    ScriptModule* caller;
    std::uint16_t back;
    if (!externalFrameCaller(st, stackTop(*st) - 2, &caller, &back)) vmRaiseBadOperand(st);
    const int tail = frameWord >> 1;
    PassedList list;
    if (!passedValues(caller, vmStackWord(st, tail + NUMBER_WORD), list)) vmRaiseBadOperand(st);
    const std::uint16_t copyBytes = vmStackWord(st, tail + static_cast<int>(COPY_BYTES_WORD));
    // Word index of the return offset, counted from the first argument word. Two values and 8
    // bytes of copies give 2 + 6 + 4 = 12, with the caller's argument words at 13 and 14.
    const int returnWord = tail + static_cast<int>(TAIL_WORDS) + copyBytes / 2;
    std::uint16_t original[MAX_PASSED];
    std::uint32_t at = stackTop(*st) + 2 * (list.count + TAIL_WORDS);
    for (std::uint32_t k = 0; k < list.count; ++k) {
        // The caller's words above the return offset, not those in the frame, tell which values
        // were copied and where they go back.
        original[k] = vmStackWord(st, returnWord + 1 + static_cast<int>(k));
        list.words[k] = original[k];
        if (passedAsCopy(original[k])) {
            list.words[k] = static_cast<std::uint16_t>(at);
            at += passedBytes(caller, list.values[k]);
        }
    }
    // The recomputed copies must fill exactly the recorded area; otherwise the words or the count
    // have changed and the copy back would use wrong places.
    if (at != stackTop(*st) + 2 * (list.count + TAIL_WORDS) + copyBytes) vmRaiseBadOperand(st);
    // The reverse of the order on the way in: headers return to the caller's type indexes first,
    // because the string fixup reads them through the caller's image. Both steps run before the
    // module switch, as string constants left by the called module must be copied out of its pool.
    retagPassedArrays(st, caller, list, list.values);
    fixupPassedValues(st, caller, list);
    // An error unwinding out of the called module that no trap takes is
    // reported with its own line: the failing offset names that module's code.
    if (st->failingOffset != 0 && st->lineOverride == NO_LINE_OVERRIDE && !trapAnyActive(st))
        st->lineOverride = codeToLine(st->image, st->failingOffset);

    // The switch has to come before the copy back, since the original words name areas of the
    // caller's module.
    enterModule(st, caller);
    for (std::uint32_t k = 0; k < list.count; ++k) {
        if (!passedAsCopy(original[k])) continue;
        std::uint16_t bytes = passedBytes(caller, list.values[k]);
        std::memcpy(vmSlotSpan(st, original[k], bytes), st->stackBase + list.words[k], bytes);
    }
    // Drops the frame, the copies and the return offset, leaving the stack top at the caller's
    // first argument word. With a return word of 12 that is 26 bytes.
    setStackTop(*st, stackTop(*st) + 2 * static_cast<std::uint32_t>(returnWord + 1));
    return back;
}

// Decides whether the words at frameTop form a cross-module frame, and sets the outputs only if
// every check passes. Stack contents are treated as unverified: each part is bounds-checked before
// it is read.
bool externalFrameCaller(VmState* st, std::uint32_t frameTop, ScriptModule** caller, std::uint16_t* back)
{
    if (frameTop + 2 > st->stackSize || !st->module) return false;
    std::uint16_t frameWord = get16(st->stackBase + frameTop);
    if (!(frameWord & 1)) return false;
    const std::uint32_t count = frameWord >> 1;
    const std::uint32_t tail = frameTop + 2 + 2 * count;
    if (tail + 2 * TAIL_WORDS > st->stackSize) return false;
    std::uint64_t bits = 0;
    for (std::uint32_t w = 0; w < 4; ++w)
        bits |= static_cast<std::uint64_t>(get16(st->stackBase + tail + 2 * (MODULE_WORDS + w))) << (16 * w);
    auto* m = reinterpret_cast<ScriptModule*>(static_cast<std::uintptr_t>(bits));
    const std::uint32_t n = get16(st->stackBase + tail + 2 * NUMBER_WORD);
    const std::uint32_t returnAt = tail + 2 * TAIL_WORDS + get16(st->stackBase + tail + 2 * COPY_BYTES_WORD);
    // isLoadedIn has to come first, because the later tests dereference the rebuilt pointer. The
    // last test leaves room for the return offset and the caller's argument words above it.
    if (!isLoadedIn(st->module->instance, m) || n >= externalProcCount(imageOf(m)) || passedCount(m, n) != count ||
        returnAt + 2 * (count + 1) > st->stackSize)
        return false;
    const std::uint16_t offset = get16(st->stackBase + returnAt);
    // A return offset of 0 is accepted without a lookup; other values must start an instruction of
    // the caller.
    if (offset != 0 && !isInstructionStart(m->instructionMap, m->compiled.codeSize, offset)) return false;
    *caller = m;
    *back = offset;
    return true;
}

// Returns 0 when all calls reachable from the module resolve, 2 for an unusable module or an
// undefined procedure, and 27 for a signature mismatch. Successful lookups stay in the caches. The
// resolver is not consulted, so a procedure that only it could supply is reported as undefined.
int checkModuleLinks(ScriptModule* module, LinkFailure* failure)
{
    if (!module || !module->instance || !isLoadedIn(module->instance, module)) return 2;
    // Every module that defines a procedure a listed module calls is
    // examined once, in the order found.
    std::vector<ScriptModule*> work{module};
    // The list grows inside the loop, so it is walked by index. Since a module is added only once,
    // modules that call each other do not keep it running.
    for (std::size_t i = 0; i < work.size(); ++i) {
        ScriptModule* m = work[i];
        const std::uint32_t count = externalProcCount(imageOf(m));
        for (std::uint32_t n = 0; n < count; ++n) {
            ExternalCallEntry entry{};
            if (!externalProcCached(m, n, &entry)) {
                int r = m->callCache ? resolveCall(m, n, &entry, nullptr) : 1;
                if (r != 0) {
                    // Filled only for a failed lookup; the early return for an unusable module
                    // leaves it as the host-facing caller initialised it.
                    if (failure) *failure = LinkFailure{m, n};
                    return r == 1 ? 2 : 27;
                }
            }
            if (std::find(work.begin(), work.end(), entry.module) == work.end()) work.push_back(entry.module);
        }
    }
    return 0;
}

// Cache entries hold plain module pointers. Entries in other modules that point here are emptied,
// so their next call looks the procedure up again, and the module's own cache is freed. The
// module's instance must still be reachable for the first part.
void clearCallCaches(ScriptModule* module)
{
    if (module->instance) {
        for (ScriptModule* m = module->instance->firstModule; m; m = m->next) {
            if (m == module || !m->callCache) continue;
            std::uint32_t count = externalProcCount(imageOf(m));
            for (std::uint32_t i = 0; i < count; ++i)
                if (m->callCache[i].module == module) m->callCache[i] = ExternalCallEntry{nullptr, 0};
        }
    }
    std::free(module->callCache);
    // With a null cache, vmCallExternal raises an error and checkModuleLinks reports the lookup as
    // undefined.
    module->callCache = nullptr;
}

}  // namespace runtime

QL_API int32_t QL_STDCALL qlLink(ScriptModule* module, ProcInfo* info)
{
    runtime::LinkFailure failure{};
    const int result = runtime::checkModuleLinks(module, &failure);
    if (!info) return result;
    *info = ProcInfo{};
    // The caller is null when the module itself was unusable; the info then stays zeroed and only
    // the result tells of the failure.
    if (result != 0 && failure.caller) {
        // Names the external procedure as the calling module declares it.
        runtime::ProcCursor p{};
        runtime::externalProcInfo(runtime::imageOf(failure.caller), failure.external, p);
        support::copyBounded(info->name, p.name, sizeof info->name);
        info->kind = p.kind;
        info->returnType = p.returnType;
        info->returnIndex = p.returnIndex;
        info->module = failure.caller;
    }
    return result;
}
