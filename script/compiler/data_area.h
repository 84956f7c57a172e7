// The data area of the compiled module: the script's literal pool (counted
// strings, dialog field tables, bounds templates), written while the script
// compiles, with the caches that store each named constant and each bounds
// descriptor only once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "platform/byte_codec.h"

namespace compiler {

struct CompilerContext;

struct DataAreaState {
    bool created = false;
    platform::ByteBuffer bytes;
    // Constant identifier -> offset of its counted string; identifier 0 is
    // the empty string at offset 2.
    std::unordered_map<std::uint16_t, std::uint16_t> constantCache;
    // Bounds identifier -> offset of its descriptor.
    std::unordered_map<std::uint16_t, std::uint16_t> boundsCache;
};

// The 18 zero bytes that begin every data area.
void createDataArea(CompilerContext& context);
// Entries; each returns the offset that names it. An area that would reach
// 0xF800 bytes ends the compilation with message 24.
std::uint16_t appendCountedString(CompilerContext& context, std::string_view text);
std::uint16_t appendData(CompilerContext& context, const unsigned char* bytes, std::size_t count);
// The area as a movable block of its size in the module's data block.
void finishDataArea(CompilerContext& context);
bool hasDataArea(const CompilerContext& context);
std::size_t dataAreaSize(const CompilerContext& context);
const unsigned char* dataAreaBytes(const CompilerContext& context);

void createDataCache(CompilerContext& context);
void freeDataCache(CompilerContext& context);
// The offset of a String constant's counted string, stored on first use:
// named and kept constants once, other constants (literals) at every use,
// after which the literal is freed. 0 when the constant has no text.
std::uint16_t storeConstantInData(CompilerContext& context, std::uint16_t constantId);

// The offset of a bounds descriptor (the descriptor itself, after its length
// word), stored once per identifier.
std::uint16_t boundsInData(CompilerContext& context, std::uint16_t boundsId);
void freeBoundsCache(CompilerContext& context);

}  // namespace compiler
