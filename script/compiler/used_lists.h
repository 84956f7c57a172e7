// The types, classes and names that the compiled module refers to. Each
// gets its image index, its position in the module's type, class or name
// table, the first time it is registered; the same identifier keeps that
// index for the whole module.
#pragma once

#include <cstdint>
#include <vector>

namespace compiler {

struct CompilerContext;

struct UsedLists {
    std::vector<std::uint16_t> types;    // type name ids
    std::vector<std::uint16_t> classes;  // class name ids; 0 is the generic object class
    std::vector<std::uint16_t> names;    // name ids of extension modules
};

// The position of the identifier in the list, appended when absent.
std::uint16_t registerInList(CompilerContext& context, std::vector<std::uint16_t>& list, std::uint16_t identifier);
// The image type index of a user or dialog type (0 for identifier 0, which
// registers nothing). The types and classes of the type's members are
// registered first, one level deep.
std::uint16_t registerUsedType(CompilerContext& context, std::uint16_t typeNameId);
std::uint16_t registerUsedClass(CompilerContext& context, std::uint16_t classNameId);
std::uint16_t registerUsedName(CompilerContext& context, std::uint16_t nameId);

}  // namespace compiler
