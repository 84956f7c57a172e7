/*
 * Splits a command line into arguments and starts a program that is not a child of the caller. An
 * intermediate process is forked to spawn the program; it sends back an error number and a process
 * id as 8 bytes through a pipe, then exits. The caller reaps it, reads the report and returns the
 * id, or 0 with the last error set. The started program therefore never needs a wait from the
 * caller.
 */
#include "platform/process_start.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/byte_codec.h"
#include "platform/windows_errors.h"

extern char** environ;

namespace platform {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Owners of the spawn descriptions, so every return destroys them.
struct SpawnActions {
    posix_spawn_file_actions_t actions;
    // Also records ownership: the destructor destroys the object only if this initialisation
    // succeeded.
    int error = posix_spawn_file_actions_init(&actions);
    ~SpawnActions()
    {
        if (error == 0) posix_spawn_file_actions_destroy(&actions);
    }
};

struct SpawnAttributes {
    posix_spawnattr_t attributes;
    int error = posix_spawnattr_init(&attributes);
    ~SpawnAttributes()
    {
        if (error == 0) posix_spawnattr_destroy(&attributes);
    }
};

// An fd of -1 means nothing is held, so an early reset keeps the destructor from closing the same
// number twice.
struct Descriptor {
    int fd = -1;
    ~Descriptor() { reset(); }
    void reset()
    {
        if (fd >= 0) close(fd);
        fd = -1;
    }
};

int describeChild(SpawnActions& files, SpawnAttributes& attributes)
{
    if (files.error != 0) return files.error;
    if (attributes.error != 0) return attributes.error;
    posix_spawn_file_actions_t* a = &files.actions;
    int error = posix_spawn_file_actions_addopen(a, 0, "/dev/null", O_RDONLY, 0);
    if (error == 0) error = posix_spawn_file_actions_addopen(a, 1, "/dev/null", O_WRONLY, 0);
    // Standard error copies descriptor 1, so this action must follow the one that opens it.
    if (error == 0) error = posix_spawn_file_actions_adddup2(a, 1, 2);
    // Keeps the program from holding the caller's other files, pipes or sockets open.
    if (error == 0) error = posix_spawn_file_actions_addclosefrom_np(a, 3);
    if (error != 0) return error;

    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_t* s = &attributes.attributes;
    // The new session detaches the program from the caller's terminal. The signal flags matter
    // because a blocked mask and ignored signals survive an exec, and the intermediate process
    // runs with all signals blocked.
    error = posix_spawnattr_setflags(s, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (error == 0) error = posix_spawnattr_setsigmask(s, &none);
    if (error == 0) error = posix_spawnattr_setsigdefault(s, &all);
    return error;
}

bool writeAll(int fd, const unsigned char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Returns fewer bytes than asked for at end of file or on an error, so the caller must compare the
// count.
std::size_t readAll(int fd, unsigned char* data, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = read(fd, data + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

}  // namespace

std::vector<std::string> splitCommandLine(std::string_view line)
{
    std::vector<std::string> args;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n && isBlank(line[i])) ++i;
    if (i == n) return args;

    std::string program;
    bool quoted = false;
    // In the program name a quote only switches quoting and a backslash is an ordinary character:
    // "C:\a b\c" in quotes gives C:\a b\c.
    for (; i < n && (quoted || !isBlank(line[i])); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else
            program += line[i];
    }
    args.push_back(std::move(program));

    for (;;) {
        while (i < n && isBlank(line[i])) ++i;
        if (i == n) break;
        std::string arg;
        quoted = false;
        while (i < n && (quoted || !isBlank(line[i]))) {
            if (line[i] == '\\') {
                std::size_t count = 0;
                while (i < n && line[i] == '\\') ++count, ++i;
                // Backslashes are special only before a quote. Three of them and a quote give one
                // backslash and a literal quote; two and a quote give one backslash, and the quote
                // is left for the next pass to switch quoting.
                if (i < n && line[i] == '"') {
                    arg.append(count / 2, '\\');
                    if (count % 2 == 1) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(count, '\\');
                }
            } else if (line[i] == '"') {
                // A doubled quote inside quotes is one literal quote and quoting goes on: "a""b"
                // gives a"b.
                if (quoted && i + 1 < n && line[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += line[i++];
            }
        }
        // Also reached for a bare "", which yields an empty argument.
        args.push_back(std::move(arg));
    }
    return args;
}

std::int32_t startDetachedProcess(const std::vector<std::string>& args)
{
    if (args.empty() || args[0].empty()) {
        setLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    std::vector<char*> argv;
    // The pointers borrow the strings in args, which must stay unchanged until the spawn is done.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const bool searchPath = args[0].find('/') == std::string::npos;

    SpawnActions files;
    SpawnAttributes attributes;
    // Prepared before the fork, because the intermediate process must not allocate memory.
    if (const int error = describeChild(files, attributes); error != 0) {
        setLastError(windowsErrorFromErrno(error));
        return 0;
    }

    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        setLastError(windowsErrorFromErrno(errno));
        return 0;
    }
    Descriptor reader{ends[0]};
    Descriptor writer{ends[1]};

    // No signal handler of the caller may run in the intermediate process.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t intermediate = fork();
    if (intermediate == 0) {
        // Only async-signal-safe work from here: the caller may have threads.
        pid_t pid = 0;
        // Both calls return the error number instead of setting errno, so the result can go
        // straight into the report.
        const int error =
            searchPath ? posix_spawnp(&pid, argv[0], &files.actions, &attributes.attributes, argv.data(), environ)
                       : posix_spawn(&pid, argv[0], &files.actions, &attributes.attributes, argv.data(), environ);
        unsigned char report[8];
        put32(report, static_cast<std::uint32_t>(error));
        put32(report + 4, static_cast<std::uint32_t>(error == 0 ? pid : 0));
        // _exit skips the exit handlers and stdio flushing inherited from the caller, which would
        // otherwise run twice.
        _exit(writeAll(writer.fd, report, sizeof report) ? 0 : 1);
    }
    // Saved at once, since the calls that follow may change errno.
    const int forkError = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // The caller's own write end must be closed before reading, or the read would never reach end
    // of file if the intermediate process died without a report.
    writer.reset();
    if (intermediate < 0) {
        setLastError(windowsErrorFromErrno(forkError));
        return 0;
    }
    // Reaps the intermediate process so that no zombie stays. Waiting before reading cannot
    // deadlock, as 8 bytes fit in the pipe's buffer.
    while (waitpid(intermediate, nullptr, 0) < 0 && errno == EINTR) {
    }

    unsigned char report[8];
    // A short report means the intermediate process ended before it could say what happened.
    if (readAll(reader.fd, report, sizeof report) != sizeof report) {
        setLastError(ERROR_GEN_FAILURE);
        return 0;
    }
    const int error = static_cast<int>(get32(report));
    if (error != 0) {
        setLastError(windowsErrorFromErrno(error));
        return 0;
    }
    return static_cast<std::int32_t>(get32(report + 4));
}

}  // namespace platform
