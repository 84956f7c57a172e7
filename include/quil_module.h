/* The compiled module record: the one thing that passes from the compiler to
 * the host and from the host to the runtime. It names three movable global
 * blocks (code, data area, table block) and their sizes. The compiler returns
 * it inside its compile request; the host copies it unchanged into the
 * runtime's module record. The runtime recognises the record by its format
 * value at offset 0. */
#ifndef QUIL_MODULE_H
#define QUIL_MODULE_H

#include <stddef.h>
#include <stdint.h>

#include "quil_global_memory.h"

#ifdef __cplusplus
#define QL_STATIC_ASSERT static_assert
#else
#define QL_STATIC_ASSERT _Static_assert
#endif

enum { QL_COMPILED_MODULE_FORMAT = 3 };

typedef struct CompiledModule {
    uint16_t format; /* always QL_COMPILED_MODULE_FORMAT */
    uint16_t reserved;
    QlGlobalHandle codeBlock;   /* p-code: u16 size, u16 reserved, instruction words */
    QlGlobalHandle dataArea;    /* literal pool */
    QlGlobalHandle moduleImage; /* table block */
    uint32_t codeSize;
    uint32_t dataSize;
    uint32_t imageSize;
} CompiledModule;

QL_STATIC_ASSERT(offsetof(CompiledModule, format) == 0, "format value at offset 0");
QL_STATIC_ASSERT(offsetof(CompiledModule, codeBlock) == 8, "natural 64-bit layout");
QL_STATIC_ASSERT(offsetof(CompiledModule, codeSize) == 32, "natural 64-bit layout");
QL_STATIC_ASSERT(sizeof(CompiledModule) == 48, "natural 64-bit layout");

#endif
