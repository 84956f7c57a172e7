/*
 * Gives public variables one shared home per instance, so that modules declaring the same name
 * with the same type use the same value. Linking resolves each declared type to a record in the
 * instance's type pool, then finds or makes each variable, and leaves the module two tables: one
 * from operand offsets to places in the data pool, one of variable records. Link counts on the
 * variables decide whether a different definition may replace them; unlinking lowers the counts
 * but keeps the values. The pools are made by the first link that needs them and freed together.
 */
#include "script/runtime/public_data.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "include/quil_global_memory.h"
#include "platform/byte_codec.h"
#include "script/pcode/module_format.h"
#include "script/runtime/array_values.h"
#include "script/runtime/block_heap.h"
#include "script/runtime/builtin_calls.h"
#include "script/runtime/module_reader.h"
#include "script/runtime/runtime_strings.h"
#include "script/runtime/string_values.h"
#include "script/support/record_pool.h"
#include "script/support/sub_heap.h"
#include "script/support/text_routines.h"

namespace runtime {

namespace {

using platform::get16;
using platform::get32;
using platform::put16;
using platform::put32;
using support::RecordPool;
using support::SubHeap;

// Marks an unfilled entry of a module's variable table; it is the value that filling the table
// with 0xFF bytes leaves.
constexpr std::uint16_t NO_VARIABLE = 0xFFFF;
constexpr const char* INTERNAL_EXTENSION = ".Internal";

// This table and the next are indexed by type code, 1 to 5. Intrinsic types get records in the
// type pool too, found under these names, so one search by name serves every type.
constexpr const char* INTRINSIC_NAMES[] = {nullptr, "integer", "long", "string", "single", "double"};
// Bytes of a value in the data pool; a string takes 2, since only a 16-bit reference to it is
// stored there.
constexpr std::uint16_t INTRINSIC_SIZES[] = {0, 2, 4, 2, 4, 8};

// Compares without regard to ASCII case. The NUL is compared as well, so a name that is only the
// beginning of the other does not match.
bool sameName(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        if (support::asciiUpper(static_cast<unsigned char>(*a)) != support::asciiUpper(static_cast<unsigned char>(*b)))
            return false;
        if (*a == 0) return true;
    }
}

struct Pools {
    SubHeap data;
    SubHeap names;
    RecordPool vars;
    RecordPool types;
    RecordPool extensions;
};

// A copy of the pool pointers as they are now; it does not follow later changes to the instance.
Pools poolsOf(const ScriptInstance* in)
{
    return {static_cast<SubHeap>(in->dataPool), static_cast<SubHeap>(in->namePool),
            static_cast<RecordPool>(in->variablePool), static_cast<RecordPool>(in->typePool),
            static_cast<RecordPool>(in->extensionPool)};
}

void clearPoolFields(ScriptInstance* in)
{
    in->dataPool = in->namePool = in->variablePool = in->typePool = in->extensionPool = nullptr;
}

// All five pools or none: the owners free what was made when one is missing, and the instance's
// fields are set once nothing can fail any more. That is why other code may test a single pool
// field to know about all of them.
bool createPools(ScriptInstance* in)
{
    support::SubHeapOwner data(support::createSubHeap());
    support::SubHeapOwner names(support::createSubHeap());
    support::RecordPoolOwner vars(support::createRecordPool(PUBLIC_VAR_SIZE));
    support::RecordPoolOwner types(support::createRecordPool(TYPE_RECORD_SIZE));
    support::RecordPoolOwner extensions(support::createRecordPool(EXTENSION_RECORD_SIZE));
    if (!data || !names || !vars || !types || !extensions) return false;
    in->dataPool = data.release();
    in->namePool = names.release();
    in->variablePool = vars.release();
    in->typePool = types.release();
    in->extensionPool = extensions.release();
    return true;
}

// The state of one link run and the record operations it needs.
class Linker {
public:
    Linker(ScriptInstance* in, ScriptModule* module)
        : in_(in),
          p_(poolsOf(in)),
          module_(module),
          image_(module ? static_cast<const unsigned char*>(module->compiled.moduleImage) : nullptr),
          constants_(module ? static_cast<const unsigned char*>(module->compiled.dataArea) : nullptr)
    {
    }

    int link();
    void destroyVar(unsigned char* var);
    void releaseExtensions();

private:
    // A type already resolved in this run, by the module's own type word and index, so that a type
    // shared by many variables is looked up and compared once.
    struct CacheEntry {
        std::uint16_t typeWord;
        std::uint16_t typeIndex;
        std::uint16_t record;
    };

    // ---- Names
    const char* text(std::uint32_t offset) const
    {
        return reinterpret_cast<const char*>(support::subHeapBase(p_.names) + offset);
    }
    // Blocks in the names heap are kept as offsets from its base, and 0 stands for a failed
    // allocation. freeText ignores 0, so cleanup code can pass on whatever it got.
    std::uint32_t allocBlock(std::size_t bytes)
    {
        unsigned char* at = support::subHeapAlloc(p_.names, bytes);
        return at ? static_cast<std::uint32_t>(at - support::subHeapBase(p_.names)) : 0;
    }
    std::uint32_t copyText(const void* t, std::size_t bytes)
    {
        std::uint32_t at = allocBlock(bytes);
        if (at) std::memcpy(nameBlock(at), t, bytes);
        return at;
    }
    std::uint32_t copyName(const char* name) { return copyText(name, std::strlen(name) + 1); }
    void freeText(std::uint32_t offset)
    {
        if (offset) support::subHeapFree(p_.names, support::subHeapBase(p_.names) + offset);
    }
    unsigned char* nameBlock(std::uint32_t offset) const { return support::subHeapBase(p_.names) + offset; }

