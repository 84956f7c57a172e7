// The table of built-in routines, indexed by the numbers of the compiler's
// built-in table. Numbers that no routine uses do nothing; every routine of
// the built-in library that this runtime does not (yet) offer raises
// "Illegal function call", as the forms for other platforms always do.
#include <utility>

#include "script/runtime/array_builtins.h"
#include "script/runtime/builtin_calls.h"
#include "script/runtime/channel_statements.h"
#include "script/runtime/date_builtins.h"
#include "script/runtime/dde_builtins.h"
#include "script/runtime/financial_builtins.h"
#include "script/runtime/numeric_builtins.h"
#include "script/runtime/print_statement.h"
#include "script/runtime/record_files.h"
#include "script/runtime/sequential_files.h"
#include "script/runtime/string_builtins.h"

namespace runtime {

namespace {

// Numbers without a routine, as inclusive ranges.
constexpr std::pair<unsigned, unsigned> UNUSED_NUMBERS[] = {
    {0, 25},    {27, 47},   {50, 53},   {57, 57},   {59, 59},   {62, 65},   {69, 70},
    {72, 73},   {75, 77},   {81, 82},   {100, 113}, {131, 139}, {145, 146}, {165, 165},
    {167, 169}, {177, 179}, {181, 193}, {195, 223}, {253, 254}, {256, 260}, {283, 288},
    {290, 296}, {298, 301}, {310, 311}, {313, 318}, {323, 335}, {361, 361}, {369, 393},
};

// Fills the table in three passes whose order matters: each entry first gets the routine that
// raises the error, the unused ranges are then switched to the no-op, and the real routines are
// written last. A number named in neither of the later passes, such as 95 or 255, keeps raising
// the error. Offering a further routine takes one assignment here; its number must not be used by
// another line, since a later assignment silently replaces an earlier one.
constexpr std::array<BuiltinRoutine, BUILTIN_COUNT> buildTable()
{
    std::array<BuiltinRoutine, BUILTIN_COUNT> table{};
    // Value initialisation leaves null entries, so this pass makes sure that a call through any
    // number lands in a routine.
    for (BuiltinRoutine& r : table) r = builtinUnavailable;
    // Both ends belong to the range: {57, 57} covers one number and {27, 47} covers 21. A range
    // that ran past BUILTIN_COUNT would stop the build, because an index out of bounds cannot be
    // evaluated at compile time.
    for (auto [first, last] : UNUSED_NUMBERS)
        for (unsigned n = first; n <= last; ++n) table[n] = builtinNoop;
    // The numbers are fixed by the compiler's table, so entries cannot be moved to close gaps;
    // this one sits alone between the no-op ranges that end at 25 and start at 27.
    table[26] = builtinArrayDims;
    table[60] = builtinDdeExecute;
    table[67] = builtinUBound;
    table[68] = builtinLBound;
    table[79] = builtinMid;
    table[80] = builtinLen;
    table[85] = builtinRTrim;
    table[86] = builtinSpace;
    table[87] = builtinAsc;
    table[88] = builtinChr;
    table[89] = builtinHexInteger;
    table[90] = builtinLCase;
    table[91] = builtinUCase;
    table[92] = builtinLeft;
    table[93] = builtinRight;
    table[94] = builtinLTrim;
    table[96] = builtinStringOfCode;
    table[97] = builtinInstrFrom;
    table[115] = builtinWordCount;
    table[116] = builtinItemCount;
    table[117] = builtinLineCount;
    table[118] = builtinWord;
    table[119] = builtinItem;
    table[120] = builtinLine;
    table[125] = builtinDdeInitiate;
    table[126] = builtinDdePoke;
    table[127] = builtinDdeRequest;
    table[128] = builtinDdeTerminate;
    table[129] = builtinDdeTerminateAll;
    table[142] = builtinInstr;
    table[144] = builtinStringOfText;
    table[148] = builtinOctInteger;
    table[149] = builtinOpen;
    table[150] = builtinWriteChannel;
    table[151] = builtinClose;
    table[152] = builtinLof;
    table[153] = builtinLoc;
    table[154] = builtinSeekFunction;
    table[155] = builtinSeekStatement;
    table[156] = builtinReset;
    table[157] = builtinFreeFile;
    table[158] = builtinFileAttr;
    table[159] = builtinInputText;
    table[160] = builtinEof;
    table[161] = builtinInputChannel;
    table[162] = builtinLineInputChannel;
    table[163] = builtinPrintChannel;
    table[164] = builtinPrint;
    table[176] = builtinDdeTimeOut;
    table[194] = builtinMidStatement;
    table[224] = builtinSortStrings;
    // Some operations have one number per operand type, as here and at 263. The number alone picks
    // the routine and no argument is looked at, so exchanging two such entries would still compile
    // but hand a routine an argument of the wrong type.
    table[225] = builtinSortIntegers;
    table[226] = builtinSortLongs;
    table[227] = builtinStrDouble;
    table[228] = builtinStrSingle;
    table[229] = builtinStrLong;
    table[230] = builtinAbsSingle;
    table[231] = builtinAbsDouble;
    table[232] = builtinAbsLong;
    table[233] = builtinCdbl;
    table[234] = builtinCsng;
    table[235] = builtinCint;
    table[236] = builtinClng;
    table[237] = builtinInt;
    table[238] = builtinFix;
    table[239] = builtinSgnDouble;
    table[240] = builtinSgnSingle;
    table[241] = builtinSgnLong;
    table[242] = builtinAtn;
    table[243] = builtinCos;
    table[244] = builtinTan;
    table[245] = builtinSin;
    table[246] = builtinSqr;
    table[247] = builtinExp;
    table[248] = builtinLog;
    table[250] = builtinSortDoubles;
    table[251] = builtinSortSingles;
    table[252] = builtinStrInteger;
    table[262] = builtinOctLong;
    table[263] = builtinHexLong;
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
    table[277] = builtinTrim;
    table[278] = builtinStrComp;
    table[289] = builtinCStr;
    table[297] = builtinFileCopy;
    table[302] = builtinDDB;
    table[304] = builtinWidth;
    table[305] = builtinLock;
    table[306] = builtinUnlock;
    table[307] = builtinPV;
    table[308] = builtinGet;
    table[309] = builtinPut;
    table[312] = builtinRSet;
    table[319] = builtinLSet;
    table[336] = builtinSLN;
    table[337] = builtinSYD;
    table[338] = builtinDDB;
    table[339] = builtinNPV;
    table[340] = builtinIRR;
    table[341] = builtinPMT;
    table[342] = builtinNPER;
    table[343] = builtinFV;
    table[344] = builtinMIRR;
    table[345] = builtinInstrFromText;
    table[346] = builtinInstrText;
    table[347] = builtinStrCompText;
    table[348] = builtinDateAddText;
    table[349] = builtinDateAdd;
    table[350] = builtinDdeSend;
    table[351] = builtinDatePart;
    table[352] = builtinDatePartText;
    table[353] = builtinDateDiff;
    table[354] = builtinDateDiffTextDate;
    table[355] = builtinDateDiffDateText;
    table[356] = builtinDateDiffTextText;
    table[357] = builtinIPMT;
    table[358] = builtinPPMT;
    table[359] = builtinRATE;
    table[360] = builtinErase;
    return table;
}

}  // namespace

// The build fails unless the whole table can be computed at compile time, so it needs no start-up
// code and can be read even while other static objects are being constructed.
constinit const std::array<BuiltinRoutine, BUILTIN_COUNT> BUILTIN_ROUTINES = buildTable();

}  // namespace runtime
