/*
 * Checks the loading, cutting and byte layout of the locale record. ProfileFile sets or clears the
 * environment variable that the loader reads, and encode turns a record into its flat bytes so
 * that whole images can be compared. The offsets in the tests are part of the checked layout, so
 * moving a field breaks them.
 */
#include "script/runtime/intl_settings.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/system_profile.h"

using namespace runtime;

namespace {

// Points the profile variable at a temporary file with the given text, or at
// nothing, for the lifetime of the object.
class ProfileFile {
public:
    explicit ProfileFile(const std::string& text)
    {
        int fd = mkstemp(path_);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fd);
        setenv(platform::kIntlProfileVariable, path_, 1);
    }
    ProfileFile() { unsetenv(platform::kIntlProfileVariable); }
    ~ProfileFile()
    {
        unsetenv(platform::kIntlProfileVariable);
        if (path_[0] != 'x') std::remove(path_);
    }

private:
    char path_[32] = "/tmp/quil_intl_XXXXXX";
};

using Image = std::array<unsigned char, INTL_SETTINGS_SIZE>;

Image encode(const IntlSettings& s)
{
    Image image;
    encodeIntlSettings(s, image.data());
    return image;
}

// No terminator is written, so the target must already be zero behind the text.
void putText(Image& image, std::size_t offset, const char* text)
{
    for (std::size_t i = 0; text[i]; ++i) image[offset + i] = static_cast<unsigned char>(text[i]);
}

}  // namespace

TEST(IntlSettings, WithoutAProfileTheRecordHoldsExactlyTheDefaults)
{
    ProfileFile none;
    IntlSettings s{};
    std::memset(&s, 0x55, sizeof s);  // every byte of a field is replaced
    loadIntlSettings(s);
    loadIntlNames(s);
    // Neither loader writes the reserved fields, so they still hold 0x55 and are cleared by hand.
    s.reserved[0] = s.reserved[1] = s.reserved[2] = 0;

    Image expected{};
    // The field is four bytes with the low one first, so 2 goes in the byte at its start.
    expected[16] = 2;  // iCurrDigits
    putText(expected, 24, "/");
    putText(expected, 29, ":");
    putText(expected, 34, "AM");
    putText(expected, 44, "PM");
    putText(expected, 54, "$");
    putText(expected, 59, ",");
    putText(expected, 64, ".");
    putText(expected, 69, "m/d/yy");
    putText(expected, 109, "dddd, 'MMMM' 'dd', 'yyyy");
    putText(expected, 189, "January,February,March,April,May,June,July,August,September,October,November,December");
    putText(expected, 445, "Jan,Feb,Mar,Apr,May,Jun,Jul,Aug,Sep,Oct,Nov,Dec");
    putText(expected, 573, "Sunday,Monday,Tuesday,Wednesday,Thursday,Friday,Saturday");
    putText(expected, 701, "Sun,Mon,Tue,Wed,Thu,Fri,Sat");
    // Comparing the whole image also proves that the loaders clear the bytes behind each text,
    // since the record started out as 0x55.
    EXPECT_EQ(encode(s), expected);
}

TEST(IntlSettings, ProfileValuesReplaceOnlyTheProfileFieldsAndAreCutToTheirField)
{
    ProfileFile profile(
        "[intl]\n"
        "iDate=1\niTime=1\niCurrency=3\niNegCurr=10\niCurrDigits=0\niTLZero=1\n"
        "sDate=.\nsTime=h-m-s\ns1159=vormittags\ns2359=nachmittags\nsCurrency=EUR\n"
        "sThousand=.\nsDecimal=,\nsShortDate=dd.MM.yyyy\n"
        "sLongDate=" +
        std::string(100, 'L') + "\n");
    IntlSettings s{};
    // monthNames is no profile field, so this text must survive the load.
    setIntlText(s.monthNames, "kept");
    loadIntlSettings(s);

    EXPECT_EQ(s.iDate, 1);
    EXPECT_EQ(s.iTime, 1);
    EXPECT_EQ(s.iCurrency, 3);
    EXPECT_EQ(s.iNegCurr, 10);
    EXPECT_EQ(s.iCurrDigits, 0);
    EXPECT_EQ(s.iTLZero, 1);
    EXPECT_EQ(intlText(s.sDate), ".");
    EXPECT_EQ(intlText(s.sTime), "h-m-");  // five bytes less the NUL
    // Ten bytes hold nine characters and the NUL, so vormittags loses its last letter.
    EXPECT_EQ(intlText(s.s1159), "vormittag");
    EXPECT_EQ(intlText(s.s2359), "nachmitta");
    EXPECT_EQ(intlText(s.sCurrency), "EUR");
    EXPECT_EQ(intlChar(s.sThousand), '.');
    EXPECT_EQ(intlChar(s.sDecimal), ',');
    EXPECT_EQ(intlText(s.sShortDate), "dd.MM.yyyy");
    EXPECT_EQ(intlText(s.sLongDate), std::string(79, 'L'));
    EXPECT_EQ(intlText(s.monthNames), "kept");
}

TEST(IntlSettings, AHostRecordRoundTripsByteForByteAndIsReadWithinItsFields)
{
    Image host;
    for (std::size_t i = 0; i < host.size(); ++i) host[i] = static_cast<unsigned char>('A' + i % 26);
    host[200] = 0;  // bytes after a NUL are kept too

    IntlSettings s = decodeIntlSettings(host.data());
    EXPECT_EQ(encode(s), host);

    // The first four bytes are 41 42 43 44 in hexadecimal, read with the low byte first.
    EXPECT_EQ(s.iDate, 0x44434241);
    EXPECT_EQ(intlText(s.sDate), "YZABC");  // unterminated: the whole field and no further
    EXPECT_EQ(intlText(s.shortDayNames).size(), sizeof s.shortDayNames);
    // monthNames starts at byte 189 and the NUL is at 200, which leaves 11 characters.
    EXPECT_EQ(intlText(s.monthNames).size(), 11u);
}
