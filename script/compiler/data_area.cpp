/*
 * Builds the literal pool of a compiled module in a growing byte buffer, with 16-bit offsets as
 * the names of its entries. createDataArea comes first, the append functions add entries, and
 * finishDataArea copies the result into the module. storeConstantInData and boundsInData sit on
 * top and look in a cache before they append, so a cached identifier gets its earlier offset back.
 */
#include "script/compiler/data_area.h"

#include "script/compiler/compile_abort.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/compiler_memory.h"
#include "script/compiler/constant_table.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/messages.h"
#include "script/compiler/symbol_set.h"
#include "script/pcode/module_format.h"

namespace compiler {

namespace {

// The area's size must stay below its 16-bit capacity limit.
void checkRoom(CompilerContext& context, std::size_t more)
{
    // A 10-character string asks for 14 bytes, so it is refused once the area holds 0xF800 - 15
    // bytes or more. Staying below the limit keeps the offsets within 16 bits.
    if (dataAreaSize(context) + more + 1 >= pcode::DATA_AREA_LIMIT) abortOutOfMemory(context);
}

}  // namespace

void createDataArea(CompilerContext& context)
{
    DataAreaState& area = context.dataArea;
    area.bytes = platform::ByteBuffer{};
    pcode::beginDataArea(area.bytes);
    area.created = true;
}

std::uint16_t appendCountedString(CompilerContext& context, std::string_view text)
{
    checkRoom(context, text.size() + 4);
    return pcode::appendCountedString(context.dataArea.bytes, text);
}

std::uint16_t appendData(CompilerContext& context, const unsigned char* bytes, std::size_t count)
{
    checkRoom(context, count + 1);
    return pcode::appendRawData(context.dataArea.bytes, bytes, count);
}

void finishDataArea(CompilerContext& context)
{
    DataAreaState& area = context.dataArea;
    // Without a created area the module's data block stays as it was.
    if (!area.created) return;
    const std::vector<unsigned char>& bytes = area.bytes.data();
    platform::GlobalBlock block = newBlock(bytes.size());
    if (!block) abortOutOfMemory(context);
    std::copy(bytes.begin(), bytes.end(), block.data());
    context.module.data = std::move(block);
}

bool hasDataArea(const CompilerContext& context)
{
    return context.dataArea.created;
}

std::size_t dataAreaSize(const CompilerContext& context)
{
    return context.dataArea.bytes.size();
}

const unsigned char* dataAreaBytes(const CompilerContext& context)
{
    return context.dataArea.bytes.data().data();
}

void createDataCache(CompilerContext& context)
{
    context.dataArea.constantCache.clear();
    // This seed also keeps a created cache from being empty, which is how storeConstantInData
    // tells that it must create one.
    context.dataArea.constantCache.emplace(0, 2);
}

void freeDataCache(CompilerContext& context)
{
    context.dataArea.constantCache.clear();
}

std::uint16_t storeConstantInData(CompilerContext& context, std::uint16_t constantId)
{
    DataAreaState& area = context.dataArea;
    if (area.constantCache.empty()) createDataCache(context);
    if (auto hit = area.constantCache.find(constantId); hit != area.constantCache.end()) return hit->second;
    const unsigned char* value = constantValue(context, constantId);
    if (value == nullptr || platform::get16(value) != VT_STRING) return 0;
    std::uint16_t length = platform::get16(value + 2);
    std::string_view text(reinterpret_cast<const char*>(value + 4), length);
    // The text is a view into the constant's own storage, so it must be copied into the area
    // before the constant is freed below.
    std::uint16_t offset = appendCountedString(context, text);
    // An unnamed constant is not cached: its entry is freed, and the cache would keep an offset
    // for an identifier that is gone.
    if (constantNameWord(context, constantId) != CONSTANT_UNNAMED)
        area.constantCache.emplace(constantId, offset);
    else
        freeConstantEntry(context, constantId);
    return offset;
}

std::uint16_t boundsInData(CompilerContext& context, std::uint16_t boundsId)
{
    DataAreaState& area = context.dataArea;
    if (auto hit = area.boundsCache.find(boundsId); hit != area.boundsCache.end()) return hit->second;
    std::uint16_t length = 0;
    const unsigned char* descriptor = findBounds(context, boundsId, &length);
    if (descriptor == nullptr) return 0;
    unsigned char head[2];
    platform::put16(head, length);
    checkRoom(context, length + 3u);
    std::vector<unsigned char> entry(head, head + 2);
    entry.insert(entry.end(), descriptor, descriptor + length);
    // Skips the length word: if appendData returns 40 for an 8-byte descriptor, 42 is cached and
    // returned.
    std::uint16_t offset = static_cast<std::uint16_t>(appendData(context, entry.data(), entry.size()) + 2);
    area.boundsCache.emplace(boundsId, offset);
    return offset;
}

void freeBoundsCache(CompilerContext& context)
{
    context.dataArea.boundsCache.clear();
}

}  // namespace compiler
