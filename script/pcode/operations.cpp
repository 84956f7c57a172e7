/*
 * Finds an operation's table row by exact name, scanning in number order.
 */
#include "script/pcode/operations.h"

namespace pcode {

const OperationInfo* operationByName(std::string_view name)
{
    for (const OperationInfo& info : OPERATIONS)
        if (info.name == name) return &info;
    return nullptr;
}

}  // namespace pcode
