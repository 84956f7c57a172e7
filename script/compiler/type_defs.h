// User-defined types, dialog types and object classes: one record shape,
// the TypeDef, kept in part 5 of a symbol set. A record is built member by
// member in the context and stored when it ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/byte_codec.h"
#include "platform/global_block.h"
#include "script/compiler/operand.h"

namespace compiler {

struct CompilerContext;
struct BoundsList;

enum TypeDefKind : std::uint16_t {
    TYPEDEF_GONE = 0,  // a definition that went out of scope
    TYPEDEF_DIALOG = 6,
    TYPEDEF_USER = 7,
    TYPEDEF_CLASS = 8,
};

// Stored record: the header words, then the members.
inline constexpr std::size_t TDR_SCOPE = 0;
inline constexpr std::size_t TDR_COUNT = 2;
inline constexpr std::size_t TDR_SIZE = 4;
inline constexpr std::size_t TDR_NAME = 6;
inline constexpr std::size_t TDR_KIND = 8;
inline constexpr std::size_t TDR_CLASS_ID = 12;  // dialogs: the data-area offset of the field table
inline constexpr std::size_t TDR_MODULE = 14;    // classes: the extension module's name id
inline constexpr std::size_t TDR_DIALOG = 16;    // dialogs with code: 1 + index of their code in the context
inline constexpr std::size_t TDR_MEMBERS = 24;
inline constexpr std::size_t TD_MEMBER_SIZE = 10;

// A dialog's field table starts after the table's size word.
inline constexpr std::uint16_t DIALOG_FIRST_FIELD = 2;

// The class number of a class that has none.
inline constexpr std::uint16_t NO_CLASS_NUMBER = 0xFFFF;

struct TypeMember {
    std::uint16_t offset = 0;
    std::uint16_t typeWord = 0;  // type code, TW_ARRAY for an array
    std::uint16_t typeId = 0;    // the member's user type or class, or a dialog field's value
    std::uint16_t nameId = 0;    // 0 for a dialog field without name
    std::uint16_t boundsId = 0;  // an array member's bounds, NO_MEMBER_BOUNDS otherwise
};
inline constexpr std::uint16_t NO_MEMBER_BOUNDS = 0xFFFF;

// A stored record, read in place. Valid until the next record is stored in
// the same set.
class TypeDefView {
public:
    TypeDefView() = default;
    explicit TypeDefView(const unsigned char* record) : p_(record) {}
    explicit operator bool() const { return p_ != nullptr; }

    std::uint16_t scope() const { return word(TDR_SCOPE); }
    std::uint16_t memberCount() const { return word(TDR_COUNT); }
    std::uint16_t size() const { return word(TDR_SIZE); }
    std::uint16_t nameId() const { return word(TDR_NAME); }
    std::uint16_t kind() const { return word(TDR_KIND); }
    std::uint16_t classId() const { return word(TDR_CLASS_ID); }
    std::uint16_t fieldTable() const { return word(TDR_CLASS_ID); }
    std::uint16_t module() const { return word(TDR_MODULE); }
    std::uint32_t dialogCode() const { return platform::get32(p_ + TDR_DIALOG); }
    TypeMember member(std::uint16_t i) const;
    const unsigned char* bytes() const { return p_; }

private:
    std::uint16_t word(std::size_t at) const { return platform::get16(p_ + at); }
    const unsigned char* p_ = nullptr;
};

// The code that fills the fields of a dialog value, with the offsets of its
// frame operands.
struct DialogCode {
    std::vector<std::uint16_t> relocations;
    platform::GlobalBlock code;
};

// The record being built.
struct TypeDefWork {
    bool active = false;
    std::vector<unsigned char> record;
    std::uint32_t size = 0;
    std::vector<std::uint16_t> relocations;
    bool savedForwardReferences = false;
};

int beginTypeDef(CompilerContext& context, std::uint16_t kind, std::uint16_t nameId, std::uint16_t moduleId,
                 std::uint16_t classId);
// One member of a `type` block: its offset. An array member takes its
// dimensions from `bounds`. Messages 105 and 47, and refused sizes, abandon
// the compilation.
std::uint16_t addTypeMember(CompilerContext& context, std::uint16_t typeWord, std::uint16_t memberNameId,
                            NameKey typeName, const BoundsList* bounds = nullptr);
std::uint16_t addDialogField(CompilerContext& context, std::uint16_t typeWord, std::uint16_t value);
// The dialog code's word at `codeOffset` is a frame offset within the value.
void addDialogReloc(CompilerContext& context, std::uint16_t codeOffset);
// 0, or 1 after message 104 (a user type without members).
int endTypeDef(CompilerContext& context);
void freeTypeDefWork(CompilerContext& context);
// At the end of a procedure: its types go out of scope.
void releaseTypeDefs(CompilerContext& context);

// 6 or 7 with the record, or 0 when no user or dialog type has the name.
int findTypeDef(CompilerContext& context, std::uint16_t nameId, TypeDefView* out = nullptr);
bool isClassName(CompilerContext& context, std::uint16_t nameId, TypeDefView* out = nullptr);
// The first live user or dialog type of the name in one view.
TypeDefView typeDefInView(CompilerContext& context, int view, std::uint16_t nameId);
bool findMember(const TypeDefView& type, std::uint16_t nameId, TypeMember* out = nullptr);
bool typeHasString(CompilerContext& context, const TypeDefView& type);

using MemberRoutine =
    std::function<void(CompilerContext&, std::uint16_t typeWord, std::uint16_t identifier, std::int16_t offset)>;
// Calls the routine for every scalar value inside a value of the type that
// lies at `base`.
void walkTypeMembers(CompilerContext& context, const TypeDefView& type, const MemberRoutine& routine,
                     std::int32_t base);
// A dialog variable at `frameOffset`: its initialisation.
void emitDialogInit(CompilerContext& context, const TypeDefView& dialog, std::int16_t frameOffset);

}  // namespace compiler