    // ---- Types
    unsigned char* typeAt(std::uint16_t index) const { return support::recordPoolAt(p_.types, index); }
    std::uint16_t typeIndexOf(const unsigned char* record) const { return support::recordPoolIndex(p_.types, record); }
    const char* typeName(const unsigned char* t) const
    {
        // Intrinsic records have no text in the names heap; their TR_NAME stays 0 and must not be
        // read as an offset.
        std::uint16_t code = get16(t + TR_CODE);
        return code <= pcode::TYPE_DOUBLE ? INTRINSIC_NAMES[code] : text(get32(t + TR_NAME));
    }
    // The count covers variables of the type and members of user types that have it. Each one that
    // is made or released must pass here, since dropTypeRecord relies on the count to know when
    // nothing refers to the record.
    void addUse(std::uint16_t type, int delta)
    {
        unsigned char* t = typeAt(type);
        put16(t + TR_USES, static_cast<std::uint16_t>(get16(t + TR_USES) + delta));
    }
    // For user types only: in an object type's record the same field holds the pool index of its
    // extension record.
    unsigned char* members(const unsigned char* t) const { return nameBlock(get32(t + TR_DETAIL)); }

    int typeRecordFor(std::uint16_t typeWord, std::uint16_t typeIndex, std::uint16_t& record);
    int newTypeRecord(std::uint16_t code, std::uint16_t typeIndex, std::uint16_t& record);
    int buildUserTypeRecord(unsigned char* t, std::uint16_t typeIndex);
    int buildObjectTypeRecord(unsigned char* t, std::uint16_t classIndex);
    bool sameTypeLayout(std::uint16_t record, std::uint16_t typeWord, std::uint16_t typeIndex) const;
    bool dropTypeRecord(std::uint16_t record);
    void releaseMemberTable(unsigned char* t, std::uint32_t count);
    void freeTypeRecord(unsigned char* t);

    // ---- Variables
    unsigned char* findVar(const char* name) const;
    bool sameBounds(const unsigned char* var, const VarCursor& v) const;
    unsigned char* newPublicVar(const VarCursor& v, std::uint16_t type);
    void releasePoolValue(std::uint16_t type, bool isArray, std::uint32_t templateOffset, unsigned char* value);
    void releaseElements(std::uint16_t type, const unsigned char* header, unsigned char* elements);

    void message(unsigned id, ...);
    void dropModuleTables();

