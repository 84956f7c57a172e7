// Environment variables.
#pragma once

namespace support {

// The value of `name`, or nullptr when it is unset or empty. With nullptr
// for `name`: the whole environment, each "name=value" entry ended by a NUL
// and the block by one more. The text lives in one buffer of the layer that
// the next call overwrites; it holds the whole value, however long.
const char* getEnv(const char* name);

}  // namespace support
