// The table of built-in routines, indexed by the numbers of the compiler's
// built-in table. Numbers that no routine uses do nothing; every routine of
// the built-in library that this runtime does not (yet) offer raises
// "Illegal function call", as the forms for other platforms always do.
#include <utility>

#include "script/runtime/builtin_calls.h"
#include "script/runtime/date_builtins.h"
#include "script/runtime/financial_builtins.h"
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
    table[265] = builtinNow;
    table[266] = builtinDateSerial;
    table[267] = builtinTimeSerial;
    table[268] = builtinHour;
    table[269] = builtinMinute;
    table[270] = builtinSecond;
    table[271] = builtinDay;
    table[272] = builtinMonth;
    table[273] = builtinYear;
    table[274] = builtinWeekday;
    table[275] = builtinDateValue;
    table[276] = builtinTimeValue;
    table[302] = builtinDDB;
    table[307] = builtinPV;
    table[336] = builtinSLN;
    table[337] = builtinSYD;
    table[338] = builtinDDB;
    table[339] = builtinNPV;
    table[340] = builtinIRR;
    table[341] = builtinPMT;
    table[342] = builtinNPER;
    table[343] = builtinFV;
    table[344] = builtinMIRR;
    table[348] = builtinDateAddText;
    table[349] = builtinDateAdd;
    table[351] = builtinDatePart;
    table[352] = builtinDatePartText;
    table[353] = builtinDateDiff;
    table[354] = builtinDateDiffTextDate;
    table[355] = builtinDateDiffDateText;
    table[356] = builtinDateDiffTextText;
    table[357] = builtinIPMT;
    table[358] = builtinPPMT;
    table[359] = builtinRATE;
    return table;
}

}  // namespace

constinit const std::array<BuiltinRoutine, BUILTIN_COUNT> BUILTIN_ROUTINES = buildTable();

}  // namespace runtime
