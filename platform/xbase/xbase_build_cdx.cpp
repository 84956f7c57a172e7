// Linked into quilxbase_cdx: tables get a FoxPro structural compound index.
#include "platform/xbase/xbase.h"

namespace platform {

XbIndexFormat xbBuildIndexFormat()
{
    return XbIndexFormat::Cdx;
}

}  // namespace platform
