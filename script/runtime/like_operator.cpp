/*
 * Decides whether a text fits a Like pattern by moving two positions, t_ in the text and k_ in the
 * pattern, forward until done_ is set. run() takes one pattern element per turn; at a '*' followed
 * by more pattern it hands over to one of three star methods, which choose the text position where
 * matching goes on. matchLikePattern wraps this for the interpreter: it opens the two strings,
 * runs the matcher and turns the outcome into a script value or an error.
 */
#include "script/runtime/like_operator.h"

#include <array>
#include <cstddef>

#include "script/runtime/array_routines.h"
#include "script/runtime/string_values.h"
#include "script/runtime/vm_errors.h"
#include "script/support/text_routines.h"

namespace runtime {

namespace {

// A character of a text or pattern, or END past its last one.
constexpr int END = -1;
// Ranges are stored expanded, one entry per character, so [a-z] uses 26 of these.
constexpr std::size_t CLASS_ROOM = 255;

class Matcher {
public:
    // Both views are kept without copying the characters, which must therefore outlive the
    // matcher.
    Matcher(std::string_view text, std::string_view pattern, bool binary)
        : text_(text), pattern_(pattern), binary_(binary)
    {
    }

    LikeResult run();

private:
    struct CharClass {
        std::array<unsigned char, CLASS_ROOM> chars;
        std::size_t count = 0;
        bool negated = false;
    };

    // The cast keeps bytes from 0x80 up at 128 to 255; as a signed value 0xFF would be -1 and pass
    // for END.
    int textAt(std::size_t t) const { return t < text_.size() ? static_cast<unsigned char>(text_[t]) : END; }
    int patternAt(std::size_t k) const { return k < pattern_.size() ? static_cast<unsigned char>(pattern_[k]) : END; }
    // A text character against a pattern character; END equals nothing.
    bool eq(int a, int b) const
    {
        if (a == END || b == END) return false;
        if (binary_) return a == b;
        return support::asciiUpper(static_cast<unsigned char>(a)) == support::asciiUpper(static_cast<unsigned char>(b));
    }
    // Leaves list.negated out of account; the caller compares the answer with that flag. Since the
    // test goes through eq, the list [a-c] also holds 'B' when binary_ is off.
    bool inList(const CharClass& list, int ch) const
    {
        for (std::size_t i = 0; i < list.count; ++i)
            if (eq(ch, list.chars[i])) return true;
        return false;
    }
    static bool isDigit(int ch) { return ch >= '0' && ch <= '9'; }

    // Reads the list whose '[' is at `open` and returns the position after
    // its ']'; false for a list without ']' or with a reversed range.
    bool readList(std::size_t open, CharClass& list, std::size_t& after) const;
    // The steps of a '*' followed by the pattern character at k.
    void starLiteral(std::size_t k);
    void starDigit(std::size_t k);
    bool starList(std::size_t k);

    // The distance from t to the last later position whose character
    // satisfies `test`, 0 when there is none.
    template <typename Test>
    std::size_t distanceToLast(std::size_t t, Test test) const
    {
        // Scans back from the end and stops at t + 1, so t itself is not tested. In "abcabc" with
        // t = 2 the last 'c' is at 5 and the result is 3.
        for (std::size_t last = text_.size(); last-- > t + 1;)
            if (test(textAt(last))) return last - t;
        return 0;
    }

