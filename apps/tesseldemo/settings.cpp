/*
 * Loads or saves the output format in the registry and ties the module extensions to this program.
 * RunDemo loads before it first sets the rate and opens the output, and saves after the output is
 * closed. Either call also renews the file association, even if the key could not be opened.
 */
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <string>

#include "demo.h"
#include "settings/association.h"
#include "settings/registry.h"

namespace tessel::demo {

using namespace platform;

namespace {

const char* const extensions[] = {".am",  ".xm",  ".it",  ".far", ".mod", ".mtm",
                                  ".ptm", ".s3m", ".stm", ".ult", ".669"};

// The running program's full path; empty when the system does not tell.
std::string ProgramPath()
{
    char path[PATH_MAX];
    // readlink adds no NUL, so the string below is built from the returned length.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return std::string();
    return std::string(path, static_cast<size_t>(length));
}

}  // namespace

void SyncSettings(int save)
{
    RegistryKey* key = nullptr;
    bool created = false;
    if (CreateRegistryKey(SETTINGS_KEY, &key, &created) == REG_OK) {
        // A key that was just created is filled with the current settings even on a load, as there
        // is nothing to read yet.
        if (created || save == 1) {
            // Low byte first: 44100 is 0xAC44 and is stored as 0x44, 0xAC; loading puts it
            // together in the same order.
            const uint8_t rate[2] = {static_cast<uint8_t>(demoSettings.mixingRate),
                                     static_cast<uint8_t>(demoSettings.mixingRate >> 8)};
            SetBinaryValue(key, RATE_VALUE, rate, sizeof rate);
            SetBinaryValue(key, OPTIONS_VALUE, &demoSettings.mixingOptions, 1);
        } else {
            // Each value must have exactly its own size; anything else keeps the default.
            uint8_t rate[2];
            uint32_t size = sizeof rate;
            if (QueryBinaryValue(key, RATE_VALUE, rate, &size) == REG_OK && size == sizeof rate)
                demoSettings.mixingRate =
                    (demoSettings.mixingRate & 0xFFFF0000u) | rate[0] | (uint32_t{rate[1]} << 8);
            uint8_t options;
            // Set again, because the query before may have changed it.
            size = 1;
            if (QueryBinaryValue(key, OPTIONS_VALUE, &options, &size) == REG_OK && size == 1)
                demoSettings.mixingOptions = options;
        }
        CloseRegistryKey(key);
    }
    RegisterFileTypes();
}

void RegisterFileTypes()
{
    std::string program = ProgramPath();
    if (program.empty())
        return;
    const FileAssociation association = {
        extensions, static_cast<int>(sizeof extensions / sizeof extensions[0]),
        "Tessel.Music", "Tessel Music System", "Play", program.c_str(),
    };
    // The association points into program, which must outlive this call.
    RegisterAssociation(association);
}

}  // namespace tessel::demo
