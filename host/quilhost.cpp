// quilhost: compiles BASIC scripts with quilcomp, loads them into one
// quilrun instance and runs a procedure of the first, as any host would:
// both libraries are opened at run time and reached only through their
// entry tables.
//
//   quilhost [-e NAME] [-a TEXT] SCRIPT.bas [MORE.bas ...]
//
// Exit status: 0 normal end, 1 untrapped runtime error (or a failure to load
// or start), 2 compile error, 64 usage error.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/shared_library.h"
#include "include/quilcomp.h"
#include "include/quilrun.h"

namespace host {

namespace {

constexpr int EXIT_RUNTIME_ERROR = 1;
constexpr int EXIT_COMPILE_ERROR = 2;
constexpr int EXIT_USAGE = 64;
// The compiler takes at most this many bytes of source.
constexpr std::size_t MAX_SOURCE_BYTES = 65535;

struct Options {
    std::string entry = "main";
    std::string commandText;
    std::vector<std::string> scripts;
};

void usage()
{
    std::fputs("usage: quilhost [-e NAME] [-a TEXT] SCRIPT.bas [MORE.bas ...]\n", stderr);
}

// Options come first and scripts follow: the first word that is not an option ends the scan, and
// every later word counts as a script even if it starts with a dash. "--" ends the options
// explicitly, so "-- -x.bas" names the script "-x.bas". Returns false when the caller should print
// the usage text.
bool parseOptions(int argc, char** argv, Options& options)
{
    int i = 1;
    for (; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--") {
            ++i;
            break;
        }
        if (word == "-e" || word == "-a") {
            if (i + 1 >= argc) return false;
            (word == "-e" ? options.entry : options.commandText) = argv[++i];
            continue;
        }
        // An unknown option is refused, but a lone "-" passes as a script name.
        if (word.size() > 1 && word[0] == '-') return false;
        break;
    }
    for (; i < argc; ++i) options.scripts.emplace_back(argv[i]);
    // The entry name must be shorter than the request's name field, because runEntry copies it
    // there and needs one byte for the NUL.
    return !options.scripts.empty() && !options.entry.empty() && options.entry.size() < sizeof(EntryRequest::name);
}

// Message text of one line: a compiler message may be wrapped over lines.
std::string oneLine(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::string line;
    for (char c : text) {
        if (c == '\r') continue;
        // A line break becomes one space, unless the line is still empty or already ends in one:
        // "a\r\n\r\nb" gives "a b".
        if (c == '\n') {
            if (!line.empty() && line.back() != ' ') line += ' ';
            continue;
        }
        line += c;
    }
    return line;
}

// Messages of the compilation in progress; the last one is the error.
struct CompileMessages {
    std::string lastText;
};

// Copies the text because the compiler keeps it valid only during the call. Each message replaces
// the one before; the line argument is ignored since compileAll takes the line from the request.
void QL_STDCALL compilerMessage(std::uint32_t, const char* text, void* userData)
{
    static_cast<CompileMessages*>(userData)->lastText = text != nullptr ? text : "";
}

// The untrapped error of a run, from the runtime's report line
// "Error n in line l: text".
struct RunReport {
    std::string text;
};

void runtimeError(std::uint32_t, const char* text, intptr_t userData)
{
    std::string line = text != nullptr ? text : "";
    const std::size_t colon = line.find(": ");
    reinterpret_cast<RunReport*>(userData)->text = colon == std::string::npos ? line : line.substr(colon + 2);
}

void printOutput(ScriptContext*, intptr_t text, std::int32_t count, intptr_t)
{
    if (count <= 0) return;
    // The text argument has two meanings: a value from 0 to 65535 is a character code to write
    // count times, anything else is the address of count bytes. For example, 32 with a count of 3
    // writes three spaces.
    if (text >= 0 && text < 0x10000) {
        for (std::int32_t i = 0; i < count; ++i) std::putchar(static_cast<int>(text));
    } else {
        std::fwrite(reinterpret_cast<const char*>(text), 1, static_cast<std::size_t>(count), stdout);
    }
}

// Host routines: this host registers none, so no script reaches them.
void dispatch(void*, std::uint16_t, std::uint32_t, std::uint32_t, QlArgument*) {}
intptr_t loadExtension(ScriptInstance*, const char*)
{
    return 0;
}
void unloadExtension(const char*) {}

bool readSource(const std::string& path, std::string& source)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    source.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Null handles are skipped and the record is zeroed afterwards, so a second call on the same
// record frees nothing. Copies of the record keep the old handles and must be out of use by then.
void freeModuleBlocks(CompiledModule& module)
{
    for (QlGlobalHandle block : {module.codeBlock, module.dataArea, module.moduleImage}) {
        if (block == nullptr) continue;
        qlGlobalUnlock(block);
        qlGlobalFree(block);
    }
    module = CompiledModule{};
}

// Owns everything a run needs, from the open libraries to the script context. Each stage records
// what it has started or made, so the destructor can undo a run that stopped at any stage.
class Host {
public:
    int run(const Options& options);
    ~Host();

private:
    bool openLibraries();
    int compileAll(const Options& options);
    int loadAll(const Options& options);
    int runEntry(const Options& options);

