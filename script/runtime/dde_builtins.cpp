/*
 * Lets a script hold conversations with other programs and refer to them by small numbers. Channel
 * n lives in slot n - 1 of a table in the run's ScriptServices, and a slot of 0 is free.
 * builtinDdeInitiate makes the table on first use and fills a slot; the channel calls find the
 * conversation through getDdeChannel, pass it to the transport and turn its status into a script
 * error; the terminate calls empty slots again. The code relies on vmRaiseError not returning.
 */
#include "script/runtime/dde_builtins.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "include/quil_dde.h"
#include "platform/byte_codec.h"
#include "platform/dde_transport.h"
#include "script/runtime/builtin_calls.h"
#include "script/runtime/script_services.h"
#include "script/runtime/string_values.h"
#include "script/runtime/vm_errors.h"

namespace runtime {

namespace {

enum DdeErrorNumber : unsigned {
    ERR_NO_MORE_DDE_CHANNELS = 281,
    ERR_NO_DDE_RESPONSE = 282,
    ERR_MULTIPLE_DDE_RESPONSES = 283,
    ERR_DDE_REFUSED = 285,
    ERR_DDE_TIMEOUT = 286,
    ERR_DDE_BUSY = 288,
    ERR_DDE_SERVER_QUIT = 291,
    ERR_DDE_CONVERSATION_CLOSED = 292,
    ERR_DDE_MESSAGE_LOST = 295,
    ERR_BAD_DDE_CHANNEL = 806,
};

unsigned ddeErrorNumber(std::int32_t status)
{
    switch (status) {
        case QL_DDE_OK:
            return 0;
        case QL_DDE_TIMEOUT:
            return ERR_DDE_TIMEOUT;
        case QL_DDE_BUSY:
            return ERR_DDE_BUSY;
        case QL_DDE_LOW_MEMORY:
            return ERR_OUT_OF_MEMORY;
        case QL_DDE_NO_CONVERSATION:
            return ERR_DDE_CONVERSATION_CLOSED;
        case QL_DDE_POST_FAILED:
            return ERR_DDE_MESSAGE_LOST;
        case QL_DDE_SERVER_DIED:
            return ERR_DDE_SERVER_QUIT;
        default:
            // Statuses without a case of their own also count as a refusal.
            return ERR_DDE_REFUSED;
    }
}

void raiseDdeError(VmState* st, std::int32_t status)
{
    if (unsigned number = ddeErrorNumber(status)) vmRaiseError(st, number);
}

// DDE data carries the text's terminating NUL.
std::uint32_t dataSize(const std::string& text)
{
    return static_cast<std::uint32_t>(text.size() + 1);
}

// A second call keeps the existing table and its conversations. The zeros from calloc mark the
// slots of a new table as free.
void initDde(VmState* st)
{
    ScriptServices* services = st->services;
    if (!services) vmRaiseError(st, ERR_INTERNAL);
    if (services->ddeChannels) return;
    services->ddeChannels = static_cast<std::uint32_t*>(std::calloc(DDE_CHANNEL_COUNT, sizeof(std::uint32_t)));
    if (!services->ddeChannels) vmRaiseError(st, ERR_OUT_OF_MEMORY);
}

std::uint32_t connectDdeServer(VmState* st, const std::string& application, const std::string& topic)
{
    std::uint32_t conversation = 0;
    // The result is read as a count of answering servers, and exactly one is accepted. Case 0 has
    // no break because the raise leaves the function.
    switch (platform::connectDde(application.c_str(), topic.c_str(), conversation)) {
        case 0:
            vmRaiseError(st, ERR_NO_DDE_RESPONSE);
        case 1:
            return conversation;
        default:
            vmRaiseError(st, ERR_MULTIPLE_DDE_RESPONSES);
    }
}

// The conversation of the channel number in `slot`; 806 unless it is one of
// the run's channels in use.
std::uint32_t getDdeChannel(VmState* st, int slot, int& index)
{
    const std::int16_t channel = vmArgInt(st, slot);
    const ScriptServices* services = st->services;
    // The range is tested before the number serves as an index, and the table is null while
    // nothing has been initiated. Channel 3 reads slot 2; once terminated, that slot is 0 and the
    // number is refused.
    if (channel < 1 || channel > DDE_CHANNEL_COUNT || !services || !services->ddeChannels ||
        !services->ddeChannels[channel - 1])
        vmRaiseError(st, ERR_BAD_DDE_CHANNEL);
    index = channel - 1;
    return services->ddeChannels[index];
}

// Needs a services record, so getDdeChannel or initDde must have passed first. A negative setting
// turns into a large unsigned one: -1 becomes 4294967295.
std::uint32_t timeout(const VmState* st)
{
    return static_cast<std::uint32_t>(st->services->ddeTimeout);
}

}  // namespace

void closeAllDdeChannels(ScriptServices* services)
{
    if (!services || !services->ddeChannels) return;
    for (std::int32_t i = 0; i < DDE_CHANNEL_COUNT; ++i)
        if (services->ddeChannels[i]) platform::disconnectDde(services->ddeChannels[i]);
    std::free(services->ddeChannels);
    // Without this a second call would free the table twice, and initDde would take the freed
    // table for a live one.
    services->ddeChannels = nullptr;
}

int builtinDdeInitiate(VmState* st)
{
    // Slot 0 takes the result, so the arguments start at 1; the built-ins without a result start
    // at 0.
    const std::string application = vmArgText(st, 1);
    const std::string topic = vmArgText(st, 2);
    initDde(st);
    std::uint32_t* channels = st->services->ddeChannels;
    std::int32_t free = 0;
    while (free < DDE_CHANNEL_COUNT && channels[free]) ++free;
    // Settled before connecting, so a full table does not leave an open conversation that no
    // channel names.
    if (free == DDE_CHANNEL_COUNT) vmRaiseError(st, ERR_NO_MORE_DDE_CHANNELS);
    channels[free] = connectDdeServer(st, application, topic);
    vmSetInt(st, 0, static_cast<std::int16_t>(free + 1));
    return 0;
}

int builtinDdeExecute(VmState* st)
{
    int index = 0;
    const std::uint32_t conversation = getDdeChannel(st, 0, index);
    const std::string command = vmArgText(st, 1);
    raiseDdeError(st, platform::ddeExecute(conversation, command.c_str(), dataSize(command), timeout(st)));
    return 0;
}

int builtinDdePoke(VmState* st)
{
    int index = 0;
    const std::uint32_t conversation = getDdeChannel(st, 0, index);
    const std::string item = vmArgText(st, 1);
    const std::string data = vmArgText(st, 2);
    raiseDdeError(st, platform::ddePoke(conversation, item.c_str(), data.c_str(), dataSize(data), timeout(st)));
    return 0;
}

int builtinDdeRequest(VmState* st)
{
    int index = 0;
    const std::uint32_t conversation = getDdeChannel(st, 1, index);
    const std::string item = vmArgText(st, 2);
    std::string data;
    bool gotData = false;
    raiseDdeError(st, platform::ddeRequest(conversation, item.c_str(), timeout(st), data, gotData));
    std::uint16_t handle = 0;
    // No data and empty data both give the script handle 0.
    if (gotData && !data.empty()) {
        if (data.size() > MAX_STRING_LENGTH) vmRaiseError(st, ERR_STRING_SPACE);
        handle = makeString(st->heap, data.data(), data.size());
        if (!handle) vmRaiseError(st, ERR_STRING_SPACE);
    }
    vmSetHandle(st, 0, handle);
    return 0;
}

int builtinDdeTerminate(VmState* st)
{
    int index = 0;
    const std::uint32_t conversation = getDdeChannel(st, 0, index);
    platform::disconnectDde(conversation);
    // Emptied so that the number can be given out again and closeAllDdeChannels does not
    // disconnect the conversation a second time.
    st->services->ddeChannels[index] = 0;
    return 0;
}

int builtinDdeTerminateAll(VmState* st)
{
    closeAllDdeChannels(st->services);
    return 0;
}

int builtinDdeTimeOut(VmState* st)
{
    if (!st->services) vmRaiseError(st, ERR_INTERNAL);
    st->services->ddeTimeout = vmArgLong(st, 0);
    return 0;
}

int builtinDdeSend(VmState* st)
{
    const std::string application = vmArgText(st, 0);
    const std::string topic = vmArgText(st, 1);
    const std::string item = vmArgText(st, 2);
    const std::string data = vmArgText(st, 3);
    // No channel is taken, yet the call is needed: it raises when there is no services record,
    // which timeout() reads.
    initDde(st);
    const std::uint32_t conversation = connectDdeServer(st, application, topic);
    // The conversation has no channel, so nothing else could close it.
    std::int32_t status = platform::ddePoke(conversation, item.c_str(), data.c_str(), dataSize(data), timeout(st));
    platform::disconnectDde(conversation);
    // Comes after the disconnect because a raise would skip it.
    raiseDdeError(st, status);
    return 0;
}

}  // namespace runtime

QL_API std::uint32_t QL_STDCALL qlRegisterDdeServer(const QlDdeServer* server)
{
    return server ? platform::registerDdeServer(*server) : 0;
}

QL_API void QL_STDCALL qlUnregisterDdeServer(std::uint32_t id)
{
    platform::unregisterDdeServer(id);
}
