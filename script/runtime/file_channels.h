// File channels: the files a script opens under numbers 1 to 255, each with
// its own buffer, print column and pending error, kept in the channel table
// of the run's ScriptServices.
//
// Buffered operations do not raise: a failure becomes the channel's pending
// error, which the statement that meets it raises (raisePendingError), and
// which stays until the channel is closed.
#pragma once

#include <cstdint>

#include "include/quilrun.h"
#include "script/support/sys_error.h"

namespace runtime {

struct ScriptServices;

enum ChannelMode : std::int32_t {
    MODE_INPUT = 1,
    MODE_OUTPUT = 2,
    MODE_RANDOM = 4,
    MODE_APPEND = 8,
    MODE_BINARY = 32,
};

enum ChannelAccess : std::int32_t { ACCESS_READ = 0, ACCESS_WRITE = 1, ACCESS_READ_WRITE = 2 };

constexpr std::int32_t MAX_FILE_NUMBER = 255;
constexpr std::int32_t DEFAULT_RECORD_LENGTH = 128;
constexpr unsigned char CTRL_Z = 26;

// Channel errors beyond those of vm_errors.h.
enum ChannelError : std::uint16_t {
    ERR_BAD_FILE_NUMBER = 52,
    ERR_BAD_FILE_MODE = 54,
    ERR_BAD_RECORD_LENGTH = 59,
    ERR_DISK_FULL = 61,
    ERR_INPUT_PAST_END = 62,
    ERR_BAD_RECORD_NUMBER = 63,
    ERR_TOO_MANY_FILES = 67,
    ERR_PATH_FILE_ACCESS = 75,
};

struct FileChannel {
    std::int32_t number;
    std::int32_t openedMode;  // what fileattr reports; Append stays 8
    std::int32_t mode;        // Append works as Output
    std::int32_t handle;
    std::int32_t atEnd;  // no character is left to read
    // A locked movable block of bufferLength bytes; none in Binary mode,
    // which goes straight to the file.
    unsigned char* buffer;
    std::int32_t bufferLength;  // the record length
    // Input: bytes in the buffer; Output: bytes waiting to be written;
    // Random: bytes of the current record.
    std::int32_t fill;
    std::int32_t readPosition;
    std::int32_t sizeAtOpen;  // Input only, else -1
    std::int32_t pendingError;
    std::int32_t printColumn;
    char pendingSeparator;
    std::int32_t width;     // line width of print #, 0 for none
    std::int32_t position;  // Random: next record, Binary: next byte, from 0
    std::int32_t access;
    unsigned char pushedBack;  // 0 for none
};

// The table: lookups by file number.
std::int32_t findChannel(const ScriptServices* services, std::int32_t number);
int isFileNumberOpen(const ScriptServices* services, std::int32_t number);
FileChannel* channelAt(ScriptServices* services, std::int32_t index);
// The channel of the file number in the Integer argument `slot`; 52 when it
// is not open. The pointer holds until a channel is opened or closed.
FileChannel& getChannelArg(VmState* st, int slot);
// Raises the channel's pending error, if any.
void raisePendingError(VmState* st, const FileChannel& channel);
// Raises 54 unless the channel's effective mode is one of `modes` (bits).
void requireMode(VmState* st, const FileChannel& channel, std::int32_t modes);

// Buffered output of `count` bytes of `text`, or of `count` times the
// character `c`.
void writeChannel(FileChannel& channel, const char* text, std::int32_t count);
void writeChannelRepeated(FileChannel& channel, char c, std::int32_t count);
// Writes the bytes waiting in an Output channel's buffer; a failure becomes
// the pending error, which is returned (0 when none).
std::int32_t flushChannel(FileChannel& channel);

// Buffered input with one character of look-ahead: 0 with a pending error,
// and error 62 pending when the end had been reached.
unsigned char readChannelChar(FileChannel& channel);
void unreadChannelChar(FileChannel& channel, unsigned char c);
// True when no character is left, a pushed-back one included.
inline bool channelExhausted(const FileChannel& channel)
{
    return channel.atEnd && channel.pushedBack == 0;
}
// Reads the next buffer of an Input channel from the file's position; the
// end flag comes on when it gets no byte or begins with Ctrl-Z. Returns the
// file layer's error, 0 when none.
std::int32_t refillChannel(FileChannel& channel);

// The size found by seeking to the end and back; -1 on failure.
std::int32_t getFileSizeByHandle(std::int32_t handle);

// Writes what an Output channel holds, closes the file and frees the
// buffer. Returns the error of writing the waiting bytes (0 when none), so
// that a close can report data it could not write.
std::int32_t closeChannel(FileChannel& channel);
// Closes every channel in table order and frees the table; the first
// error of closeChannel.
std::int32_t closeAllChannels(ScriptServices* services);
// Closes the channel at `index` and removes it from the table.
std::int32_t removeChannel(ScriptServices* services, std::int32_t index);
// Appends a channel to the table; false when there is no memory.
bool addChannel(ScriptServices* services, const FileChannel& channel);

// Opens a Random or Binary file: created when missing, else opened with
// the access asked for or the widest one that works. `access` is updated to
// what was used; -1 with `error` set on failure.
std::int32_t openShareable(const char* path, bool accessGiven, std::int32_t& access, std::int32_t sharing,
                           support::SysError& error);

// lock (unlock 0) and unlock (unlock 1) of the channel in slot 0.
void lockChannelRange(VmState* st, std::int16_t unlock);

}  // namespace runtime
