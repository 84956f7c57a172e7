#include "tools/schem/dictionary_tool.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include "tools/lib/environment.h"
#include "tools/lib/multibyte.h"
#include "tools/schem/dictionary_commands.h"
#include "tools/schem/engine_errors.h"
#include "tools/schem/message_file.h"
#include "tools/schem/string_utilities.h"
#include "tools/schem/tool_output.h"

namespace schem {

namespace {

constexpr std::size_t MAX_COMMAND_WORDS = 4;  // the program and three words of a command

struct MessageFileCloser {
    std::int32_t handle;
    ~MessageFileCloser() { closeMessageFile(handle); }
};

struct LineBuffer {
    char* text = nullptr;
    std::size_t capacity = 0;
    ~LineBuffer() { std::free(text); }
};

// The current directory, or "." when it cannot be read (it may have been
// removed): the tables are still found where the run was started.
std::string currentDirectory()
{
    std::vector<char> buffer(256);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return ".";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

bool fullPathMode()
{
    const char* value = tools::envLookup("DC_XBDDPATH");
    tools::envRelease(value);
    return value != nullptr;
}

// An argument without its first two characters (the mode letters).
std::string afterModeLetters(const std::string& argument)
{
    return argument.size() > 2 ? argument.substr(2) : std::string();
}

std::int32_t runCommand(ToolState& state, std::vector<std::string>& words)
{
    CommandCode code = words.size() > 1 ? commandCode(words[1]) : CommandCode::Unknown;
    auto hasWords = [&](std::size_t needed) {
        if (words.size() >= needed) return true;
        showUsage(state, words);
        return false;
    };
    switch (code) {
        case CommandCode::Init:
            return initDictionary(state);
        case CommandCode::TableAdd:
            return hasWords(4) ? runTableCommand(state, code, words) : SCHEM_FAILURE;
        case CommandCode::TableDelete:
            return hasWords(3) ? runTableCommand(state, code, words) : SCHEM_FAILURE;
        case CommandCode::IndexAdd:
        case CommandCode::IndexDelete:
            return hasWords(4) ? runIndexCommand(state, code, words) : SCHEM_FAILURE;
        case CommandCode::Unknown:
            break;
    }
    return SCHEM_FAILURE;
}

// The words of a script line: at most three, split at blanks, tabs and line
// ends; the rest of a longer line is ignored.
std::vector<std::string> lineWords(const std::string& programPath, std::string line)
{
    trimBlanks(line);
    std::vector<std::string> words{programPath};
    std::size_t pos = 0;
    while (words.size() < MAX_COMMAND_WORDS) {
        pos = line.find_first_not_of(" \t\r\n", pos);
        if (pos == std::string::npos) break;
        std::size_t end = line.find_first_of(" \t\r\n", pos);
        if (end == std::string::npos) end = line.size();
        words.push_back(line.substr(pos, end - pos));
        pos = end;
    }
    return words;
}

// Runs every line of a script; the first line that fails ends the run with
// its result after the echo of its words. Lines are read whole, however
// long; a line without words is passed over.
std::int32_t runScript(ToolState& state, const std::string& scriptPath, const std::optional<std::string>& outputPath,
                       const std::string& programPath)
{
    FilePtr script(std::fopen(scriptPath.c_str(), "rb"));
    if (!script) return SCHEM_FAILURE;
    if (outputPath) {
        state.outputFile.reset(std::fopen(outputPath->c_str(), "w"));
        if (!state.outputFile) return SCHEM_FAILURE;
        state.out = state.outputFile.get();
    }

    LineBuffer line;
    ssize_t length;
    while ((length = ::getline(&line.text, &line.capacity, script.get())) >= 0) {
        std::vector<std::string> words =
            lineWords(programPath, std::string(line.text, static_cast<std::size_t>(length)));
        if (words.size() == 1) continue;
        if (std::int32_t result = runCommand(state, words); result != 0) {
            echoCommand(state, words);
            state.scriptEnded = true;
            return result;
        }
    }
    // A script that cannot be read (a directory, an I/O error) has not run.
    return std::ferror(script.get()) ? SCHEM_FAILURE : 0;
}

std::int32_t runMode(ToolState& state, std::vector<std::string>& words)
{
    char mode = words[1].size() > 1 ? words[1][1] : 0;
    if (mode == 's' || mode == 'S') {
        if (words.size() == 2) return runScript(state, afterModeLetters(words[1]), std::nullopt, words[0]);
        if (words.size() == 3)
            return runScript(state, afterModeLetters(words[1]), afterModeLetters(words[2]), words[0]);
        showUsage(state, words);
        return SCHEM_FAILURE;
    }
    if (mode == 'o' || mode == 'O') {
        if (words.size() != 3) return SCHEM_FAILURE;
        return runScript(state, afterModeLetters(words[2]), afterModeLetters(words[1]), words[0]);
    }
    return runCommand(state, words);
}

}  // namespace

std::int32_t runMain(int argc, char** argv, const RunSetup& setup)
{
    ToolState state;
    state.standardOutput = state.out = setup.standardOutput;
    state.indexExtension = setup.indexExtension;

    tools::installStringFunctions(0);
    int multiByte = 0;
    tools::initMultiByte(&multiByte);
    tools::installStringFunctions(multiByte);

    if (openMessageFile(state.messageFile, setup.programFile) != 0) return SCHEM_NO_RUN;
    MessageFileCloser closer{state.messageFile};
    state.fullPath = fullPathMode();
    state.currentDirectory = currentDirectory();

    std::vector<std::string> words(argv, argv + argc);
    if (words.size() < 2) {
        showUsage(state, words);
        return SCHEM_NO_RUN;
    }

    platform::xbInit(state.engine);
    state.engine.errorHook = xbaseErrorHook;
    state.engine.openFailureIsError = false;

    std::int32_t result = runMode(state, words);
    if (result != 0 && !state.scriptEnded) showUsage(state, words);
    if (std::FILE* output = state.outputFile.release(); output != nullptr) {
        // Messages that could not be written leave the run failed.
        if (std::fclose(output) != 0 && result == 0) result = SCHEM_FAILURE;
    }
    std::fflush(state.standardOutput);
    return result;
}

int processExitStatus(std::int32_t result)
{
    if (result == 0) return 0;
    int low = static_cast<int>(static_cast<std::uint32_t>(result) & 0xFF);
    return low != 0 ? low : 1;
}

}  // namespace schem