    // Declared first so that they are destroyed last: the destructor body still calls into both
    // libraries through the tables below.
    SharedLibrary compilerLibrary_;
    SharedLibrary runtimeLibrary_;
    CompilerRoutineTable compiler_{};
    RuntimeRoutineTable runtime_{};
    bool compilerStarted_ = false;
    bool runtimeStarted_ = false;

    std::vector<CompiledModule> compiled_;
    std::unique_ptr<ScriptInstance> instance_;
    std::vector<std::unique_ptr<ScriptModule>> modules_;  // loaded, in load order
    std::unique_ptr<ScriptContext> context_;
    RunReport report_;
};

// Takes things down in reverse order of their making: the context, the modules from last to first,
// the instance, the runtime. The compiled blocks are freed only after that, because the module
// records hold the same handles. The flags and null checks keep it from calling through a table
// that was never filled.
Host::~Host()
{
    if (context_) runtime_.rtDestroyContext(context_.get());
    for (auto it = modules_.rbegin(); it != modules_.rend(); ++it) runtime_.rtUnloadModule(it->get());
    if (instance_) runtime_.rtDestroyInstance(instance_.get());
    if (runtimeStarted_) runtime_.rtTerm();
    for (CompiledModule& module : compiled_) freeModuleBlocks(module);
    if (compilerStarted_) compiler_.cmpTerm();
}

bool Host::openLibraries()
{
    // Found relative to the program rather than the current directory: a program in /opt/q/bin
    // looks in /opt/q/bin/../lib/.
    const std::string lib = programDirectory() + "/../lib/";
    std::string error;
    using CompilerTableFunction = CompilerRoutineTable* (*)(CompilerRoutineTable*);
    using RuntimeTableFunction = RuntimeRoutineTable* (*)(RuntimeRoutineTable*);
    void* compilerEntry = nullptr;
    void* runtimeEntry = nullptr;
    // The chain stops at the first step that fails, so error holds the reason for that step.
    if (!compilerLibrary_.open(lib + "libquilcomp.so", error) ||
        (compilerEntry = compilerLibrary_.symbol("ExpCompilerRtns", error)) == nullptr ||
        !runtimeLibrary_.open(lib + "libquilrun.so", error) ||
        (runtimeEntry = runtimeLibrary_.symbol("ExpRuntimeRoutines", error)) == nullptr) {
        std::fprintf(stderr, "quilhost: %s\n", error.c_str());
        return false;
    }
    reinterpret_cast<CompilerTableFunction>(compilerEntry)(&compiler_);
    reinterpret_cast<RuntimeTableFunction>(runtimeEntry)(&runtime_);
    return true;
}

// Compiles every script before the runtime is started, so an error in a later script means that
// none of them runs. Returns 0 or the exit status.
int Host::compileAll(const Options& options)
{
    if (compiler_.cmpInit() != 0) {
        std::fputs("quilhost: the compiler could not start\n", stderr);
        return EXIT_RUNTIME_ERROR;
    }
    compilerStarted_ = true;
    for (const std::string& script : options.scripts) {
        std::string source;
        if (!readSource(script, source)) {
            std::fprintf(stderr, "quilhost: cannot read %s\n", script.c_str());
            return EXIT_USAGE;
        }
        // The compiler reads the source up to its first NUL, so an embedded one would cut the
        // script short. A source of 65535 bytes is accepted, one of 65536 is not.
        if (source.size() > MAX_SOURCE_BYTES || source.find('\0') != std::string::npos) {
            std::fprintf(stderr, "quilhost: %s: the source must be text of at most %zu bytes\n", script.c_str(),
                         MAX_SOURCE_BYTES);
            return EXIT_COMPILE_ERROR;
        }
        CompileMessages messages;
        // A fresh zeroed collection for each script starts with no stored sets, so nothing
        // declared in one script carries over to the next through it.
        auto collection = std::make_unique<SymbolSetCollection>();
        collection->callback = compilerMessage;
        collection->userData = &messages;
        CompileRequest request{};
        request.source = source.c_str();
        request.collection = collection.get();
        const std::uint16_t result = compiler_.cmpCompile(&request, nullptr);
        // Done before the result is tested, so the stored sets are released after a failed
        // compilation too, while the collection still exists.
        compiler_.cmpDropSets(collection.get(), QL_ALL_SETS);
        if (result != QL_COMPILE_OK) {
            std::fprintf(stderr, "%s:%u: error %u: %s\n", script.c_str(), static_cast<unsigned>(request.messageLine),
                         static_cast<unsigned>(request.messageNumber), oneLine(messages.lastText).c_str());
            return EXIT_COMPILE_ERROR;
        }
        // From here the blocks belong to compiled_, and the destructor frees them.
        compiled_.push_back(request.module);
    }
    return 0;
}

int Host::loadAll(const Options& options)
{
    if (runtime_.rtInit(dispatch, loadExtension, unloadExtension) != 0) {
        std::fputs("quilhost: the runtime could not start\n", stderr);
        return EXIT_RUNTIME_ERROR;
    }
    runtimeStarted_ = true;
    instance_ = std::make_unique<ScriptInstance>();
    instance_->kind = QL_KIND_INSTANCE;
    if (runtime_.rtInitInstance(instance_.get()) != 0) {
        // Forgotten here so that the destructor does not destroy an instance that was never
        // initialised.
        instance_.reset();
        std::fputs("quilhost: no script instance could be made\n", stderr);
        return EXIT_RUNTIME_ERROR;
    }
    // The handler gets the address of report_ as its user data; that member lives as long as the
    // Host, so it stays valid for the whole run.
    runtime_.rtProperty(instance_.get(), QL_INST_SET_ERROR_HANDLER, reinterpret_cast<intptr_t>(&report_),
                        reinterpret_cast<intptr_t>(runtimeError));
    runtime_.rtProperty(instance_.get(), QL_INST_SET_OUTPUT_HANDLER, 0, reinterpret_cast<intptr_t>(printOutput));
    for (std::size_t i = 0; i < compiled_.size(); ++i) {
        auto module = std::make_unique<ScriptModule>();
        module->kind = QL_KIND_MODULE;
        module->compiled = compiled_[i];
        module->instance = instance_.get();
        // The module is linked to the current head before loading but becomes the head only once
        // loaded, so a failed one never enters the list. With scripts A and B the list runs B, A,
        // while modules_ keeps A, B.
        module->next = instance_->firstModule;
        if (int r = runtime_.rtLoadModule(module.get()); r != 0) {
            // A script whose public data disagrees with a loaded one's: the
            // runtime says which name.
            char message[256] = "the compiled script could not be loaded";
            // If the runtime writes nothing into the buffer, its initial text is printed instead.
            runtime_.rtProperty(instance_.get(), QL_INST_GET_LAST_MESSAGE, sizeof message,
                                reinterpret_cast<intptr_t>(message));
            // The index fits both lists because compileAll adds one record per script, in order,
            // or fails.
            std::fprintf(stderr, "%s:0: error %d: %s\n", options.scripts[i].c_str(), r, message);
            return EXIT_RUNTIME_ERROR;
        }
        instance_->firstModule = module.get();
        modules_.push_back(std::move(module));
    }
    return 0;
}

int Host::runEntry(const Options& options)
{
    const std::string& script = options.scripts.front();
    EntryRequest request{};
    // copy adds no NUL; the zeroed request supplies it, as at least the last byte is left
    // untouched.
    options.entry.copy(request.name, sizeof request.name - 1);
    context_ = std::make_unique<ScriptContext>();
    context_->kind = QL_KIND_CONTEXT;
    context_->instance = instance_.get();
    // The front of modules_ is the first script on the command line; the instance's firstModule
    // would be the last one loaded.
    context_->module = modules_.front().get();
    if (int r = runtime_.rtCreateContext(context_.get(), &request); r != 0) {
        // Cleared so that the destructor does not destroy a context that was never created.
        context_.reset();
        std::fprintf(stderr, "%s:0: error %d: no procedure %s to run\n", script.c_str(), r, options.entry.c_str());
        return EXIT_RUNTIME_ERROR;
    }
    // command$ reads the text that the context's user value points to.
    runtime_.rtProperty(context_.get(), QL_CTX_SET_USER_VALUE, 0,
                        reinterpret_cast<intptr_t>(options.commandText.c_str()));
    runtime_.rtRun(context_.get());
    // Pushes out the script's buffered output before any error line goes to stderr, so the two
    // appear in order.
    std::fflush(stdout);
    // The outcome is read from the context rather than from rtRun; 0 means a normal end. The text
    // printed below was stored by runtimeError during the run.
    const auto error = static_cast<std::uint32_t>(runtime_.rtProperty(context_.get(), QL_CTX_GET_ERROR, 0, 0));
    if (error == 0) return 0;
    const auto line = static_cast<std::uint32_t>(runtime_.rtProperty(context_.get(), QL_CTX_GET_LINE, 0, 0));
    std::fprintf(stderr, "%s:%u: error %u: %s\n", script.c_str(), static_cast<unsigned>(line),
                 static_cast<unsigned>(error), report_.text.c_str());
    return EXIT_RUNTIME_ERROR;
}

int Host::run(const Options& options)
{
    if (!openLibraries()) return EXIT_RUNTIME_ERROR;
    if (int status = compileAll(options); status != 0) return status;
    if (int status = loadAll(options); status != 0) return status;
    return runEntry(options);
}

}  // namespace

}  // namespace host

int main(int argc, char** argv)
{
    // Declared before the Host and so destroyed after it: the context holds a pointer into
    // commandText until the Host's destructor is done.
    host::Options options;
    if (!host::parseOptions(argc, argv, options)) {
        host::usage();
        return host::EXIT_USAGE;
    }
    host::Host program;
    return program.run(options);
}
