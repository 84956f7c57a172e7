/*
 * Carries out the file and directory built-ins by turning script arguments into paths, calling the
 * file layer and passing its error to checkSys. Functions that return a value find their first
 * argument in slot 1, while statements find it in slot 0; argumentsGiven takes a count of script
 * arguments in both cases, not a slot. The listing statements check the array, collect the names
 * and then store them as strings. Only dir$ keeps state between calls: its open search lives in
 * the SystemRunState.
 */
#include "script/runtime/file_system_builtins.h"

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_codec.h"
#include "platform/native_path.h"
#include "script/pcode/module_format.h"
#include "script/runtime/array_builtins.h"
#include "script/runtime/array_values.h"
#include "script/runtime/block_heap.h"
#include "script/runtime/builtin_calls.h"
#include "script/runtime/date_serial.h"
#include "script/runtime/string_values.h"
#include "script/runtime/system_arguments.h"
#include "script/runtime/system_run_state.h"
#include "script/runtime/vm_errors.h"
#include "script/support/file_attributes.h"
#include "script/support/file_search.h"
#include "script/support/file_system.h"

namespace runtime {

using namespace support;

namespace {

// Read-only, archive and plain files: what a search finds by default.
constexpr std::uint32_t DEFAULT_INCLUDE = ATTR_READONLY | ATTR_ARCHIVE | ATTR_NONE;
// FileList leaves out hidden files and directories unless told otherwise.
constexpr std::uint32_t DEFAULT_EXCLUDE = ATTR_HIDDEN | ATTR_DIRECTORY;

std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // The result is a view into the caller's text, so it must be copied before that text goes
    // away. Only spaces are removed, not tabs.
    return text;
}

char upperAscii(char c)
{
    // Changes a to z alone, whatever the locale, which is enough for drive letters.
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::uint32_t attributeArgument(VmState* st, int slot)
{
    // Goes through 16 unsigned bits so that a negative Integer does not spread its sign into the
    // upper half: -1 becomes 0xFFFF, not 0xFFFFFFFF.
    return static_cast<std::uint16_t>(vmArgInt(st, slot));
}

// The entry a path names (its first match when it holds wildcards).
FileInfo entryOf(VmState* st, int slot)
{
    FileInfo info;
    checkSys(st, getFileInfo(fullPathArgument(st, slot).c_str(), info));
    return info;
}

FileInfo fileEntryOf(VmState* st, int slot)
{
    FileInfo info = entryOf(st, slot);
    // FileLen and FileDateTime come through here, so a directory counts as not found for them;
    // GetAttr uses entryOf and accepts one.
    if (info.attributes & ATTR_DIRECTORY) vmRaiseError(st, ERR_FILE_NOT_FOUND);
    return info;
}

// Lets a unique_ptr own the search, so that it is closed on leaving searchNames, also when memory
// runs out while names are collected.
struct SearchCloser {
    void operator()(FileSearch* search) const { findClose(search); }
};

// The names a search delivers, in its order; `error` is the search's
// failure, if any.
std::vector<std::string> searchNames(VmState* st, const std::string& pattern, std::uint32_t include,
                                     std::uint32_t exclude, bool skipDotNames, SysError& error)
{
    std::vector<std::string> names;
    try {
        FileInfo info;
        std::unique_ptr<FileSearch, SearchCloser> search(findFirst(pattern.c_str(), include, exclude, info, error));
        // findFirst has already put the first match in `info`, so the name is stored before
        // findNext overwrites it. skipDotNames drops each name that begins with a period, which
        // covers "." and ".." but also one like ".config".
        for (bool more = search != nullptr; more; more = findNext(search.get(), info, error) != 0)
            if (!skipDotNames || info.name[0] != '.') names.emplace_back(info.name);
    } catch (const std::bad_alloc&) {
        // Turns the C++ exception into a runtime error of the script here, so that it does not
        // travel on through the interpreter.
        vmRaiseError(st, ERR_OUT_OF_MEMORY);
    }
    return names;
}

// The array variable in `slot` must hold a dynamic array of at most one
// dimension; its handle.
std::uint16_t listArray(VmState* st, int slot)
{
    std::uint16_t handle = platform::get16(vmArgAddress(st, slot));
    if (handle == 0) vmRaiseError(st, ERR_SUBSCRIPT);
    // The array is locked only while its header is read. The handle is returned rather than an
    // address, because the array is resized later.
    LockedArray array(st, handle);
    if (arrayFlags(array.header()) & pcode::ARRAY_FIXED) vmRaiseError(st, ERR_FIXED_ARRAY);
    if (arrayDimensions(array.header()) > 1) vmRaiseError(st, ERR_TOO_MANY_DIMENSIONS);
    return handle;
}

// Gives the array one element per text, in order (none: no dimensions).
// A text that cannot be made leaves its element empty and raises 14 once
// the others are stored.
void fillStringArray(VmState* st, std::uint16_t handle, const std::vector<std::string>& texts)
{
    // Resizing comes first, so that an array that cannot take the names raises before any string
    // is made.
    if (int error = resizeStringArray(st, handle, static_cast<std::int32_t>(texts.size()))) vmRaiseError(st, error);
    bool lost = false;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        std::uint16_t text = makeString(st->heap, texts[i].data(), texts[i].size());
        if (!text) {
            lost = true;
            continue;
        }
        // Locked anew for each element, so that no address into the heap is held while makeString
        // allocates from the same heap. Elements are 2-byte string handles behind a one-dimension
        // header: element 3 lies 6 bytes after it.
        unsigned char* header = blockHeapLock(st->heap, handle);
        platform::put16(header + pcode::arrayHeaderSize(1) + 2 * i, text);
        blockHeapUnlock(st->heap, handle);
    }
    if (lost) vmRaiseError(st, ERR_STRING_SPACE);
}

// FileList and FileDirs: the array is filled before a search failure is
// raised; a pattern that finds nothing, not even its directory, gives none.
void listMatching(VmState* st, std::uint32_t include, std::uint32_t exclude, bool skipDotNames)
{
    // The array is checked before the search, so an unsuitable one raises without the disk being
    // read.
    std::uint16_t handle = listArray(st, 0);
    // Without a pattern the search takes everything in the current directory.
    std::string pattern = argumentsGiven(st, 2) ? fullPathArgument(st, 1) : fullPathOf(st, "*");
    SysError error = SYS_OK;
    std::vector<std::string> names = searchNames(st, pattern, include, exclude, skipDotNames, error);
    fillStringArray(st, handle, names);
    if (error != SYS_NOT_FOUND && error != SYS_PATH_NOT_FOUND) checkSys(st, error);
}

// The pattern of a new dir$ search: a directory given by a trailing period
// or separator stands for everything in it.
std::string dirPatternArgument(VmState* st, int slot)
{
    std::string pattern;
    {
        StringArg text(st, slot);
        pattern = trimBlanks(text.view());
    }
    if (!pattern.empty() && pattern.back() == '.')
        pattern += "/*";
    else if (!pattern.empty() && (pattern.back() == '/' || pattern.back() == '\\'))
        pattern += '*';
    // The file layer gets the pattern as a C string, which a NUL inside would cut short, so such a
    // name is refused.
    if (pattern.find('\0') != std::string::npos) vmRaiseError(st, ERR_BAD_FILE_NAME);
    return fullPathOf(st, pattern);
}

}  // namespace

