// Linked into quilxbase_mdx: tables get a dBASE IV production index.
#include "platform/xbase/xbase.h"

namespace platform {

XbIndexFormat xbBuildIndexFormat()
{
    return XbIndexFormat::Mdx;
}

}  // namespace platform
