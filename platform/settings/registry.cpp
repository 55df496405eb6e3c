/*
 * Keeps keys with binary values in one text file that is read and rewritten whole.
 * CreateRegistryKey loads the store and gives the caller a private copy of one key, and
 * SetBinaryValue and QueryBinaryValue work on that copy alone. Changes reach the disk only in
 * CloseRegistryKey, which reads the store again, puts the key in and writes it. Two open handles
 * on one key do not see each other's changes, and the last changed one to close decides its
 * values.
 */
#include "settings/registry.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "settings/xdg_paths.h"

namespace tessel::platform {

struct RegistryValue {
    std::string name;
    std::vector<uint8_t> bytes;
};

struct RegistryKey {
    std::string path;
    std::vector<RegistryValue> values;
    // Set for a new key and by SetBinaryValue; a key closed without it causes no write.
    bool changed = false;
};

namespace {

// Backs the pointer RegistryFilePath returns and is rebuilt on each call.
std::string storePath;

std::string StoreDirectory()
{
    return XdgConfigHome() + "/tessel";
}

// A key and its values as the file holds them:
//   [Software\Maker\Product\4.0]
//   "value name"=hex:44,ac
using Store = std::vector<RegistryKey>;

// Puts a backslash before quotes and backslashes, which Unquote removes again: a"b is stored as
// "a\"b".
std::string Quote(const std::string& name)
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Reads a quoted name starting at *at and moves *at just past the closing quote. Without an
// opening or closing quote it returns false and *at stays where it was.
bool Unquote(const std::string& line, size_t* at, std::string* name)
{
    if (*at >= line.size() || line[*at] != '"')
        return false;
    for (size_t i = *at + 1; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            *name += line[++i];
        } else if (line[i] == '"') {
            *at = i + 1;
            return true;
        } else {
            *name += line[i];
        }
    }
    return false;
}

// Turns "44,ac" into the bytes 0x44 and 0xac. Empty text succeeds with no bytes, which lets a
// value of size zero survive a write and a read.
bool ParseHex(const std::string& text, std::vector<uint8_t>* bytes)
{
    size_t i = 0;
    while (i < text.size()) {
        unsigned value = 0;
        int digits = 0;
        for (; i < text.size() && text[i] != ','; ++i, ++digits) {
            char c = text[i];
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            // At most two digits are taken, so a value cannot exceed 255.
            if (d < 0 || digits >= 2)
                return false;
            value = value * 16 + static_cast<unsigned>(d);
        }
        if (digits == 0)
            return false;
        bytes->push_back(static_cast<uint8_t>(value));
        if (i < text.size())
            ++i;  // the comma
    }
    return true;
}

// Lines the reader does not understand are dropped: the store is ours alone.
Store ReadStore()
{
    Store store;
    std::FILE* file = std::fopen(RegistryFilePath(), "rb");
    if (!file)
        return store;
    std::string line;
    int c;
    auto takeLine = [&] {
        // Drops the carriage return of a file saved with CRLF line ends, which would otherwise
        // hide the closing bracket.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            store.push_back(RegistryKey{line.substr(1, line.size() - 2), {}, false});
        } else if (!store.empty() && !line.empty()) {
            // A value belongs to the last header read; lines before the first header are dropped.
            RegistryValue value;
            size_t at = 0;
            const std::string prefix = "=hex:";
            if (Unquote(line, &at, &value.name) && line.compare(at, prefix.size(), prefix) == 0 &&
                ParseHex(line.substr(at + prefix.size()), &value.bytes))
                store.back().values.push_back(std::move(value));
        }
        line.clear();
    };
    while ((c = std::fgetc(file)) != EOF) {
        if (c == '\n')
            takeLine();
        else
            line += static_cast<char>(c);
    }
    // Handles a last line without a newline; after a final newline the line is empty and this does
    // nothing.
    takeLine();
    std::fclose(file);
    return store;
}

