#include "load_file.h"

#include "msgbox/msgbox.h"

#include <cstdio>
#include <cstdlib>

namespace tessel::launchers {

bool LoadWholeFile(const char* path, unsigned char** block, long* size)
{
    *block = nullptr;
    *size = 0;
    if (!path || !*path)
        return false;
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        length = std::ftell(file);
    auto* data = length >= 0 && std::fseek(file, 0, SEEK_SET) == 0
                     ? static_cast<unsigned char*>(std::malloc(length > 0 ? static_cast<size_t>(length) : 1))
                     : nullptr;
    bool loaded = data && std::fread(data, 1, static_cast<size_t>(length), file) == static_cast<size_t>(length);
    std::fclose(file);
    if (!loaded) {
        std::free(data);
        return false;
    }
    *block = data;
    *size = length;
    return true;
}

void Complain(const char* text, const char* caption)
{
    platform::ShowMessageBox(text, caption, platform::MSGBOX_ICON_EXCLAMATION, 0);
}

}  // namespace tessel::launchers
