/*
 * Sorts untyped object pointers by the 16-bit kind word at their start and follows the links from
 * context to module or instance. The accessors answer null for a kind they do not serve, so
 * callers can probe an object without knowing what it is. A type passed in here must therefore
 * begin with its kind word.
 */
#include "script/runtime/object_access.h"

#include "platform/byte_codec.h"

namespace runtime {

std::uint16_t objKind(const void* object)
{
    // Null gets a kind of its own, which the switches below send to their default branch.
    return object ? platform::get16(static_cast<const unsigned char*>(object)) : 0xFFFF;
}

ScriptInstance* objInstance(void* object)
{
    switch (objKind(object)) {
        case QL_KIND_INSTANCE:
            return static_cast<ScriptInstance*>(object);
        case QL_KIND_MODULE:
            return static_cast<ScriptModule*>(object)->instance;
        case QL_KIND_CONTEXT:
            return static_cast<ScriptContext*>(object)->instance;
        default:
            return nullptr;
    }
}

ScriptModule* objModule(void* object)
{
    switch (objKind(object)) {
        case QL_KIND_MODULE:
            return static_cast<ScriptModule*>(object);
        case QL_KIND_CONTEXT:
            return static_cast<ScriptContext*>(object)->module;
        default:
            return nullptr;
    }
}

ScriptContext* objContext(void* object)
{
    return objKind(object) == QL_KIND_CONTEXT ? static_cast<ScriptContext*>(object) : nullptr;
}

VmState* objExecState(void* object)
{
    ScriptContext* ctx = objContext(object);
    if (!ctx) return nullptr;
    // While the context runs, the current values are in the linked copy. Without a link, or in
    // another state, the context's own record is used.
    if (ctx->state == QL_STATE_RUNNING && ctx->vm.liveLink) return ctx->vm.liveLink;
    return &ctx->vm;
}

const CompiledModule* objModuleImage(void* object)
{
    switch (objKind(object)) {
        case QL_KIND_MODULE:
            return &static_cast<ScriptModule*>(object)->compiled;
        case QL_KIND_CONTEXT: {
            ScriptModule* m = static_cast<ScriptContext*>(object)->module;
            // A context may have no module, and the address of a member must not be formed from a
            // null pointer.
            return m ? &m->compiled : nullptr;
        }
        case QL_KIND_COMPILED_MODULE:
            return static_cast<const CompiledModule*>(object);
        default:
            return nullptr;
    }
}

}  // namespace runtime
