// Extension tables for tests, written in the notation of the built-in
// table and encoded by the same encoder; raw words and names for the
// sections it has no rows for and for malformed tables.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "script/compiler/builtin_table.h"

namespace compiler::test {

class TableBuilder {
public:
    TableBuilder& routines(std::span<const builtins::Routine> rows)
    {
        builtins::detail::putRoutines(sink_, rows);
        return *this;
    }
    TableBuilder& constants(std::span<const builtins::Constant> rows)
    {
        builtins::detail::putConstants(sink_, rows);
        return *this;
    }
    TableBuilder& classSection(const builtins::Class& c)
    {
        builtins::detail::putClass(sink_, c);
        return *this;
    }
    TableBuilder& word(std::uint16_t w)
    {
        builtins::detail::put16(sink_, w);
        return *this;
    }
    TableBuilder& dword(std::uint32_t w)
    {
        builtins::detail::put32(sink_, w);
        return *this;
    }
    TableBuilder& name(std::string_view text)
    {
        builtins::detail::putName(sink_, text);
        return *this;
    }
    TableBuilder& end() { return word(0xFFFF); }

    const unsigned char* data() const { return sink_.bytes.data(); }
    std::size_t size() const { return sink_.bytes.size(); }

private:
    struct Sink {
        std::vector<unsigned char> bytes;
        void byte(std::uint8_t b) { bytes.push_back(b); }
    } sink_;
};

}  // namespace compiler::test
