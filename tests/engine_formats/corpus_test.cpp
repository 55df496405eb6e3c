// Real files: modules from a Debian game package, and the damaged files of the
// shared bad-input folder.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine_fixture.h"

using namespace tessel;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The environment variable wins over the folder compiled in as TESSEL_SHARED_DIR.
fs::path SharedDir()
{
    const char* shared = std::getenv("TESSEL_SHARED");
    return shared ? fs::path(shared) : fs::path(TESSEL_SHARED_DIR);
}

// Reads a value stored high byte first: the bytes 1, 2 give 258.
unsigned Be16(const uint8_t* p) { return (p[0] << 8) | p[1]; }

class CorpusTest : public EngineTest {};

TEST_F(CorpusTest, RealModLoadsWhatTheFileHolds)
{
    const fs::path folder = "/usr/share/games/circuslinux/data/music";
    if (!fs::is_directory(folder)) GTEST_SKIP() << folder << " absent (package circuslinux-data)";
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".mod") continue;
        std::vector<uint8_t> file = ReadFile(entry.path());
        // The header takes 20 + 31 * 30 + 2 + 128 + 4 = 1084 bytes, so the fixed offsets below
        // stay inside the file.
        ASSERT_GT(file.size(), 1084u) << entry.path();
        FILE* handle = std::fopen(entry.path().c_str(), "rb");
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(LoadModule(handle, IO_FILE, 0), ENGINE_OK) << entry.path();
        std::fclose(handle);

        // The file's own fields, read here independently of the loader.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[1080]), 4), "M.K.");
        unsigned channelsUsed = 0, patterns = 0;
        // Looks at the whole 128-entry order table, also past the song length, since the highest
        // number there tells how many patterns are stored. A highest order of 40 means 41
        // patterns.
        for (int i = 0; i < 128; ++i) patterns = std::max(patterns, file[952 + i] + 1u);
        for (unsigned p = 0; p < patterns; ++p)
            for (unsigned cell = 0; cell < 256; ++cell) {
                // A pattern is 64 rows of 4 channels at 4 bytes a cell, or 1024 bytes. Cell 6 is
                // row 1, channel 2, and raises the count to 3 if one of its bytes is set.
                const uint8_t* c = &file[1084 + p * 1024 + cell * 4];
                if (c[0] | c[1] | c[2] | c[3]) channelsUsed = std::max(channelsUsed, cell % 4 + 1);
            }
        EXPECT_EQ(engine.song.channelCount, channelsUsed) << entry.path();
        EXPECT_EQ(engine.song.lastOrder, file[950] - 1) << entry.path();
        for (unsigned s = 0; s < 31; ++s) {
            const uint8_t* h = &file[20 + 30 * s];
            // Lengths and loop points are stored in words, hence the doubling to bytes.
            uint32_t length = 2 * Be16(h + 22);
            // A loop start of 1 word and a length of 2 end at byte 6. An unlooped sample usually
            // has 0 and 1, which ends at 2 and so fails the test below.
            uint32_t loopEnd = 2 * (Be16(h + 26) + Be16(h + 28));
            // A looped sample ends at its loop end.
            uint32_t expected = loopEnd > 2 && loopEnd < length ? loopEnd : length;
            SampleRecord sample = *InstrumentSample(engine.song.instrumentTable[s], 0);
            EXPECT_EQ(sample.length, expected) << entry.path() << " sample " << s + 1;
            EXPECT_EQ(sample.defaultVolume, std::min<unsigned>(h[25], 64));
        }
        // A load is refused while a song is present, so each file's song has to go before the next
        // one.
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
        ++checked;
    }
    // Keeps a folder without any .mod file from passing as a success.
    EXPECT_GT(checked, 0);
}

TEST_F(CorpusTest, BadInputGivesResultCodes)
{
    const fs::path folder = SharedDir() / "bad-input";
    if (!fs::is_directory(folder)) GTEST_SKIP() << folder << " absent";
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::vector<uint8_t> image = ReadFile(entry.path());
        int result = LoadModule(image.data(), IO_MEMORY, static_cast<uint32_t>(image.size()));
        // Damaged files may load or fail, but only with one of these codes.
        EXPECT_TRUE(result == ENGINE_OK || result == ERR_NO_FORMAT || result == ERR_NO_MEMORY ||
                    result == ERR_NO_PATTERN_MEMORY || result == ERR_NO_SAMPLE_MEMORY)
            << entry.path() << ": " << result;
        if (result == ENGINE_OK) {
            EXPECT_GE(engine.song.channelCount, 1);
            EXPECT_LE(engine.song.channelCount, 32);
            ASSERT_EQ(ReleaseSong(), ENGINE_OK);
        }
        FILE* handle = std::fopen(entry.path().c_str(), "rb");
        ASSERT_NE(handle, nullptr);
        // The same bytes read through a FILE must give the same code. The song from the memory
        // load is already released, or this load would be refused.
        EXPECT_EQ(LoadModule(handle, IO_FILE, 0), result) << entry.path();
        std::fclose(handle);
        if (result == ENGINE_OK) ReleaseSong();

        SampleRecord* sample = LoadSampleFile(image.data(), IO_MEMORY, static_cast<uint32_t>(image.size()));
        // The caller owns a returned sample. Its data block is released first, because the pointer
        // to it is in the record.
        if (sample) {
            engine.hooks.release(sample->data);
            engine.hooks.release(sample);
        }
        ++files;
    }
    EXPECT_GT(files, 0);
}

}  // namespace
