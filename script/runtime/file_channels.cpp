/*
 * Holds a run's open files as FileChannel entries in one resizable block and moves bytes between
 * them and the file layer through each entry's buffer. getChannelArg finds an entry by number;
 * requireMode and raisePendingError check it before use. Output gathers in the buffer until it is
 * full or flushed, while input is refilled as soon as its last byte is taken, so the end is known
 * before the next read. Adding an entry resizes the table and removing one shifts the later ones
 * down, so neither pointers nor indexes may be kept across those calls.
 */
#include "script/runtime/file_channels.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "script/runtime/builtin_calls.h"
#include "script/runtime/script_services.h"
#include "script/runtime/vm_errors.h"
#include "script/support/file_io.h"
#include "script/support/file_search.h"

namespace runtime {

namespace {

FileChannel* table(const ScriptServices* services)
{
    // The table is raw storage measured in bytes, and no constructor or destructor runs for its
    // entries. FileChannel therefore has to stay a plain struct, and its buffer must be released
    // by closeChannel before the entry is dropped.
    return reinterpret_cast<FileChannel*>(services->channelTable.data());
}

void freeBuffer(FileChannel& channel)
{
    // Binary channels have no buffer. Clearing the pointer after the release makes a second call
    // do nothing.
    if (!channel.buffer) return;
    qlGlobalUnlock(channel.buffer);
    qlGlobalFree(channel.buffer);
    channel.buffer = nullptr;
}

std::int32_t fileError(support::SysError error)
{
    return static_cast<std::int32_t>(ioErrorNumber(error));
}

}  // namespace

std::int32_t findChannel(const ScriptServices* services, std::int32_t number)
{
    // Without services nothing can be open, so the lookup reports -1 and isFileNumberOpen answers
    // 0. The other table functions read `services` unchecked.
    if (!services) return -1;
    const FileChannel* channels = table(services);
    for (std::int32_t i = 0; i < services->channelCount; ++i)
        if (channels[i].number == number) return i;
    return -1;
}

int isFileNumberOpen(const ScriptServices* services, std::int32_t number)
{
    return findChannel(services, number) >= 0 ? 1 : 0;
}

FileChannel* channelAt(ScriptServices* services, std::int32_t index)
{
    return table(services) + index;
}

FileChannel& getChannelArg(VmState* st, int slot)
{
    std::int32_t index = findChannel(st->services, vmArgInt(st, slot));
    // The next line relies on vmRaiseError not returning: an index of -1 would address an entry
    // before the table.
    if (index < 0) vmRaiseError(st, ERR_BAD_FILE_NUMBER);
    return *channelAt(st->services, index);
}

void raisePendingError(VmState* st, const FileChannel& channel)
{
    if (channel.pendingError) vmRaiseError(st, static_cast<unsigned>(channel.pendingError));
}

void requireMode(VmState* st, const FileChannel& channel, std::int32_t modes)
{
    // `mode` holds a single bit, so a caller accepts several modes by adding them: MODE_INPUT |
    // MODE_BINARY is 33 and lets 1 or 32 pass. An Append channel passes as MODE_OUTPUT.
    if (!(channel.mode & modes)) vmRaiseError(st, ERR_BAD_FILE_MODE);
}

// ---- Output

namespace {

// Writes the full buffer; false when the write failed.
bool writeFullBuffer(FileChannel& channel)
{
    support::SysError error = support::SYS_OK;
    // Writes `fill` bytes rather than bufferLength, because flushChannel also comes here with a
    // partly filled buffer.
    std::int32_t written = support::fileWrite(channel.handle, channel.buffer, channel.fill, error);
    if (written < 0) {
        channel.pendingError = fileError(error);
        return false;
    }
    // A short write without an error from the file layer is taken as a full disk. `fill` stays as
    // it was on both failures, and the pending error keeps later writes from touching the full
    // buffer.
    if (written < channel.fill) {
        channel.pendingError = ERR_DISK_FULL;
        return false;
    }
    channel.fill = 0;
    return true;
}

// `source` null: `count` times `c`.
void bufferedWrite(FileChannel& channel, const char* source, char c, std::int32_t count)
{
    if (channel.pendingError || count <= 0 || !channel.buffer) return;
    while (count > 0) {
        // The buffer is written the moment it fills, so there is room again at the top of each
        // round. With a bufferLength of 128 and 100 bytes waiting, a write of 60 copies 28, writes
        // out 128 and leaves 32 in the buffer.
        std::int32_t room = channel.bufferLength - channel.fill;
        std::int32_t chunk = std::min(room, count);
        unsigned char* to = channel.buffer + channel.fill;
        if (source) {
            std::memcpy(to, source, static_cast<std::size_t>(chunk));
            source += chunk;
        } else {
            std::memset(to, static_cast<unsigned char>(c), static_cast<std::size_t>(chunk));
        }
        channel.fill += chunk;
        count -= chunk;
        if (channel.fill == channel.bufferLength && !writeFullBuffer(channel)) return;
    }
}

}  // namespace

void writeChannel(FileChannel& channel, const char* text, std::int32_t count)
{
    bufferedWrite(channel, text, 0, count);
}

void writeChannelRepeated(FileChannel& channel, char c, std::int32_t count)
{
    bufferedWrite(channel, nullptr, c, count);
}

std::int32_t flushChannel(FileChannel& channel)
{
    // An earlier failure is returned again without another attempt at writing. Append channels are
    // flushed too, since their `mode` is MODE_OUTPUT.
    if (channel.mode != MODE_OUTPUT || channel.fill == 0 || channel.pendingError) return channel.pendingError;
    writeFullBuffer(channel);
    return channel.pendingError;
}

// ---- Input

std::int32_t refillChannel(FileChannel& channel)
{
    support::SysError error = support::SYS_OK;
    // Both counters are cleared before the read, so a failed read leaves an empty buffer instead
    // of the old bytes.
    channel.readPosition = 0;
    channel.fill = 0;
    std::int32_t got = support::fileRead(channel.handle, channel.buffer, channel.bufferLength, error);
    if (got < 0) return fileError(error);
    channel.fill = got;
    // The test for no bytes has to come first: buffer[0] then still holds a byte of the previous
    // block.
    channel.atEnd = got == 0 || channel.buffer[0] == CTRL_Z;
    return 0;
}

unsigned char readChannelChar(FileChannel& channel)
{
    if (channel.pendingError) return 0;
    // The pushed-back character goes before the end test, because it can still be delivered after
    // the file's last byte has been read. Taking it empties the slot.
    if (channel.pushedBack) return std::exchange(channel.pushedBack, 0);
    if (channel.atEnd) {
        channel.pendingError = ERR_INPUT_PAST_END;
        return 0;
    }
    // Counts on a byte being there whenever atEnd is 0, so refillChannel must have run once before
    // the first read.
    unsigned char c = channel.buffer[channel.readPosition++];
    // Looks ahead so that atEnd is already right when this character is returned. With "AB" as the
    // whole file, reading B empties the buffer, the refill gets nothing and sets atEnd, and B is
    // still returned; the read after that leaves error 62 pending.
    if (channel.readPosition >= channel.fill) {
        std::int32_t error = refillChannel(channel);
        if (error) {
            channel.pendingError = error;
            return 0;
        }
    } else if (channel.buffer[channel.readPosition] == CTRL_Z) {
        channel.atEnd = 1;
    }
    return c;
}

void unreadChannelChar(FileChannel& channel, unsigned char c)
{
    // There is one slot: a second call before the next read replaces the first character, and 0
    // stands for an empty slot.
    channel.pushedBack = c;
}

// ---- Files

std::int32_t getFileSizeByHandle(std::int32_t handle)
{
    support::SysError error = support::SYS_OK;
    // The third argument of fileSeek is the origin: 1 is the current position, 2 the end, 0 the
    // start. The position is noted first so that the caller's next read or write goes on where it
    // was.
    std::int32_t here = support::fileSeek(handle, 0, 1, error);
    if (here < 0) return -1;
    std::int32_t size = support::fileSeek(handle, 0, 2, error);
    support::fileSeek(handle, here, 0, error);
    return size;
}

std::int32_t closeChannel(FileChannel& channel)
{
    std::int32_t error = 0;
    // The flush has to come before the handle is closed and the buffer freed. A channel whose
    // error is already pending is not written again and gives 0 here.
    if (channel.mode == MODE_OUTPUT && !channel.pendingError) error = flushChannel(channel);
    support::fileClose(channel.handle);
    freeBuffer(channel);
    return error;
}

std::int32_t removeChannel(ScriptServices* services, std::int32_t index)
{
    FileChannel* channels = table(services);
    // A write error does not keep the channel open: the entry is removed all the same and the
    // error handed back.
    std::int32_t error = closeChannel(channels[index]);
    // Keeps the remaining channels in the order they were opened. With four entries, removing
    // index 1 moves 2 and 3 to 1 and 2.
    std::copy(channels + index + 1, channels + services->channelCount, channels + index);
    --services->channelCount;
    if (services->channelCount == 0)
        services->channelTable.reset();
    else
        services->channelTable.resize(sizeof(FileChannel) * static_cast<std::size_t>(services->channelCount));
    return error;
}

std::int32_t closeAllChannels(ScriptServices* services)
{
    std::int32_t first = 0;
    FileChannel* channels = table(services);
    for (std::int32_t i = 0; i < services->channelCount; ++i) {
        std::int32_t error = closeChannel(channels[i]);
        // Later errors are dropped, but the loop goes on so that each file is closed and each
        // buffer freed.
        if (!first) first = error;
    }
    services->channelCount = 0;
    services->channelTable.reset();
    return first;
}

bool addChannel(ScriptServices* services, const FileChannel& channel)
{
    if (!services->channelTable.resize(sizeof(FileChannel) * static_cast<std::size_t>(services->channelCount + 1)))
        return false;
    // The table is fetched only after the resize, which may have moved it, and the count goes up
    // only once the room exists.
    table(services)[services->channelCount++] = channel;
    return true;
}

std::int32_t openShareable(const char* path, bool accessGiven, std::int32_t& access, std::int32_t sharing,
                           support::SysError& error)
{
    std::int32_t exists = support::fileExists(path, error);
    if (error != support::SYS_OK) return support::FILE_HANDLE_ERROR;
    // Only a missing file is made: records already written stay, also
    // when the file is opened for writing only.
    if (!exists) {
        std::int32_t created = support::fileCreate(path, error);
        if (created < 0) return created;
        support::fileClose(created);
        // A file just made is empty, so access for reading alone is widened to reading and
        // writing. The caller sees the change through `access`.
        if (access == ACCESS_READ) access = ACCESS_READ_WRITE;
        return support::fileOpen(path, access | sharing, error);
    }
    if (accessGiven) return support::fileOpen(path, access | sharing, error);
    // With no access asked for, the widest is tried first. A read-only file typically fails the
    // first two attempts and opens with ACCESS_READ; when all three fail, `error` is that of the
    // last.
    for (std::int32_t tried : {ACCESS_READ_WRITE, ACCESS_WRITE, ACCESS_READ}) {
        std::int32_t handle = support::fileOpen(path, tried | sharing, error);
        if (handle >= 0) {
            access = tried;
            return handle;
        }
    }
    return support::FILE_HANDLE_ERROR;
}

void lockChannelRange(VmState* st, std::int16_t unlock)
{
    FileChannel& channel = getChannelArg(st, 0);
    std::uint64_t offset = 0;
    std::uint64_t length = 0xFFFFFFFFu;
    const int count = vmArgCount(st);
    // Sequential channels skip this and lock the whole range from 0, whatever records were named.
    // One argument does the same in the other modes; two name a single record, three leave out the
    // first, which becomes 1, and four give both ends.
    if ((channel.mode == MODE_RANDOM || channel.mode == MODE_BINARY) && count > 1) {
        // Records (bytes in Binary mode) count from 1.
        std::int32_t first = count == 3 ? 1 : vmArgLong(st, 1);
        std::int32_t last = count == 2 ? first : vmArgLong(st, 2);
        if (first < 1 || last < first) vmRaiseError(st, ERR_BAD_RECORD_NUMBER);
        // Worked in 64 bits so that the products cannot wrap before the check below. Records 3 to
        // 5 of 128 bytes give offset 2 * 128 = 256 and length 3 * 128 = 384.
        offset = static_cast<std::uint64_t>(first) - 1;
        length = static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(first) + 1;
        if (channel.mode == MODE_RANDOM) {
            offset *= static_cast<std::uint64_t>(channel.bufferLength);
            length *= static_cast<std::uint64_t>(channel.bufferLength);
        }
        // lockRange takes 32-bit values, so a range ending beyond them is refused here instead of
        // being cut by the casts.
        if (offset + length > 0xFFFFFFFFu) vmRaiseError(st, ERR_BAD_RECORD_NUMBER);
    }
    raisePendingError(st, channel);
    // A refused lock is the answer to this statement only: the channel
    // stays usable, so that a script can try again.
    support::SysError error = support::lockRange(channel.handle, static_cast<std::uint32_t>(offset),
                                                 static_cast<std::uint32_t>(length), unlock);
    if (error != support::SYS_OK) vmRaiseIoError(st, error);
}

}  // namespace runtime
