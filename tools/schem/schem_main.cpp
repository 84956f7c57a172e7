// schemdb and schemfp: the data-dictionary tool, built once for each index
// format of the xBase engine.
#include <cstdio>
#include <filesystem>
#include <new>

#include "tools/schem/dictionary_tool.h"

int main(int argc, char** argv)
{
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    schem::RunSetup setup;
    setup.programFile = error ? std::string(argc > 0 ? argv[0] : "") : self.string();
    setup.indexExtension = SCHEM_INDEX_EXTENSION;
    try {
        return schem::processExitStatus(schem::runMain(argc, argv, setup));
    } catch (const std::bad_alloc&) {
        std::fputs("Out of memory\n", stderr);
        return 1;
    }
}