int builtinCurDir(VmState* st)
{
    char drive = platform::kSingleDriveLetter;
    if (argumentsGiven(st, 1)) {
        StringArg text(st, 1);
        // Only the first character counts: "d:\x" gives D, and the path resolved below is
        // "D:FOO.TXT". Empty text keeps the default drive.
        if (!text.view().empty()) drive = upperAscii(text.view().front());
    }
    // The directory of a file named relative to the drive is the drive's
    // current directory.
    const std::string full = fullPathOf(st, std::string{drive} + ":FOO.TXT");
    vmReturnText(st, platform::directoryOf(full));
    return 0;
}

int builtinChDir(VmState* st)
{
    checkSys(st, setCurDir(fullPathArgument(st, 0).c_str()));
    return 0;
}

int builtinChDrive(VmState* st)
{
    char drive;
    {
        StringArg text(st, 0);
        // Empty text is passed on as a NUL drive letter, which leaves the verdict to changeDrive.
        drive = text.view().empty() ? '\0' : upperAscii(text.view().front());
    }
    checkSys(st, changeDrive(drive));
    return 0;
}

int builtinFileExists(VmState* st)
{
    SysError error = SYS_OK;
    std::int32_t exists = fileExists(fullPathArgument(st, 1).c_str(), error);
    checkSys(st, error);
    // True is -1, all bits set, so that a bitwise Not in the script turns it into 0. The error is
    // checked first, so a failed test is not reported as a missing file.
    vmSetInt(st, 0, exists ? -1 : 0);
    return 0;
}

