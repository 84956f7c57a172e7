/*
 * Formats printf-style messages into a string and writes them to standard output or standard
 * error, flushing after each. passMessage takes another way: it hands finished text to the one
 * callback shared by the whole program and prints nothing itself.
 */
#include "tools/lib/messages.h"

#include <cstdio>
#include <string>

namespace tools {

namespace {

MessageCallback messageCallback = nullptr;

// Formats twice, first to measure and then to write. The measuring pass uses up its argument list,
// hence the copy.
std::string formatText(const char* format, va_list args)
{
    va_list measure;
    va_copy(measure, args);
    int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    // The extra byte is the string's own terminator, where vsnprintf puts its NUL.
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

int writeText(std::FILE* stream, const std::string& text)
{
    std::size_t written = std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
    return static_cast<int>(written);
}

}  // namespace

void printError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = formatText(format, args);
    va_end(args);
    writeText(stderr, text);
}

int printOut(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int written = printOutV(format, args);
    va_end(args);
    return written;
}

int printOutV(const char* format, va_list args)
{
    return writeText(stdout, formatText(format, args));
}

MessageCallback setErrorCallback(MessageCallback callback)
{
    MessageCallback previous = messageCallback;
    messageCallback = callback;
    return previous;
}

void passMessage(const char* text)
{
    // Without a callback the text is dropped.
    if (messageCallback != nullptr) messageCallback(text);
}

void printBanner(const char* version, const char* name)
{
    std::string cut = std::string(version).substr(0, 79);
    std::size_t paren = cut.find('(');
    // Cutting here first keeps points inside the parentheses from counting: "5.2.1 (a.b)" becomes
    // "5.2.1 " and then "5.2".
    if (paren != std::string::npos) cut.erase(paren);
    std::size_t point = cut.rfind('.');
    if (point != std::string::npos) cut.erase(point);
    printOut("%s %s\n", name, cut.c_str());
}

}  // namespace tools
