// Key and filter expressions of index tags, compiled against a table's
// fields and evaluated on a record buffer (the deleted flag and the fields).
//
//   expression := term { "+" term }          text + text joins, number + number adds
//   term       := ".NOT." term | primary
//   primary    := "(" expression ")" | number | field
//               | "STR(" expression [ "," number [ "," number ] ] ")"
//               | "DELETED()"
//
// Names and words are read without regard to letter case. A character
// result always has the same length, so that it can be a tag's key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/dbf_header.h"

namespace platform::xbase {

enum class ValueType : std::uint8_t { Character, Numeric, Logical, Date };

class KeyExpression {
public:
    // Compiles text against the fields; on failure returns false and says
    // why in error.
    static bool compile(std::string_view text, const std::vector<FieldLayout>& fields, KeyExpression& out,
                        std::string& error);

    const std::string& text() const { return text_; }
    ValueType type() const { return nodes_[root_].type; }
    // The width of a character result.
    std::uint32_t length() const { return nodes_[root_].length; }
    // The field that the whole expression consists of, or -1.
    int singleField() const { return nodes_[root_].kind == Kind::Field ? static_cast<int>(nodes_[root_].field) : -1; }

    // Replaces out with the character result for the record.
    void evaluate(const unsigned char* record, std::string& out) const;
    // The logical result for the record.
    bool isTrue(const unsigned char* record) const;

private:
    enum class Kind : std::uint8_t { Field, Number, Join, Add, Str, Deleted, Not };
    struct Node {
        Kind kind;
        ValueType type;
        std::uint32_t length = 0;  // character results
        int left = -1;
        int right = -1;
        std::uint32_t field = 0;  // Field: its number in the table
        std::uint32_t offset = 0;
        std::uint32_t decimals = 0;  // Str
        double number = 0;           // Number
    };
    class Parser;

    void appendText(int node, const unsigned char* record, std::string& out) const;
    double numberOf(int node, const unsigned char* record) const;
    bool truthOf(int node, const unsigned char* record) const;

    std::string text_;
    std::vector<Node> nodes_;
    int root_ = 0;
};

// The number in a numeric field's text: blanks around it, a sign, digits
// and a decimal point; anything else ends it. Blank text is 0.
double parseFieldNumber(std::string_view text);

// A number as text of exactly width characters, aligned to the right with
// the given decimals; a number that does not fit gives width asterisks.
std::string formatNumber(double value, std::uint32_t width, std::uint32_t decimals);

}  // namespace platform::xbase