    std::string_view text_;
    std::string_view pattern_;
    bool binary_;
    std::size_t t_ = 0;
    std::size_t k_ = 0;
    bool result_ = false;
    bool done_ = false;
};

// A '!' negates only directly after the '['; further on it is an ordinary character. `after` is
// set only when the result is true.
bool Matcher::readList(std::size_t open, CharClass& list, std::size_t& after) const
{
    std::size_t i = open + 1;
    if (patternAt(i) == '!') {
        list.negated = true;
        ++i;
    }
    auto add = [&](unsigned char c) {
        // Characters past the room are read and never match.
        if (list.count < CLASS_ROOM) list.chars[list.count++] = c;
    };
    for (;;) {
        int c = patternAt(i);
        if (c == END) return false;
        if (c == ']') {
            after = i + 1;
            return true;
        }
        int to = patternAt(i + 2);
        // A range needs an end character before the ']'. [a-c] adds a, b and c and moves on by
        // three; in [a-] the third character is ']', so 'a' and then '-' are added one by one.
        if (patternAt(i + 1) == '-' && to != ']' && to != END) {
            // Bytes from 0x80 up are negative here, so a range from 0x7F to 0x80 goes from 127 to
            // -128 and is refused as reversed.
            auto low = static_cast<signed char>(c);
            auto high = static_cast<signed char>(to);
            if (high < low) return false;
            // The counter is an int so that the loop can end when high is 127, the largest signed
            // char.
            for (int x = low; x <= high; ++x) add(static_cast<unsigned char>(x));
            i += 3;
        } else {
            add(static_cast<unsigned char>(c));
            ++i;
        }
    }
}

// Moves t_ to the place where the literal is to be matched but leaves the matching itself to
// run(), with k_ on the literal. If the character does not occur from t_ on, the whole match
// fails.
void Matcher::starLiteral(std::size_t k)
{
    int x = patternAt(k);
    k_ = k;
    for (std::size_t t = t_; t < text_.size(); ++t) {
        if (!eq(textAt(t), x)) continue;
        std::size_t a = distanceToLast(t, [&](int ch) { return eq(ch, x); });
        std::size_t m = 0;
        while (eq(patternAt(k + m), x)) ++m;
        // m is the length of the run of x in the pattern. The jump lets that run end on the last x
        // of the text: "abcabc" against "*c" has t = 2, a = 3 and m = 1, so t becomes 5.
        if (m < a) t += a - m + 1;
        t_ = t;
        return;
    }
    t_ = text_.size();
    result_ = false;
    done_ = true;
}

// Works like starLiteral, but m counts each digit, '#' and '?' in the whole rest of the pattern,
// not just those next to each other.
void Matcher::starDigit(std::size_t k)
{
    k_ = k;
    for (std::size_t t = t_; t < text_.size(); ++t) {
        if (!isDigit(textAt(t))) continue;
        std::size_t a = distanceToLast(t, isDigit);
        std::size_t m = 0;
        for (std::size_t j = k; j < pattern_.size(); ++j) {
            int c = patternAt(j);
            if (isDigit(c) || c == '#' || c == '?') ++m;
        }
        // Leaves room for m characters ending on the last digit. "a1b234" against "*##" has t = 1,
        // a = 4 and m = 2, so t becomes 4 and the two places take '3' and '4'.
        if (m <= a) t += a - m + 1;
        t_ = t;
        return;
    }
    t_ = text_.size();
    result_ = false;
    done_ = true;
}

// Unlike the other two star steps, this one also consumes the list and the character it matches,
// since the list has been read here already. It returns false only for a malformed list; a failed
// match is reported through result_ and done_.
bool Matcher::starList(std::size_t open)
{
    CharClass list;
    std::size_t k;
    if (!readList(open, list, k)) return false;
    k_ = k;
    auto matches = [&](int ch) { return ch != END && inList(list, ch) != list.negated; };
    for (std::size_t t = t_; t < text_.size(); ++t) {
        if (!matches(textAt(t))) continue;
        std::size_t a = distanceToLast(t, [&](int ch) { return inList(list, ch); });
        std::size_t m = 0;
        while (inList(list, patternAt(k + m))) ++m;
        std::size_t extra = 0;
        if (m == 0) {
            m = pattern_.size() - k;
            // A list that ends the pattern takes the last list character of
            // the text, as a star before a final character or digit does;
            // one step further would always run past the text.
            extra = m > 0 ? 1 : 0;
        }
        // "xabc" against "*[ab]c" has t = 1, a = 1, m = 1 and extra = 1, so t becomes 2: the list
        // takes 'b' and 'c' is left for run().
        if (m <= a) t += a - m + extra;
        // The jump went by distance alone, so the character it landed on still has to be tested.
        if (!matches(textAt(t))) {
            t_ = t;
            result_ = false;
            done_ = true;
            return true;
        }
        t_ = t + 1;
        result_ = true;
        return true;
    }
    t_ = text_.size();
    result_ = false;
    done_ = true;
    return true;
}

// A malformed list is reported only when the pass reaches it: "b" against "a[" fails on the first
// character and gives NoMatch.
LikeResult Matcher::run()
{
    while (!done_) {
        int c = patternAt(k_);
        switch (c) {
            case '?':
                if (textAt(t_) == END) {
                    result_ = false;
                    done_ = true;
                } else {
                    ++t_;
                    ++k_;
                    result_ = true;
                }
                break;
            case '#':
                if (!isDigit(textAt(t_))) {
                    result_ = false;
                    done_ = true;
                } else {
                    ++t_;
                    ++k_;
                    result_ = true;
                }
                break;
            case '[': {
                CharClass list;
                std::size_t after;
                if (!readList(k_, list, after)) return LikeResult::BadPattern;
                // An empty list moves only k_. For the others the END test must come first: a
                // negated list would otherwise accept the end of the text and push t_ past it.
                if (list.count == 0) {
                    k_ = after;
                    result_ = true;
                } else if (textAt(t_) == END || inList(list, textAt(t_)) == list.negated) {
                    result_ = false;
                    done_ = true;
                } else {
                    ++t_;
                    k_ = after;
                    result_ = true;
                }
                break;
            }
            case '*': {
                // Further stars and question marks after a star, and empty
                // lists, which consume nothing, fold into the one star.
                std::size_t j = k_ + 1;
                for (;;) {
                    int n = patternAt(j);
                    if (n == '*' || n == '?') {
                        ++j;
                    } else if (n == '[' && patternAt(j + 1) == ']') {
                        j += 2;
                    } else if (n == '[' && patternAt(j + 1) == '!' && patternAt(j + 2) == ']') {
                        j += 3;
                    } else {
                        break;
                    }
                }
                int n = patternAt(j);
                if (n == END) {
                    t_ = text_.size();
                    k_ = j;
                    result_ = true;
                    done_ = true;
                } else if (n == '#') {
                    starDigit(j);
                } else if (n == '[') {
                    if (!starList(j)) return LikeResult::BadPattern;
                } else {
                    starLiteral(j);
                }
                break;
            }
            // Also handles the end of the pattern, where c is END: leftover text then fails,
            // because eq is false for END.
            default: {
                int ch = textAt(t_);
                bool bothEnd = ch == END && c == END;
                if (bothEnd || eq(ch, c)) {
                    if (ch != END) ++t_;
                    if (c != END) ++k_;
                    result_ = true;
                } else {
                    result_ = false;
                    done_ = true;
                }
                // Ends the loop once both sides are used up. With both at END neither position
                // moves, so without this the loop would not stop.
                if (textAt(t_) == END && patternAt(k_) == END) done_ = true;
                break;
            }
        }
    }
    return result_ ? LikeResult::Match : LikeResult::NoMatch;
}

}  // namespace

LikeResult likeMatch(std::string_view text, std::string_view pattern, bool binary)
{
    return Matcher(text, pattern, binary).run();
}

// Gives -1 for a match and 0 otherwise, also for a bad pattern once the error has been raised.
std::int16_t matchLikePattern(VmState* st, std::uint16_t text, std::uint16_t pattern, bool binary)
{
    LikeResult result;
    {
        // The inner block destroys both string objects before an error can be raised; only the
        // enum value leaves it.
        LockedStringText t(st, text);
        LockedStringText p(st, pattern);
        result = likeMatch(t.view(), p.view(), binary);
    }
    if (result == LikeResult::BadPattern) vmRaiseError(st, ERR_INVALID_PATTERN);
    return result == LikeResult::Match ? -1 : 0;
}

}  // namespace runtime
