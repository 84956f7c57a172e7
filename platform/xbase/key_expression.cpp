/*
 * Compiles the text of an index key or filter expression into a flat list of nodes and evaluates
 * it against raw table records. KeyExpression::compile runs a recursive-descent Parser that
 * appends nodes, each operand before its operator, and checks value types as it goes. evaluate and
 * isTrue then walk the list from root_, through appendText and numberOf for character keys and
 * through truthOf for logical conditions. Nodes hold the field offsets and widths, so evaluation
 * needs only a pointer to the record's deleted flag.
 */
#include "platform/xbase/key_expression.h"

#include <cmath>

#include "platform/xbase/dbf_header.h"
#include "platform/xbase/xbase_text.h"

namespace platform::xbase {

namespace {

constexpr std::uint32_t STR_DEFAULT_WIDTH = 10;
constexpr std::uint32_t MAX_TEXT_WIDTH = 255;

// Word is an operator between dots, such as .NOT., and Invalid is text that fits no other token.
// Invalid raises no error in next(); the parsing method that meets it reports it.
enum class Token : std::uint8_t { End, Name, Number, Word, Open, Close, Comma, Plus, Invalid };

}  // namespace

// Keeps one token of look-ahead: token_ and word_ describe the current token, and pos_ stands just
// after it. Parsing methods return a node index, or -1 once an error is recorded.
class KeyExpression::Parser {
public:
    Parser(std::string_view text, const std::vector<FieldLayout>& fields, std::vector<Node>& nodes)
        : text_(text), fields_(fields), nodes_(nodes)
    {
        // Loads the first token, which parse() expects to find in place.
        next();
    }

    // Returns the root node, or -1 with error set.
    int parse()
    {
        int root = expression();
        // A complete expression may still leave text behind, as in "NAME)", and that is an error
        // too.
        if (root >= 0 && token_ != Token::End) return fail("unexpected " + describe());
        return root;
    }

    const std::string& error() const { return error_; }

private:
    // Chains of + group to the left: A + B + C becomes Join(Join(A, B), C). Operands are kept as
    // indices because add() can reallocate nodes_, which would invalidate a reference.
    int expression()
    {
        int left = term();
        while (left >= 0 && token_ == Token::Plus) {
            next();
            int right = term();
            if (right < 0) return -1;
            ValueType a = nodes_[left].type;
            ValueType b = nodes_[right].type;
            if (a == ValueType::Character && b == ValueType::Character) {
                // Summing the widths keeps the key length fixed for every record: fields of 10 and
                // 5 characters join to 15.
                std::uint32_t length = nodes_[left].length + nodes_[right].length;
                left = add(Node{Kind::Join, ValueType::Character, length, left, right});
            } else if (a == ValueType::Numeric && b == ValueType::Numeric) {
                left = add(Node{Kind::Add, ValueType::Numeric, 0, left, right});
            } else {
                // Two dates or two logical values also end here, since + accepts only character or
                // numeric pairs.
                return fail("operands of + of different types");
            }
        }
        return left;
    }

    // Calls itself for the operand, so .NOT. can be repeated and binds tighter than +.
    int term()
    {
        if (token_ == Token::Word) {
            if (!equalsNoCase(word_, ".NOT.")) return fail("unknown operator " + std::string(word_));
            next();
            int operand = term();
            if (operand < 0) return -1;
            if (nodes_[operand].type != ValueType::Logical) return fail(".NOT. of a value that is not logical");
            return add(Node{Kind::Not, ValueType::Logical, 0, operand});
        }
        return primary();
    }

    int primary()
    {
        switch (token_) {
            case Token::Open: {
                next();
                int inner = expression();
                if (inner < 0) return -1;
                if (!expect(Token::Close)) return -1;
                return inner;
            }
            case Token::Number: {
                Node n{Kind::Number, ValueType::Numeric};
                n.number = parseFieldNumber(word_);
                next();
                return add(n);
            }
            case Token::Name: {
                // Saved before next() replaces word_. The view stays valid because it points into
                // the expression text. The token after the name decides between a function and a
                // field, so a field named STR remains usable without parentheses.
                std::string_view name = word_;
                next();
                if (token_ == Token::Open) return call(name);
                return field(name);
            }
            default:
                return fail("unexpected " + describe());
        }
    }

