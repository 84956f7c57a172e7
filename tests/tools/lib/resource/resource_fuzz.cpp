// Fuzz target over opening a resource file and reading everything in it.
// Built with clang's libFuzzer when QUIL_FUZZ is on:
//     cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DQUIL_FUZZ=ON
//     build-fuzz/tests/resource_fuzz -max_total_time=300
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/lib/resource/resource.h"

using namespace tools;

namespace {

// The static is initialised on the first call only, so one process keeps writing to one scratch
// file.
const std::string& scratchPath()
{
    static const std::string path = [] {
        char pattern[] = "/tmp/resource-fuzz-XXXXXX";
        // mkstemp fills in the X's in place, which is why the pattern is a writable array. It also
        // creates and opens the file; the descriptor is closed at once because each input opens
        // the file again by name.
        int fd = mkstemp(pattern);
        if (fd >= 0) close(fd);
        return std::string(pattern);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& path = scratchPath();
    // Mode "wb" truncates, so a short input leaves no tail of a longer one before it.
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    std::int32_t handle = 0;
    // No flush at close: every input starts from its own bytes.
    if (openResourceFile(&handle, path.c_str(), RF_MODE_WRITE | RF_MODE_NO_FLUSH) == RSC_OK) {
        std::uint32_t types[64] = {};
        std::uint32_t typeCount = 0;
        queryFile(&typeCount, sizeof typeCount, handle, 26, nullptr);
        // The array holds 64 types, so a file that claims more has its types left unread.
        if (typeCount <= 64 && queryFile(types, sizeof types, handle, 27, nullptr) == RSC_OK) {
            for (std::uint32_t t = 0; t < typeCount; ++t) {
                std::int32_t count = countResources(handle, types[t]);
                // The cap of 256 bounds the work per type when a damaged file claims a huge count.
                for (std::int32_t n = 0; n < count && n < 256; ++n) {
                    FoundResource found;
                    if (nthResourceOfOwner(found, handle, types[t], static_cast<std::uint32_t>(n)) != RSC_OK) continue;
                    ResourceId id = found.record->id;
                    std::optional<std::string> alias = aliasText(found.record, handle, types[t], id);
                    if (void* loaded = load(handle, types[t], id, alias ? alias->c_str() : nullptr)) {
                        std::uint32_t loadedSize = 0;
                        queryResource(&loadedSize, sizeof loadedSize, loaded, QUERY_SIZE_IN_MEMORY);
                        // The loaded bytes are read as a raw string list whatever their type, so
                        // the raw reader also meets data that was never meant as one.
                        auto bytes = std::span(static_cast<const unsigned char*>(loaded), loadedSize);
                        std::string_view text;
                        std::int32_t ints[4];
                        rawStringListEntry(&text, ints, 4, nullptr, bytes, 0);
                        freeResource(loaded);
                    }
                    findStringListChunk(handle, types[t], id, 0);
                    StringListPtr list(loadStringList(handle, types[t], id));
                }
                std::int32_t out = 0;
                queryType(&out, sizeof out, handle, types[t], 22, 0);
                queryType(&out, sizeof out, handle, types[t], 13, 0);
            }
        }
        // Adding and flushing come after the reads, so the directory is also changed and written
        // on top of whatever the input left there.
        addResource(handle, TYPE_STRING_LIST, 1, "x", 1, "fuzz");
        flushDirectory(handle);
        closeFile(handle);
    }
    // Runs even when the open failed, so no library state is carried into the next input.
    shutdownResources();
    return 0;
}