int builtinHomeDir(VmState* st)
{
    // Any object of this library names the file it was loaded from.
    static const char anchor = 0;
    char directory[SYS_MAX_PATH];
    checkSys(st, moduleDir(directory, sizeof directory, &anchor));
    vmReturnText(st, directory);
    return 0;
}

int builtinDir(VmState* st)
{
    SystemRunState& state = systemRunState(st);
    FileInfo info;
    SysError error = SYS_OK;
    bool found;
    if (argumentsGiven(st, 1)) {
        // The old search ends before the new pattern is looked at. If the pattern then raises, no
        // search is left, and a call without arguments raises ERR_ILLEGAL_CALL.
        endDirSearch(state);
        const std::string pattern = dirPatternArgument(st, 1);
        const std::uint32_t include = argumentsGiven(st, 2) ? attributeArgument(st, 2) : DEFAULT_INCLUDE;
        // Each attribute not asked for is excluded through ~include, so directories appear only
        // when ATTR_DIRECTORY is in the argument.
        state.dirSearch = findFirst(pattern.c_str(), include, ~include, info, error);
        found = state.dirSearch != nullptr;
    } else {
        if (!state.dirSearch) vmRaiseError(st, ERR_ILLEGAL_CALL);
        found = findNext(state.dirSearch, info, error) != 0;
    }
    if (!found) {
        // The search is closed before checkSys can raise, so it is not left open on a failure.
        // With no error the script gets an empty string as the end mark, and asking once more
        // without a pattern raises.
        endDirSearch(state);
        checkSys(st, error);
    }
    vmReturnText(st, found ? info.name : "");
    return 0;
}

int builtinMkDir(VmState* st)
{
    checkSys(st, makeDir(fullPathArgument(st, 0).c_str()));
    return 0;
}

int builtinDiskDrives(VmState* st)
{
    std::uint16_t handle = platform::get16(vmArgAddress(st, 0));
    if (handle == 0) vmRaiseError(st, ERR_SUBSCRIPT);
    std::vector<std::string> drives;
    // Tries the 26 letters in turn, so the array comes out in alphabetical order with one
    // single-letter string per drive found.
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        if (driveExists(letter)) drives.emplace_back(1, letter);
    fillStringArray(st, handle, drives);
    return 0;
}