    // Case is ignored and the first match wins if a table repeats a name.
    int field(std::string_view name)
    {
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            const FieldLayout& f = fields_[i];
            if (!equalsNoCase(f.name, name)) continue;
            Node n{Kind::Field, ValueType::Character, f.length};
            n.field = static_cast<std::uint32_t>(i);
            n.offset = f.offset;
            switch (f.type) {
                case 'C':
                    break;
                case 'N':
                case 'F':
                    n.type = ValueType::Numeric;
                    break;
                case 'L':
                    n.type = ValueType::Logical;
                    break;
                case 'D':
                    n.type = ValueType::Date;
                    break;
                default:
                    return fail("field " + f.name + " of type " + std::string(1, f.type) +
                                " cannot be used in an expression");
            }
            return add(n);
        }
        return fail("unknown field " + std::string(name));
    }

    // Entered with the opening parenthesis as the current token. STR() takes a value and
    // optionally a width and decimals.
    int call(std::string_view name)
    {
        next();  // the opening parenthesis
        if (equalsNoCase(name, "DELETED")) {
            if (!expect(Token::Close)) return -1;
            return add(Node{Kind::Deleted, ValueType::Logical});
        }
        if (!equalsNoCase(name, "STR")) return fail("unknown function " + std::string(name));

        int value = expression();
        if (value < 0) return -1;
        if (nodes_[value].type != ValueType::Numeric) return fail("STR() of a value that is not numeric");
        std::uint32_t width = STR_DEFAULT_WIDTH;
        std::uint32_t decimals = 0;
        if (token_ == Token::Comma) {
            next();
            if (!constant(width) || width < 1 || width > MAX_TEXT_WIDTH) return fail("STR() width out of range");
            if (token_ == Token::Comma) {
                next();
                // Decimals need a point and a leading digit as well, so STR(X, 3, 1) is accepted
                // and STR(X, 3, 2) is refused.
                if (!constant(decimals) || (decimals > 0 && decimals + 2 > width))
                    return fail("STR() decimals out of range");
            }
        }
        if (!expect(Token::Close)) return -1;
        Node n{Kind::Str, ValueType::Character, width, value};
        n.decimals = decimals;
        return add(n);
    }

    // A whole number written in the expression, as STR()'s width and
    // decimals must be for the key to have a fixed length.
    bool constant(std::uint32_t& out)
    {
        // Three digits at most keep the value within 999, and requiring digits throughout rules
        // out 8.5. On failure the token is not consumed and no error is set; the caller supplies
        // the message.
        if (token_ != Token::Number || word_.size() > 3 || !std::all_of(word_.begin(), word_.end(), isDigit))
            return false;
        out = static_cast<std::uint32_t>(parseFieldNumber(word_));
        next();
        return true;
    }

    bool expect(Token t)
    {
        if (token_ != t) {
            fail("unexpected " + describe());
            return false;
        }
        next();
        return true;
    }

    int add(const Node& n)
    {
        nodes_.push_back(n);
        return static_cast<int>(nodes_.size() - 1);
    }

    // Keeps the first message, so the callers that pass -1 upwards cannot replace the original
    // cause with a later one.
    int fail(std::string message)
    {
        if (error_.empty()) error_ = std::move(message);
        return -1;
    }

    std::string describe() const { return token_ == Token::End ? "end of expression" : "'" + std::string(word_) + "'"; }

    void next()
    {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
        std::size_t start = pos_;
        if (pos_ == text_.size()) {
            token_ = Token::End;
        } else {
            char c = text_[pos_];
            // A dot directly before a digit starts a number, as in .5; any other dot has to open
            // an operator word.
            bool numberStart = isDigit(c) || (c == '.' && pos_ + 1 < text_.size() && isDigit(text_[pos_ + 1]));
            if (isLetter(c) || c == '_') {
                while (pos_ < text_.size() && isNameChar(text_[pos_])) ++pos_;
                token_ = Token::Name;
            } else if (numberStart) {
                while (pos_ < text_.size() && (isDigit(text_[pos_]) || text_[pos_] == '.')) ++pos_;
                token_ = Token::Number;
            } else if (c == '.') {
                ++pos_;
                while (pos_ < text_.size() && isLetter(text_[pos_])) ++pos_;
                if (pos_ < text_.size() && text_[pos_] == '.') {
                    ++pos_;
                    token_ = Token::Word;
                } else {
                    token_ = Token::Invalid;
                }
            } else {
                ++pos_;
                token_ = c == '('   ? Token::Open
                         : c == ')' ? Token::Close
                         : c == ',' ? Token::Comma
                         : c == '+' ? Token::Plus
                                    : Token::Invalid;
            }
        }
        // At the end of the text this is an empty view, which is why describe() words that case
        // separately.
        word_ = text_.substr(start, pos_ - start);
    }

    std::string_view text_;
    const std::vector<FieldLayout>& fields_;
    std::vector<Node>& nodes_;
    std::size_t pos_ = 0;
    Token token_ = Token::End;
    std::string_view word_;
    std::string error_;
};