    ScriptInstance* in_;
    // Taken at construction, when the instance may not have pools yet; link reads them again after
    // making them.
    Pools p_;
    // Null when only the pools are torn down. Destroying variables and releasing extensions work
    // without a module and its image.
    ScriptModule* module_;
    const unsigned char* image_;
    const unsigned char* constants_;
    std::vector<CacheEntry> cache_;
};

// Replaces the instance's last message, cut to 255 characters. The text is formatted before the
// old message is freed; if there is no memory for the new one, the instance has no message, and
// the caller's error code still stands.
void Linker::message(unsigned id, ...)
{
    char formatted[256];
    std::va_list args;
    va_start(args, id);
    std::vsnprintf(formatted, sizeof formatted, loadStringStatic(id), args);
    va_end(args);
    std::free(in_->lastMessage);
    in_->lastMessage = static_cast<char*>(std::malloc(std::strlen(formatted) + 1));
    if (in_->lastMessage) std::strcpy(in_->lastMessage, formatted);
}

// ---- Types -------------------------------------------------------------------

int Linker::typeRecordFor(std::uint16_t typeWord, std::uint16_t typeIndex, std::uint16_t& record)
{
    // Array variables resolve to the record of their element type; that they are arrays is kept
    // with the variable. Clearing the index of types that have none lets their uses share one
    // cache entry.
    typeWord = pcode::typeCode(typeWord);
    if (!pcode::hasTypeIndex(typeWord)) typeIndex = 0;
    for (const CacheEntry& e : cache_)
        if (e.typeWord == typeWord && e.typeIndex == typeIndex) {
            record = e.record;
            return 0;
        }
    const char* name = nullptr;
    ClassDesc c;
    TypeDesc t;
    switch (typeWord) {
        case pcode::TYPE_USER:
            structInfo(image_, typeIndex, t);
            name = t.name;
            break;
        case pcode::TYPE_OBJECT:
            objectTypeInfo(image_, typeIndex, c);
            name = c.name;
            break;
        default:
            // Dialog records and the other codes have no engine-wide type.
            if (typeWord < pcode::TYPE_INTEGER || typeWord > pcode::TYPE_DOUBLE) return 1;
            name = INTRINSIC_NAMES[typeWord];
    }
    unsigned char* found = nullptr;
    // The search goes by name alone, so a record of another kind or layout under the same name is
    // found too and has to be settled below.
    for (unsigned char* r = support::recordPoolFirst(p_.types); r; r = support::recordPoolNext(p_.types, r))
        if (sameName(typeName(r), name)) {
            found = r;
            break;
        }
    if (found && sameTypeLayout(typeIndexOf(found), typeWord, typeIndex)) {
        record = typeIndexOf(found);
    } else {
        // A record with the same name but another layout gives way if nothing linked depends on
        // it. Otherwise the new module is refused with 29, because existing modules still use the
        // old layout.
        if (found && !dropTypeRecord(typeIndexOf(found))) {
            message(STR_DEFINED_DIFFERENTLY, name);
            return 29;
        }
        if (int r = newTypeRecord(typeWord, typeIndex, record)) return r;
    }
    // Only a resolved type is cached. The members of a user type have added their own entries by
    // now through the nested calls.
    cache_.push_back({typeWord, typeIndex, record});
    return 0;
}

// Returns 0 with the pool index in record, or the error of the build step. A failing step frees
// its own text blocks, so only the record itself is left to give back here.
int Linker::newTypeRecord(std::uint16_t code, std::uint16_t typeIndex, std::uint16_t& record)
{
    unsigned char* t = support::recordPoolAlloc(p_.types);
    if (!t) return 1;
    std::memset(t, 0, TYPE_RECORD_SIZE);
    // The code is set before the members are resolved, because nested lookups walk the type pool,
    // meet this unfinished record and use its code to decide how to read the rest.
    put16(t + TR_CODE, code);
    int r = 0;
    if (code == pcode::TYPE_USER) {
        r = buildUserTypeRecord(t, typeIndex);
    } else if (code == pcode::TYPE_OBJECT) {
        r = buildObjectTypeRecord(t, typeIndex);
    } else {
        put16(t + TR_SIZE, INTRINSIC_SIZES[code]);
    }
    if (r != 0) {
        support::recordPoolFree(p_.types, t);
        return r;
    }
    record = typeIndexOf(t);
    return 0;
}

// The caller gives the number of finished entries, so this serves both complete records and those
// that failed halfway. Each entry gives back its use of the member type, its name and, for an
// array, its shape; the table itself goes last.
void Linker::releaseMemberTable(unsigned char* t, std::uint32_t count)
{
    unsigned char* table = members(t);
    for (std::uint32_t i = 0; i < count; ++i) {
        unsigned char* e = table + MEMBER_TABLE_HEADER + i * PUBLIC_VAR_SIZE;
        addUse(static_cast<std::uint16_t>(get32(e + PV_TYPE)), -1);
        freeText(get32(e + PV_NAME));
        freeText(get32(e + PV_TEMPLATE));
    }
    freeText(get32(t + TR_DETAIL));
}

int Linker::buildUserTypeRecord(unsigned char* t, std::uint16_t typeIndex)
{
    TypeDesc desc;
    structInfo(image_, typeIndex, desc);
    std::uint32_t name = copyName(desc.name);
    if (!name) return 1;
    // One block holds the member count and then an entry per member, laid out like a variable
    // record, so the same PV_ fields describe members and variables.
    std::uint32_t table = allocBlock(MEMBER_TABLE_HEADER + std::size_t{PUBLIC_VAR_SIZE} * desc.memberCount);
    if (!table) {
        freeText(name);
        return 1;
    }
    // Name, table and a count of 0 are in place before the first member is resolved: nested
    // lookups compare this record's name, and dropTypeRecord reads its member count.
    put32(t + TR_NAME, name);
    put32(t + TR_DETAIL, table);
    put16(t + TR_SIZE, desc.size);
    put32(nameBlock(table), 0);
    std::uint32_t made = 0;
    int result = 0;
    MemberCursor m;
    for (bool more = memberCursorFirst(image_, typeIndex, m); more; more = memberCursorNext(m)) {
        // The member's type may add records to the type pool; `t` stays put.
        std::uint16_t memberType;
        if ((result = typeRecordFor(m.typeWord, m.typeIndex, memberType)) != 0) break;
        unsigned char* e = members(t) + MEMBER_TABLE_HEADER + made * PUBLIC_VAR_SIZE;
        std::memset(e, 0, PUBLIC_VAR_SIZE);
        std::uint32_t memberName = copyName(m.name);
        std::uint32_t shape = 0;
        bool isArray = pcode::isArrayType(m.typeWord);
        if (isArray && memberName) {
            // The array header with its bounds is copied out of the module's constants, so the
            // shape stays available to the engine after the module is gone.
            const unsigned char* header = constants_ + m.bounds;
            shape = copyText(header, arrayHeaderSize(header));
        }
        if (!memberName || (isArray && !shape)) {
            freeText(memberName);
            result = 1;
            break;
        }
        put32(e + PV_NAME, memberName);
        put32(e + PV_ARRAY, isArray ? 1 : 0);
        put32(e + PV_TYPE, memberType);
        put32(e + PV_TEMPLATE, shape);
        // In a member entry PV_DATA is the offset within the structure, whereas in a variable
        // record it is an offset in the data pool.
        put16(e + PV_DATA, m.offset);
        addUse(memberType, 1);
        // The count rises only when the entry is complete and its use is counted, so the table
        // never claims an entry that cannot be released.
        put32(members(t), ++made);
    }
    if (result != 0) {
        releaseMemberTable(t, made);
        freeText(name);
        return result;
    }
    put16(t + TR_USES, 0);
    // The mark bit tells an engine-wide type index from an index into a module's image. With it,
    // array headers can name types that modules number differently; headerTypeIndex and
    // imageTypeIndex translate between the two.
    put16(t + TR_ID, static_cast<std::uint16_t>(ENGINE_TYPE_ID | typeIndexOf(t)));
    return 0;
}

int Linker::buildObjectTypeRecord(unsigned char* t, std::uint16_t classIndex)
{
    ClassDesc c;
    objectTypeInfo(image_, classIndex, c);
    std::uint32_t name = copyName(c.name);
    if (!name) return 1;
    // Classes without an extension share one record under a reserved name, with entry address and
    // class id 0.
    const char* extension = c.extensionName ? c.extensionName : INTERNAL_EXTENSION;
    unsigned char* record = nullptr;
    for (unsigned char* e = support::recordPoolFirst(p_.extensions); e; e = support::recordPoolNext(p_.extensions, e))
        if (sameName(text(get16(e + ER_NAME)), extension)) {
            record = e;
            break;
        }
    if (!record) {
        intptr_t entry = 0;
        std::uint16_t classId = 0;
        bool internal = c.extensionName == nullptr;
        if (!internal) {
            // The loader is asked only when no record bears the extension's name, so types from
            // the same extension load it once. A host without a loader gets the same error 19 as
            // an extension that is not found.
            QlExtensionLoader loader = hostCallbacks().loader;
            entry = loader ? loader(in_, extension) : 0;
            if (entry == 0) {
                freeText(name);
                message(STR_CANT_FIND_EXTENSION, extension);
                return 19;
            }
            classId = c.classId;
        }
        record = support::recordPoolAlloc(p_.extensions);
        std::uint32_t extensionName = record ? copyName(extension) : 0;
        if (!extensionName) {
            // The extension was loaded just above and no record will remember it, so it has to be
            // unloaded here; an internal class loaded nothing.
            if (record) support::recordPoolFree(p_.extensions, record);
            if (!internal && hostCallbacks().unloader) hostCallbacks().unloader(extension);
            freeText(name);
            return 1;
        }
        put16(record + ER_NAME, static_cast<std::uint16_t>(extensionName));
        put16(record + ER_CLASS, classId);
        // The entry address is stored as two 32-bit halves, low half first, and put together again
        // when an object is released.
        platform::put32(record + ER_ENTRY, static_cast<std::uint32_t>(static_cast<std::uint64_t>(entry)));
        platform::put32(record + ER_ENTRY + 4, static_cast<std::uint32_t>(static_cast<std::uint64_t>(entry) >> 32));
    }
    put32(t + TR_NAME, name);
    put32(t + TR_DETAIL, support::recordPoolIndex(p_.extensions, record));
    // The value of an object variable is a 32-bit word.
    put16(t + TR_SIZE, 4);
    put16(t + TR_ID, static_cast<std::uint16_t>(ENGINE_TYPE_ID | typeIndexOf(t)));
    return 0;
}

bool Linker::sameTypeLayout(std::uint16_t record, std::uint16_t typeWord, std::uint16_t typeIndex) const
{
    const unsigned char* t = typeAt(record);
    if (get16(t + TR_CODE) != pcode::typeCode(typeWord)) return false;
    // The caller has matched the names of intrinsic and object types, and they have no members to
    // compare, so an equal code is enough.
    if (pcode::typeCode(typeWord) != pcode::TYPE_USER) return true;
    TypeDesc desc;
    structInfo(image_, typeIndex, desc);
    const unsigned char* table = members(t);
    // The member counts must agree before the walk: the loop runs over the image's members and
    // steps through the record's table beside them without a bound of its own.
    if (desc.size != get16(t + TR_SIZE) || desc.memberCount != get32(table)) return false;
    const unsigned char* e = table + MEMBER_TABLE_HEADER;
    MemberCursor m;
    for (bool more = memberCursorFirst(image_, typeIndex, m); more; more = memberCursorNext(m), e += PUBLIC_VAR_SIZE) {
        if (!sameName(m.name, text(get32(e + PV_NAME)))) return false;
        bool isArray = pcode::isArrayType(m.typeWord);
        if (isArray != (get32(e + PV_ARRAY) != 0)) return false;
        if (isArray) {
            const unsigned char* header = constants_ + m.bounds;
            // The whole header is compared, so element type, size, number of dimensions and each
            // bound must agree with the stored shape.
            if (std::memcmp(header, nameBlock(get32(e + PV_TEMPLATE)), arrayHeaderSize(header)) != 0) return false;
        }
        if (!sameTypeLayout(static_cast<std::uint16_t>(get32(e + PV_TYPE)), m.typeWord, m.typeIndex)) return false;
    }
    return true;
}

// An object type leaves its extension record alone, as other types may share it; extensions are
// released when the pools are freed.
void Linker::freeTypeRecord(unsigned char* t)
{
    std::uint16_t code = get16(t + TR_CODE);
    if (code == pcode::TYPE_USER) releaseMemberTable(t, get32(members(t)));
    if (code == pcode::TYPE_USER || code == pcode::TYPE_OBJECT) freeText(get32(t + TR_NAME));
    support::recordPoolFree(p_.types, t);
}

// Frees the record together with the unlinked variables and user types that depend on it. False
// means that a linked variable needs it, directly or through a user type; dependents destroyed
// before that was found are not brought back.
bool Linker::dropTypeRecord(std::uint16_t record)
{
    unsigned char* t = typeAt(record);
    // Each destroyed variable lowers the use count, so the walk can stop at 0. The next record is
    // fetched first because destroyVar gives the current one back to the pool.
    for (unsigned char* v = support::recordPoolFirst(p_.vars); v && get16(t + TR_USES) != 0;) {
        unsigned char* next = support::recordPoolNext(p_.vars, v);
        if (get32(v + PV_TYPE) == record) {
            if (get16(v + PV_LINKS) != 0) return false;
            destroyVar(v);
        }
        v = next;
    }
    while (get16(t + TR_USES) != 0) {
        // What still uses the type are members of other user types.
        unsigned char* user = nullptr;
        for (unsigned char* r = support::recordPoolFirst(p_.types); r && !user;
             r = support::recordPoolNext(p_.types, r)) {
            if (r == t || get16(r + TR_CODE) != pcode::TYPE_USER) continue;
            const unsigned char* table = members(r);
            for (std::uint32_t i = 0; i < get32(table); ++i)
                if (get32(table + MEMBER_TABLE_HEADER + i * PUBLIC_VAR_SIZE + PV_TYPE) == record) user = r;
        }
        // Dropping the user type releases its member table and with it each use it held, so the
        // loop moves towards 0. If A is used by two members of B, the count goes from 2 to 0 in
        // one turn. A linked variable of type B makes the nested call fail, which keeps A as well.
        if (!user || !dropTypeRecord(typeIndexOf(user))) return false;
    }
    // Cached pairs of this run must not name the record any more.
    std::erase_if(cache_, [record](const CacheEntry& e) { return e.record == record; });
    freeTypeRecord(t);
    return true;
}

// ---- Variables ------------------------------------------------------------------

unsigned char* Linker::findVar(const char* name) const
{
    for (unsigned char* v = support::recordPoolFirst(p_.vars); v; v = support::recordPoolNext(p_.vars, v))
        if (sameName(text(get32(v + PV_NAME)), name)) return v;
    return nullptr;
}

// Both arrays must be fixed with equal bounds, or both dynamic. An array variable's place in the
// data pool holds only a heap handle, so the existing header is read from the locked block; a
// handle that is no longer live counts as different.
bool Linker::sameBounds(const unsigned char* var, const VarCursor& v) const
{
    std::uint16_t handle = get16(support::subHeapBase(p_.data) + get16(var + PV_DATA));
    if (!blockHeapIsLive(in_->heap, handle)) return false;
    const unsigned char* header = blockHeapLock(in_->heap, handle);
    bool same;
    bool existingFixed = arrayFlags(header) & pcode::ARRAY_FIXED;
    if (existingFixed && v.bounds != pcode::BOUNDS_DYNAMIC) {
        const unsigned char* shape = constants_ + v.bounds;
        // The bounds follow the first 8 header bytes at 4 bytes per dimension, so two dimensions
        // compare 8 bytes. The number of dimensions is tested first, since it sets how much is
        // compared.
        same = arrayDimensions(header) == arrayDimensions(shape) &&
               std::memcmp(header + 8, shape + 8, 4u * arrayDimensions(shape)) == 0;
    } else {
        // A dynamic public array matches whatever its current shape.
        same = !existingFixed && v.bounds == pcode::BOUNDS_DYNAMIC;
    }
    blockHeapUnlock(in_->heap, handle);
    return same;
}

// Makes a zeroed variable with no links, or returns null and leaves nothing behind. A scalar or
// user type lies in the data pool itself; an array has only a 2-byte handle there, and its header
// and elements share one block in the instance's heap.
unsigned char* Linker::newPublicVar(const VarCursor& v, std::uint16_t type)
{
    unsigned char* var = support::recordPoolAlloc(p_.vars);
    if (!var) return nullptr;
    const unsigned char* t = typeAt(type);
    bool isArray = pcode::isArrayType(v.typeWord);
    std::uint16_t bytes = isArray ? 2 : get16(t + TR_SIZE);
    unsigned char* value = support::subHeapAlloc(p_.data, bytes);
    std::uint32_t name = value ? copyName(v.name) : 0;
    std::uint16_t handle = 0;
    if (name && isArray) {
        // A dynamic array starts with the smallest header and no elements; a fixed one gets room
        // for the elements its shape calls for.
        std::size_t headerBytes = pcode::ARRAY_HEADER_FIXED_SIZE;
        std::uint32_t elementBytes = 0;
        const unsigned char* shape = v.bounds != pcode::BOUNDS_DYNAMIC ? constants_ + v.bounds : nullptr;
        if (shape) {
            headerBytes = arrayHeaderSize(shape);
            elementBytes = arrayDataBytes(shape);
        }
        // A fixed array too large for one heap block leaves the handle at 0 and fails below like a
        // lack of memory.
        if (headerBytes + elementBytes <= BLOCK_HEAP_MAX_REQUEST)
            handle = blockHeapAlloc(in_->heap, headerBytes + elementBytes);
        if (handle) {
            unsigned char* h = blockHeapLock(in_->heap, handle);
            std::memset(h, 0, headerBytes + elementBytes);
            if (shape) {
                std::memcpy(h, shape, headerBytes);
            } else {
                put16(h, get16(t + TR_CODE));
                put16(h + 4, get16(t + TR_SIZE));
            }
            // Written after the copied shape, whose type index counts in the module's own image.
            // Intrinsic types have 0 here, because their records are given no engine-wide index.
            put16(h + 2, get16(t + TR_ID));
            blockHeapUnlock(in_->heap, handle);
        }
    }
    // Each allocation was tried only if the one before it succeeded, so these tests find exactly
    // what has to be undone.
    if (!name || (isArray && !handle)) {
        freeText(name);
        if (value) support::subHeapFree(p_.data, value);
        support::recordPoolFree(p_.vars, var);
        return nullptr;
    }
    std::memset(value, 0, bytes);
    if (isArray) put16(value, handle);
    std::memset(var, 0, PUBLIC_VAR_SIZE);
    put32(var + PV_NAME, name);
    put32(var + PV_ARRAY, isArray ? 1 : 0);
    put32(var + PV_TYPE, type);
    // Kept as an offset from the heap's base, which is also what the module's offset table stores
    // for the variable.
    put16(var + PV_DATA, static_cast<std::uint16_t>(value - support::subHeapBase(p_.data)));
    addUse(type, 1);
    return var;
}

void Linker::releaseElements(std::uint16_t type, const unsigned char* header, unsigned char* elements)
{
    // Elements lie one after another at the header's element size: with size 4, element 3 is
    // released at byte 12.
    std::uint32_t count = arrayElementCount(header);
    std::uint16_t size = arrayElementSize(header);
    for (std::uint32_t i = 0; i < count; ++i) releasePoolValue(type, false, 0, elements + i * size);
}

// Releases what a value holds outside its own bytes: strings, array blocks and objects, also
// inside user types and array elements. Numbers need nothing. The value's own bytes stay allocated
// and are freed by the owner of the variable.
void Linker::releasePoolValue(std::uint16_t type, bool isArray, std::uint32_t templateOffset, unsigned char* value)
{
    if (isArray) {
        if (templateOffset) {
            // A member array: its elements lie inline, shaped by the template.
            releaseElements(type, nameBlock(templateOffset), value);
            return;
        }
        // Without a template the value is the handle of a block with its own header. The elements
        // are released while the block is locked, then the block is freed and the handle cleared.
        std::uint16_t handle = get16(value);
        if (!blockHeapIsLive(in_->heap, handle)) return;
        unsigned char* h = blockHeapLock(in_->heap, handle);
        releaseElements(type, h, h + arrayHeaderSize(h));
        blockHeapUnlock(in_->heap, handle);
        blockHeapFree(in_->heap, handle);
        put16(value, 0);
        return;
    }
    const unsigned char* t = typeAt(type);
    switch (get16(t + TR_CODE)) {
        case pcode::TYPE_STRING:
            freeStringInHeap(in_->heap, get16(value));
            put16(value, 0);
            break;
        case pcode::TYPE_USER: {
            const unsigned char* table = members(t);
            for (std::uint32_t i = 0; i < get32(table); ++i) {
                const unsigned char* e = table + MEMBER_TABLE_HEADER + i * PUBLIC_VAR_SIZE;
                // The member's offset is added to the start of this value, so nested types work
                // out their addresses step by step: a member at 4 of a structure at 10 within a
                // value is released at byte 14.
                releasePoolValue(static_cast<std::uint16_t>(get32(e + PV_TYPE)), get32(e + PV_ARRAY) != 0,
                                 get32(e + PV_TEMPLATE), value + get16(e + PV_DATA));
            }
            break;
        }
        case pcode::TYPE_OBJECT: {
            if (get32(value) == 0) break;
            const unsigned char* e =
                support::recordPoolAt(p_.extensions, static_cast<std::uint16_t>(get32(t + TR_DETAIL)));
            std::uint16_t classId = get16(e + ER_CLASS);
            std::uint64_t entry = get32(e + ER_ENTRY) | static_cast<std::uint64_t>(get32(e + ER_ENTRY + 4)) << 32;
            // Without an entry address, or with no class id or the generic one, there is no
            // extension to call for this object.
            if (classId == 0 || classId == pcode::GENERIC_CLASS_ID || entry == 0) break;
            // Letting go of the object is left to the extension, which gets the class id and two
            // arguments, 0 and the address of the value. There is no context to pass, since this
            // can happen outside any run.
            QlArgument args[2] = {0, reinterpret_cast<QlArgument>(value)};
            reinterpret_cast<QlExtensionEntry>(entry)(nullptr, classId, 2, args);
            break;
        }
        default:
            break;
    }
}

// The value is released first, while its type record and bytes are still there, and the variable
// record is freed last because each step reads from it. The template is 0 since a public array
// always lies in a heap block, unlike a member array.
void Linker::destroyVar(unsigned char* var)
{
    auto type = static_cast<std::uint16_t>(get32(var + PV_TYPE));
    unsigned char* value = support::subHeapBase(p_.data) + get16(var + PV_DATA);
    releasePoolValue(type, get32(var + PV_ARRAY) != 0, 0, value);
    support::subHeapFree(p_.data, value);
    freeText(get32(var + PV_NAME));
    addUse(type, -1);
    support::recordPoolFree(p_.vars, var);
}

void Linker::releaseExtensions()
{
    QlExtensionUnloader unloader = hostCallbacks().unloader;
    for (unsigned char* e = support::recordPoolFirst(p_.extensions); e; e = support::recordPoolNext(p_.extensions, e)) {
        // ".Internal" stands for classes without an extension; the loader
        // never loaded it.
        bool loaded = (get32(e + ER_ENTRY) | get32(e + ER_ENTRY + 4)) != 0;
        if (loaded && unloader) unloader(text(get16(e + ER_NAME)));
    }
}

// Leaves the module as if it had never been linked; used on errors and when it declares no public
// variables. It does not touch link counts, which rise only once a link can no longer fail.
void Linker::dropModuleTables()
{
    if (module_->publicOffsets) {
        qlGlobalUnlock(module_->publicOffsets);
        qlGlobalFree(module_->publicOffsets);
    }
    if (module_->publicVars) {
        qlGlobalUnlock(module_->publicVars);
        qlGlobalFree(module_->publicVars);
    }
    module_->publicOffsets = nullptr;
    module_->publicOffsetsSize = 0;
    module_->publicVars = nullptr;
    module_->publicVarCount = 0;
}

void* lockedBlock(std::size_t bytes)
{
    QlGlobalHandle block = qlGlobalAlloc(QL_GMEM_MOVEABLE | QL_GMEM_ZEROINIT, bytes);
    return block ? qlGlobalLock(block) : nullptr;
}

// Returns 0, or 1 for lack of memory or a type that cannot be shared, 19 for a missing extension,
// 27 for a name with another type, 28 for other array dimensions and 29 for a type defined
// differently.
int Linker::link()
{
    VarCursor v;
    if (!publicCursorFirst(image_, v)) {
        dropModuleTables();
        return 0;
    }
    const std::uint16_t dataBytes = v.dataBytes;
    std::uint32_t count = 0;
    for (bool more = true; more; more = publicCursorNext(v)) ++count;

    if (!in_->dataPool && !createPools(in_)) {
        dropModuleTables();
        return 1;
    }
    // On the first link of an instance the constructor copied null pointers, so the pools just
    // made have to be picked up.
    p_ = poolsOf(in_);
    // Rounded up to whole 16-bit entries and at least one: 5 bytes give 6, and 0 gives 2.
    const std::uint32_t tableBytes = std::max<std::uint32_t>((std::uint32_t{dataBytes} + 1u) & ~1u, 2u);
    if (!module_->publicOffsets) {
        module_->publicOffsets = static_cast<unsigned char*>(lockedBlock(tableBytes));
        module_->publicVars = lockedBlock(2u * count);
        if (!module_->publicOffsets || !module_->publicVars) {
            dropModuleTables();
            return 1;
        }
    }
    module_->publicOffsetsSize = tableBytes;
    module_->publicVarCount = count;
    unsigned char* offsets = module_->publicOffsets;
    auto* table = static_cast<unsigned char*>(module_->publicVars);
    std::memset(offsets, 0, tableBytes);
    // Each entry starts as NO_VARIABLE, while a 0 in the offset table means that no variable
    // begins there.
    std::memset(table, 0xFF, 2u * count);

    // Pass 1: the types.
    std::vector<std::uint16_t> types(count);
    std::uint32_t i = 0;
    for (bool more = publicCursorFirst(image_, v); more; more = publicCursorNext(v), ++i) {
        // Types come first because settling one can destroy unlinked variables, which must not
        // happen while the second pass is choosing them. Type records already made stay in the
        // pool for a later link.
        if (int r = typeRecordFor(v.typeWord, v.typeIndex, types[i])) {
            dropModuleTables();
            return r;
        }
    }

    // Pass 2: the variables. A variable made by this run is destroyed again
    // when a later one fails.
    std::vector<bool> made(count, false);
    int result = 0;
    i = 0;
    for (bool more = publicCursorFirst(image_, v); more && result == 0; more = publicCursorNext(v), ++i) {
        const bool isArray = pcode::isArrayType(v.typeWord);
        unsigned char* var = findVar(v.name);
        // A variable this module already links (a name declared twice) is
        // never destroyed under it.
        bool linked = var && get16(var + PV_LINKS) != 0;
        // Link counts rise only at the end, so a variable chosen earlier in this run may still
        // show 0. Its index in the table gives it away: if entry 0 holds 4 and the second
        // declaration of the name finds record 4 again, it counts as linked.
        for (std::uint32_t k = 0; var && k < i; ++k)
            linked = linked || get16(table + 2 * k) == support::recordPoolIndex(p_.vars, var);
        // A variable of the same type and kind is shared with the value it holds, even when no
        // module links it at the moment. Arrays must agree in their bounds as well.
        if (var && get32(var + PV_TYPE) == types[i] && (get32(var + PV_ARRAY) != 0) == isArray) {
            if (isArray && !sameBounds(var, v)) {
                if (linked) {
                    message(STR_DIFFERENT_DIMENSIONS, v.name);
                    result = 28;
                    break;
                }
                destroyVar(var);
                var = nullptr;
            }
        } else if (var) {
            if (linked) {
                auto type = static_cast<std::uint16_t>(get32(var + PV_TYPE));
                message(STR_ALREADY_DEFINED_AS_TYPE, v.name, typeName(typeAt(type)));
                result = 27;
                break;
            }
            // Nothing links the old variable, so the new definition takes its place and its value
            // is lost.
            destroyVar(var);
            var = nullptr;
        }
        if (!var) {
            var = newPublicVar(v, types[i]);
            if (!var) {
                result = 1;
                break;
            }
            made[i] = true;
        }
        // The declared offset is what operands in the module's code use; the entry there leads to
        // the variable's place in the data pool. An offset outside the table is not written.
        if (static_cast<std::uint32_t>(static_cast<std::uint16_t>(v.offset)) + 2 <= tableBytes)
            put16(offsets + static_cast<std::uint16_t>(v.offset), get16(var + PV_DATA));
        put16(table + 2 * i, support::recordPoolIndex(p_.vars, var));
    }
    if (result != 0) {
        // Only variables new in this run are destroyed; those found ready stay with their values.
        // The table still names the new ones, so it is read before it is dropped.
        for (std::uint32_t k = 0; k < count; ++k)
            if (made[k]) destroyVar(support::recordPoolAt(p_.vars, get16(table + 2 * k)));
        dropModuleTables();
        return result;
    }

    // Counted per table entry, so a name declared twice adds two links. unlinkModuleData walks the
    // same table and takes both off again.
    for (std::uint32_t k = 0; k < count; ++k) {
        unsigned char* var = support::recordPoolAt(p_.vars, get16(table + 2 * k));
        put16(var + PV_LINKS, static_cast<std::uint16_t>(get16(var + PV_LINKS) + 1));
    }
    // An operand may name a byte inside a variable (a member, a part of a
    // Long or Double): every entry between variables continues the one
    // before it.
    std::uint16_t previous = 0;
    // With a Long at offset 0 placed at 40 and an Integer at offset 4 placed at 60, the entries
    // 40, 0, 60 become 40, 42, 60, so an operand for the Long's upper half at offset 2 finds byte
    // 42.
    for (std::uint32_t at = 0; at + 2 <= tableBytes; at += 2) {
        if (get16(offsets + at) == 0) put16(offsets + at, static_cast<std::uint16_t>(previous + 2));
        previous = get16(offsets + at);
    }
    return 0;
}

}  // namespace

