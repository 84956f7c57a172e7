/*
 * Feeds date and time texts to parseDateText under different locale settings and checks the parts
 * it returns, or error 5 when a text fits no accepted form. The settings supply the order of day,
 * month and year, the separators, the month names and the morning and afternoon markers, so the
 * same text can parse differently. A date without a year takes it from the clock, which the
 * fixture freezes. The last test drives the tokenizer on its own to fix its token classes and
 * values.
 */
#include "script/runtime/date_text_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "script/runtime/intl_settings.h"

namespace {

using namespace runtime;

// The date order is 0 for month, day, year, 1 for day, month, year and 2 for year, month, day.
// Tests change single fields of the returned copy to imitate other locales.
IntlSettings englishSettings(int dateOrder = 0)
{
    IntlSettings s{};
    s.iDate = dateOrder;
    setIntlText(s.sDate, "/");
    setIntlText(s.sTime, ":");
    setIntlText(s.s1159, "AM");
    setIntlText(s.s2359, "PM");
    loadIntlNames(s);
    return s;
}

struct Expected {
    int year, month, day, hour, minute, second;
};

class DateTextParser : public ::testing::Test {
protected:
    // Today is June 15, 2024 for the parts a text leaves out.
    void SetUp() override { platform::setClockOverride({2024, 6, 15, 0, 9, 30, 0, 0}); }
    void TearDown() override { platform::clearClockOverride(); }

