// The compile entry: one context from allocation to free, the source read to
// its end, the results and the last message handed back in the request.
#include <new>

#include "platform/fp_mode.h"
#include "script/compiler/compile_abort.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/compiler_globals.h"
#include "script/compiler/entry_points.h"
#include "script/compiler/data_area.h"
#include "script/compiler/extension_table.h"
#include "script/compiler/jump_labels.h"
#include "script/compiler/lexer.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/message_texts.h"
#include "script/compiler/messages.h"
#include "script/compiler/module_writer.h"
#include "script/compiler/object_calls.h"
#include "script/compiler/parser.h"
#include "script/compiler/tokens.h"

namespace compiler {

namespace {

// The module name under which a request's extension table is loaded.
constexpr const char* APPLICATION_MODULE = "Application";

// Opens the source, loads the request's extension table and compiles the
// script; true when it compiled.
bool compileSource(CompilerContext& context, const CompileRequest& request)
{
    openSource(context, request.source);
    if (request.extensionTable != nullptr &&
        !loadExtensionTable(context, APPLICATION_MODULE, static_cast<const unsigned char*>(request.extensionTable))) {
        reportError(context, MSG_BAD_EXTENSIONS);
        return false;
    }
    createCodeBlock(context);
    createDataArea(context);
    createDataCache(context);
    createLabelTable(context);
    if (!createVariableTables(context)) {
        reportError(context, MSG_OUT_OF_MEMORY);
        return false;
    }
    if (parseScript(context) != PARSE_ACCEPTED) return false;
    // Labels without definition are the procedures called but not defined.
    resolveLabels(context, [&](std::uint16_t label) { return numberExternalProcs(context, label); });
    writeImageTables(context);
    finishDataArea(context);
    finishCodeBlock(context);
    return true;
}

// Hands the finished blocks to the host; after a failure they are freed and
// the request names none of them.
void finishModule(CompilerContext& context, CompileRequest& request, bool succeeded)
{
    CompiledModule& out = request.module;
    out = CompiledModule{};
    out.format = QL_COMPILED_MODULE_FORMAT;
    ModuleBlocks& blocks = context.module;
    if (!succeeded) {
        blocks = ModuleBlocks{};
        return;
    }
    out.codeSize = static_cast<std::uint32_t>(blocks.code.size());
    out.dataSize = static_cast<std::uint32_t>(blocks.data.size());
    out.imageSize = static_cast<std::uint32_t>(blocks.table.size());
    out.codeBlock = qlGlobalLock(blocks.code.release());
    out.dataArea = qlGlobalLock(blocks.data.release());
    out.moduleImage = qlGlobalLock(blocks.table.release());
}

void storeLastMessage(const CompilerContext& context, CompileRequest& request)
{
    request.messageNumber = context.messages.lastMessage;
    request.messageLine = context.messages.lastMessage != 0 ? context.messages.line : 0;
}

// No context could be made: message 216 with the number of compilations in
// progress, sent with line 0, and message number 24 in the request.
std::uint16_t refuseCompile(CompileRequest& request)
{
    CompilerGlobals& g = globals();
    SymbolSetCollection* collection = request.collection;
    if (collection != nullptr && collection->callback != nullptr) {
        char text[MESSAGE_TEXT_SIZE];
        formatMessage(text, sizeof text, compilerString(FRAG_COMPILE_REFUSED), {g.compilationsInProgress});
        collection->callback(0, text, collection->userData);
    }
    --g.compilationsInProgress;
    request.messageNumber = MSG_OUT_OF_MEMORY;
    return QL_COMPILE_REFUSED;
}

}  // namespace

std::uint16_t QL_STDCALL cmpCompile(CompileRequest* request, SymbolSet* extra) noexcept
{
    if (request == nullptr) return QL_COMPILE_REFUSED;
    CompilerGlobals& g = globals();
    ++g.compilationsInProgress;
    request->messageNumber = 0;
    request->messageLine = 0;
    request->module = CompiledModule{};

    SymbolSetCollection* collection = request->collection;
    std::unique_ptr<CompilerContext> context = newContext();
    if (!context || !context->views.build(collection, extra, &g.builtinSet)) return refuseCompile(*request);
    context->cancelPolling = (request->flags & QL_COMPILE_POLL_CANCEL) != 0;
    context->forwardReferencesAllowed = true;
    installMemberCallHooks(*context);
    if (collection != nullptr) {
        context->messages.callback = collection->callback;
        context->messages.userData = collection->userData;
    }

    bool succeeded = false;
    {
        platform::ScriptFpMode fpMode;
        bool outOfMemory = false;
        try {
            succeeded = compileSource(*context, *request);
        } catch (const CompileAbort& abort) {
            outOfMemory = abort.code == ABORT_OUT_OF_MEMORY;
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
        if (outOfMemory) {
            // The request keeps its cleared outputs; every partial block goes
            // with the context.
            succeeded = false;
            request->messageNumber = MSG_OUT_OF_MEMORY;
        } else {
            storeLastMessage(*context, *request);
            finishModule(*context, *request, succeeded);
        }
        closeSource(*context);
        context.reset();
    }
    --g.compilationsInProgress;
    return succeeded ? QL_COMPILE_OK : QL_COMPILE_ERROR;
}

}  // namespace compiler
