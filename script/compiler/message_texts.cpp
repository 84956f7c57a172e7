// The compiler's string resources: message texts, parser fragments and token
// display names, exactly as the host is to see them.
#include "script/compiler/message_texts.h"

#include <cstddef>
#include <iterator>

namespace compiler {

namespace {

// One row of the table that compilerString searches. Both fields are constant data compiled into
// the program, so a row owns nothing and its text stays valid for as long as the program runs.
struct StringResource {
    // The search key. A new row must go in at its place in ascending order and must not repeat a
    // number. A row out of order can be missed by the halving search, and of two rows with the
    // same number only one would be found.
    std::uint16_t number;
    // Where a text is handed to formatMessage it serves as the format, so its conversions must
    // agree in number and order with the arguments of the call that reports it. A row that is only
    // "%s" shows the caller's text unchanged. A literal percent sign in such a text would have to
    // be written twice.
    const char* text;
};

// Sorted by number.
constexpr StringResource kStrings[] = {
    {1, "Letter range must be in ascending order"},
    {2, "Redefinition of default type"},
    {3, "Out of memory, too many variables defined"},
    {4, "Type character doesn't match defined type"},
    {5, "Expression too complex"},
    {6, "Cannot assign whole array"},
    {7, "Assignment variable and expression are different types"},
    {8, "Identifier is not a array variable"},
    {9, "Array type mismatch in parameter"},
    {10, "Array type expected for parameter"},
    {11, "Array type unexpected for parameter"},
    {12, "Integer expression expected for an array index"},
    {13, "Integer expression expected"},
    {14, "String expression expected"},
    {15, "Long expression expected"},
    {16, "Invalid dialog element"},
    {17, "Left of '.' must be an object, structure or dialog"},
    {18, "Invalid string operator"},
    {19, "Can't apply operator to array type"},
    {20, "Operator type mismatch"},
    {21, "%s"},
    {22, "%s"},
    {23, "%s %s"},
    {24, "Out of memory"},
    {25, "%s"},
    {26, "%s"},
    {27, "%s %u"},
    {28, "%s"},
    {29, "Too many nested statements"},
    {30, "Encountered newline in string"},
    {31, "Overflow in decimal value"},
    {32, "Overflow in hex value"},
    {33, "Overflow in octal value"},
    {34, "Expression is not constant"},
    {35, "Function name not explictly typed or missing type character"},
    {36, "No type characters allowed on parameters with explicit type"},
    {37, "Missing type for variable"},
    {38, "Can't pass an array by value"},
    {39, "%s"},
    {40, "Variable name used as label name"},
    {41, "Duplicate label"},
    {42, "Not inside a function"},
    {43, "Not inside a sub"},
    {44, "Long expression expected"},
    {45, "Can't assign to function"},
    {46, "Identifier is already a variable"},
    {47, "Unknown type"},
    {48, "Variable is not an array type"},
    {49, "Can't redimension an array to a different type"},
    {50, "Identifier is not a string array variable"},
    {51, "0 expected"},
    {52, "Parameter 1: string expected"},
    {53, "Parameter 2: string expected"},
    {54, "Integer expression expected for file number"},
    {55, "Unsubscripted array in expression"},
    {56, "String variable expected for parameter 1"},
    {57, "Expecting 0 or 1"},
    {58, "Boolean expression expected."},
    {59, "Numeric expression expected"},
    {60, "Numeric type FOR variable expected"},
    {61, "For...Next variable mismatch"},
    {62, "Out of string storage space"},
    {63, "Out of identifier storage space"},
    {64, "Internal error 1"},
    {65, "Maximum line length exceeded"},
    {66, "Internal error 3"},
    {67, "Division by zero"},
    {68, "Overflow in expression"},
    {69, "Floating point expression expected"},
    {70, "Floating point expression expected"},
    {71, "Invalid floating point operator"},
    {72, "Math error"},
    {73, "Single character expected"},
    {74, "Subroutine identifier can't have a type declaration character"},
    {75, "Script is too large to be compiled"},
    {76, "Variable type expected"},
    {77, "Types and dialog variables can't be passed by value"},
    {78, "Can't assign to user or dialog type variable"},
    {79, "Maximum string length exceeded"},
    {80, "Identifier name already in use as another type"},
    {81, "Left of '.' must be an object, structure or dialog"},
    {82, "Operator result on variant type is ambiguous"},
    {83, "Operator cannot be used on an object"},
    {84, "%s"},
    {85, "Type character not allowed on label"},
    {86, "Destination name is already a constant"},
    {87, "%s"},
    {88, "Can't assign to constant"},
    {89, "Error in format of compiler extensions"},
    {90, "Identifier too long"},
    {91, "Expecting string or structure expression"},
    {92, "Can't assign to expression"},
    {93, "Dialog and Object types are not supported in this context"},
    {94, "Array expression not supported as parameter"},
    {95, "Dialogs, objects and structures expressions are not supported as a parameter"},
    {96, "Invalid numeric operator"},
    {97, "Invalid structure element name following '.'"},
    {98, "Access value can't be used with specified mode"},
    {99, "Use the SET statement to assign objects"},
    {100, "Invalid operator for object"},
    {101, "Can't lset a type with a variable length string"},
    {102, "Syntax Error"},
    {103, "%s"},
    {104, "No members defined"},
    {105, "Duplicate type member"},
    {106, "Set is for object assignments"},
    {107, "Type character mismatch on variable"},
    {108, "Identifier already defined as a different type"},
    {200, "expecting: "},
    {201, "Line %d"},
    {202, "encountered: %s\n"},
    {203, "[end of file]"},
    {204, "[error]"},
    {205, "token %u"},
    {206, "char %d (0x%X)"},
    {207, "<expression>"},
    {208, "<operator>"},
    {209, "<statement>"},
    {210, "Error %d"},
    {211, "Syntax error"},
    {212, "external"},
    {213, "command"},
    {214, "function"},
    {215, "method or property for object"},
    {216, "Can't compile script: %u scripts compiling"},
    {217, "object"},
    {400, "reserved name"},
    {401, "<command>"},
    {402, "<function>"},
    {403, "<string>"},
    {404, "<constant>"},
    {405, "<number>"},
    {406, "end of line"},
    {407, "<identifier>"},
};

}  // namespace

// Finds the row by halving the sorted table, since the numbers have gaps (108 is followed by 200,
// 217 by 400) and can't serve as an index. The caller gets a pointer to constant text, which it
// must not free. A number in a gap is no error here: the caller decides what null means, as
// reportErrorWith does with its substitute text.
const char* compilerString(std::uint16_t number)
{
    // The search keeps the half-open range from low up to but not including high. If the number
    // exists, its row lies in that range.
    std::size_t low = 0;
    std::size_t high = std::size(kStrings);
    while (low < high) {
        // With 134 rows, looking up 200 probes index 67 (number 68), 101 (102), 118 (210), 110
        // (202), 106 (107) and then 108, which holds 200.
        std::size_t mid = (low + high) / 2;
        if (kStrings[mid].number == number) return kStrings[mid].text;
        // The probed row is ruled out on both sides: low moves past it, and high, being exclusive,
        // stops at it. The range therefore shrinks on each pass and the loop must end.
        if (kStrings[mid].number < number)
            low = mid + 1;
        else
            high = mid;
    }
    // The range is empty. Looking up 109, for instance, ends with low and high both at 108,
    // between the rows for 108 and 200.
    return nullptr;
}

}  // namespace compiler
