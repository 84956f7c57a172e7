// Walkers over a loaded module's table block (the image). They read the
// block exactly as the compiler wrote it; a loaded image has been checked
// once by the load validator, so the walkers trust it and never fail. The
// two host slots rtModuleName and rtModuleInfo check what they read, since a
// host may hand them any image.
#pragma once

#include <cstdint>

#include "include/quilrun.h"

namespace runtime {

struct ProcCursor {
    std::uint16_t codeStart;
    std::uint16_t codeEnd;
    std::uint16_t kind;
    const char* name;
    std::uint16_t returnType;   // 0 for a Sub
    std::uint16_t returnIndex;  // 0 unless the return type is 7 or 8
    std::uint16_t descriptorCount;
    std::uint16_t frameBytes;
    const unsigned char* firstDescriptor;
    const unsigned char* next;
    std::uint16_t recordsLeft;
};

enum VarCursorMode : std::int32_t { VARS_OF_PROCEDURE = -1, VARS_PUBLIC = 1, VARS_PRIVATE = 2 };

struct VarCursor {
    const char* name;
    std::int16_t offset;
    std::uint16_t typeWord;
    std::uint16_t typeIndex;
    std::uint16_t bounds;
    std::uint16_t dataBytes;
    const unsigned char* next;
    std::uint16_t left;
    std::int32_t mode;
};

struct TypeDesc {
    const char* name;
    std::uint16_t typeCode;  // always 7
    std::uint16_t typeIndex;
    std::uint16_t size;
    std::uint16_t memberCount;
};

struct ClassDesc {
    const char* name;
    std::uint16_t typeCode;  // always 8
    std::uint16_t classIndex;
    std::uint16_t extensionIndex;  // 0xFFFF: no extension
    std::uint16_t classId;         // 0 when there is no extension
    const char* extensionName;     // null when there is no extension
    // cursor state
    const unsigned char* image;
    const unsigned char* section;
    std::uint16_t position;
    std::uint16_t count;
};

struct MemberCursor {
    const char* name;
    std::uint16_t offset;
    std::uint16_t typeWord;
    std::uint16_t typeIndex;
    std::uint16_t bounds;
    const unsigned char* next;
    std::uint16_t left;
};

bool procCursorFirst(const unsigned char* image, ProcCursor& c);
bool procCursorNext(ProcCursor& c);
bool paramCursorFirst(const ProcCursor& p, VarCursor& c);
bool paramCursorNext(VarCursor& c);
bool localCursorFirst(const unsigned char* image, VarCursor& c);
bool localCursorNext(VarCursor& c);
bool publicCursorFirst(const unsigned char* image, VarCursor& c);
bool publicCursorNext(VarCursor& c);

void structInfo(const unsigned char* image, std::uint16_t typeIndex, TypeDesc& t);
void objectTypeInfo(const unsigned char* image, std::uint16_t classIndex, ClassDesc& c);
bool classCursorFirst(const unsigned char* image, ClassDesc& c);
bool classCursorNext(ClassDesc& c);
bool memberCursorFirst(const unsigned char* image, std::uint16_t typeIndex, MemberCursor& m);
bool memberCursorNext(MemberCursor& m);

// Code offset of a line's first statement (lines count from 1); with
// `forward`, a line without code gives the next line that has some. 0 when
// there is none.
std::uint16_t lineToCode(const unsigned char* image, unsigned line, bool forward);
// The line whose code contains the offset; 0 before the first line with code.
std::uint16_t codeToLine(const unsigned char* image, std::uint16_t offset);
std::uint16_t vmLineToCode(const VmState* st, unsigned line, bool forward);
std::uint16_t vmCurrentLine(const VmState* st);

void externalProcInfo(const unsigned char* image, unsigned index, ProcCursor& c);
bool externalParamFirst(const ProcCursor& p, VarCursor& c);
bool externalParamNext(VarCursor& c);

// Counts the runtime needs at load.
std::uint32_t externalProcCount(const unsigned char* image);
std::uint16_t typeCount(const unsigned char* image);
std::uint16_t classCount(const unsigned char* image);
std::uint16_t nameCount(const unsigned char* image);
const char* imageName(const unsigned char* image, unsigned index);
void imageInfo(const unsigned char* image, ModuleInfo& info);

// Bodies of the host slots 12 and 13: checked against the image block's size.
const char* rtModuleNameChecked(const void* image, int index);
void rtModuleInfoChecked(const void* image, ModuleInfo* info);

}  // namespace runtime
