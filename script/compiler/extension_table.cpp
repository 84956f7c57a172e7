#include "script/compiler/extension_table.h"


#include "platform/byte_codec.h"
#include "script/compiler/name_table.h"

namespace compiler {

namespace {

enum SectionKind : std::uint16_t {
    SECTION_ROUTINES = 1,
    SECTION_CONSTANTS = 2,
    SECTION_TYPES = 3,
    SECTION_CLASSES = 4,
    TABLE_END = 0xFFFF,
};

}  // namespace

bool loadExtensionTable(CompilerContext& context, const char* moduleName, const unsigned char* table)
{
    NameKey module = moduleName != nullptr ? registerName(context, moduleName) : 0;
    if (table == nullptr) return false;
    const unsigned char* at = table;
    for (;;) {
        std::uint16_t kind = platform::get16(at);
        at += 2;
        switch (kind) {
        case TABLE_END: return true;
        case SECTION_ROUTINES: at = loadExtensionRoutines(context, module, at); break;
        case SECTION_CONSTANTS: at = loadExtensionConstants(context, at); break;
        case SECTION_TYPES: at = loadExtensionTypes(context, module, at); break;
        case SECTION_CLASSES: at = loadExtensionClasses(context, module, at); break;
        default: return false;
        }
        if (at == nullptr) return false;
    }
}

}  // namespace compiler
