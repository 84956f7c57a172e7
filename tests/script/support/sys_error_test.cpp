/*
 * Checks the translation of Windows error numbers into portable SYS_ codes and of file attributes
 * into Windows bits and back. The error tests share the platform's last-error value: setLastError
 * stores a number, sysErrorCode translates whatever is stored, and the fail helpers store and
 * translate in one call. Each check therefore sets the error just before reading it. The attribute
 * tests are plain tables with no shared state.
 */
#include "script/support/sys_error.h"

#include <gtest/gtest.h>

#include "script/support/file_attributes.h"

using namespace support;

TEST(SysErrorMap, EveryListedWindowsErrorInOrder)
{
    // Windows error number and portable code, row by row.
    const struct {
        std::uint32_t windows;
        SysError expected;
    } rows[36] = {
        {2, SYS_NOT_FOUND},       {123, SYS_NOT_FOUND},      {3, SYS_PATH_NOT_FOUND},  {4, SYS_TOO_MANY_FILES},
        {5, SYS_ACCESS_DENIED},   {8, SYS_NO_MEMORY},        {14, SYS_NO_MEMORY},      {15, SYS_BAD_DRIVE},
        {16, SYS_ACCESS_DENIED},  {17, SYS_ACCESS_DENIED},   {18, SYS_NOT_FOUND},      {19, SYS_ACCESS_DENIED},
        {21, SYS_NOT_READY},      {26, SYS_ACCESS_DENIED},   {29, SYS_WRITE_FAULT},    {32, SYS_SHARING},
        {53, SYS_PATH_NOT_FOUND}, {65, SYS_ACCESS_DENIED},   {80, SYS_ACCESS_DENIED},  {82, SYS_ACCESS_DENIED},
        {88, SYS_WRITE_FAULT},    {107, SYS_NOT_READY},      {110, SYS_ACCESS_DENIED}, {145, SYS_ACCESS_DENIED},
        {148, SYS_ACCESS_DENIED}, {30, SYS_READ_FAULT},      {33, SYS_LOCKED},         {34, SYS_NOT_READY},
        {108, SYS_ACCESS_DENIED}, {161, SYS_PATH_NOT_FOUND}, {167, SYS_LOCKED},        {173, SYS_LOCKED},
        {183, SYS_ACCESS_DENIED}, {206, SYS_NOT_FOUND},      {267, SYS_NOT_FOUND},     {1006, SYS_ACCESS_DENIED},
    };
    // Comparing by index pins the order of sysErrorMap as well as its content, and the last check
    // runs the same number through the lookup. A row moved in the map has to move in the table
    // above too.
    for (std::size_t i = 0; i < 36; ++i) {
        EXPECT_EQ(sysErrorMap[i].windowsError, rows[i].windows) << "row " << i;
        EXPECT_EQ(sysErrorMap[i].error, rows[i].expected) << "row " << i;
        platform::setLastError(rows[i].windows);
        EXPECT_EQ(sysErrorCode(), rows[i].expected) << "Windows error " << rows[i].windows;
    }
}

TEST(SysErrorMap, AnExistingFileIsAccessDeniedAndUnlistedErrorsAreOther)
{
    // Both numbers share their code with plain access denied (5), so a caller can't tell from the
    // code alone that the file was already there.
    for (const std::uint32_t windows : {80u, 183u}) {
        platform::setLastError(windows);
        EXPECT_EQ(sysErrorCode(), SYS_ACCESS_DENIED);
    }
    // Disk full, no error at all, invalid parameter, invalid time.
    for (const std::uint32_t windows : {39u, 112u, 0u, 87u, 1901u}) {
        // Zero gives SYS_OTHER too, so the code means something only after a call has failed.
        platform::setLastError(windows);
        EXPECT_EQ(sysErrorCode(), SYS_OTHER) << windows;
    }
}

TEST(SysErrorMap, FailureHelpersRecordTheLastError)
{
    EXPECT_EQ(failWith(platform::ERROR_LOCK_VIOLATION), SYS_LOCKED);
    EXPECT_EQ(platform::lastError(), platform::ERROR_LOCK_VIOLATION);
    EXPECT_EQ(failWithErrno(ENOTEMPTY), SYS_ACCESS_DENIED);
    // ENOENT alone can't say which part of the path is missing, so the helper needs the path: the
    // first has no parent directory, while the parent of the second is the root.
    EXPECT_EQ(failWithPathErrno(ENOENT, "/no-such-directory-here/file"), SYS_PATH_NOT_FOUND);
    EXPECT_EQ(failWithPathErrno(ENOENT, "/no-such-file-here"), SYS_NOT_FOUND);
}

TEST(FileAttributes, ConversionToAndFromWindowsBits)
{
    // Five bits keep their places: 0x01 + 0x02 + 0x04 + 0x10 + 0x20 = 0x37. ATTR_NONE moves to
    // 0x80, and the rest are dropped, so all bits set gives 0x37 + 0x80 = 0xB7.
    const struct {
        std::uint32_t attr, native;
    } toNative[] = {
        {ATTR_NORMAL, 0},
        {ATTR_READONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY | ATTR_ARCHIVE, 0x37},
        {ATTR_NONE, 0x80},
        {ATTR_VOLUME, 0},
        {ATTR_READONLY | ATTR_ARCHIVE | ATTR_NONE, 0xA1},
        {0xFF9E, 0x16},  // every bit but read-only, archive and none: hidden, system, directory
        {0xFFFFFFFF, 0xB7},
    };
    for (const auto& c : toNative) EXPECT_EQ(attrToNative(c.attr), c.native) << c.attr;

    // On the way back 0x80 becomes 0x40, so all bits set gives 0x37 + 0x40 = 0x77.
    const struct {
        std::uint32_t native, attr;
    } fromNative[] = {
        {0x80, ATTR_NONE},      {0x21, ATTR_READONLY | ATTR_ARCHIVE},
        {0x10, ATTR_DIRECTORY}, {0x08 | 0x40 | 0x100 | 0x400, 0},  // bits without an ATTR counterpart
        {0xFFFFFFFF, 0x77},
    };
    for (const auto& c : fromNative) EXPECT_EQ(attrFromNative(c.native), c.attr) << c.native;
}