    static void expectParsed(const IntlSettings& s, const std::string& text, const Expected& e)
    {
        DateTimeParts p{};
        // Values other than zero, set to prove that the parser clears these two fields instead of
        // leaving them alone.
        p.weekday = 9;
        p.hundredths = 9;
        ASSERT_EQ(parseDateText(s, text, p), 0) << text;
        EXPECT_EQ(p.year, e.year) << text;
        EXPECT_EQ(p.month, e.month) << text;
        EXPECT_EQ(p.day, e.day) << text;
        EXPECT_EQ(p.hour, e.hour) << text;
        EXPECT_EQ(p.minute, e.minute) << text;
        EXPECT_EQ(p.second, e.second) << text;
        EXPECT_EQ(p.weekday, 0) << text;
        EXPECT_EQ(p.hundredths, 0) << text;
    }
};

TEST_F(DateTextParser, DatesInTheOrderOfTheLocale)
{
    // A two-digit year falls in the 1900s, so 03 is 1903. A missing year comes from the clock, but
    // a missing day becomes 1, as in 1995/3. Day 0 is returned unchanged and is not stepped back
    // to the previous month here. A dash works even though the locale separator is a slash.
    struct Case {
        int order;
        const char* text;
        Expected e;
    } cases[] = {
        {0, "1/2/95", {1995, 1, 2, 0, 0, 0}},
        {1, "1/2/95", {1995, 2, 1, 0, 0, 0}},
        {2, "95/1/2", {1995, 1, 2, 0, 0, 0}},
        {0, "1-2-1995", {1995, 1, 2, 0, 0, 0}},
        {0, "1/2/03", {1903, 1, 2, 0, 0, 0}},
        {0, "1/2", {2024, 1, 2, 0, 0, 0}},
        {1, "1/2", {2024, 2, 1, 0, 0, 0}},
        {2, "1/2", {2024, 1, 2, 0, 0, 0}},
        {2, "1995/3/4", {1995, 3, 4, 0, 0, 0}},
        {1, "1995/3", {1995, 3, 1, 0, 0, 0}},
        {0, "2/29/96", {1996, 2, 29, 0, 0, 0}},
        {0, "1/0/95", {1995, 1, 0, 0, 0, 0}},
        {0, "  1 / 2 / 95  ", {1995, 1, 2, 0, 0, 0}},
    };
    for (const Case& c : cases) expectParsed(englishSettings(c.order), c.text, c.e);
    // A year before a number is listed only for the orders that can put a
    // day or a month after a year.
    DateTimeParts p{};
    EXPECT_EQ(parseDateText(englishSettings(0), "1995/3", p), 5);
}

TEST_F(DateTextParser, MonthNames)
{
    const IntlSettings s = englishSettings();
    // The number beside a month name is a day if it can be one, as in 5 Jan, and otherwise a year,
    // as in Jan 1995, where the day becomes 1.
    struct Case {
        const char* text;
        Expected e;
    } cases[] = {
        {"Jan 5, 1995", {1995, 1, 5, 0, 0, 0}},
        {"5 January 1995", {1995, 1, 5, 0, 0, 0}},
        {"January-5-95", {1995, 1, 5, 0, 0, 0}},
        {"5 Jan", {2024, 1, 5, 0, 0, 0}},
        {"Jan 1995", {1995, 1, 1, 0, 0, 0}},
        {"jAN 5 95", {1995, 1, 5, 0, 0, 0}},
        {"DECEMBER 31, 1999 11:59:59 PM", {1999, 12, 31, 23, 59, 59}},
    };
    for (const Case& c : cases) expectParsed(s, c.text, c.e);
    // A month name alone is a date of one part, which no order lists.
    DateTimeParts p{};
    EXPECT_EQ(parseDateText(s, "Feb", p), 5);
}

TEST_F(DateTextParser, TimesAndMarkers)
{
    const IntlSettings s = englishSettings();
    // A time without a date leaves year, month and day at 0 instead of filling in today. The
    // marker turns 12 AM into hour 0 and keeps 12 PM at 12. A lone number counts as a time only
    // with a marker, and the time may come before or after the date.
    struct Case {
        const char* text;
        Expected e;
    } cases[] = {
        {"10:30", {0, 0, 0, 10, 30, 0}},
        {"10:30:15", {0, 0, 0, 10, 30, 15}},
        {"10 PM", {0, 0, 0, 22, 0, 0}},
        {"12 AM", {0, 0, 0, 0, 0, 0}},
        {"12 PM", {0, 0, 0, 12, 0, 0}},
        {"10:30 pm", {0, 0, 0, 22, 30, 0}},
        {"1.02.03", {0, 0, 0, 1, 2, 3}},
        {"23:59:59", {0, 0, 0, 23, 59, 59}},
        {"Jan 5, 1995 10:30 PM", {1995, 1, 5, 22, 30, 0}},
        {"10:30:15 1/2/95", {1995, 1, 2, 10, 30, 15}},
        {"10 AM Jan 5 1995", {1995, 1, 5, 10, 0, 0}},
        {"1/2/95 10:30", {1995, 1, 2, 10, 30, 0}},
    };
    for (const Case& c : cases) expectParsed(s, c.text, c.e);
}

TEST_F(DateTextParser, RejectedTexts)
{
    const IntlSettings s = englishSettings();
    // With a marker the hour must be 1 to 12, so 0 AM and 13 PM fail. A bare 10 is ambiguous and
    // is refused both alone and after a date. Repeated or leading separators, a second marker and
    // leftover words also reject the whole text instead of being skipped.
    const char* bad[] = {
        "",
        "   ",
        "2/29/95",
        "0 AM",
        "13 PM",
        "25:00",
        "10:60",
        "10:30:60",
        "1/2/3/4",
        "10",
        "1/2/95 10",
        "1/1/99999",
        "1/1/1234567890",
        "13/1/95",
        "1/32/95",
        "/1/2",
        "1//2",
        "10::30",
        "1/2/95 10:30:15:01",
        "abc",
        "Jan 5 1995 x",
        "1/2/95!",
        "Smarch 5",
        "Januaryyyyyyyyyyyyy 5",
        "PM",
        "10 PM PM",
        "Jan Feb Mar Apr",
        "1 2 3 4",
    };
    for (const char* text : bad) {
        DateTimeParts p{};
        EXPECT_EQ(parseDateText(s, text, p), 5) << '"' << text << '"';
    }
}

TEST_F(DateTextParser, WordsUpToNineteenCharacters)
{
    IntlSettings s = englishSettings();
    // A month name of 19 letters is read; one of 20 is no word.
    std::string name19(19, 'x'), name20(20, 'x');
    // Both long names are in the list, as the first and second month, so the second text fails
    // because of its length and not because the name is unknown.
    setIntlText(s.monthNames, name19 + "," + name20 +
                                  ",March,April,May,June,July,August,September,October,"
                                  "November,December");
    DateTimeParts p{};
    EXPECT_EQ(parseDateText(s, name19 + " 5 1995", p), 0);
    EXPECT_EQ(p.month, 1);
    EXPECT_EQ(parseDateText(s, name20 + " 5 1995", p), 5);
}

TEST_F(DateTextParser, SeparatorsOfTheLocale)
{
    IntlSettings s = englishSettings(1);
    setIntlText(s.sDate, ".");
    setIntlText(s.sTime, "h");
    // A point is now a date separator; 'h' separates times, not words.
    expectParsed(s, "5.1.1995", {1995, 1, 5, 0, 0, 0});
    expectParsed(s, "10h30", {0, 0, 0, 10, 30, 0});
    // The colon keeps working beside the separator of the locale.
    expectParsed(s, "10:30", {0, 0, 0, 10, 30, 0});
    // Markers are matched without regard to case. They replace AM and PM, so 10 PM is no longer a
    // time below.
    setIntlText(s.s1159, "vorm");
    setIntlText(s.s2359, "nachm");
    expectParsed(s, "10 NACHM", {0, 0, 0, 22, 0, 0});
    DateTimeParts p{};
    EXPECT_EQ(parseDateText(s, "10 PM", p), 5);
}

TEST_F(DateTextParser, TokenizerClasses)
{
    const IntlSettings s = englishSettings();
    // The value of a token depends on its class: the number itself, the separator character, or
    // the month counted from 0, so Jan is 0. Numbers stop at 32767, and 32768 gives an invalid
    // token with value 0.
    DateTokenizer t(s, "12/ 3:Jan am PM 32767 32768 ?");
    const DateToken expected[] = {
        {DATE_TOKEN_NUMBER, 12},   {DATE_TOKEN_DATE_SEPARATOR, '/'},
        {DATE_TOKEN_NUMBER, 3},    {DATE_TOKEN_TIME_SEPARATOR, ':'},
        {DATE_TOKEN_MONTH, 0},     {DATE_TOKEN_MORNING, 0},
        {DATE_TOKEN_AFTERNOON, 0}, {DATE_TOKEN_NUMBER, 32767},
        {DATE_TOKEN_INVALID, 0},
    };
    // The constructor has already read the first token, so token() is checked before next() moves
    // on.
    for (const DateToken& e : expected) {
        EXPECT_EQ(t.token().tokenClass, e.tokenClass);
        EXPECT_EQ(t.token().value, e.value);
        t.next();
    }
    // Blanks are skipped, so a text of nothing else is at its end from the start.
    DateTokenizer end(s, "  ");
    EXPECT_EQ(end.token().tokenClass, DATE_TOKEN_END);
}

}  // namespace
