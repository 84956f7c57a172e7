// The table of built-in routines, indexed by the numbers of the compiler's
// built-in table. Numbers that no routine uses do nothing; every routine of
// the built-in library that this runtime does not (yet) offer raises
// "Illegal function call", as the forms for other platforms always do.
#include <utility>

#include "script/runtime/builtin_calls.h"
#include "script/runtime/print_statement.h"

namespace runtime {

namespace {

// Numbers without a routine, as inclusive ranges.
constexpr std::pair<unsigned, unsigned> UNUSED_NUMBERS[] = {
    {0, 25},    {27, 47},   {50, 53},   {57, 57},   {59, 59},   {62, 65},   {69, 70},
    {72, 73},   {75, 77},   {81, 82},   {100, 113}, {131, 139}, {145, 146}, {165, 165},
    {167, 169}, {177, 179}, {181, 193}, {195, 223}, {253, 254}, {256, 260}, {283, 288},
    {290, 296}, {298, 301}, {310, 311}, {313, 318}, {323, 335}, {361, 361}, {369, 393},
};

constexpr std::array<BuiltinRoutine, BUILTIN_COUNT> buildTable()
{
    std::array<BuiltinRoutine, BUILTIN_COUNT> table{};
    for (BuiltinRoutine& r : table) r = builtinUnavailable;
    for (auto [first, last] : UNUSED_NUMBERS)
        for (unsigned n = first; n <= last; ++n) table[n] = builtinNoop;
    table[164] = builtinPrint;
    return table;
}

}  // namespace

constinit const std::array<BuiltinRoutine, BUILTIN_COUNT> BUILTIN_ROUTINES = buildTable();

}  // namespace runtime
