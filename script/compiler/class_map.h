// The class map (part 7 of a symbol set): pairs of a class name and the
// name an extension table gives the same class in its own record, so that
// an object of one is accepted where the other is declared.
#pragma once

#include <cstdint>

namespace compiler {

struct CompilerContext;

void addClassMap(CompilerContext& context, std::uint16_t classNameId, std::uint16_t otherNameId);
// The name paired with `nameId` in the first view that has it, or 0.
std::uint16_t findClassMap(CompilerContext& context, std::uint16_t nameId);

}  // namespace compiler
