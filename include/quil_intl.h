/* The locale record of a script instance: date order, time and currency
 * conventions, separators, date patterns and the names of months and days
 * that the date and time routines and format$ follow.
 *
 * A host reads and replaces it whole through instance properties 15 and 16
 * (quilrun.h), which move exactly 768 bytes in the layout below. Integers are
 * 32-bit little-endian. Text fields are 8-bit text terminated by a NUL inside
 * their array (the size includes the NUL); the runtime never reads a text
 * past its array, so an unterminated field is read as its whole array. The
 * name lists are comma-separated: twelve months, and seven days from Sunday.
 *
 * The struct has exactly this layout on the supported targets, so a host may
 * pass its address as the 768-byte buffer of either property. */
#ifndef QUIL_INTL_H
#define QUIL_INTL_H

#include <stddef.h>
#include <stdint.h>

#define QL_INTL_SETTINGS_SIZE 768

typedef struct IntlSettings {
    int32_t iDate;             /* +0   date order: 0 month-day-year, 1 day-month-year, 2 year-month-day */
    int32_t iTime;             /* +4   0 12-hour clock, otherwise 24-hour */
    int32_t iCurrency;         /* +8   place of the currency symbol for positive amounts, 0..3 */
    int32_t iNegCurr;          /* +12  layout of negative amounts, 0..10 */
    int32_t iCurrDigits;       /* +16  decimals of the Currency named format */
    int32_t iTLZero;           /* +20  non-zero: hours of a time with a leading zero */
    char sDate[5];             /* +24  date separator */
    char sTime[5];             /* +29  time separator */
    char s1159[10];            /* +34  morning marker */
    char s2359[10];            /* +44  afternoon marker */
    char sCurrency[5];         /* +54  currency symbol */
    char sThousand[5];         /* +59  thousands separator (its first character) */
    char sDecimal[5];          /* +64  decimal separator (its first character) */
    char sShortDate[40];       /* +69  short date pattern */
    char sLongDate[80];        /* +109 long date pattern */
    char monthNames[256];      /* +189 */
    char shortMonthNames[128]; /* +445 */
    char dayNames[128];        /* +573 */
    char shortDayNames[64];    /* +701 */
    char reserved[3];          /* +765, kept as the host gave them */
} IntlSettings;

#ifdef __cplusplus
#define QL_INTL_ASSERT(e, m) static_assert(e, m)
#else
#define QL_INTL_ASSERT(e, m) _Static_assert(e, m)
#endif
QL_INTL_ASSERT(offsetof(IntlSettings, sDate) == 24, "IntlSettings layout");
QL_INTL_ASSERT(offsetof(IntlSettings, sShortDate) == 69, "IntlSettings layout");
QL_INTL_ASSERT(offsetof(IntlSettings, monthNames) == 189, "IntlSettings layout");
QL_INTL_ASSERT(offsetof(IntlSettings, shortDayNames) == 701, "IntlSettings layout");
QL_INTL_ASSERT(sizeof(IntlSettings) == QL_INTL_SETTINGS_SIZE, "IntlSettings layout");
#undef QL_INTL_ASSERT

#endif
