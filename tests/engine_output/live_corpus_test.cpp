// Real modules through both drivers on the real path, against the offline render.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "live_fixture.h"

namespace {

std::vector<uint8_t> ReadModule(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const char* const MUSIC_DIR = "/usr/share/games/circuslinux/data/music/";

TEST_F(LiveTest, RealModulesPlayLiveAsTheyRenderOffline)
{
    const struct {
        const char* file;
        bool directSound;
    } cases[] = {{"kaupunki.mod", false}, {"klovninarki.mod", true}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> song = ReadModule(std::string(MUSIC_DIR) + c.file);
        if (song.empty())
            GTEST_SKIP() << "circuslinux-data is not installed (" << MUSIC_DIR << c.file << ")";
        const std::vector<uint8_t> live = PlayLive(song, c.directSound, COMPARED_SECONDS + 1.5);
        const std::vector<uint8_t> offline =
            RenderOfflineSong(song, (COMPARED_SECONDS + 1) * LIVE_RATE);
        SCOPED_TRACE(c.file);
        ExpectSameSound(live, offline, COMPARED_SECONDS * LIVE_RATE);
    }
}

}  // namespace