// The last message is cleared first, so one found after a failed link belongs to this link. Some
// failures, such as lack of memory, leave none; the result is that of Linker::link.
int linkModuleData(ScriptModule* module)
{
    ScriptInstance* in = module->instance;
    std::free(in->lastMessage);
    in->lastMessage = nullptr;
    Linker linker(in, module);
    return linker.link();
}

// Takes the module's links off its variables and frees its two tables. The variables and their
// values stay in the pools for modules linked later, until a different definition replaces them or
// the pools are freed.
void unlinkModuleData(ScriptModule* module)
{
    ScriptInstance* in = module->instance;
    // After the pools were freed (instance end) the tables name nothing.
    if (in && in->variablePool && module->publicVars) {
        auto pool = static_cast<RecordPool>(in->variablePool);
        const auto* table = static_cast<const unsigned char*>(module->publicVars);
        for (std::uint32_t i = 0; i < module->publicVarCount; ++i) {
            std::uint16_t index = get16(table + 2 * i);
            if (index == NO_VARIABLE) continue;
            unsigned char* var = support::recordPoolAt(pool, index);
            std::uint16_t links = get16(var + PV_LINKS);
            // A count already at 0 stays there; going below would wrap to 65535 and make the
            // variable look linked for good.
            if (links) put16(var + PV_LINKS, static_cast<std::uint16_t>(links - 1));
        }
    }
    for (void* block : {static_cast<void*>(module->publicOffsets), module->publicVars}) {
        if (!block) continue;
        qlGlobalUnlock(block);
        qlGlobalFree(block);
    }
    module->publicOffsets = nullptr;
    module->publicOffsetsSize = 0;
    module->publicVars = nullptr;
    module->publicVarCount = 0;
}

