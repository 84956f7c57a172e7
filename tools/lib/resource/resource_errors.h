// Result codes of the resource-file manager: 0 for success, negative codes
// for errors (the tool library's numbering), 0x8000 for the general failure
// of the raw string-list operations.
#pragma once

#include <cstdint>

namespace tools {

inline constexpr std::int32_t RSC_OK = 0;
inline constexpr std::int32_t RSC_SHORT_TRANSFER = -1;        // fewer bytes moved than asked
inline constexpr std::int32_t RSC_WRITE_REFUSED = -108;       // write access not possible or denied
inline constexpr std::int32_t RSC_WRITE_ERROR = -111;         // a file routine's write failed
inline constexpr std::int32_t RSC_OUT_OF_MEMORY = -116;
inline constexpr std::int32_t RSC_READ_ERROR = -120;          // a file routine's read failed
inline constexpr std::int32_t RSC_NO_MATCH = -123;            // string-list search found nothing
inline constexpr std::int32_t RSC_AMBIGUOUS_ALIAS = -124;
inline constexpr std::int32_t RSC_BAD_ARGUMENT = -126;
inline constexpr std::int32_t RSC_OUT_OF_RANGE = -134;
inline constexpr std::int32_t RSC_NO_OUTPUT = -509;
inline constexpr std::int32_t RSC_NOT_A_STRING_LIST = -725;
inline constexpr std::int32_t RSC_BAD_VALUE = -900;
inline constexpr std::int32_t RSC_BAD_FILE = -901;            // unreadable, damaged or not a resource file
inline constexpr std::int32_t RSC_NO_FILE = -903;
inline constexpr std::int32_t RSC_NO_MEMORY = -904;
inline constexpr std::int32_t RSC_NO_WRITE_ACCESS = -906;
inline constexpr std::int32_t RSC_NOT_LOADED = -907;
inline constexpr std::int32_t RSC_NO_TYPE = -908;
inline constexpr std::int32_t RSC_ALREADY_PRESENT = -909;     // also: file already open
inline constexpr std::int32_t RSC_IN_USE = -911;
inline constexpr std::int32_t RSC_NOT_FOUND = -912;
inline constexpr std::int32_t RSC_BAD_CODE = -914;
inline constexpr std::int32_t RSC_NO_CHUNK = -916;
inline constexpr std::int32_t RSC_NOT_OPEN = -917;
inline constexpr std::int32_t RSC_EMPTY_RESOURCE = -918;
inline constexpr std::int32_t RSC_BAD_HANDLE = -919;
inline constexpr std::int32_t RSC_ALIAS_REQUIRED = -920;
inline constexpr std::int32_t RSC_REOPEN_FAILED = -922;
inline constexpr std::int32_t RSC_NO_HANDLE = -923;
inline constexpr std::int32_t RSC_NO_PROGRAM = -1101;         // no conversion program for the data
inline constexpr std::int32_t RSC_NO_DEFINITION = -1103;
inline constexpr std::int32_t RSC_BAD_PLATFORM = -1106;
inline constexpr std::int32_t RSC_FAILURE = 0x8000;

}  // namespace tools
