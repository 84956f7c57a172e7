#include "script/runtime/public_data.h"

namespace runtime {

int linkModuleData(ScriptModule* module)
{
    module->publicOffsets = nullptr;
    module->publicOffsetsSize = 0;
    module->publicVars = nullptr;
    module->publicVarCount = 0;
    return 0;
}

void unlinkModuleData(ScriptModule* module)
{
    module->publicOffsets = nullptr;
    module->publicOffsetsSize = 0;
    module->publicVars = nullptr;
    module->publicVarCount = 0;
}

void freeLinkerPools(ScriptInstance* instance)
{
    instance->dataPool = nullptr;
    instance->namePool = nullptr;
    instance->variablePool = nullptr;
    instance->typePool = nullptr;
    instance->extensionPool = nullptr;
}

}  // namespace runtime