namespace {

// Whether the record `type`, or a member type within it, is the record of
// that code and name; `found` gets its pool index.
bool linksRecord(RecordPool types, SubHeap names, std::uint16_t type, std::uint16_t code, const char* name,
                 std::uint16_t& found)
{
    const unsigned char* t = support::recordPoolAt(types, type);
    const std::uint16_t recordCode = get16(t + TR_CODE);
    // The code is compared first because only user and object records have a name in the names
    // heap, and the callers ask for no other codes.
    if (recordCode == code &&
        sameName(reinterpret_cast<const char*>(support::subHeapBase(names) + get32(t + TR_NAME)), name)) {
        found = type;
        return true;
    }
    if (recordCode != pcode::TYPE_USER) return false;
    const unsigned char* table = support::subHeapBase(names) + get32(t + TR_DETAIL);
    for (std::uint32_t i = 0; i < get32(table); ++i) {
        const unsigned char* e = table + MEMBER_TABLE_HEADER + i * PUBLIC_VAR_SIZE;
        // The search goes depth first, so a type that occurs only as a member of a member is found
        // through the variable that contains it.
        if (linksRecord(types, names, static_cast<std::uint16_t>(get32(e + PV_TYPE)), code, name, found)) return true;
    }
    return false;
}

}  // namespace

