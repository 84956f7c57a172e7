/*
 * Numbers the types, classes and names that a module uses by their place in lists held in the
 * context. Registration goes through registerInList, which only appends, so an index once handed
 * out stays valid.
 */
#include "script/compiler/used_lists.h"

#include <algorithm>

#include "script/compiler/compile_abort.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/type_defs.h"

namespace compiler {

std::uint16_t registerInList(CompilerContext& context, std::vector<std::uint16_t>& list, std::uint16_t identifier)
{
    auto found = std::find(list.begin(), list.end(), identifier);
    if (found != list.end()) return static_cast<std::uint16_t>(found - list.begin());
    // An index is 16 bits; no module refers to that many types or names.
    if (list.size() >= 0xFFFF) abortOutOfMemory(context);
    list.push_back(identifier);
    return static_cast<std::uint16_t>(list.size() - 1);
}

std::uint16_t registerUsedType(CompilerContext& context, std::uint16_t typeNameId)
{
    if (typeNameId == 0) return 0;
    // Every view is searched, not just the first with a match, and members are registered before
    // the type itself. With an empty list, a type with one member of another user type gets index
    // 1, and the member's type gets 0.
    for (int v = 0; v < context.views.count(); ++v) {
        TypeDefView type = typeDefInView(context, v, typeNameId);
        if (!type) continue;
        for (std::uint16_t i = 0; i < type.memberCount(); ++i) {
            TypeMember m = type.member(i);
            std::uint16_t code = valueTypeOf(m.typeWord);
            if (code == VT_DIALOG || code == VT_USER_TYPE)
                registerInList(context, context.usedLists.types, m.typeId);
            else if (code == VT_OBJECT)
                registerInList(context, context.usedLists.classes, m.typeId);
        }
    }
    // A name that no view knows is registered all the same.
    return registerInList(context, context.usedLists.types, typeNameId);
}

std::uint16_t registerUsedClass(CompilerContext& context, std::uint16_t classNameId)
{
    return registerInList(context, context.usedLists.classes, classNameId);
}

std::uint16_t registerUsedName(CompilerContext& context, std::uint16_t nameId)
{
    return registerInList(context, context.usedLists.names, nameId);
}

}  // namespace compiler
