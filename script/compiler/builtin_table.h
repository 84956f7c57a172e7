// The table of built-in routines, constants and classes, written once in a
// readable form. The compiler reads it as an extension table: the image that
// `builtinTable` returns is encoded from these rows at compile time, so the
// rows and the bytes can never disagree. The routine numbers are the indexes
// of the runtime's built-in routine table.
//
// Types are written in a short notation: I Integer, L Long, S String,
// F Single, D Double, V any, O(.c) an object of class .c; a trailing () makes
// an array, a leading & a parameter passed by reference, and a trailing " xN"
// repeats a parameter N times.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

#include "script/compiler/extension_format.h"

namespace compiler {

namespace builtins {

enum Form : std::uint8_t { FN, ST };
enum RowFlag : std::uint8_t { OVERLOAD = 1, COMPARE_BINARY = 2, COMPARE_TEXT = 4 };

struct Routine {
    std::string_view name;
    Form form;
    std::uint8_t flags;
    std::uint16_t number;
    std::string_view result;  // empty for a statement
    std::uint16_t minArgs;
    std::uint16_t maxArgs;
    std::string_view params;
};

struct Member {
    std::string_view name;  // empty for the default member
    MemberHead kind;
    std::uint16_t number;
    std::string_view result;  // methods with result, property reads and the default member
    std::uint16_t minArgs;    // not counting the object itself
    std::uint16_t maxArgs;
    std::string_view params;
};

struct Class {
    std::string_view name;
    std::uint16_t classId;
    std::string_view extension;
    std::span<const Member> members;
};

enum ConstantType : std::uint16_t { C_INTEGER = 1, C_LONG = 2, C_STRING = 3, C_SINGLE = 4, C_DOUBLE = 5, C_OBJECT = 8 };

struct Constant {
    std::string_view name;
    ConstantType type;
    std::int32_t value;     // Integer, Long and object constants
    double real;            // Single and Double constants
    std::string_view text;  // String constants; the class name of an object constant
};

constexpr Constant integer(std::string_view name, std::int16_t value)
{
    return {name, C_INTEGER, value, 0, {}};
}
constexpr Constant real(std::string_view name, double value)
{
    return {name, C_DOUBLE, 0, value, {}};
}
constexpr Constant object(std::string_view name, std::string_view className, std::int32_t value)
{
    return {name, C_OBJECT, value, 0, className};
}

// The first routine section, in table order: overload selection searches the
// newest record first, so the order decides which signature a call gets.
inline constexpr Routine ROUTINES[] = {
    {"ddeinitiate", FN, 0, 125, "I", 2, 2, "S, S"},
    {"ddepoke", ST, 0, 126, "", 3, 3, "I, S, S"},
    {"dderequest$", FN, 0, 127, "S", 2, 2, "I, S"},
    {"ddeterminate", ST, 0, 128, "", 1, 1, "I"},
    {"ddeterminateall", ST, 0, 129, "", 0, 0, ""},
    {"ddeexecute", ST, 0, 60, "", 2, 2, "I, S"},
    {"DDETimeOut", ST, 0, 176, "", 1, 1, "L"},
    {"chdrive", ST, 0, 56, "", 1, 1, "S"},
    {"DiskDrives", ST, 0, 74, "", 1, 1, "S()"},
    {"beep", ST, 0, 143, "", 0, 0, ""},
    {"ArrayDims", FN, 0, 26, "I", 1, 1, "V()"},
    {"curdir$", FN, 0, 48, "S", 0, 1, "S"},
    {"environ$", FN, 0, 49, "S", 1, 1, "S"},
    {"shell", FN, 0, 54, "L", 1, 2, "S, I"},
    {"chdir", ST, 0, 55, "", 1, 1, "S"},
    {"FileExists", FN, 0, 58, "I", 1, 1, "S"},
    {"QLHomeDir$", FN, 0, 61, "S", 0, 0, ""},
    {"dir$", FN, 0, 365, "S", 2, 2, "S, O(.MacID)"},
    {"dir$", FN, OVERLOAD, 66, "S", 0, 2, "S, I"},
    {"ubound", FN, 0, 67, "I", 1, 2, "V(), I"},
    {"lbound", FN, 0, 68, "I", 1, 2, "V(), I"},
    {"mkdir", ST, 0, 71, "", 1, 1, "S"},
    {"FileParse$", FN, 0, 78, "S", 1, 2, "S, I"},
    {"mid$", FN, 0, 79, "S", 2, 3, "S, I, I"},
    {"len", FN, 0, 80, "I", 1, 1, "S"},
    {"FileList", ST, 0, 83, "", 1, 4, "S(), S, I, I"},
    {"FileDirs", ST, 0, 84, "", 1, 2, "S(), S"},
    {"rtrim$", FN, 0, 85, "S", 1, 1, "S"},
    {"space$", FN, 0, 86, "S", 1, 1, "I"},
    {"asc", FN, 0, 87, "I", 1, 1, "S"},
    {"chr$", FN, 0, 88, "S", 1, 1, "I"},
    {"hex$", FN, 0, 89, "S", 1, 1, "I"},
    {"lcase$", FN, 0, 90, "S", 1, 1, "S"},
    {"ucase$", FN, 0, 91, "S", 1, 1, "S"},
    {"left$", FN, 0, 92, "S", 2, 2, "S, I"},
    {"right$", FN, 0, 93, "S", 2, 2, "S, I"},
    {"ltrim$", FN, 0, 94, "S", 1, 1, "S"},
    {"val", FN, 0, 95, "D", 1, 1, "S"},
    {"string$", FN, 0, 96, "S", 2, 2, "I, I"},
    {"instr", FN, COMPARE_BINARY, 97, "I", 3, 4, "I, S, S, I"},
    {"instr", FN, OVERLOAD | COMPARE_TEXT, 345, "I", 3, 4, "I, S, S, I"},
    {"instr", FN, OVERLOAD | COMPARE_BINARY, 142, "I", 2, 3, "S, S, I"},
    {"instr", FN, OVERLOAD | COMPARE_TEXT, 346, "I", 2, 3, "S, S, I"},
    {"kill", ST, 0, 98, "", 1, 1, "S"},
    {"rmdir", ST, 0, 99, "", 1, 1, "S"},
    {"name", ST, 0, 114, "", 2, 2, "S, S"},
    {"WordCount", FN, 0, 115, "I", 1, 1, "S"},
    {"ItemCount", FN, 0, 116, "I", 1, 2, "S, S"},
    {"LineCount", FN, 0, 117, "I", 1, 1, "S"},
    {"word$", FN, 0, 118, "S", 2, 3, "S, I, I"},
    {"item$", FN, 0, 119, "S", 2, 4, "S, I, I, S"},
    {"line$", FN, 0, 120, "S", 2, 3, "S, I, I"},
    {"random", FN, 0, 121, "L", 2, 2, "L, L"},
    {"randomize", ST, 0, 122, "", 0, 1, "L"},
    {"date$", FN, 0, 123, "S", 0, 0, ""},
    {"time$", FN, 0, 124, "S", 0, 0, ""},
    {"DiskFree", FN, 0, 130, "L", 0, 1, "S"},
    {"date$", ST, 0, 140, "", 1, 1, "S"},
    {"time$", ST, 0, 141, "", 1, 1, "S"},
    {"string$", FN, OVERLOAD, 144, "S", 2, 2, "I, S"},
    {"oct$", FN, 0, 148, "S", 1, 1, "I"},
    {"open", ST, 0, 149, "", 2, 3, "S, I, I"},
    {"write", ST, 0, 150, "", 1, 30, "I, V x29"},
    {"close", ST, 0, 151, "", 0, 30, "I x30"},
    {"lof", FN, 0, 152, "L", 1, 1, "I"},
    {"loc", FN, 0, 153, "L", 1, 1, "I"},
    {"seek", FN, 0, 154, "L", 1, 1, "I"},
    {"seek", ST, 0, 155, "", 2, 2, "I, L"},
    {"reset", ST, 0, 156, "", 0, 0, ""},
    {"freefile", FN, 0, 157, "I", 0, 0, ""},
    {"fileattr", FN, 0, 158, "I", 2, 2, "I, I"},
    {"input$", FN, 0, 159, "S", 2, 2, "I, I"},
    {"eof", FN, 0, 160, "I", 1, 1, "I"},
    {"input", ST, 0, 161, "", 1, 30, "I, &V x29"},
    {"line", ST, 0, 162, "", 2, 2, "I, &S"},
    {"environ$", FN, OVERLOAD, 166, "S", 1, 1, "I"},
    {"null", FN, 0, 170, "S", 0, 0, ""},
    {"err", FN, 0, 171, "I", 0, 0, ""},
    {"err", ST, 0, 172, "", 1, 1, "I"},
    {"erl", FN, 0, 173, "I", 0, 0, ""},
    {"error", ST, 0, 174, "", 1, 1, "I"},
    {"Error$", FN, 0, 175, "S", 0, 1, "I"},
    {"sleep", ST, 0, 180, "", 1, 1, "L"},
    {"mid$", ST, 0, 194, "", 3, 4, "&S, I, S, I"},
    {"ArraySort", ST, 0, 224, "", 1, 1, "S()"},
    {"ArraySort", ST, OVERLOAD, 225, "", 1, 1, "I()"},
    {"ArraySort", ST, OVERLOAD, 226, "", 1, 1, "L()"},
    {"str$", FN, 0, 227, "S", 1, 1, "D"},
    {"str$", FN, OVERLOAD, 228, "S", 1, 1, "F"},
    {"str$", FN, OVERLOAD, 229, "S", 1, 1, "L"},
    {"abs", FN, 0, 231, "D", 1, 1, "D"},
    {"abs", FN, OVERLOAD, 230, "F", 1, 1, "F"},
    {"abs", FN, OVERLOAD, 232, "L", 1, 1, "L"},
    {"cdbl", FN, 0, 233, "D", 1, 1, "D"},
    {"csng", FN, 0, 234, "F", 1, 1, "D"},
    {"cint", FN, 0, 235, "I", 1, 1, "D"},
    {"clng", FN, 0, 236, "L", 1, 1, "D"},
    {"int", FN, 0, 237, "D", 1, 1, "D"},
    {"fix", FN, 0, 238, "D", 1, 1, "D"},
    {"sgn", FN, 0, 239, "I", 1, 1, "D"},
    {"sgn", FN, OVERLOAD, 240, "I", 1, 1, "F"},
    {"sgn", FN, OVERLOAD, 241, "I", 1, 1, "L"},
    {"atn", FN, 0, 242, "D", 1, 1, "D"},
    {"cos", FN, 0, 243, "D", 1, 1, "D"},
    {"tan", FN, 0, 244, "D", 1, 1, "D"},
    {"sin", FN, 0, 245, "D", 1, 1, "D"},
    {"sqr", FN, 0, 246, "D", 1, 1, "D"},
    {"exp", FN, 0, 247, "D", 1, 1, "D"},
    {"log", FN, 0, 248, "D", 1, 1, "D"},
    {"rnd", FN, 0, 249, "F", 0, 1, "F"},
    {"ArraySort", ST, OVERLOAD, 250, "", 1, 1, "D()"},
    {"ArraySort", ST, OVERLOAD, 251, "", 1, 1, "F()"},
    {"str$", FN, OVERLOAD, 252, "S", 1, 1, "I"},
    {"QLVersion$", FN, 0, 255, "S", 0, 0, ""},
    {"QLOS", FN, 0, 261, "I", 0, 0, ""},
    {"oct$", FN, OVERLOAD, 262, "S", 1, 1, "L"},
    {"hex$", FN, OVERLOAD, 263, "S", 1, 1, "L"},
    {"command$", FN, 0, 264, "S", 0, 0, ""},
    {"now", FN, 0, 265, "D", 0, 0, ""},
    {"DateSerial", FN, 0, 266, "D", 3, 3, "I, I, I"},
    {"TimeSerial", FN, 0, 267, "D", 3, 3, "I, I, I"},
    {"Hour", FN, 0, 268, "I", 1, 1, "D"},
    {"Minute", FN, 0, 269, "I", 1, 1, "D"},
    {"Second", FN, 0, 270, "I", 1, 1, "D"},
    {"Day", FN, 0, 271, "I", 1, 1, "D"},
    {"Month", FN, 0, 272, "I", 1, 1, "D"},
    {"Year", FN, 0, 273, "I", 1, 1, "D"},
    {"Weekday", FN, 0, 274, "I", 1, 1, "D"},
    {"DateValue", FN, 0, 275, "D", 1, 1, "S"},
    {"TimeValue", FN, 0, 276, "D", 1, 1, "S"},
    {"trim$", FN, 0, 277, "S", 1, 1, "S"},
    {"strcomp", FN, COMPARE_BINARY, 278, "I", 2, 3, "S, S, I"},
    {"strcomp", FN, COMPARE_TEXT, 347, "I", 2, 3, "S, S, I"},
    {"FileDateTime", FN, 0, 279, "D", 1, 1, "S"},
    {"FileLen", FN, 0, 280, "L", 1, 1, "S"},
    {"GetAttr", FN, 0, 281, "I", 1, 1, "S"},
    {"SetAttr", ST, 0, 282, "", 2, 2, "S, I"},
    {"CStr", FN, 0, 289, "S", 1, 1, "D"},
    {"width", ST, 0, 304, "", 2, 2, "I, I"},
    {"lock", ST, 0, 305, "", 1, 3, "I, L, L"},
    {"unlock", ST, 0, 306, "", 1, 3, "I, L, L"},
    {"get", ST, 0, 308, "", 2, 3, "I, &V, L"},
    {"put", ST, 0, 309, "", 2, 3, "I, V, L"},
    {"FileCopy", ST, 0, 297, "", 2, 3, "S, S, I"},
    {"DDB", FN, 0, 302, "D", 4, 4, "D, D, D, D"},
    {"PV", FN, 0, 307, "D", 5, 5, "D, D, D, D, D"},
    {"rset", ST, 0, 312, "", 2, 2, "&S, S"},
    {"lset", ST, 0, 319, "", 2, 2, "&V, V"},
    {"format$", FN, 0, 320, "S", 2, 2, "F, S"},
    {"format$", FN, OVERLOAD, 321, "S", 2, 2, "D, S"},
    {"format$", FN, OVERLOAD, 322, "S", 2, 2, "S, S"},
    {"SLN", FN, 0, 336, "D", 3, 3, "D, D, D"},
    {"SYD", FN, 0, 337, "D", 4, 4, "D, D, D, D"},
    {"DDB", FN, 0, 338, "D", 4, 4, "D, D, D, D"},
    {"NPV", FN, 0, 339, "D", 2, 2, "D, D()"},
    {"IRR", FN, 0, 340, "D", 1, 2, "D(), D"},
    {"PMT", FN, 0, 341, "D", 5, 5, "D, D, D, D, D"},
    {"NPER", FN, 0, 342, "D", 5, 5, "D, D, D, D, D"},
    {"FV", FN, 0, 343, "D", 5, 5, "D, D, D, D, D"},
    {"MIRR", FN, 0, 344, "D", 3, 3, "D(), D, D"},
    {"DateAdd", FN, 0, 348, "D", 3, 3, "S, I, S"},
    {"DateAdd", FN, OVERLOAD, 349, "D", 3, 3, "S, I, D"},
    {"DDESend", ST, 0, 350, "", 4, 4, "S, S, S, S"},
    {"DatePart", FN, 0, 351, "I", 2, 2, "S, D"},
    {"DatePart", FN, OVERLOAD, 352, "I", 2, 2, "S, S"},
    {"DateDiff", FN, 0, 353, "D", 3, 3, "S, D, D"},
    {"DateDiff", FN, OVERLOAD, 354, "D", 3, 3, "S, S, D"},
    {"DateDiff", FN, OVERLOAD, 355, "D", 3, 3, "S, D, S"},
    {"DateDiff", FN, OVERLOAD, 356, "D", 3, 3, "S, S, S"},
    {"IPMT", FN, 0, 357, "D", 6, 6, "D, D, D, D, D, D"},
    {"PPMT", FN, 0, 358, "D", 6, 6, "D, D, D, D, D, D"},
    {"RATE", FN, 0, 359, "D", 6, 6, "D, D, D, D, D, D"},
    {"erase", ST, 0, 360, "", 1, 30, "V() x30"},
    {"Timer", FN, 0, 147, "F", 0, 0, ""},
};

// The members of `.basic`, the class of the predefined object `basic`.
inline constexpr Member BASIC_MEMBERS[] = {
    {"HomeDir$", MEMBER_PROPERTY_READ, 61, "S", 0, 0, ""},
    {"Version$", MEMBER_PROPERTY_READ, 255, "S", 0, 0, ""},
    {"os", MEMBER_PROPERTY_READ, 261, "I", 0, 0, ""},
    {"FreeMemory", MEMBER_PROPERTY_READ, 303, "L", 0, 0, ""},
    {"PathSeparator$", MEMBER_PROPERTY_READ, 362, "S", 0, 0, ""},
    {"eoln$", MEMBER_PROPERTY_READ, 363, "S", 0, 0, ""},
    {"capability", MEMBER_METHOD_WITH_RESULT, 364, "I", 1, 1, "I"},
};

inline constexpr Class BASIC_CLASS{".basic", 0xFFFF, "", BASIC_MEMBERS};

inline constexpr Constant CONSTANTS[] = {
    integer("TRUE", -1),
    integer("FALSE", 0),
    object("basic", ".basic", 3),
    integer("ATTR_NORMAL", 0),
    integer("ATTR_READONLY", 1),
    integer("ATTR_HIDDEN", 2),
    integer("ATTR_SYSTEM", 4),
    integer("ATTR_VOLUME", 8),
    integer("ATTR_DIRECTORY", 16),
    integer("ATTR_ARCHIVE", 32),
    integer("ATTR_NONE", 64),
    // The Double nearest to this 15-digit decimal, not the one nearest to pi.
    real("PI", 3.14159265358979),
    integer("qlNormal", 0),
    integer("qlReadonly", 1),
    integer("qlHidden", 2),
    integer("qlSystem", 4),
    integer("qlVolume", 8),
    integer("qlDirectory", 16),
    integer("qlArchive", 32),
    integer("qlNone", 64),
    integer("qlOKOnly", 0),
    integer("qlOKCancel", 1),
    integer("qlAbortRetryIgnore", 2),
    integer("qlYesNoCancel", 3),
    integer("qlYesNo", 4),
    integer("qlRetryCancel", 5),
    integer("qlCritical", 16),
    integer("qlQuestion", 32),
    integer("qlExclamation", 48),
    integer("qlInformation", 64),
    integer("qlApplicationModal", 0),
    integer("qlDefaultButton1", 0),
    integer("qlDefaultButton2", 256),
    integer("qlDefaultButton3", 512),
    integer("qlSystemModal", 4096),
    integer("qlOK", 1),
    integer("qlCancel", 2),
    integer("qlAbort", 3),
    integer("qlRetry", 4),
    integer("qlIgnore", 5),
    integer("qlYes", 6),
    integer("qlNo", 7),
    integer("qlWin16", 0),
    integer("qlDOS", 1),
    integer("qlWin32", 2),
    integer("qlSunOS", 3),
    integer("qlSolaris", 4),
    integer("qlHPUX", 5),
    integer("qlUltrix", 6),
    integer("qlIrix", 7),
    integer("qlAIX", 8),
    integer("qlNetware", 9),
    integer("qlMacintosh", 10),
    integer("qlOS2", 11),
    integer("qlDOS32", 12),
    integer("qlCLIX", 13),
};

// The second routine section: signatures that take or return `.MacID`.
inline constexpr Routine MACID_ROUTINES[] = {
    {"kill", ST, OVERLOAD, 366, "", 1, 1, "O(.MacID)"},
    {"shell", FN, OVERLOAD, 367, "L", 1, 2, "O(.MacID), I"},
    {"MacID", FN, 0, 368, "O(.MacID)", 1, 1, "S"},
};

// The type of the values that the routines above take or return.
inline constexpr Class MACID_CLASS{".MacID", 0xFFFF, "", {}};

// ---- Encoding ------------------------------------------------------------
// The encoder writes through a sink with one operation, `byte`; the same
// pass measures the image and fills it.

struct ByteCounter {
    std::size_t size = 0;
    constexpr void byte(std::uint8_t) { ++size; }
};

template <std::size_t N>
struct ByteImage {
    std::array<unsigned char, N> bytes{};
    std::size_t size = 0;
    constexpr void byte(std::uint8_t b) { bytes[size++] = b; }
};

namespace detail {

// Reached only while a row is malformed: in a constant evaluation the throw
// makes the encoding fail to compile.
[[noreturn]] inline void malformedRow() { throw std::logic_error("malformed row of an extension table"); }

template <class Sink>
constexpr void put16(Sink& out, std::uint16_t v)
{
    out.byte(static_cast<std::uint8_t>(v));
    out.byte(static_cast<std::uint8_t>(v >> 8));
}

template <class Sink>
constexpr void put32(Sink& out, std::uint32_t v)
{
    put16(out, static_cast<std::uint16_t>(v));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

template <class Sink>
constexpr void putName(Sink& out, std::string_view name)
{
    for (char c : name) out.byte(static_cast<std::uint8_t>(c));
    out.byte(0);
}

constexpr std::uint16_t typeCodeOfLetter(char c)
{
    switch (c) {
        case 'V':
            return 0;
        case 'I':
            return 1;
        case 'L':
            return 2;
        case 'S':
            return 3;
        case 'F':
            return 4;
        case 'D':
            return 5;
        case 'O':
            return 8;
        default:
            malformedRow();
            return 0;
    }
}

// One type of the notation: its type word, its class name and how many
// parameters it stands for.
struct ParsedType {
    std::uint16_t word = 0;
    std::string_view className;
    std::uint16_t repeat = 1;
};

constexpr ParsedType parseType(std::string_view t)
{
    ParsedType parsed;
    std::size_t at = 0;
    if (at < t.size() && t[at] == '&') {
        parsed.word |= EXT_BYREF;
        ++at;
    }
    if (at >= t.size()) malformedRow();
    parsed.word |= typeCodeOfLetter(t[at++]);
    if (at + 1 < t.size() && t[at] == '(' && t[at + 1] != ')') {
        std::size_t close = t.find(')', at);
        if (close == std::string_view::npos) malformedRow();
        parsed.className = t.substr(at + 1, close - at - 1);
        at = close + 1;
    }
    if (t.substr(at, 2) == "()") {
        parsed.word |= EXT_ARRAY;
        at += 2;
    }
    if (t.substr(at, 2) == " x") {
        parsed.repeat = 0;
        for (at += 2; at < t.size(); ++at) {
            if (t[at] < '0' || t[at] > '9') malformedRow();
            parsed.repeat = static_cast<std::uint16_t>(parsed.repeat * 10 + (t[at] - '0'));
        }
    }
    if (at != t.size()) malformedRow();
    return parsed;
}

template <class Sink>
constexpr void putType(Sink& out, const ParsedType& parsed)
{
    put16(out, parsed.word);
    std::uint16_t code = parsed.word & 0x000F;
    if (code == 7 || code == 8) putName(out, parsed.className);
}

// The parameter list; it must name exactly `count` parameters.
template <class Sink>
constexpr void putParameters(Sink& out, std::string_view list, std::uint16_t count)
{
    std::uint16_t written = 0;
    while (!list.empty()) {
        std::size_t comma = list.find(", ");
        std::string_view item = list.substr(0, comma);
        ParsedType parsed = parseType(item);
        for (std::uint16_t k = 0; k < parsed.repeat; ++k) putType(out, parsed);
        written = static_cast<std::uint16_t>(written + parsed.repeat);
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 2);
    }
    if (written != count) malformedRow();
}

template <class Sink>
constexpr void putRoutines(Sink& out, std::span<const Routine> rows)
{
    put16(out, SECTION_ROUTINES);
    for (const Routine& r : rows) {
        std::uint16_t head = r.form == FN ? HEAD_FUNCTION : HEAD_STATEMENT;
        if (r.flags & OVERLOAD) head |= HEAD_OVERLOAD;
        if (r.flags & COMPARE_BINARY) head |= HEAD_COMPARE_BINARY;
        if (r.flags & COMPARE_TEXT) head |= HEAD_COMPARE_TEXT;
        if ((r.form == FN) == r.result.empty()) malformedRow();
        put16(out, head);
        putName(out, r.name);
        put16(out, r.number);
        if (r.form == FN) putType(out, parseType(r.result));
        put16(out, r.minArgs);
        put16(out, r.maxArgs);
        putParameters(out, r.params, r.maxArgs);
    }
    put16(out, EXTENSION_END);
}

template <class Sink>
constexpr void putClass(Sink& out, const Class& c)
{
    put16(out, SECTION_CLASSES);
    putName(out, c.name);
    put16(out, c.classId);
    putName(out, c.extension);
    for (const Member& m : c.members) {
        put16(out, m.kind);
        if (m.kind != MEMBER_DEFAULT) putName(out, m.name);
        put16(out, m.number);
        bool hasResult =
            m.kind == MEMBER_METHOD_WITH_RESULT || m.kind == MEMBER_PROPERTY_READ || m.kind == MEMBER_DEFAULT;
        if (hasResult == m.result.empty()) malformedRow();
        if (hasResult) putType(out, parseType(m.result));
        put16(out, m.minArgs);
        put16(out, m.maxArgs);
        putParameters(out, m.params, m.maxArgs);
    }
    put16(out, MEMBER_END);
    put16(out, EXTENSION_END);
}

template <class Sink>
constexpr void putConstants(Sink& out, std::span<const Constant> rows)
{
    put16(out, SECTION_CONSTANTS);
    for (const Constant& c : rows) {
        put16(out, c.type);
        putName(out, c.name);
        switch (c.type) {
            case C_INTEGER:
                put16(out, static_cast<std::uint16_t>(c.value));
                break;
            case C_LONG:
                put32(out, static_cast<std::uint32_t>(c.value));
                break;
            case C_STRING:
                putName(out, c.text);
                break;
            case C_SINGLE:
                put32(out, std::bit_cast<std::uint32_t>(static_cast<float>(c.real)));
                break;
            case C_DOUBLE: {
                std::uint64_t bits = std::bit_cast<std::uint64_t>(c.real);
                put32(out, static_cast<std::uint32_t>(bits));
                put32(out, static_cast<std::uint32_t>(bits >> 32));
                break;
            }
            case C_OBJECT:
                putName(out, c.text);
                put32(out, static_cast<std::uint32_t>(c.value));
                break;
        }
    }
    put16(out, EXTENSION_END);
}

}  // namespace detail

// The whole table: routines, the class `.basic`, the constants (the object
// `basic` needs its class first), the `.MacID` routines, the class `.MacID`,
// the end word.
template <class Sink>
constexpr void encodeBuiltins(Sink& out)
{
    detail::putRoutines(out, ROUTINES);
    detail::putClass(out, BASIC_CLASS);
    detail::putConstants(out, CONSTANTS);
    detail::putRoutines(out, MACID_ROUTINES);
    detail::putClass(out, MACID_CLASS);
    detail::put16(out, EXTENSION_END);
}

constexpr std::size_t encodedSize()
{
    ByteCounter counter;
    encodeBuiltins(counter);
    return counter.size;
}

}  // namespace builtins

// The encoded built-in table, as the start-up entry loads it.
std::span<const unsigned char> builtinTable();

}  // namespace compiler
