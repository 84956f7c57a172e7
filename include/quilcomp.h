/* Host interface of the script compiler quilcomp.
 *
 * A host fetches the table of eight entry points with ExpCompilerRtns, starts
 * the compiler with cmpInit, builds symbol sets from its extension tables
 * (cmpOpen, cmpAddExtension, cmpClose), compiles scripts one at a time with
 * cmpCompile and shuts the compiler down with cmpTerm. Every diagnostic of a
 * compilation reaches the host through the message callback of its symbol-set
 * collection, at the moment it is found.
 *
 * The records have natural 64-bit layouts; the offsets the compiler depends on
 * are pinned below. */
#ifndef QUILCOMP_H
#define QUILCOMP_H

#include <stddef.h>
#include <stdint.h>

#include "quil_export.h"
#include "quil_module.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Interface version returned by cmpVersion. */
enum { QL_COMPILER_VERSION = 0x200 };

/* Results of cmpCompile. */
enum { QL_COMPILE_OK = 0, QL_COMPILE_REFUSED = 1, QL_COMPILE_ERROR = 18 };

/* Result of cmpInit when the compiler could not start. */
enum { QL_COMPILER_INIT_FAILED = 5 };

/* Set id that cmpDropSets takes as "every stored set". */
enum { QL_ALL_SETS = 0xFFFF };

/* Room for stored sets in a collection. */
enum { QL_MAX_STORED_SETS = 33 };

/* Bit of CompileRequest.flags that asks for cancellation polling. */
enum { QL_COMPILE_POLL_CANCEL = 0x01 };

/* The compiler's description of a table of names, prototypes, constants,
 * types and classes. The host keeps the records that cmpClose appends to its
 * collection and passes them back only through the collection or as the
 * "extra" set of cmpOpen and cmpCompile; it never changes them. */
typedef struct SymbolSet {
    uint16_t state;       /* 0 none, 1 parts in separate blocks, 2 compacted into one block */
    uint16_t useCount;    /* views that currently show the set */
    uint16_t setId;       /* id under which it is stored; 0 while open */
    uint16_t dropPending; /* nonzero while a drop waits for the set's views to end */
    void* parts[7];       /* state 1: the seven part blocks; state 2: parts[0] is the compacted block */
} SymbolSet;

/* Called with the source line in the low 16 bits of `line` (0 when the message
 * belongs to no line), a NUL-terminated text valid only during the call, and
 * the collection's user data. */
typedef void(QL_STDCALL* CompilerMessageCallback)(uint32_t line, const char* text, void* userData);

/* Owned by the host; the compiler reads it and appends stored sets. */
typedef struct SymbolSetCollection {
    uint32_t reserved;
    uint16_t count; /* stored SymbolSet records */
    SymbolSet sets[QL_MAX_STORED_SETS];
    CompilerMessageCallback callback; /* or NULL */
    void* userData;                   /* passed back to the callback */
} SymbolSetCollection;

/* Opaque to the host; the value (SymbolSetHandle*)1 passed to cmpClose means
 * "no handle". */
typedef struct SymbolSetHandle SymbolSetHandle;

/* Owned by the host; one compilation. */
typedef struct CompileRequest {
    uint16_t reserved0;
    uint8_t flags; /* QL_COMPILE_POLL_CANCEL */
    uint8_t reserved1;
    const char* source;              /* NUL-terminated, at most 65535 bytes */
    CompiledModule module;           /* out: the compiled module */
    SymbolSetCollection* collection; /* in: stored sets and the message callback */
    const void* extensionTable;      /* in: the host application's extension table, or NULL */
    uint32_t messageNumber;          /* out: number of the last message reported */
    uint16_t messageLine;            /* out: source line of the last message, 0 when none */
} CompileRequest;

typedef struct CompilerRoutineTable {
    /* 0 loaded, 1 failed */
    int32_t(QL_STDCALL* cmpAddExtension)(SymbolSetHandle* handle, const char* moduleName, const void* table);
    /* a new handle over the collection, or NULL */
    SymbolSetHandle*(QL_STDCALL* cmpOpen)(SymbolSetCollection* collection, uint16_t setId, SymbolSet* extra);
    /* 0 stored or discarded cleanly, 1 failed */
    int32_t(QL_STDCALL* cmpClose)(SymbolSetHandle* handle);
    /* QL_COMPILE_OK, QL_COMPILE_ERROR or QL_COMPILE_REFUSED */
    uint16_t(QL_STDCALL* cmpCompile)(CompileRequest* request, SymbolSet* extra);
    /* QL_COMPILER_VERSION */
    uint16_t(QL_STDCALL* cmpVersion)(void);
    /* releases the stored sets of an id (QL_ALL_SETS: all); returns the collection */
    SymbolSetCollection*(QL_STDCALL* cmpDropSets)(SymbolSetCollection* collection, uint16_t setId);
    /* 0 ready, QL_COMPILER_INIT_FAILED */
    int32_t(QL_STDCALL* cmpInit)(void);
    void(QL_STDCALL* cmpTerm)(void);
} CompilerRoutineTable;

/* Fills the host's table of compiler entry points and returns it. */
QL_API CompilerRoutineTable* QL_STDCALL ExpCompilerRtns(CompilerRoutineTable* table);

QL_STATIC_ASSERT(offsetof(SymbolSet, state) == 0, "natural 64-bit layout");
QL_STATIC_ASSERT(offsetof(SymbolSet, parts) == 8, "natural 64-bit layout");
QL_STATIC_ASSERT(sizeof(SymbolSet) == 64, "natural 64-bit layout");
QL_STATIC_ASSERT(offsetof(SymbolSetCollection, count) == 4, "natural 64-bit layout");
QL_STATIC_ASSERT(offsetof(SymbolSetCollection, sets) == 8, "natural 64-bit layout");
QL_STATIC_ASSERT(offsetof(SymbolSetCollection, callback) == 8 + 64 * QL_MAX_STORED_SETS,
                 "the callback follows the room for stored sets");
QL_STATIC_ASSERT(offsetof(SymbolSetCollection, userData) == 16 + 64 * QL_MAX_STORED_SETS, "natural 64-bit layout");
QL_STATIC_ASSERT(offsetof(CompileRequest, flags) == 2, "natural 64-bit layout");
QL_STATIC_ASSERT(offsetof(CompileRequest, source) == 8, "natural 64-bit layout");
QL_STATIC_ASSERT(offsetof(CompileRequest, module) == 16, "natural 64-bit layout");
QL_STATIC_ASSERT(offsetof(CompileRequest, collection) == 64, "natural 64-bit layout");
QL_STATIC_ASSERT(offsetof(CompileRequest, extensionTable) == 72, "natural 64-bit layout");
QL_STATIC_ASSERT(offsetof(CompileRequest, messageNumber) == 80, "natural 64-bit layout");
QL_STATIC_ASSERT(offsetof(CompileRequest, messageLine) == 84, "natural 64-bit layout");
QL_STATIC_ASSERT(sizeof(CompileRequest) == 88, "natural 64-bit layout");
QL_STATIC_ASSERT(sizeof(CompilerRoutineTable) == 8 * sizeof(void*), "eight entry points");

#ifdef __cplusplus
}
#endif

#endif
