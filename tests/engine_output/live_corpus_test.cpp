// Real modules through both drivers on the real path, against the offline render.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "live_fixture.h"

namespace {

std::vector<uint8_t> ReadModule(const std::string& path)
{
    // A file that cannot be opened gives an empty vector instead of an error, which is what both
    // tests here use to tell that a data package is not installed.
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
        // GTEST_SKIP returns from the test, so when the first module is missing the DirectSound
        // case is not run either.
        if (song.empty())
            GTEST_SKIP() << "circuslinux-data is not installed (" << MUSIC_DIR << c.file << ")";
        // The capture runs 6.5 seconds and the render below 6, for 5 compared: both are aligned on
        // their first sound, and the leading silence, which in the capture includes the latency,
        // must not eat into the compared part.
        const std::vector<uint8_t> live = PlayLive(song, c.directSound, COMPARED_SECONDS + 1.5);
        const std::vector<uint8_t> offline =
            RenderOfflineSong(song, (COMPARED_SECONDS + 1) * LIVE_RATE);
        SCOPED_TRACE(c.file);
        ExpectSameSound(live, offline, COMPARED_SECONDS * LIVE_RATE);
    }
}

// An IT song whose instruments leave their notes sounding past the channels:
// those voices play live as offline, under the running output.
TEST_F(LiveTest, NotesLeftPastTheChannelsPlayLiveAsTheyRenderOffline)
{
    const std::string path = "/usr/share/games/pingus/data/music/pingus-9.it";
    const std::vector<uint8_t> song = ReadModule(path);
    if (song.empty()) GTEST_SKIP() << "pingus-data is not installed (" << path << ")";
    const std::vector<uint8_t> live = PlayLive(song, false, COMPARED_SECONDS + 1.5);
    const std::vector<uint8_t> offline = RenderOfflineSong(song, (COMPARED_SECONDS + 1) * LIVE_RATE);
    ExpectSameSound(live, offline, COMPARED_SECONDS * LIVE_RATE);
}

// Songs with envelopes and many instruments, replaced while the output runs.
TEST_F(LiveTest, RealSongsAreReplacedWhileTheOutputRuns)
{
    const char* const dir = "/usr/share/games/heroes/mod/";
    std::vector<std::vector<uint8_t>> songs;
    for (const char* file : {"heroes01.xm", "heroes02.xm", "endscroll.xm"}) {
        songs.push_back(ReadModule(std::string(dir) + file));
        if (songs.back().empty())
            GTEST_SKIP() << "heroes-sound-tracks is not installed (" << dir << file << ")";
    }
    ReplaceSongsWhilePlaying(songs, 1.0);
}

}  // namespace
