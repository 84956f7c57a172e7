/*
 * Carries out the text statements on file channels: print, write, input, line input and reading a
 * given number of characters. Each entry point finds its channel through getChannelArg and checks
 * the mode before it moves any data. Failures collect in the channel's pendingError, and
 * raisePendingError turns them into script errors. The field readers look one character ahead and
 * push it back when it belongs to the next field, so successive reads continue at the right place.
 */
#include "script/runtime/sequential_files.h"

#include <cstring>
#include <string>

#include "platform/byte_codec.h"
#include "script/pcode/module_format.h"
#include "script/runtime/block_heap.h"
#include "script/runtime/builtin_calls.h"
#include "script/runtime/file_channels.h"
#include "script/runtime/print_engine.h"
#include "script/runtime/print_statement.h"
#include "script/runtime/string_values.h"
#include "script/runtime/vm_errors.h"
#include "script/support/checked_arith.h"
#include "script/support/file_io.h"
#include "script/support/number_text.h"

namespace runtime {

namespace {

// ---- print # and write #

class ChannelSink final : public PrintSink {
public:
    ChannelSink(VmState* st, FileChannel& channel) : st_(st), channel_(channel) {}

    // The two write calls do not raise by themselves; a failure waits in the channel until
    // checkPending is called.
    void writeText(const char* text, std::int32_t count) override { writeChannel(channel_, text, count); }
    void writeBlanks(std::int32_t count) override { writeChannelRepeated(channel_, ' ', count); }
    void checkPending() override { raisePendingError(st_, channel_); }

private:
    VmState* st_;
    FileChannel& channel_;
};

// Raises after each piece, so a write # statement stops at the first piece that fails; the pieces
// before it have already gone to the channel.
void writeText(VmState* st, FileChannel& channel, const char* text, std::size_t count)
{
    writeChannel(channel, text, static_cast<std::int32_t>(count));
    raisePendingError(st, channel);
}

// Writes one value as write # shows it: numbers bare, strings in quotes. The integer formatters
// return their length and finish in their own case, while the floating-point cases leave a
// zero-terminated text for the last line.
void writeItem(VmState* st, FileChannel& channel, std::uint16_t type, int slot)
{
    // The sum of both rooms is large enough for either formatter.
    char number[support::formatDoubleRoom(15) + support::kIntTextRoom];
    switch (type) {
        case pcode::TYPE_INTEGER:
            writeText(st, channel, number, static_cast<std::size_t>(support::formatInt(vmArgInt(st, slot), number)));
            return;
        case pcode::TYPE_LONG:
            writeText(st, channel, number, static_cast<std::size_t>(support::formatLong(vmArgLong(st, slot), number)));
            return;
        case pcode::TYPE_STRING: {
            LockedStringText text(st, platform::get16(vmArgAddress(st, slot)));
            writeText(st, channel, "\"", 1);
            writeText(st, channel, text.view().data(), text.view().size());
            writeText(st, channel, "\"", 1);
            return;
        }
        case pcode::TYPE_SINGLE: {
            float value = 0;
            vmArgSingle(st, slot, &value);
            // Seven digits for a Single: with the fifteen of a Double, 0.1 would come out as
            // 0.100000001490116.
            support::formatDouble(static_cast<double>(value), number, 7, true);
            break;
        }
        case pcode::TYPE_DOUBLE: {
            double value = 0;
            vmArgDouble(st, slot, &value);
            support::formatDouble(value, number, 15, true);
            break;
        }
        default:
            // This must not return, as the buffer has not been filled at this point.
            vmRaiseError(st, ERR_ILLEGAL_CALL);
    }
    writeText(st, channel, number, std::strlen(number));
}

// ---- Reading fields

// Reads one character, raising the channel's pending error at once.
unsigned char nextChar(VmState* st, FileChannel& channel)
{
    unsigned char c = readChannelChar(channel);
    raisePendingError(st, channel);
    return c;
}

// After a CR: a following line feed belongs to the line end.
void takeLineFeed(VmState* st, FileChannel& channel)
{
    // The CR may be the last character of the file, and then there is nothing to look at.
    if (channelExhausted(channel)) return;
    unsigned char c = nextChar(st, channel);
    if (c != '\n') unreadChannelChar(channel, c);
}

// Text collected for a string variable, at most the longest string.
void appendChar(VmState* st, std::string& text, unsigned char c)
{
    // Tested before the append, so an overlong field raises an error instead of being cut.
    if (text.size() >= MAX_STRING_LENGTH) vmRaiseError(st, ERR_STRING_SPACE);
    text.push_back(static_cast<char>(c));
}

// Replaces the String variable's value.
void storeString(VmState* st, unsigned char* variable, const std::string& text)
{
    // Handle 0 stands for the empty string and needs no heap block. The new string is made before
    // the old one is freed, so when memory runs out the variable still has its old value.
    std::uint16_t handle = 0;
    if (!text.empty()) {
        handle = makeString(st->heap, text.data(), text.size());
        if (!handle) vmRaiseError(st, ERR_STRING_SPACE);
    }
    vmFreeString(st, platform::get16(variable));
    platform::put16(variable, handle);
}

bool isBlank(unsigned char c)
{
    return c == ' ' || c == '\t';
}

// A string field starting with `c`: quoted, or up to a comma or line end.
std::string readStringField(VmState* st, FileChannel& channel, unsigned char c)
{
    std::string text;
    const bool quoted = c == '"';
    // Tells whether c holds a character still to be handled. An opening quote is dropped, so a
    // quoted field starts by reading; in an unquoted one c is already the first character of the
    // text.
    bool have = !quoted;
    for (;;) {
        if (!have) {
            if (channelExhausted(channel)) break;
            c = nextChar(st, channel);
        }
        have = false;
        // The closing quote also takes one separator after it: from "ab",5 the field is ab, the
        // comma is consumed and the next field starts at 5. A character that is no separator is
        // pushed back.
        if (quoted && c == '"') {
            if (channelExhausted(channel)) break;
            unsigned char after = nextChar(st, channel);
            if (after == '\r')
                takeLineFeed(st, channel);
            else if (after != ',' && after != '\n' && !isBlank(after))
                unreadChannelChar(channel, after);
            break;
        }
        if (c == '\r') {
            takeLineFeed(st, channel);
            break;
        }
        // A comma is text inside quotes, but a line end closes the field even there.
        if (c == '\n' || (!quoted && c == ',')) break;
        appendChar(st, text, c);
    }
    return text;
}

// The states of the number scanner by character class (digit, sign,
// exponent, point); -1 ends the number before the character.
constexpr std::int8_t NUMBER_STATES[8][4] = {
    {1, 4, -1, 5},  {1, -1, 3, 2},   {2, -1, 3, -1},  {7, 6, -1, -1},
    {1, -1, -1, 5}, {2, -1, -1, -1}, {7, -1, -1, -1}, {7, -1, -1, -1},
};
// A 40th character stops the scan and is then skipped with the rest of the field.
constexpr std::size_t MAX_NUMBER_FIELD = 39;

// The result is the column in NUMBER_STATES; the scanner's current state is the row.
int numberClass(unsigned char c)
{
    if (c >= '0' && c <= '9') return 0;
    if (c == '+' || c == '-') return 1;
    if (c == 'E' || c == 'e') return 2;
    if (c == '.') return 3;
    return -1;
}

bool endsNumberField(unsigned char c)
{
    return c == ',' || c == '\r' || c == '\n' || isBlank(c);
}

// A number field starting with `c`: the longest text the scanner accepts,
// then everything up to the field's end.
double readNumberField(VmState* st, FileChannel& channel, unsigned char c)
{
    std::string text;
    int state = 0;
    bool have = true;
    for (;;) {
        // For 1.5E2 the states run 0, 1, 2, 2, 3, 7 and the whole text is kept. For 12abc the
        // letter a has no class, so 12 is kept and the next loop skips abc.
        int cls = numberClass(c);
        int next = cls < 0 ? -1 : NUMBER_STATES[state][cls];
        if (next < 0 || text.size() >= MAX_NUMBER_FIELD) break;
        text.push_back(static_cast<char>(c));
        state = next;
        if (channelExhausted(channel)) {
            have = false;
            break;
        }
        c = nextChar(st, channel);
    }
    while (have && !endsNumberField(c)) {
        if (channelExhausted(channel)) {
            have = false;
            break;
        }
        c = nextChar(st, channel);
    }
    // Numbers that print # wrote end in a blank before the line end; the
    // line end belongs to that field, else it would read as one more.
    while (have && isBlank(c) && !channelExhausted(channel)) {
        c = nextChar(st, channel);
        // The start of the next field goes back to the channel: 12 34 gives 12 and leaves 34 to be
        // read.
        if (!isBlank(c) && c != '\r' && c != '\n') {
            unreadChannelChar(channel, c);
            have = false;
        }
    }
    if (have && c == '\r') takeLineFeed(st, channel);
    double value = 0;
    // Text that cannot be converted counts as 0 and raises no error.
    if (support::textToDouble(text, value) != support::MATH_OK) value = 0;
    return value;
}

void storeNumber(VmState* st, unsigned char* variable, std::uint16_t type, double value)
{
    // The Double case never sets the status, so it relies on the zero value being MATH_OK.
    support::MathStatus status{};
    switch (type) {
        case pcode::TYPE_INTEGER: {
            std::int16_t v = 0;
            status = support::doubleToInt(value, v);
            if (status == support::MATH_OK) platform::put16(variable, static_cast<std::uint16_t>(v));
            break;
        }
        case pcode::TYPE_LONG: {
            std::int32_t v = 0;
            status = support::doubleToLong(value, v);
            if (status == support::MATH_OK) platform::put32(variable, static_cast<std::uint32_t>(v));
            break;
        }
        case pcode::TYPE_SINGLE: {
            float v = 0;
            status = support::doubleToSingle(value, v);
            if (status == support::MATH_OK) platform::putFloat(variable, v);
            break;
        }
        default:
            platform::putDouble(variable, value);
            break;
    }
    // A number the variable cannot hold leaves it as it was.
    if (status != support::MATH_OK) vmRaiseMathError(st, status);
}

// A range test that depends on the numeric order of the type constants. A type added in between
// would be let through, and storeNumber would store it as a Double.
bool isInputType(std::uint16_t type)
{
    return type >= pcode::TYPE_INTEGER && type <= pcode::TYPE_DOUBLE;
}

}  // namespace

int builtinPrintChannel(VmState* st)
{
    FileChannel& channel = getChannelArg(st, 0);
    requireMode(st, channel, MODE_OUTPUT);
    ChannelSink sink(st, channel);
    PrintStatement print(channel.printColumn, channel.pendingSeparator, sink, channel.width);
    vmPrintItems(st, print, 1);
    return 0;
}

int builtinWriteChannel(VmState* st)
{
    FileChannel& channel = getChannelArg(st, 0);
    requireMode(st, channel, MODE_OUTPUT);
    const int count = vmArgCount(st);
    for (int i = 0; i < count; ++i) {
        if (i > 0) writeText(st, channel, ",", 1);
        // Each item takes two slots, the type and then the value: item 0 has slots 1 and 2, item 1
        // has slots 3 and 4. The low four bits hold the type.
        writeItem(st, channel, vmArgImmediate(st, 1 + 2 * i) & 0xF, 2 + 2 * i);
    }
    writeText(st, channel, "\r\n", 2);
    // The line end went out past the print engine, so the channel's layout state is set by hand
    // for the next print # to start on a fresh line.
    channel.printColumn = 1;
    channel.pendingSeparator = ';';
    return 0;
}

int builtinInputChannel(VmState* st)
{
    FileChannel& channel = getChannelArg(st, 0);
    requireMode(st, channel, MODE_INPUT);
    // Runs from the last pair down to the first: with three variables the first field of the file
    // goes to slots 5 and 6, and the third to slots 1 and 2. Variables filled before an error keep
    // their new values.
    for (int pair = vmArgCount(st); pair >= 1; --pair) {
        const std::uint16_t type = vmArgImmediate(st, 2 * pair - 1) & 0xF;
        if (!isInputType(type)) vmRaiseError(st, ERR_ILLEGAL_CALL);
        unsigned char* variable = vmArgAddress(st, 2 * pair);
        unsigned char c = nextChar(st, channel);
        while (isBlank(c)) c = nextChar(st, channel);
        if (type == pcode::TYPE_STRING)
            storeString(st, variable, readStringField(st, channel, c));
        else
            storeNumber(st, variable, type, readNumberField(st, channel, c));
    }
    return 0;
}

int builtinLineInputChannel(VmState* st)
{
    FileChannel& channel = getChannelArg(st, 0);
    unsigned char* variable = vmArgAddress(st, 1);
    // The old string goes before the mode check and the reading, so an error later leaves the
    // variable empty. The handle must be zeroed too, because storeString frees whatever it finds
    // there.
    vmFreeString(st, platform::get16(variable));
    platform::put16(variable, 0);
    requireMode(st, channel, MODE_INPUT);
    std::string line;
    for (;;) {
        unsigned char c = nextChar(st, channel);
        if (c == '\n') break;
        if (c == '\r') {
            takeLineFeed(st, channel);
            break;
        }
        appendChar(st, line, c);
        // Lets a last line without a line end be returned as it is, instead of reading on past the
        // file's end.
        if (channelExhausted(channel)) break;
    }
    storeString(st, variable, line);
    return 0;
}

int builtinInputText(VmState* st)
{
    const std::int16_t count = vmArgInt(st, 1);
    FileChannel& channel = getChannelArg(st, 2);
    requireMode(st, channel, MODE_INPUT | MODE_BINARY);
    if (channel.mode == MODE_BINARY && channel.access == ACCESS_WRITE) vmRaiseError(st, ERR_PATH_FILE_ACCESS);
    if (count < 0) vmRaiseError(st, ERR_ILLEGAL_CALL);

    std::string text;
    // Stops early at the end of the file and returns the shorter text. A character whose read
    // failed is not added; its error is raised after both branches.
    if (channel.mode == MODE_INPUT) {
        while (static_cast<std::int16_t>(text.size()) < count && !channel.pendingError && !channelExhausted(channel)) {
            unsigned char c = readChannelChar(channel);
            if (!channel.pendingError) text.push_back(static_cast<char>(c));
        }
    } else if (count > 0) {
        // Reads start at the channel's position, which seek may have moved.
        text.resize(static_cast<std::size_t>(count));
        support::SysError error = support::SYS_OK;
        // Starts at -1 so that a failed seek takes the same error path as a failed read.
        std::int32_t got = -1;
        if (support::fileSeek(channel.handle, channel.position, 0, error) >= 0)
            got = support::fileRead(channel.handle, text.data(), count, error);
        if (got < 0) {
            channel.pendingError = static_cast<std::int32_t>(ioErrorNumber(error));
            got = 0;
        }
        // Moves by what was read, not by what was asked for: at position 100, with 10 wanted and 4
        // left, the position becomes 104, atEnd is set and the text has 4 characters.
        channel.position += got;
        if (got < count) channel.atEnd = 1;
        text.resize(static_cast<std::size_t>(got));
    }
    raisePendingError(st, channel);
    return vmReturnText(st, text);
}

}  // namespace runtime