// Turns an index into the module's image into the marked engine-wide one, as array headers of
// public variables carry it. Intrinsic codes, indexes already marked and types that no linked
// public variable contains come back unchanged.
std::uint16_t headerTypeIndex(const ScriptModule* module, std::uint16_t typeCode, std::uint16_t index)
{
    if ((typeCode != pcode::TYPE_USER && typeCode != pcode::TYPE_OBJECT) || (index & ENGINE_TYPE_ID)) return index;
    const ScriptInstance* in = module ? module->instance : nullptr;
    if (!in || !in->variablePool || !module->publicVars) return index;
    // Only the records this module's own link matched (by name and layout)
    // stand for its type: they stay while the module is linked.
    const auto* image = static_cast<const unsigned char*>(module->compiled.moduleImage);
    const char* name;
    TypeDesc t;
    ClassDesc c;
    if (typeCode == pcode::TYPE_USER) {
        structInfo(image, index, t);
        name = t.name;
    } else {
        objectTypeInfo(image, index, c);
        name = c.name;
    }
    auto vars = static_cast<RecordPool>(in->variablePool);
    auto types = static_cast<RecordPool>(in->typePool);
    auto names = static_cast<SubHeap>(in->namePool);
    const auto* table = static_cast<const unsigned char*>(module->publicVars);
    std::uint16_t found;
    for (std::uint32_t i = 0; i < module->publicVarCount; ++i) {
        std::uint16_t var = get16(table + 2 * i);
        if (var == NO_VARIABLE) continue;
        const auto type = static_cast<std::uint16_t>(get32(support::recordPoolAt(vars, var) + PV_TYPE));
        // The mark is added to the pool index, so the result equals the TR_ID stored in that
        // record.
        if (linksRecord(types, names, type, typeCode, name, found))
            return static_cast<std::uint16_t>(ENGINE_TYPE_ID | found);
    }
    return index;
}

