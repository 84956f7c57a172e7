// The string functions and statements of the built-in library: number
// texts, substrings, trimming and case, construction, examination, in-place
// assignment and the text lists. Functions take their arguments from slot
// 1 and return in slot 0, statements take them from slot 0; new strings
// come from the string heap (none: error 14) and an empty result is handle
// 0.
#pragma once

#include <cstddef>
#include <string_view>

#include "include/quilrun.h"

namespace runtime {

// The 1-based position of the first occurrence of `sought` in `text` from
// the 0-based `start` on, or 0. Without `exact` both sides compare in the
// upper case of the C library's mapping (a-z only). An empty sought text is
// found after the last character, when that is not before `start`.
int findSubstring(std::string_view text, std::string_view sought, std::size_t start, bool exact);

int builtinStrInteger(VmState* st);  // 252 str$
int builtinStrLong(VmState* st);     // 229
int builtinStrSingle(VmState* st);   // 228
int builtinStrDouble(VmState* st);   // 227
int builtinCStr(VmState* st);        // 289
int builtinHexInteger(VmState* st);  // 89 hex$
int builtinHexLong(VmState* st);     // 263
int builtinOctInteger(VmState* st);  // 148 oct$
int builtinOctLong(VmState* st);     // 262

int builtinLeft(VmState* st);   // 92 left$
int builtinRight(VmState* st);  // 93 right$
int builtinMid(VmState* st);    // 79 mid$
int builtinLTrim(VmState* st);  // 94 ltrim$
int builtinRTrim(VmState* st);  // 85 rtrim$
int builtinTrim(VmState* st);   // 277 trim$
int builtinLCase(VmState* st);  // 90 lcase$
int builtinUCase(VmState* st);  // 91 ucase$

int builtinSpace(VmState* st);          // 86 space$
int builtinStringOfCode(VmState* st);   // 96 string$ (n, code)
int builtinStringOfText(VmState* st);   // 144 string$ (n, text)
int builtinChr(VmState* st);            // 88 chr$
int builtinLen(VmState* st);            // 80 len
int builtinAsc(VmState* st);            // 87 asc
int builtinInstrFrom(VmState* st);      // 97 instr (start, text, sought, compare)
int builtinInstr(VmState* st);          // 142 instr (text, sought, compare)
int builtinInstrFromText(VmState* st);  // 345: 97 comparing text by default
int builtinInstrText(VmState* st);      // 346: 142 comparing text by default
int builtinStrComp(VmState* st);        // 278 strcomp
int builtinStrCompText(VmState* st);    // 347: comparing text by default

// Statements that overwrite their target string in place, keeping its
// length; a target that is a constant of the module gets a heap copy first.
int builtinMidStatement(VmState* st);  // 194 (target, start, text, length)
int builtinRSet(VmState* st);          // 312 (source, target)
int builtinLSet(VmState* st);          // 319 (type code, source, type code, target, source type, target type)

int builtinWordCount(VmState* st);  // 115
int builtinWord(VmState* st);       // 118 word$
int builtinItemCount(VmState* st);  // 116
int builtinItem(VmState* st);       // 119 item$
int builtinLineCount(VmState* st);  // 117
int builtinLine(VmState* st);       // 120 line$

}  // namespace runtime
