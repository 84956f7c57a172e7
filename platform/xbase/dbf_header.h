// The header of a dBASE table file: the 32-byte table header, one 32-byte
// descriptor per field and the 0x0D terminator; the records follow, each a
// deleted flag and the fields' bytes, and the file ends with 0x1A.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/xbase/xbase.h"

namespace platform::xbase {

inline constexpr unsigned char DBF_VERSION = 0x03;  // dBASE III+ without memo file
inline constexpr unsigned char DBF_FIELD_END = 0x0D;
inline constexpr unsigned char DBF_FILE_END = 0x1A;
inline constexpr unsigned char DBF_DELETED = '*';
inline constexpr unsigned char DBF_BLANK = ' ';
inline constexpr std::size_t DBF_TABLE_HEADER_SIZE = 32;
inline constexpr std::size_t DBF_DESCRIPTOR_SIZE = 32;
inline constexpr std::size_t DBF_MAX_FIELDS = 255;
inline constexpr std::size_t DBF_NAME_SIZE = 11;  // ten characters and a NUL
inline constexpr std::size_t DBF_OFFSET_INDEX_FLAG = 28;

struct FieldLayout {
    std::string name;
    char type;
    std::uint32_t offset;  // from the start of the record, after the deleted flag
    std::uint32_t length;
    std::uint32_t decimals;
};

struct DbfHeader {
    unsigned char version = DBF_VERSION;
    std::uint32_t recordCount = 0;
    std::uint32_t headerLength = 0;
    std::uint32_t recordLength = 0;
    bool hasProductionIndex = false;
    std::vector<FieldLayout> fields;
    // The header as stored, so that a rewrite keeps the bytes this engine
    // does not interpret.
    std::vector<unsigned char> bytes;
};

// Checks and decodes the first 32 bytes: the version and the lengths that
// say how much header to read. Returns an error text, or empty.
std::string decodeTableHeader(const unsigned char* first32, std::uint64_t fileSize, DbfHeader& header);
// Decodes the field descriptors of header.bytes (headerLength bytes) and
// checks them against the record length. Returns an error text, or empty.
std::string decodeFieldDescriptors(DbfHeader& header);

// The header of a new, empty table. Returns an error text, or empty.
std::string buildTableHeader(const FieldSpec* fields, bool hasProductionIndex, XbDate today, DbfHeader& header);
// Marks a field's descriptor as the whole key of a production index tag.
void markIndexedField(DbfHeader& header, std::size_t field);

// A date as dBASE headers store it: years since 1900, month, day.
void putHeaderDate(unsigned char* p, XbDate date);
XbDate getHeaderDate(const unsigned char* p);

// Writes the record count and the date of last update into header.bytes.
void stampTableHeader(DbfHeader& header, XbDate today);

}  // namespace platform::xbase