bool KeyExpression::compile(std::string_view text, const std::vector<FieldLayout>& fields, KeyExpression& out,
                            std::string& error)
{
    KeyExpression e;
    // The parser's views point into this copy, so it has to be made before parsing and must not
    // move until parsing is over.
    e.text_ = std::string(text);
    Parser parser(e.text_, fields, e.nodes_);
    e.root_ = parser.parse();
    if (e.root_ < 0) {
        error = parser.error();
        return false;
    }
    // Assigned only on success, so a failed compile leaves the caller's previous expression
    // intact.
    out = std::move(e);
    return true;
}

// The record must start at its deleted flag, because field offsets count from there. For a
// character expression the result has the same length for every record.
void KeyExpression::evaluate(const unsigned char* record, std::string& out) const
{
    out.clear();
    appendText(root_, record, out);
}

bool KeyExpression::isTrue(const unsigned char* record) const
{
    return truthOf(root_, record);
}

void KeyExpression::appendText(int index, const unsigned char* record, std::string& out) const
{
    const Node& n = nodes_[index];
    switch (n.kind) {
        case Kind::Field:
            // The bytes are copied with their padding; trimming them would shift the parts that
            // follow in a joined key.
            out.append(reinterpret_cast<const char*>(record + n.offset), n.length);
            break;
        case Kind::Join:
            appendText(n.left, record, out);
            appendText(n.right, record, out);
            break;
        case Kind::Str:
            // formatNumber returns exactly n.length characters, even when the number does not fit.
            out += formatNumber(numberOf(n.left, record), n.length, n.decimals);
            break;
        default:
            break;  // not a character node; compile never lets one here
    }
}

double KeyExpression::numberOf(int index, const unsigned char* record) const
{
    const Node& n = nodes_[index];
    switch (n.kind) {
        case Kind::Field:
            return parseFieldNumber(std::string_view(reinterpret_cast<const char*>(record + n.offset), n.length));
        case Kind::Number:
            return n.number;
        case Kind::Add:
            return numberOf(n.left, record) + numberOf(n.right, record);
        default:
            return 0;
    }
}

bool KeyExpression::truthOf(int index, const unsigned char* record) const
{
    const Node& n = nodes_[index];
    switch (n.kind) {
        case Kind::Field: {
            unsigned char c = upperChar(static_cast<char>(record[n.offset]));
            // Anything else, including a blank or a question mark, counts as false, so .NOT. of an
            // unset field is true.
            return c == 'T' || c == 'Y';
        }
        case Kind::Deleted:
            return record[0] == DBF_DELETED;
        case Kind::Not:
            return !truthOf(n.left, record);
        default:
            return false;
    }
}

// Works within the view's bounds, since field text in a record has no NUL. Reading stops at the
// first character that does not fit, so blanks and a field of asterisks both give 0.
double parseFieldNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    double value = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) value = value * 10 + (text[i] - '0');
    if (i < text.size() && text[i] == '.') {
        double scale = 1;
        for (++i; i < text.size() && isDigit(text[i]); ++i) {
            scale /= 10;
            // For "12.5", value is 12 at the point, scale becomes 0.1 and 5 * 0.1 brings it to
            // 12.5.
            value += (text[i] - '0') * scale;
        }
    }
    return negative ? -value : value;
}

// Right-aligned text makes non-negative numbers sort by value: at width 4, "   9" comes before "
// 10". Numbers too wide for the field become asterisks, as 12345 does at width 4.
std::string formatNumber(double value, std::uint32_t width, std::uint32_t decimals)
{
    std::string stars(width, '*');
    double scaled = std::round(std::fabs(value) * std::pow(10.0, decimals));
    // Below this limit the value fits the 64-bit integer used next. The negated comparison also
    // catches infinity.
    if (!(scaled < 1e18)) return stars;  // also NaN

    std::uint64_t units = static_cast<std::uint64_t>(scaled);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + units % 10));
        units /= 10;
    } while (units != 0);
    if (decimals > 0) {
        // Pads up to one digit before the point: -0.05 with 2 decimals gives units 5, then "005",
        // "0.05" and finally "-0.05".
        if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
        digits.insert(digits.size() - decimals, 1, '.');
    }
    // A value that rounds to zero gets no sign, so -0.001 with 2 decimals gives 0.00.
    if (value < 0 && scaled != 0) digits.insert(digits.begin(), '-');
    if (digits.size() > width) return stars;
    return std::string(width - digits.size(), ' ') + digits;
}

}  // namespace platform::xbase
