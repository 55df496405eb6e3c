// Real modules of every format the engine reads, and the damaged ones that still
// load: loading the AM file the engine saves for them gives the same song, and
// the real ones' copies play sample for sample as the modules do.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "am_fixture.h"

using namespace tessel;

namespace {

struct CorpusFile {
    std::string path;
    bool damaged;
};

std::vector<CorpusFile> CorpusFiles()
{
    const char* env = std::getenv("TESSEL_SHARED");
    std::string shared = env ? env : TESSEL_SHARED_DIR;
    const char* dirs[] = {"/usr/share/games/circuslinux/data/music", "/usr/share/pachi/music",
                          "/usr/share/games/heroes/mod", "/usr/share/games/pingus/data/music"};
    std::vector<std::pair<std::string, bool>> roots;
    for (const char* dir : dirs) roots.emplace_back(dir, false);
    roots.emplace_back(shared + "/modules", false);
    roots.emplace_back(shared + "/bad-input", true);
    std::vector<CorpusFile> files;
    for (const auto& [root, damaged] : roots) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
            if (entry.is_regular_file()) files.push_back({entry.path().string(), damaged});
        }
    }
    return files;
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

}  // namespace

TEST_F(AmTest, RealModulesRoundTripThroughAm)
{
    std::vector<CorpusFile> files = CorpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus modules installed (see shared/corpus.md)";
    int converted = 0;
    for (const CorpusFile& file : files) {
        const std::string& path = file.path;
        std::vector<uint8_t> module = ReadFile(path);
        if (Load(module) != ENGINE_OK) {
            ReleaseSong();
            continue;  // a format whose reader is not part of this build
        }
        std::vector<uint8_t> first = Save();
        ASSERT_FALSE(first.empty()) << path;
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
        ASSERT_EQ(Load(first), ENGINE_OK) << path;
        std::vector<uint8_t> reloaded = Snapshot();
        std::vector<uint8_t> second = Save();
        // A damaged module may keep sample fields its loader never finished; the
        // AM reader brings them into shape once, and from then on nothing changes.
        if (!file.damaged) {
            EXPECT_EQ(second, first) << path;
        }
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
        ASSERT_EQ(Load(second), ENGINE_OK) << path;
        EXPECT_EQ(Snapshot(), reloaded) << path;
        EXPECT_EQ(Save(), second) << path;
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
        ++converted;
    }
    std::printf("%d of %zu modules converted\n", converted, files.size());
    EXPECT_GT(converted, 0);
}

// Both profiles: what the tracker profile reads of a module beside the song
// model must come back from the AM file too.
TEST_F(AmTest, RealModulesRenderAlikeFromTheirAmCopies)
{
    constexpr uint32_t FRAMES = 3 * 44100;
    int compared = 0, sounding = 0;
    for (const CorpusFile& file : CorpusFiles()) {
        if (file.damaged) continue;
        std::vector<uint8_t> module = ReadFile(file.path);
        for (uint8_t profile : {PROFILE_CLASSIC, PROFILE_TRACKER}) {
            ASSERT_EQ(SetPlaybackProfile(profile), ENGINE_OK);
            if (Load(module) != ENGINE_OK) {
                ReleaseSong();
                continue;
            }
            const std::vector<int16_t> original = Render(FRAMES);
            sounding += std::any_of(original.begin(), original.end(), [](int16_t v) { return v != 0; });
            std::vector<uint8_t> copy = Save();
            ASSERT_EQ(ReleaseSong(), ENGINE_OK);
            ASSERT_EQ(Load(copy), ENGINE_OK) << file.path;
            EXPECT_EQ(FirstDifference(Render(FRAMES), original), -1)
                << file.path << (profile == PROFILE_CLASSIC ? " (classic)" : " (tracker)");
            ASSERT_EQ(ReleaseSong(), ENGINE_OK);
            ++compared;
        }
    }
    if (compared == 0) GTEST_SKIP() << "no corpus modules installed (see shared/corpus.md)";
    std::printf("%d renders compared, %d of them sounding\n", compared, sounding);
    // Silence on both sides would compare alike and show nothing.
    EXPECT_GT(sounding, compared * 9 / 10);
}
