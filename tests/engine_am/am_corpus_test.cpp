// Real modules of every format the engine reads, and the damaged ones that still
// load: loading the AM file the engine saves for them gives the same song.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "am_fixture.h"

using namespace tessel;

namespace {

std::vector<std::string> CorpusFiles()
{
    const char* env = std::getenv("TESSEL_SHARED");
    std::string shared = env ? env : TESSEL_SHARED_DIR;
    const char* dirs[] = {"/usr/share/games/circuslinux/data/music", "/usr/share/pachi/music",
                          "/usr/share/games/heroes/mod", "/usr/share/games/pingus/data/music"};
    std::vector<std::string> files;
    std::vector<std::string> roots(std::begin(dirs), std::end(dirs));
    roots.push_back(shared + "/modules");
    roots.push_back(shared + "/bad-input");  // what loads of these must convert too
    for (const std::string& root : roots) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
            if (entry.is_regular_file()) files.push_back(entry.path().string());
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
    std::vector<std::string> files = CorpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus modules installed (see shared/corpus.md)";
    int converted = 0;
    for (const std::string& path : files) {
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
        EXPECT_EQ(Save(), first) << path;
        // Loading the same file again gives the very same model.
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
        ASSERT_EQ(Load(first), ENGINE_OK) << path;
        EXPECT_EQ(Snapshot(), reloaded) << path;
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
        ++converted;
    }
    std::printf("%d of %zu modules converted\n", converted, files.size());
    EXPECT_GT(converted, 0);
}
