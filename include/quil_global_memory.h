/* Movable, shareable global memory blocks.
 *
 * Blocks that cross between the compiler, the runtime and the host (compiled
 * module blocks, string lists, results) must be resizable and freeable by any
 * of them. Every party compiles this one header-only implementation over the C
 * heap, so a block made in one library can be resized or freed in another.
 *
 * A handle is the address of the block's data and stays valid until the block
 * is resized or freed; a resize returns the new handle, which the caller stores
 * where the old one was kept. The allocator sets no size limit of its own: the
 * 64 KB limits belong to the callers that have them. */
#ifndef QUIL_GLOBAL_MEMORY_H
#define QUIL_GLOBAL_MEMORY_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* QlGlobalHandle;

enum {
    QL_GMEM_FIXED = 0x0000,
    QL_GMEM_MOVEABLE = 0x0002,
    QL_GMEM_ZEROINIT = 0x0040,
    QL_GMEM_DDESHARE = 0x2000
};

/* The header keeps the data 16-byte aligned, as malloc's own result is. */
typedef struct QlGlobalHeader {
    size_t size;
    uint32_t magic;
    uint32_t lockCount;
} QlGlobalHeader;

#define QL_GLOBAL_MAGIC 0x4B4C4247u /* "GBLK" */

static inline QlGlobalHeader* qlGlobalHeaderOf(QlGlobalHandle h)
{
    if (h == NULL) return NULL;
    QlGlobalHeader* hdr = (QlGlobalHeader*)((unsigned char*)h - sizeof(QlGlobalHeader));
    return hdr->magic == QL_GLOBAL_MAGIC ? hdr : NULL;
}

/* Returns a new block of `size` bytes, zero-filled when QL_GMEM_ZEROINIT is
 * given, or NULL when memory is short. */
static inline QlGlobalHandle qlGlobalAlloc(uint32_t flags, size_t size)
{
    if (size > SIZE_MAX - sizeof(QlGlobalHeader)) return NULL;
    QlGlobalHeader* hdr = (QlGlobalHeader*)malloc(sizeof(QlGlobalHeader) + size);
    if (hdr == NULL) return NULL;
    hdr->size = size;
    hdr->magic = QL_GLOBAL_MAGIC;
    hdr->lockCount = 0;
    if (flags & QL_GMEM_ZEROINIT) memset(hdr + 1, 0, size);
    return (QlGlobalHandle)(hdr + 1);
}

/* Resizes a block, keeping its contents up to the smaller size; new bytes are
 * zero-filled when QL_GMEM_ZEROINIT is given. Returns the new handle, or NULL
 * with the old block untouched and still valid. */
static inline QlGlobalHandle qlGlobalReAlloc(QlGlobalHandle h, size_t size, uint32_t flags)
{
    QlGlobalHeader* hdr = qlGlobalHeaderOf(h);
    if (hdr == NULL || size > SIZE_MAX - sizeof(QlGlobalHeader)) return NULL;
    size_t old = hdr->size;
    QlGlobalHeader* moved = (QlGlobalHeader*)realloc(hdr, sizeof(QlGlobalHeader) + size);
    if (moved == NULL) return NULL;
    moved->size = size;
    if ((flags & QL_GMEM_ZEROINIT) && size > old) memset((unsigned char*)(moved + 1) + old, 0, size - old);
    return (QlGlobalHandle)(moved + 1);
}

static inline void* qlGlobalLock(QlGlobalHandle h)
{
    QlGlobalHeader* hdr = qlGlobalHeaderOf(h);
    if (hdr == NULL) return NULL;
    hdr->lockCount++;
    return h;
}

/* Returns nonzero while the block is still locked after this unlock. */
static inline int qlGlobalUnlock(QlGlobalHandle h)
{
    QlGlobalHeader* hdr = qlGlobalHeaderOf(h);
    if (hdr == NULL || hdr->lockCount == 0) return 0;
    return --hdr->lockCount != 0;
}

static inline size_t qlGlobalSize(QlGlobalHandle h)
{
    QlGlobalHeader* hdr = qlGlobalHeaderOf(h);
    return hdr == NULL ? 0 : hdr->size;
}

/* Frees a block; returns NULL on success and the handle when it is not a
 * block of ours. Freeing NULL does nothing. */
static inline QlGlobalHandle qlGlobalFree(QlGlobalHandle h)
{
    if (h == NULL) return NULL;
    QlGlobalHeader* hdr = qlGlobalHeaderOf(h);
    if (hdr == NULL) return h;
    hdr->magic = 0;
    free(hdr);
    return NULL;
}

#ifdef __cplusplus
}
#endif

#endif
