#include "script/compiler/prototype_table.h"

#include "platform/byte_codec.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/compiler_memory.h"

namespace compiler {

using platform::get16;
using platform::get32;
using platform::put16;

namespace {

constexpr std::uint16_t TABLE_SIZE = 4096;

}  // namespace

bool createPrototypeTable(SymbolSet& set)
{
    QlGlobalHandle block = newRawBlock(TABLE_SIZE);
    if (block == nullptr) return false;
    unsigned char* table = static_cast<unsigned char*>(block);
    put16(table + PT_CAPACITY, TABLE_SIZE);
    put16(table + PT_USED, PT_HEADER);
    set.parts[PART_PROTOTYPES] = block;
    return true;
}

void shrinkPrototypeTable(SymbolSetView& view)
{
    std::uint16_t used = get16(view.part[PART_PROTOTYPES] + PT_USED);
    if (resizePart(view, PART_PROTOTYPES, used)) put16(view.part[PART_PROTOTYPES] + PT_CAPACITY, used);
}

std::uint16_t prototypeKind(CompilerContext& context, NameKey key)
{
    const std::uint16_t id = nameIdOf(key);
    const char typeChar = typeCharOf(key);
    std::uint16_t candidate = PROTO_NONE;
    SetViews& views = context.views;
    for (int v = 0; v < views.count(); ++v) {
        const unsigned char* table = views[v].part[PART_PROTOTYPES];
        if (table == nullptr) continue;
        // Newest record first.
        std::uint16_t offset = get16(table + PT_LAST_RECORD);
        while (offset != 0) {
            const unsigned char* record = table + offset;
            if (get16(record + PR_NAME) == id) {
                if (get16(record + PR_FLAGS) & PF_NO_ROUTINE_NUMBER) return PROTO_NONE;
                std::uint16_t kind = static_cast<std::uint16_t>(get32(record + PR_KIND));
                bool sameChar = static_cast<char>(record[PR_TYPE_CHAR]) == typeChar;
                if (kind == PROTO_STATEMENT || kind == PROTO_FUNCTION) {
                    if (candidate == PROTO_NONE) candidate = sameChar ? kind : std::uint16_t{PROTO_OTHER_TYPE_CHARACTER};
                    else if (candidate == PROTO_OTHER_TYPE_CHARACTER && sameChar) candidate = kind;
                    else if ((candidate == PROTO_STATEMENT || candidate == PROTO_FUNCTION) && sameChar &&
                             candidate != kind)
                        candidate = PROTO_STATEMENT_AND_FUNCTION;
                } else {
                    return kind;
                }
            }
            std::uint16_t back = get16(record + PR_BACK);
            if (back == 0 || back > offset) break;
            offset = static_cast<std::uint16_t>(offset - back);
        }
    }
    return candidate;
}

}  // namespace compiler
