// The engine context: settings, the tables it owns, error reporting.
#include <cstring>

#include "platform/clock.h"
#include "platform/xbase/xbase_internal.h"

namespace platform {

// Keeps the state shared by the engine's calls: settings, the owned tables, the last error and the
// field text buffer. Closing goes through xbCloseAll, whether from xbInit or the destructor, so
// pending changes are written first. Failures arrive at reportFailure, which records the code and
// then calls the hook if one is set.
XbContext::XbContext() : indexFormat(xbBuildIndexFormat())
{
    fieldText.reserve(256);  // a field is at most 255 bytes: xbFieldText never allocates
}

// Closing can still report failures, so whatever the hook uses must outlive the context.
XbContext::~XbContext()
{
    xbCloseAll(*this);
}

void xbInit(XbContext& context)
{
    // Must come first: failures while closing still reach the old hook, though their code is
    // cleared below.
    xbCloseAll(context);
    context.errorHook = nullptr;
    context.openFailureIsError = true;
    context.indexFormat = xbBuildIndexFormat();
    context.clock = xbSystemDate;
    context.errorCode = XB_OK;
    context.fieldText.clear();
}

std::int32_t xbCloseAll(XbContext& context)
{
    std::int32_t result = XB_OK;
    // Ends only because xbCloseTable removes the table even when writing fails. Results 0, -40,
    // -30 return -40, and the remaining tables are still closed.
    while (!context.tables.empty()) {
        std::int32_t r = xbCloseTable(context.tables.back().get());
        if (result == XB_OK) result = r;
    }
    return result;
}

XbDate xbSystemDate()
{
    const LocalTime now = currentLocalTime();
    return XbDate{now.year, now.month, now.day};
}

// Null for XB_OK, for the positive seek and skip results and for unknown codes.
const char* xbErrorText(std::int32_t code)
{
    switch (code) {
        case XB_ERR_OPEN:
            return "File cannot be opened";
        case XB_ERR_CREATE:
            return "File cannot be created";
        case XB_ERR_READ:
            return "File cannot be read";
        case XB_ERR_WRITE:
            return "File cannot be written";
        case XB_ERR_DATA:
            return "Not a valid table file";
        case XB_ERR_INDEX:
            return "Not a valid index file";
        case XB_ERR_EXPRESSION:
            return "Expression not understood";
        case XB_ERR_FIELD:
            return "Field not found";
        case XB_ERR_TAG:
            return "Tag not found";
        case XB_ERR_STRUCTURE:
            return "Invalid table structure";
        case XB_ERR_STATE:
            return "Operation not possible here";
        case XB_ERR_READ_ONLY:
            return "Table cannot be changed";
        case XB_ERR_MEMORY:
            return "Out of memory";
        default:
            return nullptr;
    }
}

namespace xbase {

std::string systemMessage(int error)
{
    return error == 0 ? "unexpected end of file" : std::strerror(error);
}

// The code is stored before the hook runs, so the hook can read it from the context. Empty
// descriptions become null; the others point into failure, so a hook that keeps them must copy.
void reportFailure(XbContext& context, const XbFailure& failure)
{
    context.errorCode = failure.code;
    if (context.errorHook == nullptr) return;
    auto text = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
    context.errorHook(&context, failure.code, text(failure.description1), text(failure.description2),
                      text(failure.description3));
}

}  // namespace xbase

}  // namespace platform
