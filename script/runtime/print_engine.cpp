/*
 * Lays out the items of a print statement and writes them to a sink, keeping track of the output
 * column. A separator is not acted on when it arrives: item() stores it in pending_, and the next
 * item() or end() applies it through applySeparator(). Column and pending separator are references
 * to the caller's variables, so they carry over from one statement to the next. end() must follow
 * the last item, and since it does not reset any_ or afterTab_, the next statement needs a new
 * object.
 */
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
    // Going through unsigned keeps the low 32 bits: 2147483647 plus 1 becomes -2147483648. Columns
    // can therefore be negative, which applySeparator allows for.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(column));
}

}  // namespace

// The low byte is the kind and the high byte the separator, so 0x2C in the high byte is ','. Kinds
// up to 5 are cast straight to PrintKind, which ties the enum's values to the tag format. Tab and
// Spc return without a separator; theirs comes as an item of its own.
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

// 42 becomes " 42 " with length 4. The longest values, such as -2147483648, need 13 bytes with the
// blank and the terminator, which the length leaves out.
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

PrintStatement::PrintStatement(std::int32_t& column, char& pending, PrintSink& sink, std::int32_t width)
    : column_(column), pending_(pending), sink_(sink), width_(width)
{
}

void PrintStatement::newLine()
{
    sink_.writeText("\r\n", 2);
    column_ = 1;
}

void PrintStatement::advance(std::int64_t count)
{
    column_ = wrapColumn(column_ + count);
}

void PrintStatement::applySeparator()
{
    switch (pending_) {
        case ',': {
            // Pad to the next zone start (1, 15, 29, ...); at a zone start a
            // whole zone is written. Once there, the separator is done: the next
            // statement must not move on by another zone.
            std::int64_t offset = (std::int64_t{column_} - 1) % PRINT_ZONE;
            // The C++ remainder takes the sign of the dividend. Column -5 gives -6, corrected to
            // 8, so the pad is 6 and ends at column 1, a zone start.
            if (offset < 0) offset += PRINT_ZONE;
            const std::int32_t pad = static_cast<std::int32_t>(PRINT_ZONE - offset);
            // With width 20, column 15 needs a pad of 14 that would end at column 28, so a new
            // line replaces the padding.
            if (width_ != 0 && column_ > 1 && std::int64_t{column_} + pad - 1 > width_) {
                newLine();
            } else {
                sink_.writeBlanks(pad);
                advance(pad);
            }
            pending_ = ';';
            break;
        }
        case 0:
            newLine();
            pending_ = ';';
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
    // With width 20 and column 18, three characters end at column 20 and fit, while four wrap. An
    // item longer than the width is written unbroken from column 1.
    if (width_ != 0 && column_ > 1 && column_ + length - 1 > width_) newLine();
}

void PrintStatement::tab(std::int32_t n)
{
    if (width_ != 0) n %= width_;
    std::int64_t blanks;
    // From column 12, n = 5 starts a new line and writes 4 blanks to reach column 5. An n equal to
    // the column writes nothing.
    if (n < column_) {
        newLine();
        blanks = n - 1 > 0 ? n - 1 : 0;
    } else {
        blanks = std::int64_t{n} - column_;
    }
    sink_.writeBlanks(static_cast<std::int32_t>(blanks));
    advance(blanks);
}

void PrintStatement::spc(std::int32_t n)
{
    if (width_ != 0) {
        n %= width_;
        // Counts the blanks that do not fit on this line. With width 20, column 15 and n = 8, six
        // fit and 2 go to the next line; a count of 0 means the line is exactly full, which also
        // starts a new one.
        const std::int64_t beyond = std::int64_t{column_} - width_ + n - 1;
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
            const std::size_t n = item.kind == PrintKind::Single ? formatPrintSingle(item.single, number)
                                                                 : formatPrintDouble(item.real, number);
            // The extra 1 is the blank written separately below; formatPrintWhole already counts
            // its own.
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
            // After Tab or Spc, a separator of 0 becomes ';', so the line stays open instead of
            // ending.
            pending_ = item.separator == 0 && afterTab_ ? ';' : item.separator;
            afterTab_ = false;
            return true;
        case PrintKind::Tab:
        case PrintKind::Spc:
            if (item.kind == PrintKind::Tab)
                tab(item.whole);
            else
                spc(item.whole);
            afterTab_ = true;
            sink_.checkPending();
            return true;
        case PrintKind::Invalid:
            return false;
        default:
            afterTab_ = false;
            // This must come after applySeparator() above, which still needs the previous item's
            // separator.
            pending_ = item.separator;
            value(item);
            sink_.checkPending();
            return true;
    }
}

void PrintStatement::end()
{
    // A statement without items writes one line end and drops a pending ',' unpadded. Setting ';'
    // keeps applySeparator() from adding a second line end.
    if (!any_) {
        newLine();
        pending_ = ';';
    } else if (afterTab_) {
        pending_ = ';';
    }
    applySeparator();
}

}  // namespace runtime
