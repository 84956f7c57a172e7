/* DDE servers for the script runtime.
 *
 * Scripts talk to other applications through DDE conversations (ddeinitiate,
 * ddeexecute, ddepoke, dderequest$, DDESend). Linux has no such service, so
 * the runtime's conversations reach servers registered in this process: a
 * host (or a test) registers a server under an application and a topic
 * name, and a ddeinitiate naming both (in any letter case) talks to it. With
 * no server registered every initiate fails as when no application answers.
 *
 * The callbacks run on the thread of the script that calls them and return
 * one of the QL_DDE_* results. The time-out is the script's (DDETimeOut): a
 * server that would answer later than that returns QL_DDE_TIMEOUT. Data and
 * commands are passed with their size, a terminating NUL included. A
 * request's answer stays owned by the server and must stay valid until the
 * callback is called again; a null answer means no data. */
#ifndef QUIL_DDE_H
#define QUIL_DDE_H

#include <stdint.h>

#include "quil_export.h"

enum {
    QL_DDE_OK = 0,
    QL_DDE_TIMEOUT = 1,
    QL_DDE_BUSY = 2,
    QL_DDE_LOW_MEMORY = 3,
    QL_DDE_NO_CONVERSATION = 4,
    QL_DDE_POST_FAILED = 5,
    QL_DDE_SERVER_DIED = 6,
    QL_DDE_REFUSED = 7 /* the server does not perform the transaction */
};

typedef struct QlDdeServer {
    const char* application;
    const char* topic;
    intptr_t userData;
    /* Any callback may be null: the transaction is refused. */
    int32_t(QL_STDCALL* execute)(intptr_t userData, const char* command, uint32_t size, uint32_t timeoutMs);
    int32_t(QL_STDCALL* poke)(intptr_t userData, const char* item, const char* data, uint32_t size,
                              uint32_t timeoutMs);
    int32_t(QL_STDCALL* request)(intptr_t userData, const char* item, uint32_t timeoutMs, const char** data,
                                 uint32_t* size);
} QlDdeServer;

/* Registers a copy of the record (the names are copied too); the server's id,
 * never 0, or 0 when memory is short. */
QL_API uint32_t QL_STDCALL qlRegisterDdeServer(const QlDdeServer* server);
/* Removes a server; its open conversations fail from then on as when the
 * application quit. An id that is not registered is ignored. */
QL_API void QL_STDCALL qlUnregisterDdeServer(uint32_t id);

#endif
