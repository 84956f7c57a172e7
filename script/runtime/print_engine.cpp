#include "script/runtime/print_engine.h"

#include <cstring>

#include "script/support/number_text.h"

namespace runtime {

namespace {

constexpr std::int32_t PRINT_ZONE = 14;

// The 32-bit column wraps as the counter it is; only a script that prints
// two thousand million characters without a line end gets there.
std::int32_t wrapColumn(std::int64_t column)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(column));
}

}  // namespace

PrintItem decodePrintTag(std::uint16_t tag)
{
    PrintItem item;
    const std::uint8_t kind = static_cast<std::uint8_t>(tag);
    if (kind & PRINT_TAB_BIT) {
        item.kind = PrintKind::Tab;
        return item;
    }
    if (kind & PRINT_SPC_BIT) {
        item.kind = PrintKind::Spc;
        return item;
    }
    item.kind = kind <= 5 ? static_cast<PrintKind>(kind) : PrintKind::Invalid;
    item.separator = static_cast<char>(tag >> 8);
    return item;
}

std::size_t formatPrintWhole(std::int32_t value, char* buffer)
{
    std::size_t n = 0;
    if (value >= 0) buffer[n++] = ' ';
    n += static_cast<std::size_t>(support::formatLong(value, buffer + n));
    buffer[n++] = ' ';
    buffer[n] = '\0';
    return n;
}

std::size_t formatPrintSingle(float value, char* buffer)
{
    support::formatDouble(static_cast<double>(value), buffer, 7, true);
    return std::strlen(buffer);
}

std::size_t formatPrintDouble(double value, char* buffer)
{
    support::formatDouble(value, buffer, 15, true);
    return std::strlen(buffer);
}

PrintStatement::PrintStatement(PrintPosition& position, PrintSink& sink, std::int32_t width)
    : position_(position), sink_(sink), width_(width)
{
}

void PrintStatement::newLine()
{
    sink_.writeText("\r\n", 2);
    position_.column = 1;
}

void PrintStatement::advance(std::int64_t count)
{
    position_.column = wrapColumn(position_.column + count);
}

void PrintStatement::applySeparator()
{
    switch (position_.pending) {
    case ',': {
        // Pad to the next zone start (1, 15, 29, ...); at a zone start a
        // whole zone is written. Once there, the separator is done: the next
        // statement must not move on by another zone.
        std::int64_t offset = (std::int64_t{position_.column} - 1) % PRINT_ZONE;
        if (offset < 0) offset += PRINT_ZONE;
        const std::int32_t pad = static_cast<std::int32_t>(PRINT_ZONE - offset);
        if (width_ != 0 && position_.column > 1 && std::int64_t{position_.column} + pad - 1 > width_) {
            newLine();
        } else {
            sink_.writeBlanks(pad);
            advance(pad);
        }
        position_.pending = ';';
        break;
    }
    case 0:
        newLine();
        position_.pending = ';';
        break;
    default:
        break;
    }
    sink_.checkPending();
}

// A file channel with a width starts a new line before an item that would
// run past it, unless the line is still empty.
void PrintStatement::wrapBefore(std::int64_t length)
{
    if (width_ != 0 && position_.column > 1 && position_.column + length - 1 > width_) newLine();
}

void PrintStatement::tab(std::int32_t n)
{
    if (width_ != 0) n %= width_;
    std::int64_t blanks;
    if (n < position_.column) {
        newLine();
        blanks = n - 1 > 0 ? n - 1 : 0;
    } else {
        blanks = std::int64_t{n} - position_.column;
    }
    sink_.writeBlanks(static_cast<std::int32_t>(blanks));
    advance(blanks);
}

void PrintStatement::spc(std::int32_t n)
{
    if (width_ != 0) {
        n %= width_;
        const std::int64_t beyond = std::int64_t{position_.column} - width_ + n - 1;
        if (beyond >= 0) {
            newLine();
            n = static_cast<std::int32_t>(beyond);
        }
    }
    sink_.writeBlanks(n);
    advance(n);
}

void PrintStatement::value(const PrintItem& item)
{
    char number[PRINT_NUMBER_ROOM];
    switch (item.kind) {
    case PrintKind::Integer:
    case PrintKind::Long: {
        const std::size_t n = formatPrintWhole(item.whole, number);
        wrapBefore(static_cast<std::int64_t>(n));
        sink_.writeText(number, static_cast<std::int32_t>(n));
        advance(static_cast<std::int64_t>(n));
        break;
    }
    case PrintKind::String: {
        wrapBefore(static_cast<std::int64_t>(item.text.size()));
        sink_.writeText(item.text.data(), static_cast<std::int32_t>(item.text.size()));
        advance(static_cast<std::int64_t>(item.text.size()));
        break;
    }
    default: {
        const std::size_t n =
            item.kind == PrintKind::Single ? formatPrintSingle(item.single, number) : formatPrintDouble(item.real, number);
        wrapBefore(static_cast<std::int64_t>(n) + 1);
        sink_.writeText(number, static_cast<std::int32_t>(n));
        sink_.writeText(" ", 1);
        advance(static_cast<std::int64_t>(n) + 1);
        break;
    }
    }
}

bool PrintStatement::item(const PrintItem& item)
{
    any_ = true;
    if (!afterTab_) applySeparator();
    switch (item.kind) {
    case PrintKind::Separator:
        position_.pending = item.separator == 0 && afterTab_ ? ';' : item.separator;
        afterTab_ = false;
        return true;
    case PrintKind::Tab:
    case PrintKind::Spc:
        if (item.kind == PrintKind::Tab) tab(item.whole);
        else spc(item.whole);
        afterTab_ = true;
        sink_.checkPending();
        return true;
    case PrintKind::Invalid:
        return false;
    default:
        afterTab_ = false;
        position_.pending = item.separator;
        value(item);
        sink_.checkPending();
        return true;
    }
}

void PrintStatement::end()
{
    if (!any_) {
        newLine();
        position_.pending = ';';
    } else if (afterTab_) {
        position_.pending = ';';
    }
    applySeparator();
}

}  // namespace runtime