bool WriteStore(const Store& store)
{
    std::string text;
    char hex[4];
    for (const RegistryKey& key : store) {
        text += "[" + key.path + "]\n";
        for (const RegistryValue& value : key.values) {
            text += Quote(value.name) + "=hex:";
            for (size_t i = 0; i < value.bytes.size(); ++i) {
                std::snprintf(hex, sizeof hex, "%02x", value.bytes[i]);
                text += (i ? "," : "") + std::string(hex);
            }
            text += "\n";
        }
        text += "\n";
    }
    return MakeDirectories(StoreDirectory()) && WriteFileAtomically(RegistryFilePath(), text);
}

// Ignores case in paths. The pointer leads into the store and is good only until the store grows
// or goes away.
RegistryKey* FindKey(Store& store, const std::string& path)
{
    for (RegistryKey& key : store)
        if (strcasecmp(key.path.c_str(), path.c_str()) == 0)
            return &key;
    return nullptr;
}

RegistryValue* FindValue(RegistryKey* key, const char* name)
{
    for (RegistryValue& value : key->values)
        if (strcasecmp(value.name.c_str(), name) == 0)
            return &value;
    return nullptr;
}

}  // namespace

const char* RegistryFilePath()
{
    storePath = StoreDirectory() + "/registry";
    return storePath.c_str();
}

int CreateRegistryKey(const char* path, RegistryKey** key, bool* created)
{
    // A newline in the path would split its header line in two when the store is written.
    if (!path || !*path || !key || std::strchr(path, '\n') || std::strchr(path, ']'))
        return REG_ERR_BAD_ARGUMENT;
    *key = nullptr;
    Store store = ReadStore();
    RegistryKey* found = FindKey(store, path);
    auto* opened = new (std::nothrow) RegistryKey;
    if (!opened)
        return REG_ERR_IO;
    // The copy outlives the local store, and its changed flag is false because ReadStore sets it
    // so.
    if (found) {
        *opened = *found;
    } else {
        opened->path = path;
        opened->changed = true;  // a new key is stored even without values
    }
    if (created)
        *created = !found;
    *key = opened;
    return REG_OK;
}

int SetBinaryValue(RegistryKey* key, const char* name, const void* data, uint32_t size)
{
    if (!key || !name || std::strchr(name, '\n') || (size && !data))
        return REG_ERR_BAD_ARGUMENT;
    RegistryValue* value = FindValue(key, name);
    if (!value) {
        key->values.push_back(RegistryValue{name, {}});
        value = &key->values.back();
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Replaces the old bytes and their length; size zero leaves an empty value, for which data may
    // be null.
    value->bytes.assign(bytes, bytes + size);
    key->changed = true;
    return REG_OK;
}

int QueryBinaryValue(RegistryKey* key, const char* name, void* data, uint32_t* size)
{
    if (!key || !name || !size)
        return REG_ERR_BAD_ARGUMENT;
    RegistryValue* value = FindValue(key, name);
    if (!value)
        return REG_ERR_NOT_FOUND;
    // The capacity is saved before *size is overwritten. For a 10-byte value and a *size of 4, the
    // caller gets REG_ERR_MORE_DATA with *size set to 10 and can call again with a larger buffer.
    uint32_t room = *size;
    *size = static_cast<uint32_t>(value->bytes.size());
    if (value->bytes.size() > room || (room && !data))
        return REG_ERR_MORE_DATA;
    if (!value->bytes.empty())
        std::memcpy(data, value->bytes.data(), value->bytes.size());
    return REG_OK;
}

int CloseRegistryKey(RegistryKey* key)
{
    if (!key)
        return REG_ERR_BAD_ARGUMENT;
    int result = REG_OK;
    if (key->changed) {
        // Merge into what is stored now, so other keys written meanwhile stay.
        Store store = ReadStore();
        RegistryKey* found = FindKey(store, key->path);
        if (found)
            found->values = key->values;
        else
            store.push_back(*key);
        if (!WriteStore(store))
            result = REG_ERR_IO;
    }
    // The key is released even when the write failed, so the caller must not use or close it
    // again.
    delete key;
    return result;
}

}  // namespace tessel::platform
