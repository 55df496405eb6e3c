// Real S3M songs from Debian game-data packages, and damaged files from the shared
// test data. Skipped when the files are not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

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

// Every real song loads: the reader walks the rows whatever packed lengths the
// trackers stored.
std::vector<Loaded> LoadRealSongs() {
    std::vector<Loaded> songs;
    for (const std::string& path : RealSongs()) {
        SongPtr song = NewSong();
        LoadReport report;
        EXPECT_TRUE(LoadS3M(path.c_str(), song.get(), &report)) << path << ": " << report.reason;
        songs.push_back({path, std::move(song)});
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
    std::vector<std::string> args = {"/OUT=" + out, "/NOSIZELIMIT"};
    for (const Loaded& in : songs) args.push_back(in.path);
    ToolResult r = RunTool(args);
    ASSERT_EQ(r.code, 0) << r.output;
    SongPtr m = NewSong();
    ASSERT_TRUE(LoadS3M(out.c_str(), m.get()));

    // The engine plays what the tool writes, with every order and pattern of it.
    ASSERT_EQ(tessel::InitEngine(), tessel::ENGINE_OK);
    FILE* merged = fopen(out.c_str(), "rb");
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(tessel::LoadModule(merged, tessel::IO_FILE, 0), tessel::ENGINE_OK);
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
    std::map<std::string, int> orderBases, orderCounts;
    for (const Loaded& in : songs) {
        orderBases[in.path] = orders;
        for (int j = 0; j < Count(in.song.get(), HDR_ORDER_COUNT) && in.song->orders[j] != 255; ++j, ++orders) {
            const uint8_t entry = in.song->orders[j];
            EXPECT_EQ(m->orders[orders], entry == 254 ? 254 : entry + patternBase) << in.path << " order " << j;
        }
        orderCounts[in.path] = orders - orderBases[in.path];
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
                    EXPECT_EQ(0, memcmp(a + CELL_VOLUME, b + CELL_VOLUME, 2));
                    if (a[CELL_COMMAND] == 2 && a[CELL_INFO] != 255) {
                        // A jump lands on the same order in the song's place of the list.
                        const bool within = a[CELL_INFO] < orderCounts[in.path];
                        EXPECT_EQ(b[CELL_INFO], within ? orderBases[in.path] + a[CELL_INFO] : 255) << in.path;
                    } else {
                        EXPECT_EQ(a[CELL_INFO], b[CELL_INFO]);
                    }
                    const int i = a[CELL_INSTRUMENT];
                    if (i == 0 || i > 253) continue;
                    if (i > Count(s, HDR_INSTRUMENT_COUNT) || !HasSample(s, i - 1)) {
                        const int j = b[CELL_INSTRUMENT];
                        ASSERT_TRUE(j >= 1 && j <= pooled) << in.path;
                        EXPECT_EQ(GetLe32(m->instruments[j - 1] + INS_LENGTH), 0u) << "a silent instrument";
                        continue;
                    }
                    const int j = b[CELL_INSTRUMENT];
                    ASSERT_TRUE(j >= 1 && j <= pooled) << in.path;
                    EXPECT_TRUE(SameData(m.get(), j - 1, s, i - 1)) << in.path << " pattern " << p;
                }
        patternBase += Count(s, HDR_PATTERN_COUNT);
    }
}

// An established S3M player, when one is installed: renders a file to 8 kHz
// mono 16-bit samples. Empty when the player is missing or refuses the file.
constexpr int kRenderRate = 8000;

bool PlayerInstalled() { return system("command -v openmpt123 >/dev/null 2>&1") == 0; }

std::vector<int16_t> RenderWithPlayer(const std::string& path) {
    const std::string command = "openmpt123 -q --batch --stdout --no-float --samplerate 8000 --channels 1 -- '" + path +
                                "' 2>/dev/null";
    std::vector<int16_t> samples;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return samples;
    int16_t chunk[4096];
    size_t got;
    while ((got = fread(chunk, sizeof chunk[0], 4096, pipe)) > 0) samples.insert(samples.end(), chunk, chunk + got);
    pclose(pipe);
    return samples;
}

int Peak(const std::vector<int16_t>& samples, size_t from, size_t to) {
    int peak = 0;
    for (size_t i = from; i < to && i < samples.size(); ++i) peak = std::max(peak, std::abs(int(samples[i])));
    return peak;
}

double Seconds(const std::vector<int16_t>& samples) { return double(samples.size()) / kRenderRate; }

// Every pair of real songs and all of them together, merged and played by a
// player of the format's own world: the merge must sound (channels left on),
// and play each song to its end in turn (jumps kept within their song), so it
// lasts about as long as its songs together and its last part is heard too.
// The merged header's speed and tempo are defaults, so lengths differ somewhat.
TEST(SongMergeCorpus, AnEstablishedPlayerHearsEveryMerge) {
    const std::vector<std::string> paths = RealSongs();
    if (paths.size() < 2) GTEST_SKIP() << "fewer than two S3M files from pachi-data or pingus-data installed";
    if (!PlayerInstalled()) GTEST_SKIP() << "openmpt123 is not installed (apt-get install openmpt123)";
    std::map<std::string, double> length;
    for (const std::string& path : paths) length[path] = Seconds(RenderWithPlayer(path));

    std::vector<std::vector<std::string>> merges;
    for (size_t a = 0; a < paths.size(); ++a)
        for (size_t b = a + 1; b < paths.size(); ++b) merges.push_back({paths[a], paths[b]});
    merges.push_back(paths);

    ScratchDir dir;
    const std::string out = dir.Path("merged.s3m");
    for (const std::vector<std::string>& inputs : merges) {
        std::vector<std::string> args = {"/OUT=" + out, "/NOSIZELIMIT"};
        double together = 0;
        std::string names;
        for (const std::string& path : inputs) {
            args.push_back(path);
            together += length[path];
            names += std::filesystem::path(path).filename().string() + " ";
        }
        ToolResult r = RunTool(args);
        ASSERT_EQ(r.code, 0) << names << r.output;
        const std::vector<int16_t> samples = RenderWithPlayer(out);
        ASSERT_FALSE(samples.empty()) << names << ": the player renders nothing";
        EXPECT_GT(Peak(samples, 0, samples.size()), 1000) << names << ": silent";
        EXPECT_GT(Peak(samples, samples.size() * 3 / 4, samples.size()), 1000) << names << ": its end is silent";
        EXPECT_GT(Seconds(samples), 0.6 * together) << names << "plays " << Seconds(samples) << " s of " << together;
        EXPECT_LT(Seconds(samples), 1.6 * together) << names << "plays " << Seconds(samples) << " s of " << together;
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
            EXPECT_EQ(SaveS3M(scratch.Path("copy.s3m").c_str(), song.get()), 0) << path;
        }
    }
}

}  // namespace
}  // namespace tessel::songmerge::test
