/*
 * Builds the program's final word list from its arguments, an environment variable and response
 * files. All functions append to one ArgumentExpansion, which also carries the nesting depth.
 * Splitting a text can open a file, and reading a file splits its lines, so the two call each
 * other, and the words of a nested file land exactly where its name stood.
 */
#include "tools/lib/response_files.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

namespace tools {

namespace {

constexpr int kMaxNesting = 3;

[[noreturn]] void argsFatal()
{
    std::fputs("Insufficient memory for processing arguments.\n", stderr);
    std::exit(1);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// One line without its line end; false at the end of the file.
bool readLine(std::FILE* file, std::string& line)
{
    line.clear();
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
    }
    // A last line without a newline still counts: "a\nb" yields "a", then "b", and only then
    // false.
    if (c == EOF && line.empty()) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// Quotes are already removed here, so a quoted empty word vanishes and a quoted "@name" still
// opens a file.
void addWord(std::string&& word, ArgumentExpansion& expansion)
{
    if (word.empty()) return;
    if (word[0] == '@')
        openResponseFile(word.substr(1), expansion);
    else
        expansion.words.push_back(std::move(word));
}

}  // namespace

void splitWords(std::string_view text, ArgumentExpansion& expansion)
{
    std::string word;
    bool quoting = false;
    bool literal = false;  // the previous character was a removed quote or backslash
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A newline ends the word even inside quotes and resets quoting below, so an unclosed
        // quote cannot swallow the following line.
        bool separator = c == '\n' || (!quoting && std::isspace(static_cast<unsigned char>(c)));
        if (separator) {
            addWord(std::move(word), expansion);
            // addWord may have moved the string out, which leaves its content unspecified, so it
            // must be cleared before reuse.
            word.clear();
            quoting = false;
            literal = false;
            continue;
        }
        // Such a quote does not toggle quoting: \"a b\" gives the two words "a and b", each
        // keeping its quote.
        if (!literal && c == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
            // The quote itself is the character after the removed backslash.
            word.push_back('"');
            ++i;
            literal = false;
            continue;
        }
        if (!literal && c == '"') {
            quoting = !quoting;
            literal = true;
            continue;
        }
        word.push_back(c);
        literal = false;
    }
    addWord(std::move(word), expansion);
}

void openResponseFile(const std::string& name, ArgumentExpansion& expansion)
{
    // The depth is raised before the test and lowered once the file is read, so it counts open
    // files, not files in total. A file that names itself stops at the fourth open.
    if (++expansion.nesting > kMaxNesting) {
        std::fprintf(stderr, "Response file nest level exceeded (%d).\n", kMaxNesting);
        std::exit(1);
    }
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(name.c_str(), "r"));
    if (!file) {
        std::fprintf(stderr, "Can't open response file -> \"@%s\"\n", name.c_str());
        std::exit(1);
    }
    std::string line;
    while (readLine(file.get(), line)) {
        if (line.empty()) continue;
        if (line[0] == '@')
            openResponseFile(line.substr(1), expansion);
        else
            splitWords(line, expansion);
    }
    --expansion.nesting;
}

std::vector<std::string> expandArguments(const char* envName, int argc, const char* const* argv)
{
    try {
        ArgumentExpansion expansion;
        expansion.words.emplace_back(argc > 0 ? argv[0] : "");
        if (envName != nullptr) {
            if (const char* value = std::getenv(envName)) splitWords(value, expansion);
        }
        for (int i = 1; i < argc; ++i) {
            // Arguments are not split again: one with spaces or quotes stays a single word, unlike
            // the environment value above.
            if (argv[i][0] == '@')
                openResponseFile(argv[i] + 1, expansion);
            else
                expansion.words.emplace_back(argv[i]);
        }
        return std::move(expansion.words);
    } catch (const std::bad_alloc&) {
        argsFatal();
    }
}

}  // namespace tools
