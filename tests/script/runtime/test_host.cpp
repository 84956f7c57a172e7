/*
 * Turns the runtime's C entry points into owned C++ objects for the tests. The constructor must
 * run first, since it fills the entry table that the other methods call through. Modules and
 * contexts are kept in two vectors, and callers get raw pointers that stay owned here. Dispatcher
 * calls find the host through a file-wide pointer, error reports through the user data registered
 * with the instance.
 */
#include "test_host.h"

#include <stdexcept>

#include "script/runtime/block_heap.h"

namespace testing_support {

namespace {

// The dispatcher's parameters carry no host pointer, so it is looked up here. One host at a time:
// a second one would take over the calls, and its destructor would set this to null.
TestHost* current = nullptr;

void QL_STDCALL dispatch(void* object, std::uint16_t extension, std::uint32_t number, std::uint32_t count,
                         QlArgument* args)
{
    if (current && current->onDispatch) current->onDispatch(object, extension, number, count, args);
}

intptr_t QL_STDCALL loadExtension(ScriptInstance*, const char*)
{
    return 0;
}
void QL_STDCALL unloadExtension(const char*) {}

void QL_STDCALL errorCallback(std::uint32_t line, const char* text, intptr_t userData)
{
    reinterpret_cast<TestHost*>(userData)->reports.push_back({line, text});
}

}  // namespace

TestHost::TestHost() : instance(new ScriptInstance{})
{
    if (ExpRuntimeRoutines(&rt) != &rt) throw std::runtime_error("entry table");
    // Set before rtInit, so that a dispatcher call made from there on finds the host.
    current = this;
    if (rt.rtInit(dispatch, loadExtension, unloadExtension) != 0) throw std::runtime_error("rtInit");
    instance->kind = QL_KIND_INSTANCE;
    if (rt.rtInitInstance(instance.get()) != 0) throw std::runtime_error("rtInitInstance");
    rt.rtProperty(instance.get(), 2, reinterpret_cast<intptr_t>(this), reinterpret_cast<intptr_t>(errorCallback));
}

TestHost::~TestHost()
{
    // Contexts go before the modules they refer to; slots emptied by destroy() are null and are
    // skipped.
    for (auto& c : contexts_)
        if (c) rt.rtDestroyContext(c.get());
    contexts_.clear();
    for (auto it = modules_.rbegin(); it != modules_.rend(); ++it) {
        // False for a module that was refused or already unloaded, so rtUnloadModule is not called
        // for it here.
        if (it->loaded) rt.rtUnloadModule(it->module.get());
        if (it->ownsBlocks) freeCompiledModule(it->module->compiled);
    }
    modules_.clear();
    rt.rtDestroyInstance(instance.get());
    rt.rtTerm();
    current = nullptr;
}

ScriptModule* TestHost::load(ModuleBuilder& builder, int* result)
{
    CompiledModule compiled = builder.build();
    ScriptModule* m = load(compiled, result);
    // The other overload adds an entry even when the module is refused, so back() is this module
    // and its blocks are freed at the end.
    modules_.back().ownsBlocks = true;
    return m;
}

ScriptModule* TestHost::load(const CompiledModule& compiled, int* result)
{
    auto m = std::make_unique<ScriptModule>();
    m->kind = QL_KIND_MODULE;
    m->compiled = compiled;
    m->instance = instance.get();
    m->next = instance->firstModule;
    int r = rt.rtLoadModule(m.get());
    if (result) *result = r;
    ScriptModule* raw = m.get();
    if (r == 0) instance->firstModule = raw;
    modules_.push_back({std::move(m), false, r == 0});
    return r == 0 ? raw : nullptr;
}

void TestHost::unload(ScriptModule* module)
{
    for (LoadedModule& l : modules_) {
        if (l.module.get() != module || !l.loaded) continue;
        rt.rtUnloadModule(module);
        // The entry itself stays, which keeps the module object alive until the host goes.
        l.loaded = false;
        if (instance->firstModule == module) instance->firstModule = module->next;
    }
}

ScriptContext* TestHost::context(ScriptModule* module, const std::string& name, int* result)
{
    EntryRequest request{};
    // copy() writes no terminator; the zeroed request supplies it, and a longer name is cut to
    // fit.
    name.copy(request.name, sizeof request.name - 1);
    return context(module, request, result);
}

ScriptContext* TestHost::context(ScriptModule* module, const EntryRequest& request, int* result)
{
    auto c = std::make_unique<ScriptContext>();
    c->kind = QL_KIND_CONTEXT;
    c->instance = instance.get();
    c->module = module;
    int r = rt.rtCreateContext(c.get(), &request);
    if (result) *result = r;
    if (r != 0) return nullptr;
    contexts_.push_back(std::move(c));
    return contexts_.back().get();
}

void TestHost::destroy(ScriptContext* context)
{
    for (auto& c : contexts_) {
        if (c.get() != context) continue;
        rt.rtDestroyContext(context);
        // Emptied instead of erased, so the loop's iterators stay valid.
        c.reset();
    }
}

RunOutcome TestHost::run(ScriptContext* context)
{
    rt.rtRun(context);
    return {static_cast<std::uint32_t>(property(context, 3)), static_cast<std::uint32_t>(property(context, 2)),
            static_cast<std::uint32_t>(property(context, 1))};
}

RunOutcome TestHost::runOnce(ScriptModule* module, const std::string& name)
{
    ScriptContext* c = context(module, name);
    if (!c) throw std::runtime_error("no context for " + name);
    RunOutcome outcome = run(c);
    destroy(c);
    return outcome;
}

std::size_t TestHost::heapFreeBytes() const
{
    return runtime::blockHeapFreeBytes(instance->heap);
}

intptr_t TestHost::property(void* object, int index, intptr_t a, intptr_t b)
{
    return rt.rtProperty(object, index, a, b);
}

}  // namespace testing_support
