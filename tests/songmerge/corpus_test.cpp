// Real S3M songs from Debian game-data packages, and damaged files from the shared
// test data. Skipped when the files are not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "fixture.h"
#include "tessel/engine.h"

namespace tessel::songmerge::test {
namespace {

std::vector<std::string> FilesIn(const std::vector<std::string>& dirs, const std::string& extension) {
    std::vector<std::string> files;
    for (const std::string& dir : dirs) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(dir, error))
            if (entry.path().extension() == extension) files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> RealSongs() {
    return FilesIn({"/usr/share/pachi/music", "/usr/share/games/pingus/data/music"}, ".s3m");
}

std::string SharedDir() {
    const char* shared = getenv("TESSEL_SHARED");
    return shared ? shared : TESSEL_SHARED_DIR;
}

struct Loaded {
    std::string path;
    SongPtr song;
};

// The real songs this reader accepts. Some trackers store packed lengths that do
// not match the rows; those files are refused by design and listed in the log.
std::vector<Loaded> LoadRealSongs() {
    std::vector<Loaded> songs;
    for (const std::string& path : RealSongs()) {
        SongPtr song = NewSong();
        if (LoadS3M(path.c_str(), song.get()))
            songs.push_back({path, std::move(song)});
        else
            printf("refused: %s\n", path.c_str());
    }
    return songs;
}

int Count(const SongImage* song, int field) { return GetLe16(song->header + field); }

bool HasSample(const SongImage* song, int i) { return GetLe32(song->instruments[i] + INS_LENGTH) != 0; }

bool SameData(const SongImage* a, int i, const SongImage* b, int j) {
    return SampleDataSize(a->instruments[i]) == SampleDataSize(b->instruments[j]) &&
           memcmp(a->sampleData[i], b->sampleData[j], SampleDataSize(a->instruments[i])) == 0;
}

TEST(SongMergeCorpus, RealSongsSurviveARoundTrip) {
    std::vector<Loaded> songs = LoadRealSongs();
    if (songs.empty()) GTEST_SKIP() << "no S3M files from pachi-data or pingus-data installed";
    ScratchDir dir;
    for (const Loaded& in : songs) {
        const std::string path = SaveSong(dir, "copy.s3m", in.song.get());
        SongPtr again = NewSong();
        ASSERT_TRUE(LoadS3M(path.c_str(), again.get())) << in.path;
        for (int p = 0; p < Count(in.song.get(), HDR_PATTERN_COUNT); ++p)
            EXPECT_EQ(0, memcmp(again->patterns[p] + 2, in.song->patterns[p] + 2, kPatternSize - 2))
                << in.path << " pattern " << p;
        for (int i = 0; i < Count(again.get(), HDR_INSTRUMENT_COUNT); ++i)
            if (HasSample(in.song.get(), i)) {
                EXPECT_TRUE(SameData(again.get(), i, in.song.get(), i)) << in.path << " " << i;
            }
        EXPECT_EQ(0, memcmp(again->orders, in.song->orders, kMaxOrders)) << in.path;
    }
}

TEST(SongMergeCorpus, RealSongsMerge) {
    std::vector<Loaded> songs = LoadRealSongs();
    if (songs.size() < 2) GTEST_SKIP() << "fewer than two S3M files from pachi-data or pingus-data installed";
    ScratchDir dir;
    const std::string out = dir.Path("merged.s3m");
    std::vector<std::string> args = {"/OUT=" + out};
    for (const Loaded& in : songs) args.push_back(in.path);
    ToolResult r = RunTool(args);
    ASSERT_EQ(r.code, 0) << r.output;
    SongPtr m = NewSong();
    ASSERT_TRUE(LoadS3M(out.c_str(), m.get()));

    // The engine plays what the tool writes, with every order and pattern of it.
    ASSERT_EQ(tessel::InitEngine(), tessel::ENGINE_OK);
    FILE* merged = fopen(out.c_str(), "rb");
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(tessel::LoadModule(merged, tessel::IO_FILE), tessel::ENGINE_OK);
    fclose(merged);
    int engineOrders = 0;
    while (engineOrders < 256 && tessel::engine.song.orderList[engineOrders] != 255) ++engineOrders;
    EXPECT_EQ(engineOrders, Count(m.get(), HDR_ORDER_COUNT) -
                                (m->orders[Count(m.get(), HDR_ORDER_COUNT) - 1] == 255 ? 1 : 0));
    EXPECT_NE(tessel::engine.song.patternTable[Count(m.get(), HDR_PATTERN_COUNT) - 1], nullptr);
    tessel::ReleaseSong();
    tessel::ShutdownEngine();

    // The order lists one after the other, up to each one's first 255.
    int orders = 0;
    int patternBase = 0;
    for (const Loaded& in : songs) {
        for (int j = 0; j < Count(in.song.get(), HDR_ORDER_COUNT) && in.song->orders[j] != 255; ++j, ++orders) {
            const uint8_t entry = in.song->orders[j];
            EXPECT_EQ(m->orders[orders], entry == 254 ? 254 : entry + patternBase) << in.path << " order " << j;
        }
        patternBase += Count(in.song.get(), HDR_PATTERN_COUNT);
    }
    EXPECT_EQ(Count(m.get(), HDR_ORDER_COUNT), (orders + 1) & ~1);

    // Pooled samples: each stored once, and every input sample among them.
    const int pooled = Count(m.get(), HDR_INSTRUMENT_COUNT);
    for (int i = 0; i < pooled; ++i)
        for (int j = 0; j < i; ++j)
            EXPECT_FALSE(SameData(m.get(), i, m.get(), j) &&
                         memcmp(m->instruments[i] + INS_LENGTH, m->instruments[j] + INS_LENGTH, 20) == 0)
                << "merged samples " << j << " and " << i << " are the same";

    // Every cell kept, its instrument now naming a merged sample with the same data.
    patternBase = 0;
    for (const Loaded& in : songs) {
        const SongImage* s = in.song.get();
        for (int p = 0; p < Count(s, HDR_PATTERN_COUNT); ++p)
            for (int c = 0; c < kChannels; ++c)
                for (int row = 0; row < kRows; ++row) {
                    const uint8_t* a = PatternCell(const_cast<SongImage*>(s), p, c, row);
                    const uint8_t* b = PatternCell(m.get(), patternBase + p, c, row);
                    EXPECT_EQ(a[CELL_NOTE], b[CELL_NOTE]);
                    EXPECT_EQ(0, memcmp(a + CELL_VOLUME, b + CELL_VOLUME, 3));
                    const int i = a[CELL_INSTRUMENT];
                    if (i == 0 || i > 253) continue;
                    if (i > Count(s, HDR_INSTRUMENT_COUNT) || !HasSample(s, i - 1)) {
                        EXPECT_EQ(b[CELL_INSTRUMENT], 0);
                        continue;
                    }
                    const int j = b[CELL_INSTRUMENT];
                    ASSERT_TRUE(j >= 1 && j <= pooled) << in.path;
                    EXPECT_TRUE(SameData(m.get(), j - 1, s, i - 1)) << in.path << " pattern " << p;
                }
        patternBase += Count(s, HDR_PATTERN_COUNT);
    }
}

TEST(SongMergeCorpus, DamagedFilesAreRefused) {
    const std::string dir = SharedDir() + "/bad-input";
    const std::vector<std::string> files = FilesIn({dir}, ".s3m");
    if (files.empty()) GTEST_SKIP() << "no S3M files in " << dir;
    ScratchDir scratch;
    for (const std::string& path : files) {
        SongPtr song = NewSong();
        const bool loaded = LoadS3M(path.c_str(), song.get());
        // Sample lengths that run past the end of the file cannot be loaded.
        if (path.find("invalid_sample_size") != std::string::npos) {
            EXPECT_FALSE(loaded) << path;
        }
        if (loaded) {
            EXPECT_TRUE(SaveS3M(scratch.Path("copy.s3m").c_str(), song.get())) << path;
        }
    }
}

}  // namespace
}  // namespace tessel::songmerge::test
