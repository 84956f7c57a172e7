// Output of the tool programs: formatted messages on the standard streams, the
// message callback through which the file routines report their failures, and
// the program banner.
#pragma once

#include <cstdarg>

namespace tools {

// Formats and writes to standard error. The text is formatted once and written
// as it stands, so a percent sign in an already formatted argument is kept.
// Texts of any length are written whole.
void printError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same on standard output; the result is the number of bytes written.
int printOut(const char* format, ...) __attribute__((format(printf, 1, 2)));
int printOutV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

using MessageCallback = void (*)(const char* text);

// Installs the callback that passMessage forwards to (none: messages are
// dropped) and returns the one installed before.
MessageCallback setErrorCallback(MessageCallback callback);
void passMessage(const char* text);

// Prints "<name> <version>" on standard output, the version cut at its first
// '(' and at its last '.'; only the first 79 characters of it are looked at.
void printBanner(const char* version, const char* name);

}  // namespace tools
