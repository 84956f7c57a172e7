/*
 * Moves the locale record between its byte form and IntlSettings, and fills it from the system
 * profile and the runtime's string table. Decoding and encoding visit the fields in the same
 * order, six 32-bit integers and then the fixed-width texts, so the order of the statements is the
 * layout and a change to one must be made in the other. The two load functions write separate
 * groups of fields, so neither depends on the other having run.
 */
#include "script/runtime/intl_settings.h"

#include "platform/byte_codec.h"
#include "platform/system_profile.h"
#include "script/runtime/runtime_strings.h"

namespace runtime {

namespace {

// N comes from the array's declared size, so changing a text field's length in IntlSettings also
// shifts every later field in the byte form.
template <std::size_t N>
void readText(platform::ByteReader& r, char (&field)[N])
{
    r.bytes(field, N);
}

template <std::size_t N>
void writeText(platform::ByteWriter& w, const char (&field)[N])
{
    w.bytes(field, N);
}

template <std::size_t N>
void loadName(unsigned id, char (&field)[N])
{
    // An id with no string gives null, which a string_view cannot be built from; the empty text
    // put in its place clears the whole field.
    const char* text = runtimeString(id);
    setIntlText(field, text ? text : "");
}

template <std::size_t N>
void loadText(const platform::ProfileSection& intl, const char* key, const char* fallback, char (&field)[N])
{
    setIntlText(field, intl.getString(key, fallback));
}

}  // namespace

IntlSettings decodeIntlSettings(const unsigned char* bytes)
{
    platform::ByteReader r(bytes, INTL_SETTINGS_SIZE);
    IntlSettings s{};
    s.iDate = r.i32();
    s.iTime = r.i32();
    s.iCurrency = r.i32();
    s.iNegCurr = r.i32();
    s.iCurrDigits = r.i32();
    s.iTLZero = r.i32();
    readText(r, s.sDate);
    readText(r, s.sTime);
    readText(r, s.s1159);
    readText(r, s.s2359);
    readText(r, s.sCurrency);
    readText(r, s.sThousand);
    readText(r, s.sDecimal);
    readText(r, s.sShortDate);
    readText(r, s.sLongDate);
    readText(r, s.monthNames);
    readText(r, s.shortMonthNames);
    readText(r, s.dayNames);
    readText(r, s.shortDayNames);
    readText(r, s.reserved);
    return s;
}

void encodeIntlSettings(const IntlSettings& s, unsigned char* bytes)
{
    platform::ByteWriter w(bytes, INTL_SETTINGS_SIZE);
    // The cast keeps the bit pattern of a negative value: -1 is written as 0xFFFFFFFF, and i32
    // reads it back as -1.
    w.u32(static_cast<std::uint32_t>(s.iDate));
    w.u32(static_cast<std::uint32_t>(s.iTime));
    w.u32(static_cast<std::uint32_t>(s.iCurrency));
    w.u32(static_cast<std::uint32_t>(s.iNegCurr));
    w.u32(static_cast<std::uint32_t>(s.iCurrDigits));
    w.u32(static_cast<std::uint32_t>(s.iTLZero));
    writeText(w, s.sDate);
    writeText(w, s.sTime);
    writeText(w, s.s1159);
    writeText(w, s.s2359);
    writeText(w, s.sCurrency);
    writeText(w, s.sThousand);
    writeText(w, s.sDecimal);
    writeText(w, s.sShortDate);
    writeText(w, s.sLongDate);
    writeText(w, s.monthNames);
    writeText(w, s.shortMonthNames);
    writeText(w, s.dayNames);
    writeText(w, s.shortDayNames);
    writeText(w, s.reserved);
}

void loadIntlSettings(IntlSettings& s)
{
    const platform::ProfileSection intl = platform::ProfileSection::read("intl");
    // Values are looked up by key, so this order is free to differ from the record's. The integers
    // are stored without a range check.
    s.iDate = intl.getInt("iDate", 0);
    s.iTime = intl.getInt("iTime", 0);
    s.iCurrDigits = intl.getInt("iCurrDigits", 2);
    s.iNegCurr = intl.getInt("iNegCurr", 0);
    s.iCurrency = intl.getInt("iCurrency", 0);
    s.iTLZero = intl.getInt("iTLZero", 0);
    loadText(intl, "sDate", "/", s.sDate);
    loadText(intl, "sTime", ":", s.sTime);
    loadText(intl, "s1159", "AM", s.s1159);
    loadText(intl, "s2359", "PM", s.s2359);
    loadText(intl, "sCurrency", "$", s.sCurrency);
    loadText(intl, "sThousand", ",", s.sThousand);
    loadText(intl, "sDecimal", ".", s.sDecimal);
    loadText(intl, "sShortDate", "m/d/yy", s.sShortDate);
    loadText(intl, "sLongDate", "dddd, 'MMMM' 'dd', 'yyyy", s.sLongDate);
}

void loadIntlNames(IntlSettings& s)
{
    loadName(STR_MONTH_NAMES, s.monthNames);
    loadName(STR_SHORT_MONTH_NAMES, s.shortMonthNames);
    loadName(STR_DAY_NAMES, s.dayNames);
    loadName(STR_SHORT_DAY_NAMES, s.shortDayNames);
}

}  // namespace runtime
