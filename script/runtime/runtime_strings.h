// The runtime's string table: the texts of the error numbers and the other
// strings the runtime reads by number (the report prefix, the version, the
// linker messages, month and day names).
#pragma once

namespace runtime {

enum RuntimeStringId : unsigned {
    STR_ERROR_PREFIX = 2014,  // "Error %u in line %u: "
    STR_VERSION = 2017,
    STR_USER_DEFINED_ERROR = 2020,
    STR_ALREADY_DEFINED_AS_TYPE = 2021,
    STR_DIFFERENT_DIMENSIONS = 2022,
    STR_DEFINED_DIFFERENTLY = 2023,
    STR_CANT_FIND_EXTENSION = 2024,
    STR_MONTH_NAMES = 2025,
    STR_SHORT_MONTH_NAMES = 2026,
    STR_DAY_NAMES = 2027,
    STR_SHORT_DAY_NAMES = 2028,
};

// The text of string `id`, null when the table has none.
const char* runtimeString(unsigned id);

// A heap copy of string `id` (read through a 300-byte buffer), null when
// there is none or no memory; the caller frees it with free().
char* loadStringCopy(unsigned id);
// String `id` in a static 300-byte buffer, valid until the next call; an
// empty text when there is none.
const char* loadStringStatic(unsigned id);

}  // namespace runtime
