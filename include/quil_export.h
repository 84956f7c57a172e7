/* Export and calling-convention markers shared by the public headers.
 *
 * The script libraries are built with hidden visibility; QL_API marks the few
 * functions a host may call. The host interface was designed for a
 * callee-pops convention; on x86-64 Linux there is one C convention, so the
 * marker is empty and kept only so that declarations read as designed. */
#ifndef QUIL_EXPORT_H
#define QUIL_EXPORT_H

#ifdef __cplusplus
#define QL_EXTERN_C extern "C"
#else
#define QL_EXTERN_C
#endif

#define QL_API QL_EXTERN_C __attribute__((visibility("default")))
#define QL_STDCALL

#endif
