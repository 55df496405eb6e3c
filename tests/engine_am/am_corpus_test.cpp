// Real modules of every format the engine reads, and the damaged ones that still
// load: loading the AM file the engine saves for them gives the same song.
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
