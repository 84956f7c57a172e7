/*
 * Moves a script variable between memory and a file open in Random or Binary mode. The get and put
 * built-ins check the channel and seek, then a table indexed by type code picks the transfer
 * routine; user types and arrays come back through the same tables for their members and elements.
 * Random transfers pass through the channel's record buffer, which get fills before the walk and
 * put writes out after it, while Binary transfers go straight to the file. Routines leave failures
 * in the channel's pendingError, which is raised once the walk has ended.
 */
#include "script/runtime/record_files.h"

#include <cstring>
#include <string>

#include "platform/byte_codec.h"
#include "script/pcode/module_format.h"
#include "script/runtime/array_values.h"
#include "script/runtime/block_heap.h"
#include "script/runtime/builtin_calls.h"
#include "script/runtime/file_channels.h"
#include "script/runtime/module_reader.h"
#include "script/runtime/public_data.h"
#include "script/runtime/string_values.h"
#include "script/runtime/vm_errors.h"
#include "script/support/file_io.h"

namespace runtime {

namespace {

bool isRandom(const FileChannel& channel)
{
    return channel.mode == MODE_RANDOM;
}

// The bytes read; fewer than `count` only at the end of a Binary file or
// with an error pending.
std::int32_t readRecordBytes(FileChannel& channel, unsigned char* destination, std::int32_t count)
{
    if (isRandom(channel)) {
        // A Random item is taken whole or not at all. With 10 bytes in the buffer and 8 used, a
        // 4-byte item finds only 2 left, so it sets the error and leaves the destination
        // untouched.
        if (channel.fill - channel.readPosition < count) {
            channel.pendingError = ERR_BAD_RECORD_LENGTH;
            return 0;
        }
        std::memcpy(destination, channel.buffer + channel.readPosition, static_cast<std::size_t>(count));
        channel.readPosition += count;
        return count;
    }
    support::SysError error = support::SYS_OK;
    std::int32_t got = support::fileRead(channel.handle, destination, count, error);
    if (got < 0) {
        channel.pendingError = static_cast<std::int32_t>(ioErrorNumber(error));
        return 0;
    }
    channel.position += got;
    // A short read is no error in Binary mode; the flag makes transferGoesOn stop before the next
    // member or element.
    if (got < count) channel.atEnd = 1;
    return got;
}

void writeRecordBytes(FileChannel& channel, const unsigned char* source, std::int32_t count)
{
    if (isRandom(channel)) {
        // During a put, readPosition serves as the write position in the record buffer. With a
        // record length of 10 and 8 bytes placed, a 4-byte item would end at 12 and is refused
        // before anything is copied.
        if (channel.readPosition + count > channel.bufferLength) {
            channel.pendingError = ERR_BAD_RECORD_LENGTH;
            return;
        }
        std::memcpy(channel.buffer + channel.readPosition, source, static_cast<std::size_t>(count));
        channel.readPosition += count;
        // builtinPut writes out exactly fill bytes, so fill has to follow each item placed.
        channel.fill = channel.readPosition;
        return;
    }
    support::SysError error = support::SYS_OK;
    std::int32_t written = support::fileWrite(channel.handle, source, count, error);
    if (written < 0) {
        channel.pendingError = static_cast<std::int32_t>(ioErrorNumber(error));
        return;
    }
    channel.position += written;
    // The position has already moved by the bytes that did reach the file.
    if (written < count) channel.pendingError = ERR_DISK_FULL;
}

// One transfer routine per type code: (state, channel, data, type index,
// depth), depth 0 for the statement's own variable.
using ItemRoutine = void (*)(VmState*, FileChannel&, unsigned char*, std::uint16_t, int);

template <std::int32_t Size>
void getBytes(VmState*, FileChannel& channel, unsigned char* data, std::uint16_t, int)
{
    readRecordBytes(channel, data, Size);
}

template <std::int32_t Size>
void putBytes(VmState*, FileChannel& channel, unsigned char* data, std::uint16_t, int)
{
    writeRecordBytes(channel, data, Size);
}

// Stands in both tables for the type codes that cannot be transferred, so a put of such a type
// fails with the same error as a get.
void getBadType(VmState*, FileChannel& channel, unsigned char*, std::uint16_t, int)
{
    channel.pendingError = ERR_ILLEGAL_CALL;
}

// Strings carry a 16-bit length in Random records and inside types; a
// Binary get of a plain String variable reads as many bytes as it holds.
void getStringItem(VmState* st, FileChannel& channel, unsigned char* data, std::uint16_t, int depth)
{
    std::int32_t length = 0;
    if (isRandom(channel) || depth > 0) {
        unsigned char prefix[2];
        readRecordBytes(channel, prefix, 2);
        if (channel.pendingError) return;
        length = platform::get16(prefix);
    } else {
        // The block ends the hold on the old text before its handle is freed below.
        LockedStringText old(st, platform::get16(data));
        length = static_cast<std::int32_t>(old.view().size());
    }
    // The old string goes before the new one is read, and the handle is zeroed at once, so each
    // early return below leaves the variable with handle 0 and not with a freed one.
    vmFreeString(st, platform::get16(data));
    platform::put16(data, 0);
    if (length == 0) return;
    if (length > MAX_STRING_LENGTH) {
        channel.pendingError = ERR_STRING_SPACE;
        return;
    }
    // Read first, so that a string cut short by the end of the file holds
    // only the bytes there were.
    std::string bytes(static_cast<std::size_t>(length), '\0');
    // In a Random record, a length larger than the bytes left in the buffer sets the pending error
    // here, and the variable stays at 0.
    std::int32_t got = readRecordBytes(channel, reinterpret_cast<unsigned char*>(bytes.data()), length);
    if (channel.pendingError || got == 0) return;
    std::uint16_t handle = makeString(st->heap, bytes.data(), static_cast<std::size_t>(got));
    if (!handle) {
        channel.pendingError = ERR_STRING_SPACE;
        return;
    }
    platform::put16(data, handle);
}

void putStringItem(VmState* st, FileChannel& channel, unsigned char* data, std::uint16_t, int depth)
{
    LockedStringText text(st, platform::get16(data));
    const std::string_view bytes = text.view();
    // In a Random record "abc" takes 5 bytes, 2 for the length and 3 for the text. A plain string
    // put to a Binary file is written as its 3 bytes alone, so a get needs a variable already
    // holding 3 characters to read it back.
    if (isRandom(channel) || depth > 0) {
        unsigned char prefix[2];
        platform::put16(prefix, static_cast<std::uint16_t>(bytes.size()));
        writeRecordBytes(channel, prefix, 2);
    }
    // If the length did not fit, the text must not follow it, since it could still be placed when
    // it is shorter than the prefix.
    if (!channel.pendingError)
        writeRecordBytes(channel, reinterpret_cast<const unsigned char*>(bytes.data()),
                         static_cast<std::int32_t>(bytes.size()));
}

// Declared ahead because the tables below name them, while their definitions reach the tables
// again through transferUserType.
void getUserType(VmState* st, FileChannel& channel, unsigned char* data, std::uint16_t typeIndex, int depth);
void putUserType(VmState* st, FileChannel& channel, unsigned char* data, std::uint16_t typeIndex, int depth);

// The position in the table is the type code, so the order of entries must match the codes; code
// 7, a user type, leads to getUserType.
constexpr ItemRoutine GET_ITEMS[] = {getBadType,  getBytes<2>, getBytes<4>, getStringItem, getBytes<4>,
                                     getBytes<8>, getBadType,  getUserType, getBadType};
constexpr ItemRoutine PUT_ITEMS[] = {getBadType,  putBytes<2>, putBytes<4>, putStringItem, putBytes<4>,
                                     putBytes<8>, getBadType,  putUserType, getBadType};

ItemRoutine itemRoutine(const ItemRoutine (&table)[9], std::uint16_t typeCode)
{
    // Codes past the end of the table are refused like the unsupported ones inside it.
    return typeCode < 9 ? table[typeCode] : getBadType;
}

// Reading a Binary file stops at its end; a Random record is read whole
// before its members are taken, so only an error stops them, as it stops
// writing.
bool transferGoesOn(const FileChannel& channel, bool reading)
{
    return !channel.pendingError && !(reading && channel.atEnd && !isRandom(channel));
}

// The header comes apart from the elements because an array member's header lies in the constant
// pool while its elements lie inside the user type's data.
void transferArrayElements(VmState* st, FileChannel& channel, const unsigned char* header, unsigned char* elements,
                           int depth, bool reading)
{
    const ItemRoutine routine = itemRoutine(reading ? GET_ITEMS : PUT_ITEMS, arrayElementType(header));
    const std::uint32_t count = arrayElementCount(header);
    const std::uint16_t size = arrayElementSize(header);
    // The header may hold an engine-wide id, but transferUserType walks the running module's
    // image, so the id is turned into that module's index first. Where none is found, the header's
    // own index is passed on.
    std::uint16_t index = imageTypeIndex(st->module, arrayElementType(header), arrayElementIndex(header));
    if (index == NO_IMAGE_TYPE) index = arrayElementIndex(header);
    // The raised depth makes string elements carry their length. When the transfer stops early,
    // the elements not yet reached keep their values.
    for (std::uint32_t i = 0; i < count && transferGoesOn(channel, reading); ++i)
        routine(st, channel, elements + std::size_t{i} * size, index, depth + 1);
}

// A user type cannot be moved as one block, because a String member holds only a 16-bit handle in
// the data; each member therefore goes through the routine for its own type.
void transferUserType(VmState* st, FileChannel& channel, unsigned char* data, std::uint16_t typeIndex, int depth,
                      bool reading)
{
    MemberCursor m;
    for (bool more = memberCursorFirst(st->image, typeIndex, m); more && transferGoesOn(channel, reading);
         more = memberCursorNext(m)) {
        unsigned char* at = data + m.offset;
        if (pcode::isArrayType(m.typeWord))
            transferArrayElements(st, channel, st->constantPool + m.bounds, at, depth, reading);
        else
            itemRoutine(reading ? GET_ITEMS : PUT_ITEMS, pcode::typeCode(m.typeWord))(st, channel, at, m.typeIndex,
                                                                                      depth + 1);
    }
}

void getUserType(VmState* st, FileChannel& channel, unsigned char* data, std::uint16_t typeIndex, int depth)
{
    transferUserType(st, channel, data, typeIndex, depth, true);
}

void putUserType(VmState* st, FileChannel& channel, unsigned char* data, std::uint16_t typeIndex, int depth)
{
    transferUserType(st, channel, data, typeIndex, depth, false);
}

// The checks and positioning both statements share; the 0-based record (or
// byte) to transfer.
std::int32_t recordArgument(VmState* st, const FileChannel& channel)
{
    // Without a record argument the transfer goes on at the channel's position, which is already
    // 0-based; a given number counts from 1, so record 1 becomes 0.
    if (vmArgCount(st) < 3) return channel.position;
    const std::int32_t r = vmArgLong(st, 4);
    if (r < 1) vmRaiseError(st, ERR_BAD_RECORD_NUMBER);
    return r - 1;
}

void seekTo(VmState* st, const FileChannel& channel, std::int64_t offset)
{
    // The seek takes a 32-bit offset, so a larger one has to be refused before the cast would cut
    // it.
    if (offset > INT32_MAX) vmRaiseError(st, ERR_BAD_RECORD_NUMBER);
    support::SysError error = support::SYS_OK;
    if (support::fileSeek(channel.handle, static_cast<std::int32_t>(offset), 0, error) < 0) vmRaiseIoError(st, error);
}

// Get passes write access and put passes read access as the one to refuse, so each statement
// rejects a channel opened only for the other direction.
FileChannel& transferChannel(VmState* st, std::int32_t refusedAccess)
{
    FileChannel& channel = getChannelArg(st, 0);
    requireMode(st, channel, MODE_RANDOM | MODE_BINARY);
    if (channel.access == refusedAccess) vmRaiseError(st, ERR_PATH_FILE_ACCESS);
    return channel;
}

std::int64_t recordOffset(const FileChannel& channel, std::int32_t record)
{
    // Widening before the multiplication keeps large products exact for the check in seekTo:
    // record 100000000 at length 128 gives 12800000000, beyond 32 bits. Record 3 at that length
    // starts at byte 384.
    return std::int64_t{record} * channel.bufferLength;
}

void transferVariable(VmState* st, FileChannel& channel, bool reading)
{
    const std::uint16_t typeCode = pcode::typeCode(vmArgImmediate(st, 1));
    itemRoutine(reading ? GET_ITEMS : PUT_ITEMS, typeCode)(st, channel, vmArgAddress(st, 3), vmArgImmediate(st, 2), 0);
    // Raised only here, after the routines have returned and their local strings and text holds
    // are gone.
    raisePendingError(st, channel);
}

}  // namespace

int builtinGet(VmState* st)
{
    FileChannel& channel = transferChannel(st, ACCESS_WRITE);
    const std::int32_t record = recordArgument(st, channel);
    if (isRandom(channel)) {
        seekTo(st, channel, recordOffset(channel, record));
        support::SysError error = support::SYS_OK;
        // The whole record is read whatever the variable's size. A partial last record is
        // accepted, and only an item reaching past the bytes obtained fails.
        std::int32_t got = support::fileRead(channel.handle, channel.buffer, channel.bufferLength, error);
        if (got < 0) vmRaiseIoError(st, error);
        // The flag tells of this record, so a get of an earlier record after
        // one past the end reads again.
        channel.atEnd = got < channel.bufferLength;
        channel.readPosition = 0;
        channel.fill = got;
        // Set before the transfer, so even a get that fails there leaves the next one at the
        // following record.
        channel.position = record + 1;
    } else {
        seekTo(st, channel, record);
        channel.position = record;
        // A flag left from an earlier get would stop transferGoesOn before the first member of a
        // user type.
        channel.atEnd = 0;
    }
    transferVariable(st, channel, true);
    return 0;
}

int builtinPut(VmState* st)
{
    FileChannel& channel = transferChannel(st, ACCESS_READ);
    const std::int32_t record = recordArgument(st, channel);
    if (isRandom(channel)) {
        // The buffer is emptied before the items are placed, so nothing of an earlier record's
        // fill counts towards this one.
        channel.fill = 0;
        channel.readPosition = 0;
        channel.position = record + 1;
        seekTo(st, channel, recordOffset(channel, record));
    } else {
        seekTo(st, channel, record);
        channel.position = record;
    }
    // For a Random channel this only fills the buffer; a variable too long for the record raises
    // its error here, before any byte reaches the file.
    transferVariable(st, channel, false);
    if (isRandom(channel) && channel.fill > 0) {
        support::SysError error = support::SYS_OK;
        // Only the bytes placed are written: a 6-byte variable in a 128-byte record writes 6
        // bytes, and the other 122 are not touched.
        std::int32_t written = support::fileWrite(channel.handle, channel.buffer, channel.fill, error);
        if (written < 0) vmRaiseIoError(st, error);
        if (written < channel.fill) vmRaiseError(st, ERR_DISK_FULL);
    }
    return 0;
}

}  // namespace runtime
