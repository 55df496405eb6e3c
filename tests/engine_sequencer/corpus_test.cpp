// Real modules played through the sequencer alone: every file the engine loads plays
// without reading outside its blocks (the sanitizers watch), keeps its row inside the
// pattern, and an ordinary song without repeat comes to its end.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sequencer/sequencer.h"
#include "tessel/engine.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;

std::string SharedDir()
{
    const char* shared = std::getenv("TESSEL_SHARED");
    return shared ? shared : TESSEL_SHARED_DIR;
}

std::vector<fs::path> FilesIn(const std::vector<std::string>& dirs)
{
    std::vector<fs::path> files;
    for (const std::string& dir : dirs) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(dir, error))
            if (entry.is_regular_file()) files.push_back(entry.path());
    }
    return files;
}

// Loads the file; false when the engine does not take it.
bool Load(const fs::path& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    int result = LoadModule(file, IO_FILE, 0);
    std::fclose(file);
    return result == ENGINE_OK;
}

// Ticks the loaded song without repeat; the ticks it played until it stopped, or
// `limit` when it was still playing.
unsigned PlayOnce(unsigned limit)
{
    SetMusicControl(2, 0);
    StartMusic();
    unsigned tick = 0;
    for (; tick < limit && engine.playing; ++tick) {
        SequencerTick();
        const PlayerState& player = engine.player;
        if (player.currentRow != 255 && (engine.song.songFlags & SONG_ROW_PATTERNS)) {
            EXPECT_LE(player.currentRow, player.lastRow);
            if (player.currentRow > player.lastRow) break;
        }
    }
    StopMusic();
    return tick;
}

class CorpusPlay : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(InitEngine(), ENGINE_OK); }
    void TearDown() override
    {
        ReleaseSong();
        ShutdownEngine();
    }
};

// About three hours of ticks at tempo 125.
constexpr unsigned TICK_LIMIT = 500000;

TEST_F(CorpusPlay, OrdinarySongsPlayToTheirEnd)
{
    std::vector<fs::path> files = FilesIn({"/usr/share/games/circuslinux/data/music",
                                           "/usr/share/pachi/music", "/usr/share/games/heroes/mod",
                                           "/usr/share/games/pingus/data/music"});
    if (files.empty()) GTEST_SKIP() << "no modules of the Debian game-data packages installed";
    unsigned played = 0;
    for (const fs::path& path : files) {
        if (!Load(path)) continue;
        ++played;
        EXPECT_LT(PlayOnce(TICK_LIMIT), TICK_LIMIT) << path;
        ReleaseSong();
    }
    EXPECT_GT(played, 0u);
}

TEST_F(CorpusPlay, DamagedAndRareModulesPlayHarmlessly)
{
    std::vector<fs::path> files = FilesIn({SharedDir() + "/bad-input", SharedDir() + "/modules"});
    if (files.empty()) GTEST_SKIP() << "no damaged or rare modules under " << SharedDir();
    for (const fs::path& path : files) {
        if (!Load(path)) continue;
        PlayOnce(200000);
        ReleaseSong();
    }
}

}  // namespace
}  // namespace tessel::test