// The way back from headerTypeIndex: finds the module's own index for an engine-wide type by name.
// An unmarked index is returned as it is, and NO_IMAGE_TYPE means that the record is gone, has
// another code or has no counterpart in this module.
std::uint16_t imageTypeIndex(const ScriptModule* module, std::uint16_t typeCode, std::uint16_t index)
{
    if (!(index & ENGINE_TYPE_ID)) return index;
    const ScriptInstance* in = module ? module->instance : nullptr;
    if (!in || !in->typePool || !in->namePool) return NO_IMAGE_TYPE;
    auto types = static_cast<RecordPool>(in->typePool);
    const auto slot = static_cast<std::uint16_t>(index & ~ENGINE_TYPE_ID);
    // Asking for the first used record after slot - 1 tests whether the slot itself is in use: for
    // slot 5, an answer of 7 means that 5 is free. The index may come from an array header that
    // outlived its type.
    const unsigned char* t = support::nextUsedRecord(types, static_cast<std::int32_t>(slot) - 1);
    if (!t || support::recordPoolIndex(types, t) != slot || get16(t + TR_CODE) != typeCode) return NO_IMAGE_TYPE;
    const char* name =
        reinterpret_cast<const char*>(support::subHeapBase(static_cast<SubHeap>(in->namePool)) + get32(t + TR_NAME));
    const auto* image = static_cast<const unsigned char*>(module->compiled.moduleImage);
    if (typeCode == pcode::TYPE_USER) {
        for (std::uint16_t i = 0; i < typeCount(image); ++i) {
            TypeDesc d;
            structInfo(image, i, d);
            if (sameName(d.name, name)) return i;
        }
    } else if (typeCode == pcode::TYPE_OBJECT) {
        ClassDesc c;
        for (bool more = classCursorFirst(image, c); more; more = classCursorNext(c))
            if (sameName(c.name, name)) return c.classIndex;
    }
    return NO_IMAGE_TYPE;
}

// Must run while the instance's heap is still there, since array blocks and strings of the
// variables are freed into it. Without pools it does nothing, so a second call is harmless.
void freeLinkerPools(ScriptInstance* instance)
{
    if (!instance->dataPool) return;
    Linker linker(instance, nullptr);
    Pools p = poolsOf(instance);
    for (unsigned char* v = support::recordPoolFirst(p.vars); v;) {
        unsigned char* next = support::recordPoolNext(p.vars, v);
        // Variables go first: releasing their values reads the type, name and extension records,
        // and may call an extension that has to be loaded still.
        linker.destroyVar(v);
        v = next;
    }
    // Unloading comes before the names heap is destroyed, because the unloader gets the
    // extension's name from it.
    linker.releaseExtensions();
    support::destroySubHeap(p.data);
    support::destroySubHeap(p.names);
    support::destroyRecordPool(p.vars);
    support::destroyRecordPool(p.types);
    support::destroyRecordPool(p.extensions);
    // The null fields tell unlinkModuleData that the tables of remaining modules no longer name
    // anything, and let a later link make new pools.
    clearPoolFields(instance);
}

}  // namespace runtime
