/*
 * Implements the script statements and functions that open, close, position, measure and lock file
 * channels, and the one that copies files. Opening builds a channel record from the clauses, the
 * file and a buffer, and adds it to the context's services; the other channel routines find it
 * there by its file number. Input and Output channels are buffered, so their logical position is
 * worked out from the file position and the buffer, while the remaining modes keep a position of
 * their own. Failures are raised as script errors and do not return to the calling routine.
 */
#include "script/runtime/channel_statements.h"

#include <cstring>
#include <string>
#include <utility>

#include "platform/byte_codec.h"
#include "script/runtime/builtin_calls.h"
#include "script/runtime/file_channels.h"
#include "script/runtime/script_services.h"
#include "script/runtime/string_values.h"
#include "script/runtime/vm_errors.h"
#include "script/support/file_io.h"
#include "script/support/file_search.h"
#include "script/support/file_system.h"

namespace runtime {

namespace {

constexpr unsigned ERR_BAD_FILE_NAME = 64;

// A path argument as a C string; a NUL inside would name another file.
std::string pathArg(VmState* st, int slot)
{
    // The text is copied out while the string is locked, so the returned path does not depend on
    // the script's string any more.
    LockedStringText text(st, platform::get16(vmArgAddress(st, slot)));
    std::string path(text.view());
    if (path.find('\0') != std::string::npos) vmRaiseError(st, ERR_BAD_FILE_NAME);
    return path;
}

void raiseIf(VmState* st, support::SysError error)
{
    if (error != support::SYS_OK) vmRaiseIoError(st, error);
}

// The file of an open under way, closed unless it is handed to a channel.
class OpenedFile {
public:
    OpenedFile() = default;
    // Two owners of one handle would close it twice, so the object cannot be copied.
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;
    ~OpenedFile()
    {
        if (handle_ >= 0) support::fileClose(handle_);
    }
    // A second attempt to open may follow a failed one, as for Append; a file held from before is
    // closed first.
    void reset(std::int32_t handle)
    {
        if (handle_ >= 0) support::fileClose(handle_);
        handle_ = handle;
    }
    std::int32_t get() const { return handle_; }
    // Leaves the error handle behind, so the destructor finds nothing to close once the channel
    // owns the file.
    std::int32_t release() { return std::exchange(handle_, support::FILE_HANDLE_ERROR); }

private:
    std::int32_t handle_ = support::FILE_HANDLE_ERROR;
};

// The buffer of an open under way.
class ChannelBuffer {
public:
    explicit ChannelBuffer(std::int32_t length)
        : block_(length > 0 ? qlGlobalAlloc(QL_GMEM_MOVEABLE | QL_GMEM_DDESHARE, static_cast<std::size_t>(length))
                            : nullptr)
    {
    }
    ChannelBuffer(const ChannelBuffer&) = delete;
    ChannelBuffer& operator=(const ChannelBuffer&) = delete;
    ~ChannelBuffer() { qlGlobalFree(block_); }
    // The block stays locked, because the channel stores this address and a moveable block could
    // move once it is unlocked.
    unsigned char* lock() { return static_cast<unsigned char*>(qlGlobalLock(block_)); }
    bool valid() const { return block_ != nullptr; }
    void release() { block_ = nullptr; }

private:
    QlGlobalHandle block_;
};

// Sharing of the lock clause: none, Shared, Lock Read, Lock Write, Lock
// Read Write.
constexpr std::int32_t SHARING_OF_LOCK[] = {support::OF_SHARE_EXCLUSIVE, support::OF_SHARE_DENY_NONE,
                                            support::OF_SHARE_DENY_READ, support::OF_SHARE_DENY_WRITE,
                                            support::OF_SHARE_EXCLUSIVE};

// Creates (or truncates) the file, then opens it with `mode`.
std::int32_t createThenOpen(const char* path, std::int32_t mode, support::SysError& error)
{
    // Creating takes neither an access mode nor a sharing mode, so the new handle is closed again
    // and the file reopened with the wanted ones. A failed create returns its negative handle with
    // error set.
    std::int32_t created = support::fileCreate(path, error);
    if (created < 0) return created;
    support::fileClose(created);
    return support::fileOpen(path, mode, error);
}

// Positions an Append channel's file at its end, on a trailing Ctrl-Z when
// there is one, so that appended text replaces it.
support::SysError seekToAppend(std::int32_t handle)
{
    // In a file of 10 bytes the last one is read at offset 9, which leaves the position at 10, the
    // end. If that byte is Ctrl-Z the position goes back to 9. An empty file has no last byte and
    // is already in place.
    support::SysError error = support::SYS_OK;
    std::int32_t size = support::fileSeek(handle, 0, 2, error);
    if (size <= 0) return error;
    unsigned char last = 0;
    if (support::fileSeek(handle, size - 1, 0, error) < 0) return error;
    if (support::fileRead(handle, &last, 1, error) < 0) return error;
    if (last == CTRL_Z) support::fileSeek(handle, size - 1, 0, error);
    return error;
}

// The result is 0 so that callers can return it directly.
int closeError(VmState* st, std::int32_t error)
{
    if (error) vmRaiseError(st, static_cast<unsigned>(error));
    return 0;
}

std::int32_t currentPosition(VmState* st, const FileChannel& channel)
{
    support::SysError error = support::SYS_OK;
    // Moving by 0 from the current place reports the position without changing it.
    std::int32_t here = support::fileSeek(channel.handle, 0, 1, error);
    if (here < 0) vmRaiseIoError(st, error);
    return here;
}

std::int32_t currentSize(VmState* st, const FileChannel& channel)
{
    std::int32_t size = getFileSizeByHandle(channel.handle);
    if (size < 0) vmRaiseIoError(st, support::sysErrorCode());
    return size;
}

// The 0-based byte offset of the next character of an Input or Output
// channel: the file position less what the buffer holds back or keeps.
std::int32_t bufferedOffset(VmState* st, const FileChannel& channel)
{
    std::int32_t here = currentPosition(st, channel);
    // Input: with the file at 512 after a fill of 512 bytes, of which 100 are read, the offset is
    // 512 - 512 + 100 = 100. Output: with the file at 1024 and 30 bytes waiting in the buffer, it
    // is 1054.
    return channel.mode == MODE_INPUT ? here - channel.fill + channel.readPosition : here + channel.fill;
}

}  // namespace

int builtinOpen(VmState* st)
{
    // The low byte is the mode, the next four bits the access clause and the top four the lock
    // clause: 0x2301 means mode 1, access 3 and lock 2.
    const std::uint16_t clauses = vmArgImmediate(st, 0);
    const std::int32_t mode = clauses & 0xFF;
    const std::int32_t accessClause = (clauses >> 8) & 0xF;
    const std::int32_t lockClause = (clauses >> 12) & 0xF;

    const std::int16_t number = vmArgInt(st, 2);
    if (number < 1 || number > MAX_FILE_NUMBER || isFileNumberOpen(st->services, number))
        vmRaiseError(st, ERR_BAD_FILE_NUMBER);
    if (!st->services) vmRaiseError(st, ERR_INTERNAL);
    char path[support::SYS_MAX_PATH];
    raiseIf(st, support::fullPath(pathArg(st, 1).c_str(), path, sizeof path));

    // The clause word in slot 0 is not counted, so a count of 3 means that slot 3 holds a record
    // length.
    std::int32_t recordLength = vmArgCount(st) >= 3 ? vmArgInt(st, 3) : DEFAULT_RECORD_LENGTH;
    // This must precede the table lookup, since SHARING_OF_LOCK has five entries but the clause
    // could be as high as 15. A length of 0 passes here; Random refuses it below and the other
    // modes replace it.
    if (recordLength < 0 || accessClause > 3 || lockClause > 4) vmRaiseError(st, ERR_ILLEGAL_CALL);
    const std::int32_t sharing = SHARING_OF_LOCK[lockClause];
    // Clauses 1 to 3 map to access values 0 to 2. Without a clause read access is only a starting
    // value, and openShareable is told separately that none was given.
    std::int32_t access = accessClause == 0 ? ACCESS_READ : accessClause - 1;

    OpenedFile file;
    support::SysError error = support::SYS_OK;
    std::int32_t effectiveMode = mode;
    switch (mode) {
        case MODE_INPUT:
            file.reset(support::fileOpen(path, support::OF_READ | sharing, error));
            access = ACCESS_READ;
            break;
        case MODE_OUTPUT:
            file.reset(createThenOpen(path, support::OF_WRITE | sharing, error));
            access = ACCESS_WRITE;
            break;
        case MODE_RANDOM:
            if (recordLength == 0) vmRaiseError(st, ERR_ILLEGAL_CALL);
            file.reset(openShareable(path, accessClause != 0, access, sharing, error));
            break;
        case MODE_APPEND:
            // Opened for reading as well, although the channel only writes, because seekToAppend
            // has to look at the last byte.
            file.reset(support::fileOpen(path, support::OF_READWRITE | sharing, error));
            // Only a missing file is made: one that exists but cannot be
            // opened must not be truncated.
            if (file.get() < 0 && error == support::SYS_NOT_FOUND)
                file.reset(createThenOpen(path, support::OF_READWRITE | sharing, error));
            // The assignment also replaces the "not found" left by the first attempt, which would
            // otherwise be able to reach the check after the switch.
            if (file.get() >= 0) error = seekToAppend(file.get());
            access = ACCESS_WRITE;
            // From here on the channel behaves as an Output channel; only openedMode remembers
            // that it was Append.
            effectiveMode = MODE_OUTPUT;
            break;
        case MODE_BINARY:
            file.reset(openShareable(path, accessClause != 0, access, sharing, error));
            // Any length in the statement is ignored, so positions in Binary mode count bytes.
            recordLength = 1;
            break;
        default:
            vmRaiseError(st, ERR_BAD_FILE_MODE);
    }
    raiseIf(st, error);
    // Catches an open that failed without giving an error code.
    if (file.get() < 0) vmRaiseIoError(st, support::SYS_OTHER);
    // Keeps the length above zero, which builtinLoc relies on when it divides by it.
    if (recordLength == 0) recordLength = DEFAULT_RECORD_LENGTH;

    FileChannel channel{};
    channel.number = number;
    channel.openedMode = mode;
    channel.mode = effectiveMode;
    channel.handle = file.get();
    channel.bufferLength = recordLength;
    channel.access = access;
    channel.sizeAtOpen = -1;
    channel.printColumn = 1;
    channel.pendingSeparator = ';';

    // Binary mode reads and writes the file directly; every other mode
    // needs its buffer, also for a record length of 1.
    ChannelBuffer buffer(mode == MODE_BINARY ? 0 : recordLength);
    if (mode != MODE_BINARY) {
        if (!buffer.valid()) vmRaiseError(st, ERR_OUT_OF_MEMORY);
        channel.buffer = buffer.lock();
    }
    if (mode == MODE_INPUT) {
        channel.sizeAtOpen = getFileSizeByHandle(channel.handle);
        // The first block is read at once, so an unreadable file raises its error in the Open
        // statement and not at the first Input.
        if (std::int32_t readError = refillChannel(channel)) vmRaiseError(st, static_cast<unsigned>(readError));
    }
    // The guards are released only after the channel has been added. Until then they still own the
    // file and the buffer, and no failure may leave them released.
    if (!addChannel(st->services, channel)) vmRaiseError(st, ERR_OUT_OF_MEMORY);
    file.release();
    buffer.release();
    return 0;
}

int builtinClose(VmState* st)
{
    const int count = vmArgCount(st);
    if (count == 0) return closeError(st, closeAllChannels(st->services));
    for (int i = 0; i < count; ++i) {
        // Each number is looked up after the previous channel is gone, so naming one twice raises
        // an error the second time. Channels closed before a bad number stay closed.
        std::int32_t index = findChannel(st->services, vmArgInt(st, i));
        if (index < 0) vmRaiseError(st, ERR_BAD_FILE_NUMBER);
        closeError(st, removeChannel(st->services, index));
    }
    return 0;
}

int builtinReset(VmState* st)
{
    if (!st->services) return 0;
    return closeError(st, closeAllChannels(st->services));
}

// Returns the lowest free number but does not reserve it: two calls without an Open in between
// give the same answer.
int builtinFreeFile(VmState* st)
{
    for (std::int16_t n = 1; n < MAX_FILE_NUMBER; ++n) {
        if (!isFileNumberOpen(st->services, n)) {
            vmSetInt(st, 0, n);
            return 0;
        }
    }
    vmRaiseError(st, ERR_TOO_MANY_FILES);
}

int builtinFileAttr(VmState* st)
{
    const FileChannel& channel = getChannelArg(st, 1);
    switch (vmArgInt(st, 2)) {
        case 1:
            // The opened mode is reported, so an Append channel does not show up as Output.
            vmSetInt(st, 0, static_cast<std::int16_t>(channel.openedMode));
            return 0;
        case 2:
            vmSetInt(st, 0, static_cast<std::int16_t>(channel.handle));
            return 0;
        default:
            vmRaiseError(st, ERR_ILLEGAL_CALL);
    }
}

int builtinEof(VmState* st)
{
    const FileChannel& channel = getChannelArg(st, 1);
    vmSetInt(st, 0, channelExhausted(channel) ? -1 : 0);
    return 0;
}

int builtinLoc(VmState* st)
{
    const FileChannel& channel = getChannelArg(st, 1);
    std::int32_t loc = channel.position;
    // Buffered channels report whole records passed: offset 1300 with a length of 512 gives 2. The
    // others already count in records.
    if (channel.mode == MODE_INPUT || channel.mode == MODE_OUTPUT)
        loc = static_cast<std::int32_t>(static_cast<std::uint32_t>(bufferedOffset(st, channel)) /
                                        static_cast<std::uint32_t>(channel.bufferLength));
    vmSetLong(st, 0, loc);
    return 0;
}

int builtinLof(VmState* st)
{
    const FileChannel& channel = getChannelArg(st, 1);
    std::int32_t lof = 0;
    // An Input channel keeps the size it had when it was opened, even if the file grows. For
    // Output the bytes still in the buffer are added: 100 on disk and 20 waiting at the end of the
    // file give 120.
    if (channel.mode == MODE_INPUT)
        lof = channel.sizeAtOpen;
    else if (channel.mode == MODE_OUTPUT)
        lof = currentSize(st, channel) + channel.fill;
    else
        lof = currentSize(st, channel);
    vmSetLong(st, 0, lof);
    return 0;
}

int builtinSeekFunction(VmState* st)
{
    const FileChannel& channel = getChannelArg(st, 1);
    std::int32_t next = channel.position;
    if (channel.mode == MODE_INPUT || channel.mode == MODE_OUTPUT) next = bufferedOffset(st, channel);
    // Positions are kept from 0 but scripts count from 1, so a freshly opened file reports 1.
    vmSetLong(st, 0, next + 1);
    return 0;
}

int builtinSeekStatement(VmState* st)
{
    const std::int32_t position = vmArgLong(st, 1);
    if (position < 1) vmRaiseError(st, ERR_BAD_RECORD_NUMBER);
    FileChannel& channel = getChannelArg(st, 0);
    support::SysError error = support::SYS_OK;
    switch (channel.mode) {
        case MODE_INPUT:
            if (support::fileSeek(channel.handle, position - 1, 0, error) < 0) vmRaiseIoError(st, error);
            // A character pushed back before the move belongs to the old place, and so does the
            // buffer, which is filled again from the new one.
            channel.pushedBack = 0;
            if (std::int32_t readError = refillChannel(channel)) vmRaiseError(st, static_cast<unsigned>(readError));
            break;
        case MODE_OUTPUT:
            // Waiting text must reach the file before the position changes, or it would be written
            // at the new place. A failed write is raised before the move.
            flushChannel(channel);
            raisePendingError(st, channel);
            if (support::fileSeek(channel.handle, position - 1, 0, error) < 0) vmRaiseIoError(st, error);
            channel.fill = 0;
            break;
        default:
            // Only the stored position changes; the file itself is not moved here.
            channel.position = position - 1;
            break;
    }
    return 0;
}

int builtinWidth(VmState* st)
{
    const std::int16_t width = vmArgInt(st, 1);
    if (width < 0 || width > 255) vmRaiseError(st, ERR_ILLEGAL_CALL);
    FileChannel& channel = getChannelArg(st, 0);
    // Append channels pass this test too, because their mode is Output.
    requireMode(st, channel, MODE_OUTPUT);
    channel.width = width;
    return 0;
}

int builtinLock(VmState* st)
{
    // Locking and unlocking share one routine; the last argument is 0 to lock and 1 to unlock.
    lockChannelRange(st, 0);
    return 0;
}

int builtinUnlock(VmState* st)
{
    lockChannelRange(st, 1);
    return 0;
}

int builtinFileCopy(VmState* st)
{
    const std::string source = pathArg(st, 0);
    const std::string destination = pathArg(st, 1);
    // A third argument of 1 keeps an existing destination: the statement then ends without copying
    // and without an error. With any other value, or none, the copy is tried at once.
    if (vmArgCount(st) >= 3 && vmArgInt(st, 2) == 1) {
        support::SysError error = support::SYS_OK;
        std::int32_t exists = support::fileExists(destination.c_str(), error);
        raiseIf(st, error);
        if (exists) return 0;
    }
    raiseIf(st, support::duplicateFile(source.c_str(), destination.c_str()));
    return 0;
}

}  // namespace runtime
