// The current user's settings store, shaped as the demo player expects of the
// registry: keys named by backslash paths holding binary and text values of
// exact sizes. It lives in one text file, $XDG_CONFIG_HOME/tessel/registry
// (~/.config/tessel/registry when XDG_CONFIG_HOME is unset), rewritten whole
// through a temporary file so a crash never leaves half a file.
#pragma once

#include <cstdint>

namespace tessel::platform {

constexpr int REG_OK = 0;
constexpr int REG_ERR_NOT_FOUND = 2;
constexpr int REG_ERR_MORE_DATA = 234;   // the value does not fit the buffer
constexpr int REG_ERR_WRONG_TYPE = 13;
constexpr int REG_ERR_IO = 29;
constexpr int REG_ERR_BAD_ARGUMENT = 87;

struct RegistryKey;

// Opens the key, creating it when absent; `created` tells which.
int CreateRegistryKey(const char* path, RegistryKey** key, bool* created);
int SetBinaryValue(RegistryKey* key, const char* name, const void* data, uint32_t size);
// Reads a binary value into `data` of `*size` bytes; REG_ERR_MORE_DATA (and
// nothing copied) when the stored value is longer. `*size` becomes its length.
int QueryBinaryValue(RegistryKey* key, const char* name, void* data, uint32_t* size);
// Writes the key back to the store and releases it.
int CloseRegistryKey(RegistryKey* key);

// The store's file, for tests and messages.
const char* RegistryFilePath();

}  // namespace tessel::platform
