/*
 * Both routines ignore their arguments and raise the error on every call, so neither returns a
 * value.
 */
#include "script/runtime/array_routines.h"

#include "script/runtime/vm_errors.h"

namespace runtime {

std::uint16_t redimArray(VmState* st, std::uint16_t, unsigned)
{
    vmRaiseError(st, ERR_ILLEGAL_CALL);
}

std::int16_t matchLikePattern(VmState* st, std::uint16_t, std::uint16_t, bool)
{
    vmRaiseError(st, ERR_ILLEGAL_CALL);
}

}  // namespace runtime
