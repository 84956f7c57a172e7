// rsc-strings: a build-time helper that writes a resource file holding one
// numbered string list ('str#' 1) made from a text file of lines
// "number<TAB>text", the form in which a program reads its messages.
//
//     rsc-strings input.txt output.rsc
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "tools/lib/resource/resource.h"

namespace {

int fail(const std::string& message)
{
    std::fprintf(stderr, "rsc-strings: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) return fail("usage: rsc-strings input.txt output.rsc");
    std::ifstream input(argv[1]);
    if (!input) return fail(std::string("cannot read ") + argv[1]);

    // Lists read by key keep their entries in ascending order of number.
    std::map<std::int32_t, std::string> messages;
    std::string line;
    for (int lineNumber = 1; std::getline(input, line); ++lineNumber) {
        // Where the stream does not translate CR LF line ends, the CR arrives here; left in place,
        // it would become part of the message.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::size_t tab = line.find('\t');
        // strtoll sets errno on overflow but does not clear it, so a value left by an earlier call
        // would reject a good line.
        errno = 0;
        char* end = nullptr;
        long long number = std::strtoll(line.c_str(), &end, 10);
        // Parsing must stop exactly at the tab: in "12", tab, "text" it ends at index 2, where the
        // tab is, while "12 x", tab, "text" stops too early and is refused. ERANGE from strtoll
        // shows up through errno.
        if (tab == std::string::npos || end != line.c_str() + tab || errno || number < INT32_MIN || number > INT32_MAX)
            return fail(std::string(argv[1]) + ":" + std::to_string(lineNumber) + ": expected number<TAB>text");
        // emplace leaves the first text in place and reports false when the number is already in
        // the map.
        if (!messages.emplace(static_cast<std::int32_t>(number), line.substr(tab + 1)).second)
            return fail(std::string(argv[1]) + ":" + std::to_string(lineNumber) + ": number given twice");
    }

    std::vector<unsigned char> list;
    for (const auto& [number, text] : messages) {
        const std::int32_t ints[] = {number};
        if (tools::appendRawEntry(list, text.c_str(), ints) != tools::RSC_OK) return fail("out of memory");
    }
    if (list.empty()) return fail(std::string(argv[1]) + ": no messages");

    if (tools::createNativeResourceFile(argv[2], nullptr, 0) != tools::RSC_OK)
        return fail(std::string("cannot create ") + argv[2]);
    std::int32_t handle = 0;
    std::int32_t result = tools::openResourceFile(&handle, argv[2], tools::RF_MODE_WRITE);
    // Each step runs only if the one before it succeeded, so result keeps the first error.
    if (result == tools::RSC_OK)
        result = tools::addResource(handle, tools::TYPE_NUMBERED_STRINGS, 1, list.data(),
                                    static_cast<std::uint32_t>(list.size()), nullptr);
    // Adding a resource appends its data but may leave the directory in memory; without this call
    // the file would not list it.
    if (result == tools::RSC_OK) result = tools::flushDirectory(handle);
    tools::closeFile(handle);
    tools::shutdownResources();
    if (result != tools::RSC_OK) {
        // A failed run must not leave a partial output that a later build step could take for a
        // finished one.
        std::remove(argv[2]);
        return fail(std::string("cannot write ") + argv[2] + " (error " + std::to_string(result) + ")");
    }
    return 0;
}
