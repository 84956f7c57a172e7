/*
 * Finds texts by number in a constant table and hands them out in three forms: a pointer into the
 * table, a heap copy, or a copy in one shared static buffer. Both copying forms go through the
 * plain lookup first and cut the text to the same length. A number without a row gives null from
 * the lookup and the heap copy, but an empty text from the static form. That static buffer is the
 * only state that changes here.
 */
#include "script/runtime/runtime_strings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace runtime {

namespace {

// The text is a string literal, so a pointer that runtimeString returns stays valid for the life
// of the program and must be neither written to nor freed.
struct StringRow {
    unsigned id;
    const char* text;
};

// Sorted by id. Texts with %s are kept as they stand: the error report shows
// them unformatted.
constexpr StringRow STRINGS[] = {
    {3, "Return without gosub"},
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {9, "Subscript out of range"},
    {11, "Divide by zero"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {19, "No Resume"},
    {20, "Resume without error"},
    {26, "Dialog needs End Dialog or push button"},
    {28, "Out of stack space"},
    {35, "Sub or Function not defined"},
    {48, "Error in loading DLL"},
    {49, "Bad DLL calling convention"},
    {51, "Internal error"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {57, "Device I/O error"},
    {58, "File already exists"},
    {59, "Bad record length"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {74, "Can't rename with different drive"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {91, "Object variable not Set"},
    {93, "Invalid pattern string"},
    {139, "Only one user dialog may be up at any time"},
    {140, "Dialog control identifier does not match any current control"},
    {141, "The %s statement is not available on this dialog control type"},
    {143, "The dialog control with the focus may not be disabled or hidden"},
    {144, "Focus may not be set to a hidden or disabled control"},
    {150, "Dialog control identifier is already defined"},
    {163, "This statement can only be used when a user dialog is active"},
    {260, "No timer available"},
    {281, "No more DDE channels"},
    {282, "No foreign application responded to a DDE initiate"},
    {283, "Multiple applications responded to a DDE initiate"},
    {285, "Foreign application won't perform DDE method or operation"},
    {286, "Timeout while waiting for DDE response"},
    {287, "User pressed Escape key during DDE operation"},
    {288, "Destination is busy"},
    {289, "Data not provided in DDE operation"},
    {290, "Data in wrong format"},
    {291, "Foreign application quit"},
    {292, "DDE conversation closed or changed"},
    {295, "Message queue filled; DDE message lost"},
    {298, "DDE requires ddeml.dll"},
    {429, "OLE Automation server cannot create object"},
    {430, "Class does not support OLE Automation"},
    {431, "OLE Automation server cannot load file"},
    {432, "OLE Automation file or object name syntax error"},
    {433, "OLE Automation object does not exist"},
    {434, "Access to OLE Automation object denied"},
    {435, "OLE initialization error"},
    {436, "OLE Automation method returned unsupported type"},
    {437, "OLE Automation method did not return a value"},
    {438, "OLE Automation no such property or method%s"},
    {439, "OLE Automation argument type mismatch%s"},
    {440, "OLE Automation error%s"},
    {442, "OLE Automation Lbound or Ubound on non-Array value"},
    {443, "OLE Automation Object does not have a default value"},
    {460, "Invalid Clipboard format"},
    {520, "Can't empty clipboard"},
    {521, "Can't open clipboard"},
    {600, "Set value not allowed on collections"},
    {601, "Get value not allowed on collections"},
    {800, "Incorrect Windows version"},
    {801, "Too many dimensions"},
    {802, "Can't find window"},
    {803, "Can't find menu item"},
    {804, "Another queue is being flushed"},
    {805, "Can't find control"},
    {806, "Bad channel number"},
    {807, "Requested data not available"},
    {808, "Can't create popup menu"},
    {809, "Message box cancelled"},
    {810, "Command failed"},
    {811, "Network error"},
    {812, "Network function not supported"},
    {813, "Bad password"},
    {814, "Network access denied"},
    {815, "Network function busy"},
    {816, "Queue overflow"},
    {817, "Too many dialog controls"},
    {818, "Can't find listbox/combobox item"},
    {819, "Control is disabled"},
    {820, "Window is disabled"},
    {821, "Can't write to INI file"},
    {822, "Can't read from INI file"},
    {823, "Can't copy file onto itself"},
    {824, "OLE Automation unknown object name"},
    {825, "Can't redimension a fixed array"},
    {826, "Can't load and initialize extension"},
    {827, "Can't find extension"},
    {2014, "Error %u in line %u: "},
    {2017, "2.00"},
    {2020, "User-defined error"},
    {2021, "'%s' is already defined as type '%s'"},
    {2022, "'%s' is already defined with different dimensions"},
    {2023, "'%s' is defined differently in another script"},
    {2024, "Can't find extension '%s'"},
    {2025, "January,February,March,April,May,June,July,August,September,October,November,December"},
    {2026, "Jan,Feb,Mar,Apr,May,Jun,Jul,Aug,Sep,Oct,Nov,Dec"},
    {2027, "Sunday,Monday,Tuesday,Wednesday,Thursday,Friday,Saturday"},
    {2028, "Sun,Mon,Tue,Wed,Thu,Fri,Sat"},
};

// Counts the closing zero, so at most 299 characters of a text are copied. The longest row, the
// full month names, has 85.
constexpr std::size_t RESOURCE_BUFFER = 300;

}  // namespace

// A binary search, which works only while the rows stay in ascending order of id; a row put in the
// wrong place could be missed, and so could its neighbours.
const char* runtimeString(unsigned id)
{
    // Taken from the array's own size, so a new row needs no count changed.
    const StringRow* end = STRINGS + sizeof STRINGS / sizeof STRINGS[0];
    // Gives the first row whose id is not below the wanted one, which need not be a match: 4 lands
    // on the row of 5.
    const StringRow* row = std::lower_bound(STRINGS, end, id, [](const StringRow& r, unsigned v) { return r.id < v; });
    // The end test must come first, because a number above the last id, such as 3000, gives the
    // end pointer, which may not be read. A row with another id means that the number is not in
    // the table.
    return row != end && row->id == id ? row->text : nullptr;
}

// Null has two causes that the caller cannot tell apart: no such string, or no memory.
char* loadStringCopy(unsigned id)
{
    const char* text = runtimeString(id);
    if (!text) return nullptr;
    std::size_t n = std::min(std::strlen(text), RESOURCE_BUFFER - 1);
    // Must stay malloc, since callers release the copy with free(). The extra byte is for the
    // closing zero, which the memcpy of n characters does not bring along.
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, text, n);
    copy[n] = 0;
    return copy;
}

// Two results must not be held at once: after calls for 2025 and then 2027, both pointers show the
// day names. A caller that needs the text for longer takes loadStringCopy.
const char* loadStringStatic(unsigned id)
{
    static char buffer[RESOURCE_BUFFER];
    const char* text = runtimeString(id);
    // A missing string counts as length 0, which keeps the null pointer away from strlen and
    // memcpy.
    std::size_t n = text ? std::min(std::strlen(text), RESOURCE_BUFFER - 1) : 0;
    if (n) std::memcpy(buffer, text, n);
    // Also runs for length 0, where it wipes the text left by the call before.
    buffer[n] = 0;
    return buffer;
}

}  // namespace runtime
