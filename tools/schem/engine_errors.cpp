/*
 * Keeps the latest engine failure in one file-wide record, without locking. The hook replaces the
 * whole record at each failure, so an earlier one is lost; readers get a copy, and the record
 * stays until the next failure or a clear.
 */
#include "tools/schem/engine_errors.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace schem {

namespace {

struct EngineError {
    std::int32_t code = 0;
    std::string text;
};

EngineError lastError;

// Appends as much of the piece as keeps the text within its limit.
void appendCut(std::string& text, std::string_view piece)
{
    // The inner min keeps the unsigned subtraction from wrapping; a text of 500 characters leaves
    // room for 11.
    std::size_t room = ENGINE_ERROR_TEXT_MAX - std::min(text.size(), ENGINE_ERROR_TEXT_MAX);
    text.append(piece.substr(0, room));
}

void appendWithBlank(std::string& text, const char* piece)
{
    appendCut(text, piece);
    if (text.size() < ENGINE_ERROR_TEXT_MAX) text += ' ';
}

}  // namespace

void xbaseErrorHook(platform::XbContext*, std::int32_t code, const char* description1, const char* description2,
                    const char* description3)
{
    lastError.code = code;
    std::string text = "Xbase " + std::to_string(code) + ": ";
    if (const char* engineText = platform::xbErrorText(code)) appendWithBlank(text, engineText);
    if (description1 != nullptr) appendWithBlank(text, description1);
    if (description2 != nullptr) appendWithBlank(text, description2);
    if (description3 != nullptr) appendCut(text, description3);
    lastError.text = std::move(text);
}

void getLastEngineError(std::int32_t* code, char* buffer, std::size_t size)
{
    if (code != nullptr) *code = lastError.code;
    if (buffer == nullptr || size == 0) return;
    // Size 0 has returned above, so size - 1 cannot wrap and leaves one byte for the terminator.
    std::size_t length = std::min(lastError.text.size(), size - 1);
    std::memcpy(buffer, lastError.text.data(), length);
    buffer[length] = 0;
}

void clearLastEngineError()
{
    lastError = EngineError{};
}

}  // namespace schem
