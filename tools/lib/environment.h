// Environment lookup with replaceable functions, so that a program can supply
// its own configuration values. None is installed by default.
#pragma once

#include <cstddef>

namespace tools {

using EnvValueCopier = int (*)(char* buffer, const char* name, std::size_t size);
using EnvLookup = const char* (*)(const char* name);
using EnvRelease = void (*)(const char* value);

// With a copier installed, its result. Otherwise 0 when the variable is set,
// TOOLS_FAILURE when it is not; with a buffer and size > 0 at most size - 1
// characters of the value and a NUL are copied.
int getEnvValue(char* buffer, const char* name, std::size_t size);

// The installed lookup's value, else the process environment's; none when unset.
const char* envLookup(const char* name);
// Hands a value from envLookup back: calls the installed release when both a
// release and a lookup are installed.
void envRelease(const char* value);

// Each installs its replacement (none: the default) and returns the one before.
EnvValueCopier setEnvValueCopier(EnvValueCopier copier);
EnvLookup setEnvLookup(EnvLookup lookup);
EnvRelease setEnvRelease(EnvRelease release);

}  // namespace tools
