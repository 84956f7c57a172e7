// File channel built-ins called by number on a state outside a run, with a
// services record of its own and a temporary directory for the files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "builtin_fixture.h"
#include "script/runtime/script_services.h"

namespace testing_support {

// Routine numbers of the compiler's built-in table.
enum ChannelRoutine : unsigned {
    // These values are passed as the routine argument of call, callFunction and callSlots, so they
    // must match the numbers that vmCallBuiltin dispatches on.
    R_OPEN = 149,
    R_WRITE = 150,
    R_CLOSE = 151,
    R_LOF = 152,
    R_LOC = 153,
    R_SEEK_FUNCTION = 154,
    R_SEEK = 155,
    R_RESET = 156,
    R_FREEFILE = 157,
    R_FILEATTR = 158,
    R_INPUT_TEXT = 159,
    R_EOF = 160,
    R_INPUT = 161,
    R_LINE_INPUT = 162,
    R_PRINT = 163,
    R_FILECOPY = 297,
    R_WIDTH = 304,
    R_LOCK = 305,
    R_UNLOCK = 306,
    R_GET = 308,
    R_PUT = 309,
};

// The modes are single bits that fill the low byte of the word open builds; the access and lock
// clauses are shifted in above them.
enum OpenMode : std::uint16_t { INPUT = 1, OUTPUT = 2, RANDOM = 4, APPEND = 8, BINARY = 32 };
enum AccessClause : std::uint16_t { NO_ACCESS = 0, READ = 1, WRITE = 2, READ_WRITE = 3 };
enum LockClause : std::uint16_t { NO_LOCK = 0, SHARED = 1 };

// Adds a services record and a directory per test to the base state, and wraps the channel
// routines in helpers taking plain C++ values. Every helper call that passes values puts them in
// new variables of 8 bytes each, and the base never reuses that space, so the 4096-byte area holds
// at most 512 of them per test.
class ChannelFixture : public BuiltinFixture {
protected:
    ChannelFixture()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "channels-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable buffer with a
        // terminating zero. If it fails, dir_ stays empty.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data())) dir_ = name.data();
        services = runtime::newScriptServices();
        st.services = services;
    }
    ~ChannelFixture() override
    {
        // This destructor runs before the base one, so the heap still exists while the services
        // are freed.
        runtime::freeScriptServices(services);
        std::error_code ignored;
        // The error_code overload reports a failed removal without throwing out of the destructor.
        // An empty dir_ means no directory was made, so there is nothing to remove.
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }

    std::string path(const std::string& name) const { return (std::filesystem::path(dir_) / name).string(); }
    void writeFile(const std::string& name, const std::string& bytes)
    {
        // The temporary stream is closed at the end of the statement, so the file is complete on
        // return; binary mode keeps line ends as given.
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string readFile(const std::string& name)
    {
        std::ifstream in(path(name), std::ios::binary);
        // A file that cannot be opened reads as an empty string; exists tells the two cases apart.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }

    // ---- Channel statements; each returns the error raised, else 0.
    unsigned open(const std::string& name, std::uint16_t mode, std::int16_t number, std::uint16_t access = NO_ACCESS,
                  std::uint16_t lock = NO_LOCK)
    {
        // Mode is in bits 0 to 7, access from bit 8 and lock from bit 12. RANDOM, READ_WRITE and
        // SHARED give 0x1304, which immediate turns into 0x2609. The count of 2 leaves out this
        // word.
        return call(R_OPEN, {immediate(mode | access << 8 | lock << 12), stringArg(path(name)), intArg(number)}, 2);
    }
    unsigned openWithLength(const std::string& name, std::uint16_t mode, std::int16_t number, std::int16_t length,
                            std::uint16_t access = NO_ACCESS, std::uint16_t lock = NO_LOCK)
    {
        return call(R_OPEN,
                    {immediate(mode | access << 8 | lock << 12), stringArg(path(name)), intArg(number), intArg(length)},
                    3);
    }
    // The list may be empty, which calls the routine with no slots and a count of 0.
    unsigned close(std::initializer_list<std::int16_t> numbers)
    {
        std::vector<std::uint16_t> slots;
        for (std::int16_t n : numbers) slots.push_back(intArg(n));
        return callSlots(R_CLOSE, slots, static_cast<int>(slots.size()));
    }

    // An Integer or Long function of one file number: its value, or the
    // error number + 100000.
    std::int32_t intOf(unsigned routine, std::int16_t number)
    {
        std::uint16_t out = result();
        // An Integer ends at 32767, so a value from 100000 up can only be an error: error 52 comes
        // back as 100052.
        if (unsigned e = callFunction(routine, out, {intArg(number)})) return 100000 + static_cast<std::int32_t>(e);
        return intAt(out);
    }
    std::int32_t longOf(unsigned routine, std::int16_t number)
    {
        std::uint16_t out = result();
        // A Long can itself reach 100000, so errors are told apart only while the expected values
        // stay below that.
        if (unsigned e = callFunction(routine, out, {intArg(number)})) return 100000 + static_cast<std::int32_t>(e);
        return longAt(out);
    }
    std::int32_t freeFile()
    {
        std::uint16_t out = result();
        if (unsigned e = callFunction(R_FREEFILE, out, {})) return 100000 + static_cast<std::int32_t>(e);
        return intAt(out);
    }
    std::int32_t fileAttr(std::int16_t number, std::int16_t attribute)
    {
        std::uint16_t out = result();
        if (unsigned e = callFunction(R_FILEATTR, out, {intArg(number), intArg(attribute)}))
            return 100000 + static_cast<std::int32_t>(e);
        return intAt(out);
    }
    // input$ (count, number), or "<error n>".
    std::string inputText(std::int16_t count, std::int16_t number)
    {
        std::uint16_t out = result();
        if (unsigned e = callFunction(R_INPUT_TEXT, out, {intArg(count), intArg(number)}))
            return "<error " + std::to_string(e) + ">";
        std::string s = stringAt(out);
        // The text was copied just before, so the heap string can go; otherwise it would still
        // count as used in a comparison with freeAtStart.
        freeStringAt(out);
        return s;
    }
    // print # of String items, each followed by `separator` (0: none).
    unsigned printText(std::int16_t number, std::initializer_list<std::string> items, char separator = 0)
    {
        std::vector<std::uint16_t> slots{intArg(number)};
        for (const std::string& item : items) {
            // Each item is preceded by a word with the separator in the high byte and 3 in the low
            // one: a comma gives 0x2C03, passed as 0x5807. Passing it drops the top bit, so the
            // separator must be below 0x80.
            slots.push_back(immediate(static_cast<std::uint16_t>(separator << 8 | 3)));
            slots.push_back(stringArg(item));
        }
        // The count is the number of items, not of slots: two items make five slots and a count of
        // 2.
        return callSlots(R_PRINT, slots, static_cast<int>(items.size()));
    }
    // line input #: the line, or "<error n>".
    std::string lineInput(std::int16_t number)
    {
        // The variable starts with handle 0, no string. It is an argument here and not a result
        // slot, so it comes after the file number and is included in the count of 2.
        std::uint16_t variable = handleArg(0);
        if (unsigned e = call(R_LINE_INPUT, {intArg(number), variable}, 2)) return "<error " + std::to_string(e) + ">";
        std::string s = stringAt(variable);
        freeStringAt(variable);
        return s;
    }

    runtime::ScriptServices* services = nullptr;

private:
    std::string dir_;
};

}  // namespace testing_support
