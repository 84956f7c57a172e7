/*
 * Keeps the open constructs in a singly linked list whose top is in the compiler context. The list
 * owns its nodes through plain pointers, and deleting a node also frees the payload it holds. A
 * push links a node in front and a search walks outwards from there, so the innermost match is
 * found first.
 */
#include "script/compiler/construct_stack.h"

#include "script/compiler/compile_abort.h"
#include "script/compiler/compiler_context.h"
#include "script/compiler/message_numbers.h"
#include "script/compiler/messages.h"

namespace compiler {

namespace {

// The successor is read before the delete, and top ends as null, so a second call does nothing.
void freeNodes(ConstructNode*& top)
{
    while (top != nullptr) {
        ConstructNode* next = top->next;
        delete top;
        top = next;
    }
}

}  // namespace

ConstructStack::~ConstructStack()
{
    freeNodes(top);
}

void appendBoundsDimension(CompilerContext& context, BoundsList& list, std::int16_t lower, std::int16_t upper)
{
    // With count at 60 the write below would fall past the array.
    if (list.count >= MAX_BOUNDS_DIMENSIONS) {
        reportError(context, MSG_EXPRESSION_TOO_COMPLEX);
        abortCompile(context, ABORT_REPORTED);
    }
    list.dims[list.count++] = {lower, upper};
}

void clearConstructs(CompilerContext& context)
{
    freeNodes(context.constructs.top);
}

ConstructNode* pushConstruct(CompilerContext& context, ConstructKind kind)
{
    // The unique_ptr owns the node until release(), so a failed payload allocation leaks nothing.
    auto node = std::make_unique<ConstructNode>();
    node->kind = kind;
    if (kind == CONSTRUCT_CALL) node->call = std::make_unique<CallNode>();
    if (kind == CONSTRUCT_BOUNDS) node->bounds = std::make_unique<BoundsList>();
    ConstructNode* previous = context.constructs.top;
    node->next = previous;
    context.constructs.top = node.release();
    return previous;
}

// References taken from topConstruct or findConstruct die with the node.
void popConstruct(CompilerContext& context)
{
    ConstructNode* node = context.constructs.top;
    if (node == nullptr) return;
    context.constructs.top = node->next;
    delete node;
}

ConstructNode* topConstruct(CompilerContext& context)
{
    return context.constructs.top;
}

ConstructNode* findConstruct(CompilerContext& context, ConstructKind kind)
{
    for (ConstructNode* node = context.constructs.top; node != nullptr; node = node->next)
        if (node->kind == kind) return node;
    return nullptr;
}

void freeConstructs(CompilerContext& context)
{
    freeNodes(context.constructs.top);
}

}  // namespace compiler
