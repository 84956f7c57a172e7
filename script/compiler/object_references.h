// Reference counting of object values: which operations add and release a
// reference depend on the object's class.
#pragma once

#include <cstdint>

namespace compiler {

struct CompilerContext;

enum ObjectKind : std::uint16_t {
    OBJECT_UNTRACKED = 0,  // a class without number or not found: no reference operations
    OBJECT_HOST = 1,       // a class of a host extension: the host dispatcher
    OBJECT_BUILTIN = 2,    // a built-in class: the routine whose number is the class number
    OBJECT_NO_CLASS = 3,   // an object without class: operations the interpreter skips
};

struct ObjectClassRefs {
    ObjectKind kind = OBJECT_UNTRACKED;
    std::uint16_t classNumber = 0;
    std::uint16_t extensionIndex = 0;  // image name index of the extension (host classes)
};

// How references to objects of the class (by its name id; 0 for none) are
// counted.
ObjectClassRefs objectClassRefs(CompilerContext& context, std::uint16_t classId);

// Add-reference and release for an object in a register, or in a local
// (`local`, the operand then a frame offset).
void emitAddReference(CompilerContext& context, const ObjectClassRefs& refs, bool local, std::uint16_t operand);
void emitReleaseReference(CompilerContext& context, const ObjectClassRefs& refs, bool local, std::uint16_t operand);

}  // namespace compiler
