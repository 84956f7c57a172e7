// The program-wide table of twenty string and character-class functions:
// the standard library's, or multi-byte aware versions that step over
// whole characters (multibyte.h). Text operations that must be multi-byte
// aware call through the table.
#pragma once

#include <cstddef>

namespace tools {

struct StringFunctionTable {
    char* (*strchr)(const char* text, int code);
    int (*stricmp)(const char* a, const char* b);
    std::size_t (*strcspn)(const char* text, const char* set);
    char* (*strlwr)(char* text);
    char* (*strpbrk)(const char* text, const char* set);
    char* (*strrchr)(const char* text, int code);
    std::size_t (*strspn)(const char* text, const char* set);
    char* (*strtok)(char* text, const char* delimiters);
    char* (*strupr)(char* text);
    int (*isalnum)(int c);
    int (*isalpha)(int c);
    int (*iscntrl)(int c);
    int (*isdigit)(int c);
    int (*isgraph)(int c);
    int (*islower)(int c);
    int (*isprint)(int c);
    int (*ispunct)(int c);
    int (*isspace)(int c);
    int (*isupper)(int c);
    int (*isxdigit)(int c);
};

// The installed set; the plain one until installStringFunctions selects.
extern StringFunctionTable stringFunctions;
// The standard library's set (C locale: only ASCII letters change case and
// belong to classes), for callers that want it explicitly.
const StringFunctionTable& plainStringFunctions();
const StringFunctionTable& multiByteStringFunctions();

// The multi-byte versions.
char* mbStrchr(const char* text, int code);
char* mbStrrchr(const char* text, int code);
std::size_t mbStrcspn(const char* text, const char* set);
std::size_t mbStrspn(const char* text, const char* set);
char* mbStrpbrk(const char* text, const char* set);
// Keeps its position between calls; a token that ends at a multi-byte
// delimiter resumes after the whole delimiter.
char* mbStrtok(char* text, const char* delimiters);
char* mbStrupr(char* text);
char* mbStrlwr(char* text);
// -1, 0 or 1: the texts compared byte by byte with their one-byte
// characters upper-cased.
int mbStricmp(const char* a, const char* b);

}  // namespace tools
