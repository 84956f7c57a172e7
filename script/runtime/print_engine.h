// The print engine: item kinds, number forms, 14-column print zones, tab and
// spc, and the column bookkeeping, shared by print to the host's output and
// print # to a file channel (which adds a line width).
//
// A statement is printed item by item through a PrintStatement over the
// target's print column (from 1, where the next character lands) and pending
// separator (',', ';' or 0 for a line end), which outlive the statement: a
// statement that ends with ',' or ';' leaves the line open for the next one.
// Both start as 1 and ';'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace runtime {

class PrintSink {
public:
    virtual void writeText(const char* text, std::int32_t count) = 0;
    // count blanks; 0 for a tab to the current column, negative for a
    // negative spc, which a sink writes as nothing.
    virtual void writeBlanks(std::int32_t count) = 0;
    // Called after each item that wrote and at the end of every separator; a
    // file channel raises its pending write error here.
    virtual void checkPending() {}

protected:
    ~PrintSink() = default;
};

enum class PrintKind : std::uint8_t { Separator, Integer, Long, String, Single, Double, Tab, Spc, Invalid };

// Item tags: low byte the kind (0 separator only, 1 to 5 the value types, or
// one of the tab and spc bits), high byte the separator written after it.
inline constexpr std::uint16_t PRINT_TAB_BIT = 0x10;
inline constexpr std::uint16_t PRINT_SPC_BIT = 0x20;

struct PrintItem {
    PrintKind kind = PrintKind::Separator;
    char separator = 0;      // ',', ';' or 0
    std::int32_t whole = 0;  // Integer and Long values, tab and spc counts
    float single = 0;
    double real = 0;
    std::string_view text;
};

// The kind and separator of a tag, the value fields left empty. The tab and
// spc bits are tested before the value kinds, and their items carry no
// separator.
PrintItem decodePrintTag(std::uint16_t tag);

// Number forms, NUL-terminated in a buffer of PRINT_NUMBER_ROOM bytes; each
// returns its length. Integer and Long: "-5 " or " 5 " (the trailing blank
// included). Single (7 significant digits) and Double (15): the number text
// with a blank before a value that is not negative, without the blank that
// print writes after it.
inline constexpr std::size_t PRINT_NUMBER_ROOM = 32;
std::size_t formatPrintWhole(std::int32_t value, char* buffer);
std::size_t formatPrintSingle(float value, char* buffer);
std::size_t formatPrintDouble(double value, char* buffer);

class PrintStatement {
public:
    // width: the line width of a file channel, 0 for none.
    PrintStatement(std::int32_t& column, char& pending, PrintSink& sink, std::int32_t width = 0);

    // Prints one item. An Invalid item returns false once the pending
    // separator has been performed; the caller raises error 5.
    bool item(const PrintItem& item);
    // After the last item: a statement without items ends the line;
    // otherwise the separator after the last item is performed.
    void end();

private:
    void applySeparator();
    void newLine();
    void advance(std::int64_t count);
    void wrapBefore(std::int64_t length);
    void tab(std::int32_t n);
    void spc(std::int32_t n);
    void value(const PrintItem& item);

    std::int32_t& column_;
    char& pending_;
    PrintSink& sink_;
    std::int32_t width_;
    bool any_ = false;
    bool afterTab_ = false;
};

}  // namespace runtime
