/*
 * Turns a date pattern and a serial into a pattern of literals only. expandDatePattern splits the
 * serial into parts and gives them to a DatePatternWriter, which scans its own copy of the pattern
 * from left to right. Runs that stand for a whole date or time are replaced in that copy by their
 * expansion and scanned again, while the other runs write a number or a name. The meaning of m
 * depends on the placeholder before it and that of h on what follows, so the writer remembers the
 * last letter and looks ahead.
 */
#include "script/runtime/format_dates.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "script/runtime/date_serial.h"
#include "script/runtime/intl_settings.h"
#include "script/runtime/name_list.h"
#include "script/support/number_text.h"

namespace runtime {

namespace {

// A pattern that names itself (a short date of "ddddd", say) would expand
// for ever; past this many expansions a placeholder that expands writes
// nothing. The result is cut to 255 characters long before this in any
// pattern that shows something.
constexpr int EXPANSION_LIMIT = 256;

char lower(char c)
{
    // std::tolower is undefined for a negative char, hence the cast.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// The longest run of each placeholder letter; longer runs split.
int longestRun(char letter)
{
    switch (letter) {
        case 'd':
            return 6;
        case 'm':
        case 'y':
            return 4;
        case 't':
            return 5;
        case 'h':
        case 'n':
        case 's':
        case 'w':
            return 2;
        default:
            return 1;
    }
}

// The short date without its `'`, except one right after a run of day or
// month letters.
std::string shortDateExpansion(const IntlSettings& settings)
{
    std::string out;
    for (char c : intlText(settings.sShortDate)) {
        if (c == '\'') {
            // Looks at the last character kept, so "dd'-'mm" becomes "dd'-mm".
            char before = out.empty() ? '\0' : lower(out.back());
            if (before != 'd' && before != 'm') continue;
        }
        out += c;
    }
    return out;
}

std::string longDateExpansion(const IntlSettings& settings)
{
    std::string out;
    for (char c : intlText(settings.sLongDate))
        if (c != '\'') out += c;
    return out;
}

// Serves one pattern only: write does not reset the last letter or the expansion count. The output
// of a single placeholder collects in out_ and is moved to the caller's string once the run is
// done.
class DatePatternWriter {
public:
    DatePatternWriter(const IntlSettings& settings, double serial, const DateTimeParts& parts)
        : settings_(settings), serial_(serial), parts_(parts)
    {
    }

    FormatStatus write(std::string_view pattern, std::string& out)
    {
        work_.assign(pattern);
        bool quoted = false;
        std::size_t i = 0;
        while (i < work_.size()) {
            char c = work_[i];
            if (c == '"') {
                quoted = !quoted;
                out += c;
                ++i;
            } else if (quoted) {
                out += c;
                ++i;
            } else if (c == '\\') {
                // A backslash at the very end is copied alone, as append stops at the end of
                // work_; i then passes the size, which the loop condition allows.
                out.append(work_, i, 2);
                i += 2;
            } else if (std::size_t marker = dayHalfMarkerLength(std::string_view(work_).substr(i))) {
                writeDayHalf(std::string_view(work_).substr(i, marker), out);
                // An m after the marker is a month again, not minutes.
                last_ = 'a';
                i += marker;
            } else if (c != '\0' && std::strchr("cdhmnqstwy", lower(c))) {
                FormatStatus status = placeholder(i, out);
                if (status != FORMAT_OK) return status;
            } else if (c == '/') {
                escapeFormatLiteral(out, intlText(settings_.sDate));
                ++i;
            } else if (c == ':') {
                escapeFormatLiteral(out, intlText(settings_.sTime));
                ++i;
            } else {
                // Escaped, so that the final assembly does not take a character such as # or 0 for
                // a placeholder.
                out += '\\';
                out += c;
                ++i;
            }
        }
        return FORMAT_OK;
    }

private:
    // The run of placeholder letters at `at`, written, or replaced in the
    // working pattern by its expansion to be read again.
    FormatStatus placeholder(std::size_t& at, std::string& out)
    {
        char letter = lower(work_[at]);
        int limit = longestRun(letter);
        int run = 1;
        while (run < limit && at + run < work_.size() && lower(work_[at + run]) == letter) ++run;
        std::size_t end = at + static_cast<std::size_t>(run);

        if (letter == 't' && run < 5) return FORMAT_BAD_TIME_RUN;
        if (letter == 'c' || (letter == 'd' && run >= 5) || letter == 't') {
            std::string expansion = ++expansions_ <= EXPANSION_LIMIT ? expansionOf(letter, run) : std::string();
            // The position stays put so that the scan reads the expansion next. Once the limit is
            // passed the run is just erased, which shortens work_ and lets the scan end.
            work_.replace(at, end - at, expansion);
            return FORMAT_OK;
        }

        switch (letter) {
            case 'd':
                if (run <= 2) {
                    number(parts_.day, run);
                } else {
                    std::string_view names =
                        run == 3 ? intlText(settings_.shortDayNames) : intlText(settings_.dayNames);
                    escapeFormatLiteral(out_, listItem(names, parts_.weekday - 1));
                }
                break;
            case 'm':
                // Separators leave last_ alone, so mm in "hh:mm" is minutes; in "hh:nn mm" the n
                // has intervened and it is the month. A run of three or four is a month name even
                // after h.
                if (last_ == 'h' && run <= 2) {
                    number(parts_.minute, run);
                } else if (run <= 2) {
                    number(parts_.month, run);
                } else {
                    std::string_view names =
                        run == 3 ? intlText(settings_.shortMonthNames) : intlText(settings_.monthNames);
                    escapeFormatLiteral(out_, listItem(names, parts_.month - 1));
                }
                break;
            case 'n':
                number(parts_.minute, run);
                break;
            case 's':
                number(parts_.second, run);
                break;
            case 'h':
                number(twelveHourClock(end) ? hourOnTwelveHourClock() : parts_.hour, run);
                break;
            case 'q':
                number((parts_.month - 1) / 3 + 1, 1);
                break;
            case 'w':
                // A new week begins at each weekday 1: if January 1 has weekday 7, it gives (1 - 7
                // + 6) / 7 + 1 = 1, and January 2, weekday 1, gives (2 - 1 + 6) / 7 + 1 = 2.
                number(run == 1 ? parts_.weekday : (dayOfYear() - parts_.weekday + 6) / 7 + 1, 1);
                break;
            case 'y':
                year(run);
                break;
        }
        out += out_;
        out_.clear();
        last_ = letter;
        at = end;
        return FORMAT_OK;
    }

    std::string expansionOf(char letter, int run) const
    {
        if (letter == 'd') return run == 5 ? shortDateExpansion(settings_) : longDateExpansion(settings_);
        if (letter == 't') {
            // nn is minutes wherever it stands, so the expansion does not depend on last_.
            std::string time = settings_.iTLZero ? "hh:nn:ss" : "h:nn:ss";
            // The marker also puts the hour on the 12-hour clock, since twelveHourClock finds it
            // ahead.
            if (settings_.iTime == 0) time += " ampm";
            return time;
        }
        // c: the date when there is one, the time when there is one or
        // the value is 0.
        bool hasDate = serial_ >= 1 || serial_ <= -1;
        // Serial 2.5 gives "ddddd ttttt", 2 only the date, 0.5 only the time, and 0 the time as
        // midnight.
        bool hasTime = parts_.hour != 0 || parts_.minute != 0 || parts_.second != 0;
        std::string general;
        if (hasDate) general += "ddddd";
        if (hasDate && hasTime) general += ' ';
        if (hasTime || serial_ == 0) general += "ttttt";
        return general;
    }

    // An hour shows on the 12-hour clock when a morning/afternoon marker,
    // quoted and escaped ones included, follows with no other hour before.
    bool twelveHourClock(std::size_t from) const
    {
        std::string text;  // the rest as it prints, quotes and escapes gone
        std::vector<bool> active;
        bool quoted = false;
        for (std::size_t i = from; i < work_.size(); ++i) {
            char c = work_[i];
            if (c == '"') {
                quoted = !quoted;
                continue;
            }
            bool escaped = !quoted && c == '\\';
            if (escaped && ++i >= work_.size()) break;
            text += work_[i];
            active.push_back(!quoted && !escaped);
        }
        // In "h h ampm" the first hour meets the second one before the marker and stays on the
        // 24-hour clock. A quoted or escaped h does not end the search.
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (dayHalfMarkerLength(std::string_view(text).substr(i))) return true;
            if (active[i] && lower(text[i]) == 'h') return false;
        }
        return false;
    }

    int hourOnTwelveHourClock() const
    {
        int hour = parts_.hour % 12;
        return hour == 0 ? 12 : hour;
    }

    void writeDayHalf(std::string_view marker, std::string& out) const
    {
        bool afternoon = parts_.hour >= 12;
        bool lowerCase = std::islower(static_cast<unsigned char>(marker[0])) != 0;
        std::string text;
        // Three characters give one letter and five give two, in the case of the marker's first
        // letter; any other length takes the locale's own text, without the case change below.
        if (marker.size() == 3) {
            text = afternoon ? "P" : "A";
        } else if (marker.size() == 5) {
            text = afternoon ? "PM" : "AM";
        } else {
            escapeFormatLiteral(out, intlText(afternoon ? settings_.s2359 : settings_.s1159));
            return;
        }
        if (lowerCase)
            for (char& ch : text) ch = lower(ch);
        escapeFormatLiteral(out, text);
    }

    int dayOfYear() const { return static_cast<int>(std::floor(serial_)) - daySerial(parts_.year, 1, 1) + 1; }

    // For 2024 a run of 2 gives 24, 3 gives 024 and 4 gives 2024; a run of 1 is the day of the
    // year. Years below 1000 show whole for runs of 3 and 4.
    void year(int run)
    {
        if (run == 1) {
            number(dayOfYear(), 1);
        } else if (run == 2) {
            number(parts_.year % 100, 2);
        } else if (parts_.year < 1000) {
            number(parts_.year, 1);
        } else {
            number(run == 3 ? parts_.year % 1000 : parts_.year, run);
        }
    }

    // The number with at least `width` digits.
    void number(int value, int width)
    {
        char text[support::kIntTextRoom];
        std::string digits(text, static_cast<std::size_t>(support::formatInt(value, text)));
        if (static_cast<int>(digits.size()) < width)
            digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
        escapeFormatLiteral(out_, digits);
    }

    const IntlSettings& settings_;
    double serial_;
    DateTimeParts parts_;
    std::string work_;
    std::string out_;
    char last_ = '\0';  // the letter of the last placeholder
    int expansions_ = 0;
};

}  // namespace

FormatStatus expandDatePattern(const IntlSettings& settings, double serial, std::string_view pattern,
                               std::string& literals)
{
    DateTimeParts parts{};
    // Nothing is written for a serial out of range, but a bad t run can leave a partial result in
    // literals.
    if (dateSerialToParts(serial, parts) != 0) return FORMAT_DATE_OUT_OF_RANGE;
    DatePatternWriter writer(settings, serial, parts);
    return writer.write(pattern, literals);
}

}  // namespace runtime
