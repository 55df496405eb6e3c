// Writes the demo song's MOD image to a file: the module the example tests
// load, made in code like every other fixture.
#include <cstdio>

#include "demo_song.h"

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::vector<uint8_t> image = tesselplay::BuildDemoSong();
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(image.data(), 1, image.size(), out) != image.size())
        return 1;
    return std::fclose(out) == 0 ? 0 : 1;
}
