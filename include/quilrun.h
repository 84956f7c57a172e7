/* Host interface of the script runtime quilrun.
 *
 * A host fetches the runtime's entry table with ExpRuntimeRoutines and calls
 * rtInit once with its three callbacks. It allocates the instance, module and
 * context records below itself, zero-filled, sets their kind words and links
 * them; the runtime fills and clears the fields it owns. Fields marked
 * "host" are the host's to set; everything else belongs to the runtime.
 *
 * Errors: every entry reports failure by its result and never raises, with
 * one exception that the system defines. qlRuntimeError (entry slot 1), called
 * by a host routine while a script runs, does not return: it raises the error
 * as a C++ exception that unwinds through the host routine's frames back into
 * the interpreter. A C++ host's destructors run on the way; C code compiled
 * for x86-64 Linux carries the unwind tables this needs by default. */
#ifndef QUILRUN_H
#define QUILRUN_H

#include <stddef.h>
#include <stdint.h>

#include "quil_export.h"
#include "quil_intl.h"
#include "quil_module.h"

#ifdef __cplusplus
namespace runtime {
struct BlockHeap;
struct ScriptServices;
}  // namespace runtime
typedef runtime::BlockHeap QlBlockHeap;
typedef runtime::ScriptServices QlScriptServices;
extern "C" {
#else
typedef struct QlBlockHeap QlBlockHeap;
typedef struct QlScriptServices QlScriptServices;
#endif

typedef struct ScriptInstance ScriptInstance;
typedef struct ScriptModule ScriptModule;
typedef struct ScriptContext ScriptContext;

/* Kind word at offset 0 of every runtime object. A CompiledModule record
 * (format value 3) stands for a compiled script that is not loaded. */
enum {
    QL_KIND_INSTANCE = 0,
    QL_KIND_MODULE = 1,
    QL_KIND_CONTEXT = 2,
    QL_KIND_COMPILED_MODULE = QL_COMPILED_MODULE_FORMAT
};

/* ---- Callbacks ---------------------------------------------------------- */

/* Calls of host routines and host object methods, and the reference counting
 * of host objects. `object` is the running context (or, when an object
 * reference is released at module unload, the module); `extension` is the
 * image name index of the extension, `number` the routine number or class
 * id; `count` the argument count or the object operation (1 add a
 * reference, 2 release one); `args` the argument array (QlArgument). */
typedef intptr_t QlArgument;
typedef void (*QlHostDispatcher)(void* object, uint16_t extension, uint32_t number, uint32_t count, QlArgument* args);
/* Loads an extension for the linker; 0 when it cannot be loaded. */
typedef intptr_t (*QlExtensionLoader)(ScriptInstance* instance, const char* name);
typedef void (*QlExtensionUnloader)(const char* name);
/* One line of error report: "Error n in line l: text". */
typedef void (*QlErrorCallback)(uint32_t line, const char* text, intptr_t userData);
/* Called at every poll of a run (every 40 instructions). */
typedef void (*QlIdleCallback)(ScriptContext* context, intptr_t userData);
/* Output of print: `text` is the address of `count` characters, or, when
 * below 0x10000, a character to be written `count` times. */
typedef void (*QlOutputCallback)(ScriptContext* context, intptr_t text, int32_t count, intptr_t userData);
/* Asked for a module that defines a procedure no loaded script defines. */
typedef ScriptModule* (*QlProcedureResolver)(ScriptContext* context, const char* name);

/* ---- Execution state ---------------------------------------------------- */

enum {
    QL_VM_REGISTER_BYTES = 160,
    QL_VM_PREFIX_BYTES = 168,
    QL_VM_STACK_TOP = 160,     /* u32: offset of the stack top from the stack base */
    QL_VM_LOCALS_OFFSET = 164, /* i16: the running frame's locals base, from the stack base */
    QL_VM_PARAMS_OFFSET = 166  /* i16: the current argument area, from the stack base */
};

/* A context's execution state. Register operands of the p-code are byte
 * offsets into `registers`, so its 168-byte prefix is fixed: ten 16-byte
 * registers, the stack top, the locals offset and the params offset (the
 * register operands 164 and 166 read the latter two). The 16 spill bytes keep
 * a 16-byte access at those two operands inside the record. */
typedef struct VmState {
    unsigned char registers[QL_VM_PREFIX_BYTES];
    unsigned char registerSpill[16];
    uint16_t reportedLine;
    QlBlockHeap* heap;
    uint16_t instructionOffset; /* 0: the run is over */
    uint16_t exitOffset;
    const unsigned char* codeBase;
    uint16_t* trapStack; /* [0] bytes in use with the header, [1] capacity, entries from byte 4 */
    uint16_t errorNumber;
    uint16_t errorKind; /* 1: cannot be trapped */
    uint16_t failingOffset;
    uint16_t request;
    uint16_t breakCountdown;
    const unsigned char* image;
    unsigned char* moduleData;
    unsigned char* sharedDataBase;
    const unsigned char* sharedOffsetTable;
    ScriptContext* context;
    struct VmState* liveLink;
    QlScriptServices* services;
    intptr_t* shellValue;
    QlErrorCallback errorCallback;
    intptr_t errorUserData;
    unsigned char* stackBase;
    const unsigned char* constantPool;
    uint16_t lineOverride; /* 0xFFFF: none */
    /* Extents of the areas operands address, checked on every access. */
    uint32_t stackSize;
    uint32_t codeSize;
    uint32_t constantPoolSize;
    uint32_t moduleDataSize;
    uint32_t sharedTableSize;
    ScriptModule* module; /* the running module */
} VmState;

/* ---- Records ------------------------------------------------------------ */

typedef struct ObjectSlot {
    uint32_t object; /* the object value for the name-table entry */
    uint32_t hostWord;
} ObjectSlot;

/* One referenced external procedure, resolved on its first call. */
typedef struct ExternalCallEntry {
    ScriptModule* module;
    uint16_t codeOffset; /* 0: not resolved */
} ExternalCallEntry;

typedef struct ModuleBreakpointTable {
    uint16_t capacity;
    uint16_t inUse;
    uint16_t freeHead;
    QlGlobalHandle entries;
} ModuleBreakpointTable;

typedef struct ContextBreakpointList {
    uint16_t capacity;
    uint16_t inUse;
    uint16_t freeHead;
    QlGlobalHandle entries;
} ContextBreakpointList;

struct ScriptInstance {
    uint16_t kind;             /* host: QL_KIND_INSTANCE */
    ScriptModule* firstModule; /* host: modules linked through ScriptModule.next */
    uint32_t reserved;
    void* dataPool; /* the five linker pools */
    void* namePool;
    void* variablePool;
    void* typePool;
    void* extensionPool;
    QlProcedureResolver resolver;  /* property 1 */
    intptr_t hostValue;            /* property 3 */
    QlErrorCallback errorCallback; /* property 2 */
    intptr_t errorUserData;
    intptr_t hostPairSecond;     /* property 8, second argument */
    intptr_t hostPairFirst;      /* property 8, first argument */
    QlIdleCallback idleCallback; /* property 11 */
    intptr_t idleUserData;
    QlScriptServices* services;      /* shared by the contexts (property 6) */
    QlBlockHeap* heap;               /* every string and array of the instance */
    intptr_t contextValue;           /* property 4: user value of new contexts */
    intptr_t shellValue;             /* property 5 */
    char* lastMessage;               /* last linker message (property 14) */
    QlOutputCallback outputCallback; /* property 17 */
    intptr_t outputUserData;
    char printSeparator;
    int32_t printColumn;
    IntlSettings intlSettings; /* properties 15 and 16 */
    uint32_t intlFromHost;
    uint32_t notifyListener; /* follows the profile's changes; 0: none */
};

struct ScriptModule {
    uint16_t kind;            /* host: QL_KIND_MODULE */
    ScriptModule* next;       /* host */
    CompiledModule compiled;  /* host: the compiler's record, unchanged */
    ScriptInstance* instance; /* host */
    uint16_t dataSize;        /* size of the module variable area (0: none) */
    unsigned char* data;      /* the module variable area */
    unsigned char* publicOffsets;
    void* publicVars;
    uint32_t publicVarCount;
    ObjectSlot* objectSlots; /* host: one per entry of the image's name table */
    ExternalCallEntry* callCache;
    ModuleBreakpointTable breakpoints;
    uint32_t publicOffsetsSize;    /* bytes of the public-data offset table */
    unsigned char* instructionMap; /* one bit per code word: an instruction starts there */
    int32_t relinkResult;          /* non-zero: re-made after a string-space change, it failed; no context runs it */
};

/* Argument lists of an entry call (EntryRequest.arguments, qlCheckEntry),
 * in one of two forms chosen by the sign of the argument count.
 *
 * Packed form (count >= 0): a little-endian byte stream at any alignment;
 * per argument a u16 TypeWord, then
 *   type code 6 or 7: a u16 type index;
 *   type code 8 (also an array of objects): a pointer to the class name
 *     (NUL-terminated; an empty name stands for "object");
 *   then the value (absent when qlCheckEntry is told to check types only):
 *     Integer i16; Long i32; Single f32; Double f64; String a pointer to a
 *     NUL-terminated text (null or "" pass the empty string); object the u32
 *     reference; type 6 or 7 a pointer (not read: a host cannot pass them);
 *     array (0x4000) a u16 element count and a pointer to the elements (for
 *     String elements an array of text pointers, otherwise the raw values).
 * Cell form (count < 0, |count| arguments): `arguments` points to a pointer
 *   to an array of QlArgument cells. Each part takes one cell: the TypeWord
 *   (low 16 bits), the type index (6, 7), the class-name pointer (8), the
 *   value (an Integer in the low 16 bits, a Long, Single or reference in the
 *   low 32 bits, a text pointer); a Double takes two cells, its low 32 bits
 *   first; an array a count cell and a pointer cell. */
enum { QL_PACKED_POINTER_BYTES = sizeof(void*) };

typedef struct EntryRequest {
    char name[84];         /* procedure name; empty: use `entry` */
    uint32_t entry;        /* return TypeWord << 16 | code offset */
    int16_t argumentCount; /* negative: the cell form, with |count| arguments */
    const void* arguments;
    void* resultBuffer;
    uint16_t resultSize;
} EntryRequest;

enum { QL_CONTEXT_OWNS_SERVICES = 2, QL_CONTEXT_BREAK_CHECK = 4, QL_CONTEXT_IDLE_POLL = 8 };

enum { QL_STATE_IDLE = 0, QL_STATE_RUNNING = 1, QL_STATE_SUSPENDED = 2 };

/* Result and argument TypeWords of the entry call. */
enum { QL_MAX_ENTRY_ARGUMENTS = 32 };

struct ScriptContext {
    uint16_t kind; /* host: QL_KIND_CONTEXT */
    uint32_t stackSize;
    unsigned char* stack;
    void* resultBuffer;
    uint16_t resultSize;
    uint16_t returnType; /* 0 for a Sub */
    intptr_t userValue;  /* property 0 */
    uint16_t flags;
    uint16_t line;        /* property 1 */
    uint32_t errorNumber; /* property 2 */
    char customErrorText[256];
    char directory[260];
    QlScriptServices* services;
    VmState vm;
    uint32_t argumentCount;
    ObjectSlot* objectSlots;
    uint16_t entryOffset;
    uint16_t argumentTypes[QL_MAX_ENTRY_ARGUMENTS + 1];
    ScriptInstance* instance; /* host */
    ScriptModule* module;     /* host: the module to run */
    uint32_t state;           /* property 3 */
    void* hostData;           /* host: base of properties 4-7 */
    ContextBreakpointList breakpoints;
    uint32_t stepMode;
    uint16_t lastStopOffset;
    ScriptModule* lastStopModule;
    ScriptModule* confineModule;
    uint32_t entryStackTop; /* offset of the return word below the entry frame */
};

typedef struct ModuleInfo {
    uint16_t dataBytes;
    uint16_t procedureCount;
    uint16_t externalCount;
    uint16_t privateVarCount;
    uint16_t nameCount;
} ModuleInfo;

/* Indices of rtProperty (entry slot 11), by the object's kind. Setters take
 * their value in b, and a callback's user data in a; getters of pairs write
 * through a and b as out pointers (a null pointer is skipped). An unknown
 * kind or index does nothing and gives 0. */
enum QlInstanceProperty {
    QL_INST_SET_STRING_SPACE = 0,    /* a bytes: a new heap of ceil(a / 65535) segments; 1, or 0 with nothing changed */
    QL_INST_SWAP_RESOLVER = 1,       /* b resolver; the previous one */
    QL_INST_SET_ERROR_HANDLER = 2,   /* a user data, b error callback; 0 */
    QL_INST_SWAP_HOST_VALUE = 3,     /* b value kept for the host; the previous one */
    QL_INST_SET_CONTEXT_VALUE = 4,   /* b user value of contexts created afterwards; 0 */
    QL_INST_SET_PROCESS_HANDLE = 5,  /* a selector (low 16 bits 0), b value for shell; 1, other selectors 0 */
    QL_INST_CREATE_SERVICES = 6,     /* services shared by contexts created afterwards; 1, or 0 */
    QL_INST_GET_PROCESS_HANDLE = 7,  /* a selector; the value of property 5, other selectors 0 */
    QL_INST_SET_HOST_PAIR = 8,       /* a first, b second value; 0 */
    QL_INST_GET_HOST_PAIR = 9,       /* a out first, b out second; 0 */
    QL_INST_GET_ERROR_HANDLER = 10,  /* a out user data, b out callback; 0 */
    QL_INST_SET_IDLE_HANDLER = 11,   /* a user data, b idle callback (polled by contexts created afterwards); 0 */
    QL_INST_GET_IDLE_HANDLER = 12,   /* a out user data, b out callback; 0 */
    QL_INST_RESERVED = 13,           /* 0 */
    QL_INST_GET_LAST_MESSAGE = 14,   /* a buffer size, b buffer: at most a - 1 characters and a NUL (nothing for a < 1);
                                        1 when there is a linker message, else 0 */
    QL_INST_GET_INTL = 15,           /* b 768-byte buffer (an IntlSettings): the locale settings; 0 */
    QL_INST_SET_INTL = 16,           /* b 768 bytes: used as given from now on, 1; null: follow the profile again, 1 */
    QL_INST_SET_OUTPUT_HANDLER = 17, /* a user data, b output callback of print (null: no output); 0 */
    QL_INST_GET_OUTPUT_HANDLER = 18  /* a out user data, b out callback; 0 */
};
enum QlModuleProperty {
    QL_MOD_GET_INSTANCE = 0 /* the owning instance */
};
enum QlContextProperty {
    QL_CTX_SET_USER_VALUE = 0,   /* b value; 0 */
    QL_CTX_GET_LINE = 1,         /* line of the last untrapped error or of the suspension point */
    QL_CTX_GET_ERROR = 2,        /* error number of the last run, 0 when none */
    QL_CTX_GET_STATE = 3,        /* QL_STATE_IDLE, QL_STATE_RUNNING or QL_STATE_SUSPENDED */
    QL_CTX_READ_LONG = 4,        /* a byte offset into hostData; the 32-bit value there */
    QL_CTX_WRITE_LONG = 5,       /* a byte offset, b value; the value */
    QL_CTX_READ_INT = 6,         /* a byte offset; the 16-bit value there, zero-extended */
    QL_CTX_WRITE_INT = 7,        /* a byte offset, b value (low 16 bits); 0 */
    QL_CTX_GET_INSTANCE = 8,     /* the owning instance */
    QL_CTX_SET_STACK_SIZE = 9,   /* a bytes (0: 2048, at most 8192), idle contexts only; 1, or 0 */
    QL_CTX_SET_BREAK_CHECK = 10, /* a non-zero: poll the break key; the previous setting (1 / 0) */
    QL_CTX_INTERRUPT = 11,       /* running: a 0 break, 1 raise error b (1, other modes 0); suspended: a 1 raise
                                    error b at the next run, other modes end the run (0); idle: 0 */
    QL_CTX_POLL = 12,            /* running: poll now, then the pending request (0, 2, 4 or 7); otherwise 0 */
    QL_CTX_SET_ENTRY = 13,       /* b EntryRequest; 0, 30 when not idle, 2 no such procedure, 7 no room */
    QL_CTX_GET_APPLICATION = 14, /* the object of the first "Application" slot, 0 when none */
    QL_CTX_SET_APPLICATION = 15  /* b object for every "Application" slot; 0 */
};

/* The fourteen entries. */
struct RuntimeRoutineTable {
    uint16_t(QL_STDCALL* rtVersion)(void);
    void(QL_STDCALL* qlRuntimeError)(ScriptContext* context, int kind, int number, const char* text);
    int(QL_STDCALL* rtInit)(QlHostDispatcher dispatcher, QlExtensionLoader loader, QlExtensionUnloader unloader);
    void(QL_STDCALL* rtTerm)(void);
    int(QL_STDCALL* rtInitInstance)(ScriptInstance* instance);
    void(QL_STDCALL* rtDestroyInstance)(ScriptInstance* instance);
    void(QL_STDCALL* rtDestroyContext)(ScriptContext* context);
    void(QL_STDCALL* rtUnloadModule)(ScriptModule* module);
    int(QL_STDCALL* rtLoadModule)(ScriptModule* module);
    int(QL_STDCALL* rtCreateContext)(ScriptContext* context, const EntryRequest* request);
    void(QL_STDCALL* rtRun)(ScriptContext* context);
    intptr_t(QL_STDCALL* rtProperty)(void* object, int index, intptr_t a, intptr_t b);
    const char*(QL_STDCALL* rtModuleName)(const void* image, int index);
    void(QL_STDCALL* rtModuleInfo)(const void* image, ModuleInfo* info);
};
typedef struct RuntimeRoutineTable RuntimeRoutineTable;

/* Fills the host's table of runtime entry points and returns it. */
QL_API RuntimeRoutineTable* QL_STDCALL ExpRuntimeRoutines(RuntimeRoutineTable* table);

/* ---- Debugging: breakpoints, stepping and queries -------------------------
 *
 * Lines count from 1; a line without code takes no breakpoint. A breakpoint
 * set on a module lasts until it is cleared (as often as it was set) or the
 * module is unloaded; one set on a context lasts for the context's run.
 * qlStepLine and qlTraceLine only prepare a step: rtRun carries it out. The
 * "object" of the queries is an instance (public data only), a module, or a
 * context (its current module and, while suspended or running, its state). */

enum { QL_DEBUG_NAME_BYTES = 82 };

typedef struct ProcInfo {
    char name[QL_DEBUG_NAME_BYTES];
    uint16_t kind;        /* 1 Function, 0 Sub */
    uint16_t returnType;  /* TypeWord; 0 for a Sub */
    uint16_t returnIndex; /* type or class index of the result */
    uint16_t firstLine;   /* line of the first instruction */
    uint16_t lastLine;    /* line of the last byte */
    uint32_t entry;       /* code start | code end << 16 */
    ScriptModule* module;
} ProcInfo;

typedef struct VarInfo {
    uint16_t typeWord;  /* type code, 0x4000 for an array */
    uint16_t typeIndex; /* type or class index */
    uint16_t offset;    /* frame offset (signed, parameters positive), module data offset or member offset */
    const unsigned char* arrayTemplate; /* a member array's ArrayHeader template; else null */
    char name[QL_DEBUG_NAME_BYTES];
} VarInfo;

typedef struct TypeInfo {
    uint16_t typeCode; /* 7 user type, 8 class */
    uint16_t index;    /* as asked */
    uint32_t reserved1;
    uint32_t reserved2;
    char name[QL_DEBUG_NAME_BYTES];
} TypeInfo;

typedef struct DebugInfo {
    uint16_t reserved;  /* not written */
    uint16_t firstLine; /* of the procedure that holds the current instruction; 0 when none */
    uint16_t lastLine;
    uint16_t currentLine;
    uint32_t entry; /* as ProcInfo.entry; 0xFFFFFFFF at the procedure's first instruction */
} DebugInfo;

QL_STATIC_ASSERT(offsetof(ProcInfo, kind) == 82 && offsetof(ProcInfo, entry) == 92, "procedure record fields");
QL_STATIC_ASSERT(offsetof(DebugInfo, firstLine) == 2 && offsetof(DebugInfo, entry) == 8, "debug record fields");
QL_STATIC_ASSERT(offsetof(TypeInfo, name) == 12, "type record name");

/* Scopes of the variable queries; any other value is a procedure entry
 * (ProcInfo.entry). Variable texts also take QL_SCOPE_SEARCH (the current
 * procedure of a context, then its module, then public data) and
 * QL_SCOPE_PROCEDURE (the current procedure of a context). */
enum { QL_SCOPE_SEARCH = 0, QL_SCOPE_PUBLIC = 1, QL_SCOPE_MODULE = 2, QL_SCOPE_PROCEDURE = -1 };

/* Results of the variable text access. */
enum {
    QL_VAR_OK = 0,
    QL_VAR_SYNTAX = 21,      /* syntax error in the text */
    QL_VAR_NOT_FOUND = 22,   /* no variable or member of that name */
    QL_VAR_NO_SCOPE = 23,    /* the scope is not available for this object */
    QL_VAR_WRONG_TYPE = 24,  /* the operation does not apply to the value's type */
    QL_VAR_DIMENSIONS = 25,  /* wrong number of subscripts, or no elements block */
    QL_VAR_OUT_OF_RANGE = 26 /* subscript out of range */
};

/* An enumeration in progress; closed by qlEnumClose. */
typedef struct QlEnumCursor QlEnumCursor;

QL_API int32_t QL_STDCALL qlSetBreakPoint(void* object, int32_t line);
QL_API int32_t QL_STDCALL qlClearBreakPoint(void* object, int32_t line);
QL_API void QL_STDCALL qlClearBreakPoints(void* object);
QL_API int32_t QL_STDCALL qlStepLine(ScriptContext* context);
QL_API int32_t QL_STDCALL qlTraceLine(ScriptContext* context);
QL_API int32_t QL_STDCALL qlSetNextLine(ScriptContext* context, int32_t line);
QL_API void QL_STDCALL qlConfine(ScriptContext* context, ScriptModule* module);

QL_API void QL_STDCALL qlDebugInfo(ScriptContext* context, DebugInfo* info);
QL_API int32_t QL_STDCALL qlGetProcInfo(void* object, const char* name, ProcInfo* info);
QL_API QlEnumCursor* QL_STDCALL qlGetFirstProc(void* object, ProcInfo* info);
QL_API int32_t QL_STDCALL qlGetNextProc(QlEnumCursor* cursor, ProcInfo* info);
QL_API int32_t QL_STDCALL qlGetVarInfo(void* object, const char* name, int32_t scope, VarInfo* info);
QL_API QlEnumCursor* QL_STDCALL qlGetFirstVar(void* object, int32_t scope, VarInfo* info);
QL_API int32_t QL_STDCALL qlGetNextVar(QlEnumCursor* cursor, VarInfo* info);
QL_API int32_t QL_STDCALL qlGetMemberInfo(void* object, uint16_t typeId, const char* name, VarInfo* info);
QL_API QlEnumCursor* QL_STDCALL qlGetFirstMember(void* object, uint16_t typeId, VarInfo* info);
QL_API int32_t QL_STDCALL qlGetNextMember(QlEnumCursor* cursor, VarInfo* info);
QL_API int32_t QL_STDCALL qlGetObjectInfo(void* object, uint16_t classId, TypeInfo* info);
QL_API int32_t QL_STDCALL qlGetStructInfo(void* object, uint16_t typeId, TypeInfo* info);
QL_API QlEnumCursor* QL_STDCALL qlGetFirstCall(ScriptContext* context, ProcInfo* info, uint16_t* line);
QL_API int32_t QL_STDCALL qlGetNextCall(QlEnumCursor* cursor, ProcInfo* info, uint16_t* line);
QL_API void QL_STDCALL qlEnumClose(QlEnumCursor* cursor);
QL_API int32_t QL_STDCALL qlGetMemberArrayHeader(void* object, const VarInfo* member, void* destination);
/* Copies the value's element size to `destination`: a String gives its
 * 2-byte handle (read it with the string exports), an array its 2-byte
 * handle, a user type nothing. */
QL_API int32_t QL_STDCALL qlGetVarValue(void* object, int32_t scope, const char* text, void* destination,
                                        uint16_t* typeWord, uint16_t* typeIndex);
/* Refuses arrays, user types and objects. A String takes the 2-byte handle
 * of a heap string the host made; the variable's old string is freed and the
 * new one belongs to the variable from then on. */
QL_API int32_t QL_STDCALL qlSetVarValue(void* object, int32_t scope, const char* text, const void* source);

/* ---- Embedding exports -------------------------------------------------- *
 * Called by a host directly, mostly while it implements a host routine.
 * `object` is an instance, a module or a context (a module or a context
 * stands for its instance); string and block handles are the instance's,
 * odd 16-bit values. A handle that names no live block is ignored (locking
 * one gives null, or for strings the empty text). */

/* The entry an extension loader returns: called by the linker as
 * entry(0, class id, 2, {0, address of the reference}) to release a public
 * object variable's reference. */
typedef void (*QlExtensionEntry)(void* object, uint32_t classId, uint32_t operation, QlArgument* args);

QL_API uint16_t QL_STDCALL qlCreateString(void* object, const char* text);
/* Odd handles: the heap string, locked until qlUnlockString; other even
 * handles but 0 and 2: a constant of the running module (object: a
 * context); 0 and 2: a static empty text. */
QL_API const char* QL_STDCALL qlLockString(void* object, uint16_t handle);
QL_API void QL_STDCALL qlUnlockString(void* object, uint16_t handle);
QL_API uint16_t QL_STDCALL qlAllocBlk(void* object, uint32_t size); /* low 16 bits of size; 0 on failure */
QL_API void QL_STDCALL qlFreeBlk(void* object, uint16_t handle);
QL_API void* QL_STDCALL qlLockBlk(void* object, uint16_t handle);
QL_API void QL_STDCALL qlUnlockBlk(void* object, uint16_t handle);
QL_API int QL_STDCALL qlReAllocBlk(void* object, uint16_t handle, uint32_t size); /* 1 resized, 0 failed */
/* Does not return while the context runs (see the top of this header). */
QL_API void QL_STDCALL qlRuntimeError(ScriptContext* context, int kind, int number, const char* text);
QL_API void QL_STDCALL qlFreeString(void* object, uint16_t handle);
QL_API uint16_t QL_STDCALL qlStringLen(const char* text);               /* the length word before a locked text */
QL_API uint16_t QL_STDCALL qlAllocString(void* object, int32_t length); /* text for the host to fill; 0 on failure */
/* A dynamic array of at most one dimension gets `count` cleared elements
 * from its lower bound: 0 ok, 1 no memory (old extent kept, elements
 * cleared), 14 handle 0, 15 fixed array, 16 more than one dimension. */
QL_API int QL_STDCALL qlRedimArray(void* context, uint16_t handle, int32_t count);
QL_API void QL_STDCALL qlCheckMathError(intptr_t unused);
/* Whether procedure `name` of a compiled module can be entered with the
 * argument list: 0 with *entry = return TypeWord << 16 | code start; 12 no
 * table block, 2 no such procedure, 9 other kind (1 Function, 0 Sub), 13
 * other return type, 11 argument count, 10 argument type. */
QL_API int QL_STDCALL qlCheckEntry(const CompiledModule* module, const char* name, int kind, uint16_t returnType,
                                   int16_t count, const void* arguments, int typesOnly, uint32_t* entry);
QL_API intptr_t QL_STDCALL qlGetOleObject(intptr_t a, intptr_t b, intptr_t c);         /* 0, no effect */
QL_API void QL_STDCALL qlSetOleObject(intptr_t a, intptr_t b, intptr_t c, intptr_t d); /* no effect */
QL_API void QL_STDCALL qlRegisterOleObject(intptr_t a, intptr_t b, intptr_t c);        /* no effect */
/* The first element of the array whose header is given (a context reads it
 * through its running state, a module through its own data); null for an
 * instance. qlUnlockArrayData releases what the lock locked. */
QL_API void* QL_STDCALL qlLockArrayData(void* object, const void* header);
QL_API void QL_STDCALL qlUnlockArrayData(void* object, const void* header);
/* Whether every external procedure that the module, and every module it
 * reaches through its calls, may call resolves: 0 yes, 2 one is defined by
 * no loaded module, 27 one is defined with another signature. On 2 and 27
 * *info names that external procedure (name, kind, return type and index)
 * and the module that calls it; the rest of the record is zero. */
QL_API int32_t QL_STDCALL qlLink(ScriptModule* module, ProcInfo* info);

#ifdef __cplusplus
}
#endif

QL_STATIC_ASSERT(offsetof(VmState, registers) == 0, "register operands are offsets into the state");
QL_STATIC_ASSERT(sizeof(((VmState*)0)->registers) == QL_VM_PREFIX_BYTES, "168-byte prefix");
QL_STATIC_ASSERT(offsetof(ScriptInstance, kind) == 0, "kind word at offset 0");
QL_STATIC_ASSERT(offsetof(ScriptModule, kind) == 0, "kind word at offset 0");
QL_STATIC_ASSERT(offsetof(ScriptContext, kind) == 0, "kind word at offset 0");
QL_STATIC_ASSERT(sizeof(ObjectSlot) == 8, "object slots are 8 bytes");
QL_STATIC_ASSERT(sizeof(QlArgument) == sizeof(void*), "argument entries hold addresses");
QL_STATIC_ASSERT(sizeof(((EntryRequest*)0)->name) == 84, "84-byte procedure name field");

#endif
