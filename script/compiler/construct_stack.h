// The construct stack: the open statements and half-built constructs of the
// grammar (If blocks, loops, calls whose arguments are being compiled,
// assignment targets, bounds lists), innermost on top.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/global_block.h"
#include "script/compiler/operand.h"

namespace compiler {

struct CompilerContext;

enum ConstructKind : std::uint16_t {
    CONSTRUCT_IF = 0,
    CONSTRUCT_WHILE = 1,
    CONSTRUCT_CALL = 2,
    CONSTRUCT_FOR = 3,
    CONSTRUCT_SELECT = 4,
    CONSTRUCT_DO = 5,
    CONSTRUCT_OPERAND = 6,  // an assignment target or the object of a member access
    CONSTRUCT_BOUNDS = 7,   // a bounds or subscript list
    CONSTRUCT_BLOCK = 8,    // an owned block
};

// A bounds list: the dimensions in the order they are written.
inline constexpr int MAX_BOUNDS_DIMENSIONS = 60;

struct BoundsList {
    struct Dimension {
        std::int16_t lower;
        std::int16_t upper;
    };
    std::uint16_t count = 0;
    Dimension dims[MAX_BOUNDS_DIMENSIONS] = {};
};

// Appends a dimension; a 61st is refused with message 5 and the compilation
// abandoned, since the list has room for 60.
void appendBoundsDimension(CompilerContext& context, BoundsList& list, std::int16_t lower, std::int16_t upper);

// An argument slot whose object reference is released after the call.
struct ObjectCopy {
    std::uint16_t slot;
    std::uint16_t classId;
};

// An array element passed by reference, copied back after the call.
struct ElementWriteBack {
    std::uint16_t handleSlot;
    std::uint16_t offsetSlot;
    std::uint16_t valueSlot;
    std::uint16_t type;
    std::uint16_t typeId;
};

// The payload of a call construct: what the arguments have reserved in the
// argument area and what must be undone after the call.
struct CallNode {
    std::uint16_t argumentBytes = 0;
    std::uint16_t reserveOperand = 0;  // code offset of the OP_BEGIN_ARGS operand
    std::uint16_t resultType = 0;
    std::uint16_t calleeKind = 0;
    bool generic = false;  // late bound: every argument is followed by its type descriptor
    std::uint16_t savedMask = 0;
    std::uint16_t saveStart = 0;
    std::vector<std::uint16_t> stringCopies;
    std::vector<std::uint16_t> arrayCopies;
    std::vector<ObjectCopy> objectCopies;
    std::vector<ElementWriteBack> writeBacks;
};

struct ConstructNode {
    ConstructNode* next = nullptr;  // the enclosing construct
    ConstructKind kind = CONSTRUCT_IF;
    // Labels, offsets and rows of the statement constructs.
    std::uint16_t words[20] = {};
    // Kind 4: the tested operand; kind 6: the target or object.
    Operand operand;
    // Kind 2.
    std::unique_ptr<CallNode> call;
    // Kind 7.
    std::unique_ptr<BoundsList> bounds;
    // Kind 8.
    platform::GlobalBlock block;
};

struct ConstructStack {
    ConstructNode* top = nullptr;
    ConstructStack() = default;
    ConstructStack(const ConstructStack&) = delete;
    ConstructStack& operator=(const ConstructStack&) = delete;
    ~ConstructStack();
};

void clearConstructs(CompilerContext& context);
// Pushes a zeroed node (with its payload made for kinds 2 and 7) and
// returns the previous top.
ConstructNode* pushConstruct(CompilerContext& context, ConstructKind kind);
// Unlinks and frees the top node with whatever it still owns.
void popConstruct(CompilerContext& context);
ConstructNode* topConstruct(CompilerContext& context);
// The innermost node of the kind, or null.
ConstructNode* findConstruct(CompilerContext& context, ConstructKind kind);
void freeConstructs(CompilerContext& context);

}  // namespace compiler