int builtinFileParse(VmState* st)
{
    std::string path;
    {
        StringArg text(st, 1);
        path = trimBlanks(text.view());
    }
    // Tested after trimming, so a path of blanks alone raises as well.
    if (path.empty()) vmRaiseError(st, ERR_ILLEGAL_CALL);
    if (path.find('\0') != std::string::npos) vmRaiseError(st, ERR_BAD_FILE_NAME);
    const std::string full = fullPathOf(st, path);
    const std::int16_t part = argumentsGiven(st, 2) ? vmArgInt(st, 2) : 0;
    // `name` is a view into `full`, which therefore has to live until the result is returned.
    const std::string_view name = platform::nameOf(full);
    // The last period divides the name: "report.tar.gz" gives "report.tar" for part 4 and "gz" for
    // the extension. For ".profile" the position is 0, so part 4 is empty and the extension is
    // "profile".
    const std::size_t period = name.rfind('.');
    switch (part) {
        case 0:
            vmReturnText(st, full);
            break;
        case 1:
            // A full path is a Linux path, which has no drive.
            vmReturnText(st, {});
            break;
        case 2:
            vmReturnText(st, platform::directoryOf(full));
            break;
        case 3:
            vmReturnText(st, name);
            break;
        case 4:
            // Without a period the position is npos, and substr then gives the whole name.
            vmReturnText(st, name.substr(0, period));
            break;
        // Any part outside 0 to 4 ends here, negative ones included. The npos test is needed
        // because npos + 1 wraps to 0 and would return the whole name as the extension.
        default:
            vmReturnText(st, period == std::string_view::npos ? std::string_view{} : name.substr(period + 1));
            break;
    }
    return 0;
}

int builtinFileList(VmState* st)
{
    std::uint32_t include = DEFAULT_INCLUDE;
    std::uint32_t exclude = DEFAULT_EXCLUDE;
    // Naming attributes to include also drops the default exclusion: hidden files and directories
    // are then left out only if the fourth argument says so. An include of 0 counts as not given.
    if (argumentsGiven(st, 3)) {
        include = attributeArgument(st, 2);
        if (include == 0) include = DEFAULT_INCLUDE;
        exclude = argumentsGiven(st, 4) ? attributeArgument(st, 3) : 0;
    }
    listMatching(st, include, exclude, false);
    return 0;
}

int builtinFileDirs(VmState* st)
{
    // Excludes nothing, so hidden directories are listed too, unless their names begin with a
    // period.
    listMatching(st, ATTR_DIRECTORY, 0, true);
    return 0;
}

int builtinKill(VmState* st)
{
    checkSys(st, deleteMatching(fullPathArgument(st, 0).c_str()));
    return 0;
}

int builtinRmDir(VmState* st)
{
    checkSys(st, removeDir(fullPathArgument(st, 0).c_str()));
    return 0;
}

int builtinName(VmState* st)
{
    const std::string from = pathArgument(st, 0);
    const std::string to = pathArgument(st, 1);
    checkSys(st, renameFile(from.c_str(), to.c_str()));
    return 0;
}

int builtinDiskFree(VmState* st)
{
    const std::string path = argumentsGiven(st, 1) ? fullPathArgument(st, 1) : std::string();
    std::uint32_t bytes = 0;
    checkSys(st, diskFreeBytes(path.c_str(), bytes));
    vmSetLong(st, 0, static_cast<std::int32_t>(bytes));
    return 0;
}

int builtinFileDateTime(VmState* st)
{
    const FileInfo info = fileEntryOf(st, 1);
    // Cleared first, so that a field not copied from the entry is 0 when the serial is computed.
    DateTimeParts parts{};
    parts.hour = static_cast<std::uint8_t>(info.hour);
    parts.minute = static_cast<std::uint8_t>(info.minute);
    parts.second = static_cast<std::uint8_t>(info.second);
    parts.month = static_cast<std::uint8_t>(info.month);
    parts.day = static_cast<std::uint8_t>(info.day);
    parts.year = static_cast<std::uint16_t>(info.year);
    const double serial = partsToDateSerial(parts);
    vmSetDouble(st, 0, &serial);
    return 0;
}

int builtinFileLen(VmState* st)
{
    vmSetLong(st, 0, static_cast<std::int32_t>(fileEntryOf(st, 1).size));
    return 0;
}

int builtinGetAttr(VmState* st)
{
    // ATTR_NONE marks a plain file inside the file layer and is taken out, so a file without other
    // attributes reports 0.
    vmSetInt(st, 0, static_cast<std::int16_t>(entryOf(st, 1).attributes & ~ATTR_NONE));
    return 0;
}

int builtinSetAttr(VmState* st)
{
    checkSys(st, setFileAttr(fullPathArgument(st, 0).c_str(), attributeArgument(st, 1)));
    return 0;
}

}  // namespace runtime
