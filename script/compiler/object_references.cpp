/*
 * Turns a class's name id into the data its reference counting needs, then emits the add or
 * release instruction that fits. A caller resolves the class once with objectClassRefs and hands
 * the result to either emitter, which picks the operation by kind and by whether the object sits
 * in a register or a local.
 */
#include "script/compiler/object_references.h"

#include "script/compiler/code_emitter.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/type_defs.h"
#include "script/compiler/used_lists.h"

namespace compiler {

using namespace pcode;

ObjectClassRefs objectClassRefs(CompilerContext& context, std::uint16_t classId)
{
    ObjectClassRefs refs;
    if (classId == 0) {
        refs.kind = OBJECT_NO_CLASS;
        return refs;
    }
    TypeDefView cls;
    // The defaults are returned here, so the kind stays OBJECT_UNTRACKED and both emitters write
    // nothing for this class.
    if (!isClassName(context, classId, &cls) || cls.classId() == NO_CLASS_NUMBER) return refs;
    refs.classNumber = cls.classId();
    if (cls.module() != 0) {
        refs.kind = OBJECT_HOST;
        // A host operation carries two numbers, the extension's index and the class number; a
        // built-in one carries only the class number.
        refs.extensionIndex = registerUsedName(context, cls.module());
    } else {
        refs.kind = OBJECT_BUILTIN;
    }
    return refs;
}

// Must stay paired with emitReleaseReference: the same refs have to select the same family of
// operations in both.
void emitAddReference(CompilerContext& context, const ObjectClassRefs& refs, bool local, std::uint16_t operand)
{
    switch (refs.kind) {
        case OBJECT_HOST:
            emitOp(context, local ? OP_OBJ_ADDREF_L : OP_OBJ_ADDREF_R, operand, refs.extensionIndex, refs.classNumber);
            break;
        case OBJECT_BUILTIN:
            emitOp(context, local ? OP_BOBJ_ADDREF_L : OP_BOBJ_ADDREF_R, operand, refs.classNumber);
            break;
        case OBJECT_NO_CLASS:
            emitOp(context, local ? OP_NOCLASS_ADDREF_L : OP_NOCLASS_ADDREF_R, operand);
            break;
        case OBJECT_UNTRACKED:
            break;
    }
}

void emitReleaseReference(CompilerContext& context, const ObjectClassRefs& refs, bool local, std::uint16_t operand)
{
    switch (refs.kind) {
        case OBJECT_HOST:
            emitOp(context, local ? OP_OBJ_RELEASE_L : OP_OBJ_RELEASE_R, operand, refs.extensionIndex,
                   refs.classNumber);
            break;
        case OBJECT_BUILTIN:
            emitOp(context, local ? OP_BOBJ_RELEASE_L : OP_BOBJ_RELEASE_R, operand, refs.classNumber);
            break;
        case OBJECT_NO_CLASS:
            emitOp(context, local ? OP_NOCLASS_RELEASE_L : OP_NOCLASS_RELEASE_R, operand);
            break;
        case OBJECT_UNTRACKED:
            break;
    }
}

}  // namespace compiler
