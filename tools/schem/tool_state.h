// What one run of the data-dictionary tool keeps between its steps.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/xbase/xbase.h"

namespace schem {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct ToolState {
    std::FILE* standardOutput = stdout;
    std::FILE* out = stdout;  // the output stream: standard output, or outputFile
    FilePtr outputFile;       // the output file named in script mode
    std::string currentDirectory;
    std::string indexExtension;  // of the index paths IA records in full-path mode
    platform::XbContext engine;
    std::int32_t messageFile = 0;
    std::optional<std::string> errorLabel;  // fetched at the first error line
    bool fullPath = false;                  // DC_XBDDPATH is set
    bool usageShown = false;
    bool scriptEnded = false;  // a script line failed: the run ends with its result
};

}  // namespace schem
