/*
 * Checks the text that expandNamedFormat produces for a value, a format and a set of locale
 * settings. The formatter takes its value as text, so numbers pass through doubleText first, while
 * strings go in as they are. The helper formatted folds the status into the result, which lets bad
 * patterns stand in the same tables as good ones. Tests change the settings between tables, so a
 * table depends on the changes above it. Dates are doubles with the day in the whole part and the
 * time in the fraction.
 */
#include "script/runtime/format_patterns.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "script/runtime/date_serial.h"
#include "script/runtime/intl_settings.h"
#include "script/support/number_text.h"

namespace {

using namespace runtime;

// The settings an instance starts with when the profile sets nothing.
IntlSettings defaultSettings()
{
    // Zero is a real choice for the integer fields not set here: iTime 0 gives the 12-hour clock,
    // iCurrency 0 puts the symbol directly before the amount, and iNegCurr 0 puts negative amounts
    // in parentheses.
    IntlSettings s{};
    s.iCurrDigits = 2;
    setIntlText(s.sDate, "/");
    setIntlText(s.sTime, ":");
    setIntlText(s.s1159, "AM");
    setIntlText(s.s2359, "PM");
    setIntlText(s.sCurrency, "$");
    setIntlText(s.sThousand, ",");
    setIntlText(s.sDecimal, ".");
    setIntlText(s.sShortDate, "m/d/yy");
    setIntlText(s.sLongDate, "dddd, 'MMMM' 'dd', 'yyyy");
    loadIntlNames(s);
    return s;
}

// The result, or "<code n>" for a bad pattern.
std::string formatted(const IntlSettings& s, std::string_view valueText, std::string_view format)
{
    std::string result;
    FormatStatus status = expandNamedFormat(s, valueText, format, result);
    return status == FORMAT_OK ? result : "<code " + std::to_string(status) + ">";
}

// A Double as format$ passes it: its number text with 15 digits.
std::string doubleText(double value)
{
    // The room is computed for 15 digits, so the same 15 must go to formatDouble. Fifteen digits
    // also hide binary noise: 0.1 + 0.2 reaches the formatter as 0.3.
    char text[support::formatDoubleRoom(15)];
    support::formatDouble(value, text, 15, false);
    return text;
}

struct Case {
    double value;
    const char* format;
    const char* expected;
};

struct TextCase {
    const char* text;
    const char* format;
    const char* expected;
};

void expectNumbers(const IntlSettings& s, std::initializer_list<Case> cases)
{
    for (const Case& c : cases)
        EXPECT_EQ(formatted(s, doubleText(c.value), c.format), c.expected)
            << doubleText(c.value) << " with \"" << c.format << "\"";
}

void expectTexts(const IntlSettings& s, std::initializer_list<TextCase> cases)
{
    for (const TextCase& c : cases)
        EXPECT_EQ(formatted(s, c.text, c.format), c.expected) << "\"" << c.text << "\" with \"" << c.format << "\"";
}

// The result is midnight of that day, and a time is added as a fraction. 14:07:09 is 50829
// seconds, about 0.588 of a day, so JAN_5_1995 - 0.5 is 02:07:09 on the same date.
double day(int year, int month, int dayOfMonth)
{
    return daySerial(year, month, dayOfMonth);
}

// January 5, 1995 14:07:09, a Thursday.
const double JAN_5_1995 = day(1995, 1, 5) + (14 * 3600 + 7 * 60 + 9) * DAYS_PER_SECOND;

// Format names match ignoring case. The word pairs test only for zero, so -1, 7 and -3 give the
// first word of their pair.
TEST(FormatNamed, NumberFormats)
{
    IntlSettings s = defaultSettings();
    expectNumbers(s, {
                         {1234.5, "Currency", "$1,234.50"},
                         {-1234.5, "currency", "($1,234.50)"},
                         {0, "Currency", "$0.00"},
                         {1234.5, "", "1234.5"},
                         {1234, "General Number", "1234"},
                         {-0.25, "general number", "-0.25"},
                         {1234.567, "Fixed", "1234.57"},
                         {1234.567, "Standard", "1,234.57"},
                         {0.5, "Percent", "50.00%"},
                         {12345, "Scientific", "1.23E+04"},
                         {-1, "Yes/No", "YES"},
                         {0, "Yes/No", "NO"},
                         {7, "True/False", "TRUE"},
                         {0, "TRUE/FALSE", "FALSE"},
                         {-3, "On/Off", "ON"},
                         {0, "on/off", "OFF"},
                     });
    expectTexts(s, {{"abc", "", "abc"}, {"abc", "0.00", "abc"}, {"abc", "Yes/No", "abc"}, {"", "", "0"}});
}

TEST(FormatNamed, CurrencyFollowsTheLocale)
{
    IntlSettings s = defaultSettings();
    setIntlText(s.sCurrency, "EUR");
    setIntlText(s.sThousand, ".");
    setIntlText(s.sDecimal, ",");
    s.iCurrency = 3;
    s.iNegCurr = 8;
    expectNumbers(s, {{1234.5, "Currency", "1.234,50 EUR"}, {-1234.5, "Currency", "-1.234,50 EUR"}});
    s.iCurrDigits = 0;
    s.iCurrency = 1;
    s.iNegCurr = 5;
    // With no decimals the halves go to the even neighbour, 1234.5 to 1234 and -2.5 to -2. Layouts
    // 1 and 5 put the symbol behind the amount without a blank.
    expectNumbers(s, {{1234.5, "Currency", "1.234EUR"}, {-2.5, "Currency", "-2EUR"}});
    s.iCurrency = 99;  // out of range: the first layout
    s.iNegCurr = -1;
    expectNumbers(s, {{7, "Currency", "EUR7"}, {-7, "Currency", "(EUR7)"}});
    // Letters of the symbol that are placeholders print as they are.
    setIntlText(s.sCurrency, "d#@");
    expectNumbers(s, {{7, "Currency", "d#@7"}});
}

TEST(FormatNamed, CurrencyWithMoreSections)
{
    IntlSettings s = defaultSettings();
    // Currency stands for two sections, positive and negative, so the first section after the name
    // is the one for zero. Hence 0 prints none, while -5 with "Currency;x" keeps its parentheses.
    expectNumbers(s, {{0, "Currency;\"none\"", "none"}, {5, "CURRENCY;;zero", "$5.00"}, {-5, "Currency;x", "($5.00)"}});
}

TEST(FormatNamed, DateAndTimeFormats)
{
    IntlSettings s = defaultSettings();
    // General Date drops the part that carries nothing: a whole day prints no time, and 0.75
    // prints only 6:00:00 PM. Medium Date is sShortDate with the month as a short name, so m/d/yy
    // gives Jan/5/95.
    expectNumbers(s, {
                         {JAN_5_1995, "General Date", "1/5/95 2:07:09 PM"},
                         {day(1995, 1, 5), "General Date", "1/5/95"},
                         {0.75, "General Date", "6:00:00 PM"},
                         {0, "General Date", "12:00:00 AM"},
                         {JAN_5_1995, "Long Date", "Thursday, January 05, 1995"},
                         {JAN_5_1995, "Medium Date", "Jan/5/95"},
                         {JAN_5_1995, "Short Date", "1/5/95"},
                         {JAN_5_1995, "Long Time", "2:07:09 PM"},
                         {JAN_5_1995, "Medium Time", "02:07 PM"},
                         {JAN_5_1995, "Short Time", "14:07"},
                     });
    setIntlText(s.sShortDate, "d/M/yyyy");
    s.iTime = 1;
    s.iTLZero = 1;
    expectNumbers(s, {
                         {JAN_5_1995, "Medium Date", "5/Jan/1995"},
                         {JAN_5_1995 - 0.5, "Long Time", "02:07:09"},
                         {JAN_5_1995, "General Date", "5/1/1995 14:07:09"},
                     });
}

// Ties go to the even digit, 1234.5 to 1234 but 1235.5 to 1236, with 0.5 under "0" expected as 1.
// Rounding works on the decimal text: 2.675 lies slightly below the tie in binary, yet gives 2.68.
TEST(FormatNumbers, DigitPlaceholdersAndRounding)
{
    IntlSettings s = defaultSettings();
    // A # prints only a digit that is needed, so 0.4 under "#" gives an empty text. A # before a
    // later 0 is forced, which makes 3.1 under "0.0#0#" print as 3.100. Integer digits beyond the
    // pattern still print.
    expectNumbers(s, {
                         {1234.5, "#,##0.00", "1,234.50"},
                         {1234.5, "0", "1234"},
                         {1235.5, "0", "1236"},
                         {0.5, "0", "1"},
                         {1.5, "0", "2"},
                         {2.5, "0", "2"},
                         {0.125, "0.00", "0.12"},
                         {0.375, "0.00", "0.38"},
                         {9.995, "0.00", "10.00"},
                         {2.675, "0.00", "2.68"},
                         {999.96, "#,##0.0", "1,000.0"},
                         {0.0049, "0.00", "0.00"},
                         {0.005, "0.00", "0.00"},
                         {0.0051, "0.00", "0.01"},
                         {0.5, "#.##", ".5"},
                         {0.5, "0.00", "0.50"},
                         {0, "#,##0", "0"},
                         {0.4, "#", ""},
                         {5, "000", "005"},
                         {123456, "##0", "123456"},
                         {1234567, "#,##0", "1,234,567"},
                         {123, "#,###", "123"},
                         {1234, "0,000,000", "0,001,234"},
                         {3.14159, "#.#0##", "3.1416"},
                         {3.1, "0.0#0#", "3.100"},
                         {12.345, ".00", "12.34"},
                         {0.5, ".00", ".50"},
                     });
}

TEST(FormatNumbers, SectionsBySign)
{
    IntlSettings s = defaultSettings();
    // A negative value without its own section uses the first one with a minus before the whole
    // output, as in -value 5. Its own section gets no minus. The sign also goes when the digits
    // round to zero or the section has no digit placeholder. An empty negative section falls back
    // to the first, but an empty first section prints one blank.
    expectNumbers(s, {
                         {-1234.5, "#,##0.00", "-1,234.50"},
                         {-1234.5, "#,##0.00;(#,##0.00)", "(1,234.50)"},
                         {-0.001, "0.00", "0.00"},
                         {-5, "\"up \"0;\"down \"0", "down 5"},
                         {-5, "\"value \"0", "-value 5"},
                         {-5, "0;;\"zero\"", "-5"},
                         {0, "0;(0);\"zero\"", "zero"},
                         {0, "0;(0)", "0"},
                         {5, "0;(0);\"zero\";\"null\"", "5"},
                         {5, ";(0)", " "},
                         {-5, "\"none\"", "none"},
                     });
}

TEST(FormatNumbers, ScalingPercentAndSeparatorsOfTheLocale)
{
    IntlSettings s = defaultSettings();
    // Commas behind the last integer placeholder each divide by 1000 before rounding, so 1234567
    // under "#,##0," becomes 1234.567 and prints 1,235. A percent sign multiplies by 100 first:
    // 0.0015 becomes 0.15, and the tie goes to 0.2%.
    expectNumbers(s, {
                         {1234567, "#,##0,", "1,235"},
                         {1234567, "0,,", "1"},
                         {1234567, "0,,.00", "1.23"},
                         {0.25, "0%", "25%"},
                         {0.00015, "0.0%", "0.0%"},
                         {0.0015, "0.0%", "0.2%"},
                         {5, ",0", ",5"},
                     });
    setIntlText(s.sThousand, " ");
    setIntlText(s.sDecimal, ",");
    expectNumbers(s, {{1234567.891, "#,##0.00", "1 234 567,89"}, {0.5, "0.00", "0,50"}});
}

TEST(FormatNumbers, ScientificForms)
{
    IntlSettings s = defaultSettings();
    // The integer placeholders set the digits before the point, so 12345 under "00.0E+0" is
    // 12.3E+3. Rounding can carry: 999.96 is 9.9996E+02, rounds to 10.00 and is written 1.00E+03.
    // E+ prints either sign and E- only a minus.
    expectNumbers(s, {
                         {12345, "0.00E+00", "1.23E+04"},
                         {0.00012345, "0.00E+00", "1.23E-04"},
                         {12345, "0.00E-00", "1.23E04"},
                         {0.00012345, "0.00e-00", "1.23e-04"},
                         {0, "0.00E+00", "0.00E+00"},
                         {999.96, "0.00E+00", "1.00E+03"},
                         {12345, "00.0E+0", "12.3E+3"},
                         {-12345, "0.0E+000", "-1.2E+004"},
                         {1.5e300, "0.0E+00", "1.5E+300"},
                         {0, "#.##E+00", "0.E+00"},
                     });
}

TEST(FormatNumbers, LargeAndSmallValues)
{
    IntlSettings s = defaultSettings();
    // Digits past the fifteenth print as zeros. 1e20 keeps its exponent form under a plain "0",
    // while grouping writes out all 21 digits. Values too small for the decimals print as zero
    // without a sign.
    expectNumbers(s, {
                         {123456789012345678.0, "0", "123456789012346000"},
                         {1.5e-20, "0.00", "0.00"},
                         {1.5e-20, "", "1.5E-20"},
                         {1e20, "", "1E+20"},
                         {1e20, "0", "1E+20"},
                         {1e20, "#,##0", "100,000,000,000,000,000,000"},
                         {1.5e20, "0.000000", "150000000000000000000.000000"},
                         {1e-17, "#", "1E-17"},
                         {1e-17, "0.00", "0.00"},
                         {-1e-300, "0.0", "0.0"},
                         {1e-17, "", "1E-17"},
                         {-2.5e-17, "General Number", "-2.5E-17"},
                         {0.1 + 0.2, "0.################", "0.3"},
                     });
    // 1.5e300 has 301 digits before the point, more than a result holds. The cut falls at the end,
    // so the leading 150 survives.
    std::string wide = formatted(s, doubleText(1.5e300), "0");
    EXPECT_EQ(wide.size(), FORMAT_TEXT_LIMIT) << "the result keeps 255 characters";
    EXPECT_EQ(wide.substr(0, 3), "150");
}

TEST(FormatNumbers, LiteralsAndEscapes)
{
    IntlSettings s = defaultSettings();
    // A quoted semicolon does not split sections, and digits fill the placeholders across the
    // literals between them, so 12 prints as 1;2. An asterisk is dropped together with the
    // character after it.
    expectNumbers(s, {
                         {5, "\"#\"0", "#5"},
                         {5, "\\#0\\.", "#5."},
                         {5, "0\" units\"", "5 units"},
                         {5, "$0 (+)", "$5 (+)"},
                         {5, "0\"\"x", "5x"},
                         {5, "0\\", "5"},
                         {5, "*x0", "5"},
                         {12, "0\";\"0", "1;2"},
                     });
}

TEST(FormatNumbers, BadPatterns)
{
    IntlSettings s = defaultSettings();
    // Code 2 is a comma after the decimal point, 3 an exponent with no digits before it, and 4 an
    // E without a sign behind it.
    expectNumbers(s, {
                         {5, "0.0,0", "<code 2>"},
                         {5, "E0", "<code 3>"},
                         {5, "0.00E0", "<code 4>"},
                         {5, "0E", "<code 4>"},
                         {5, "tt", "<code 1>"},
                         {5, "Amount: #", "<code 1>"},
                     });
    // A section that is not chosen is not read.
    expectNumbers(s, {{5, "0;E0", "5"}});
}

TEST(FormatStrings, Placeholders)
{
    IntlSettings s = defaultSettings();
    // Characters fill the placeholders from the right, or from the left after !. Surplus text
    // stays where filling ends: abcdef gives abcde-f under "@-@" but a-bcdef under "!@-@". An
    // unused @ prints a blank and an unused & nothing. The character after * replaces blanks, even
    // those inside the text, so "a b" becomes xaxb.
    expectTexts(s, {
                       {"abc", "@@@@@", "  abc"},       {"abc", "!@@@@@", "abc  "},   {"abc", "&&&&&", "abc"},
                       {"abc", "!&&&&&", "abc"},        {"abc", ">@@@", "ABC"},       {"ABC", "<@@@", "abc"},
                       {"aBc", "<>@@@", "abc"},         {"abcdef", "@@@", "abcdef"},  {"abcdef", "!@-@", "a-bcdef"},
                       {"abcdef", "@-@", "abcde-f"},    {"abcdef", "&-&", "abcde-f"}, {"abc", ">", "ABC"},
                       {"abc", "(@@@@)", "( abc)"},     {"abc", "!(@@@@)", "(abc )"}, {"abc", "@@\"@\"@", "ab@c"},
                       {"a b", "*x@@@@", "xaxb"},       {"ab", "*-@@@@ @", "---a-b"}, {"ab", ">@@ \"x\"", "AB X"},
                       {"a\"\\&b", "@@@@@", "a\"\\&b"}, {"abc", "@@@;&&&", "abc"},
                   });
}

TEST(FormatStrings, TextsThatAreNotDates)
{
    IntlSettings s = defaultSettings();
    expectTexts(s, {{"abc", "mm/dd", "abc"}, {"1/5/95", "mmmm", "January"}, {"10:30 PM", "hh:nn", "22:30"}});
}

class FormatDates : public ::testing::Test {
protected:
    // A fixed clock keeps the results independent of the day the tests run, and clearing it
    // afterwards keeps it from later tests.
    void SetUp() override { platform::setClockOverride({2024, 6, 15, 0, 9, 30, 0, 0}); }
    void TearDown() override { platform::clearClockOverride(); }
    IntlSettings s = defaultSettings();
};

TEST_F(FormatDates, Placeholders)
{
    // After an hour, mm means minutes; elsewhere it is the month. A marker turns the nearest hour
    // before it to 12-hour form, so "h h AMPM" gives 14 and then 2. A run that is too long is
    // split: yyyyy is yyyy and y, the year and then day 5 of the year.
    expectNumbers(s, {
                         {JAN_5_1995, "mm/dd/yy", "01/05/95"},
                         {JAN_5_1995, "mmmm d, yyyy", "January 5, 1995"},
                         {JAN_5_1995, "dddd", "Thursday"},
                         {JAN_5_1995, "ddd mmm", "Thu Jan"},
                         {JAN_5_1995, "h:nn AM/PM", "2:07 PM"},
                         {JAN_5_1995, "h:nn am/pm", "2:07 pm"},
                         {JAN_5_1995, "h a/p", "2 p"},
                         {JAN_5_1995 - 0.5, "hh A/P", "02 A"},
                         {JAN_5_1995, "hh:mm:ss", "14:07:09"},
                         {JAN_5_1995, "h \"AM/PM\"", "2 AM/PM"},
                         {JAN_5_1995, "h h AMPM", "14 2 PM"},
                         {JAN_5_1995, "y", "5"},
                         {day(1996, 12, 31), "y", "366"},
                         {JAN_5_1995, "ww", "1"},
                         {day(1995, 1, 8), "ww w", "2 1"},
                         {JAN_5_1995, "q", "1"},
                         {day(1995, 8, 5), "qq", "33"},
                         {JAN_5_1995, "yyyy yyy yy", "1995 995 95"},
                         {day(2005, 3, 1), "yyy-yy", "005-05"},
                         {day(150, 3, 1), "yyyy yyy yy", "150 150 50"},
                         {JAN_5_1995, "yyyyy", "19955"},
                         {JAN_5_1995, "DDDD MMMM", "Thursday January"},
                         {JAN_5_1995, "n:s", "7:9"},
                         {JAN_5_1995, "mmm \\d \"d\" d", "Jan d d 5"},
                         {day(1995, 1, 5), "hh:nn AMPM", "12:00 AM"},
                         {day(1995, 1, 5) + 0.5, "h AM/PM", "12 PM"},
                     });
}

TEST_F(FormatDates, SeparatorsNamesAndMarkersOfTheLocale)
{
    setIntlText(s.sDate, "-");
    setIntlText(s.sTime, ".");
    setIntlText(s.s1159, "vorm");
    setIntlText(s.s2359, "nachm");
    setIntlText(s.shortMonthNames, "a,b,c,d,e,f,g,h,i,j,k,l");
    expectNumbers(s, {{JAN_5_1995, "m/d/yy hh:nn ampm", "1-5-95 02.07 nachm"}, {JAN_5_1995, "mmm", "a"}});
    setIntlText(s.sShortDate, "dd'x'mm");
    expectNumbers(s, {{JAN_5_1995, "ddddd", "05'x01"}});
}

TEST_F(FormatDates, DatesOutsideTheCalendar)
{
    expectNumbers(s, {{LAST_DATE_DAY + 1.0, "dd", "<code 5>"}, {FIRST_DATE_DAY - 1.0, "General Date", "<code 5>"}});
    // The last day runs until its midnight: half a day past LAST_DATE_DAY is still noon, and only
    // a full day more gives code 5.
    expectNumbers(s, {{LAST_DATE_DAY + 0.5, "yyyy-mm-dd hh:nn", "9999-12-31 12:00"}});
}

TEST_F(FormatDates, ExpansionsThatNameThemselvesEnd)
{
    setIntlText(s.sShortDate, "ddddd");
    // ddddd expands to the short date, which here names ddddd again. The inner one has to yield
    // nothing, or the expansion would not end.
    expectNumbers(s, {{JAN_5_1995, "ddddd", ""}});
    setIntlText(s.sShortDate, "c x");
    std::string result = formatted(s, doubleText(JAN_5_1995), "c");
    EXPECT_LE(result.size(), FORMAT_TEXT_LIMIT);
}

}  // namespace
