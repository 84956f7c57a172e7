// The resource-file manager of the tool library: typed, numbered resources
// in resource files, opened by owners, loaded, changed, flushed, compressed
// and traced. Callers include this header.
#pragma once

#include "tools/lib/resource/resource_alias.h"
#include "tools/lib/resource/resource_changes.h"
#include "tools/lib/resource/resource_directory.h"
#include "tools/lib/resource/resource_errors.h"
#include "tools/lib/resource/resource_format.h"
#include "tools/lib/resource/resource_handles.h"
#include "tools/lib/resource/resource_load.h"
#include "tools/lib/resource/resource_query.h"
#include "tools/lib/resource/resource_trace.h"
#include "tools/lib/resource/read_cache.h"
#include "tools/lib/resource/string_list.h"
#include "tools/lib/resource/string_list_file.h"
