// The hook through which the xBase engine reports its failures to the tool,
// and the record of the last one. The hook prints nothing: the tool reports
// failures with its own messages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/xbase/xbase.h"

namespace schem {

inline constexpr std::size_t ENGINE_ERROR_TEXT_MAX = 511;

// Keeps the code and the text "Xbase <code>: " followed by the engine's text
// for the code and the descriptions given, each after a blank, cut to 511
// characters.
void xbaseErrorHook(platform::XbContext* context, std::int32_t code, const char* description1, const char* description2,
                    const char* description3);

// Copies the last code and the last text, cut to size - 1 characters and
// terminated; either output may be null.
void getLastEngineError(std::int32_t* code, char* buffer, std::size_t size);
void clearLastEngineError();

}  // namespace schem
