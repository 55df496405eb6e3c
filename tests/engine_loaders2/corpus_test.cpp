// Real modules: every STM, MTM, 669, FAR, PTM and ULT file of the shared module
// folder loads with the counts its header holds and sounds; the damaged files
// of the shared bad-input folder give a result code or load harmlessly.
#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "loader_fixture.h"

using namespace tessel;

namespace {

// The environment variable wins over the folder compiled in as TESSEL_SHARED_DIR, so the same test
// program can run against another copy of the files.
std::string SharedDir()
{
    const char* env = std::getenv("TESSEL_SHARED");
    return env ? env : TESSEL_SHARED_DIR;
}

// Appends to the vector, so callers pass an empty one. False means that the file could not be
// opened; an empty file gives true and adds nothing.
bool ReadFile(const std::string& path, std::vector<uint8_t>* out)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) out->insert(out->end(), chunk, chunk + got);
    std::fclose(file);
    return true;
}

// Counts the slots of the pattern table in use. Orders that name a missing pattern do not add to
// it, which is why this can differ from the song length.
unsigned StoredPatterns()
{
    unsigned count = 0;
    for (uint8_t* block : engine.song.patternTable) count += block != nullptr;
    return count;
}

// A record counts even if it has no sample data, which suits formats whose header always lists a
// fixed number of instruments.
unsigned Instruments()
{
    unsigned count = 0;
    for (InstrumentRecord* instrument : engine.song.instrumentTable) count += instrument != nullptr;
    return count;
}

// Renders two seconds of 16-bit stereo and tells whether any frame is not silent.
bool Sounds()
{
    // Needs a loaded song. The offline render is started before the music and stopped after it,
    // and both are down again on return, so that the caller can release the song.
    if (StartOfflineRender(MIX_STEREO | MIX_16BIT, 22050) != ENGINE_OK) return false;
    StartMusic();
    // One second at 22050 frames, each of two channels with two bytes.
    std::vector<uint8_t> buffer(22050 * 4);
    bool loud = false;
    // Leaves off after the first second if that was loud; the next one is rendered only for songs
    // that begin in silence.
    for (int second = 0; second < 2 && !loud; ++second) {
        RenderOffline(buffer.data(), 22050);
        for (size_t i = 0; i + 1 < buffer.size(); i += 2)
            if (static_cast<int16_t>(buffer[i] | (buffer[i + 1] << 8)) != 0) loud = true;
    }
    StopMusic();
    StopOfflineRender();
    return loud;
}

class CorpusTest : public LoaderTest {
protected:
    // The return value tells only whether the file could be read; the loader's own code goes to
    // result. A missing file leaves result as it was, so callers look at the return value first.
    bool LoadFile(const std::string& path)
    {
        std::vector<uint8_t> image;
        if (!ReadFile(path, &image)) return false;
        result = Load(image);
        return true;
    }
    int result = -1;
};

// Song length, stored patterns and instrument records, as the files' headers
// hold them (PTM loads only the patterns its orders name).
struct Expected {
    const char* file;
    const char* format;
    // The orders are a count, while the engine keeps the last index: 57 for fracture.stm means a
    // lastOrder of 56.
    unsigned orders, patterns, instruments, channels;
};

const Expected modules[] = {
    {"fracture.stm", "STM", 57, 41, 31, 4},
    {"jimmy.stm", "STM", 17, 8, 31, 4},  // its 17th position names a missing pattern
    {"pattern_jump_st2_break.stm", "STM", 5, 5, 31, 4},
    {"st22_tempo.stm", "STM", 16, 16, 31, 4},
    {"fall1.mtm", "MTM", 12, 12, 31, 5},
    {"pattern_jump_mtm_break.mtm", "MTM", 4, 4, 31, 2},
    {"TEMPO.MTM", "MTM", 2, 2, 31, 0},
    {"TEMPO2.MTM", "MTM", 1, 1, 31, 0},
    {"sonic_boom.669", "669", 27, 28, 21, 8},
    {"far_effect1.far", "FAR", 1, 1, 1, 0},
    {"far_effect3.far", "FAR", 1, 1, 1, 0},
    {"far_effect4.far", "FAR", 1, 1, 1, 0},
    {"far_effect6.far", "FAR", 1, 1, 1, 0},
    {"far_effect9.far", "FAR", 1, 1, 1, 0},
    {"far_effectA.far", "FAR", 1, 1, 1, 0},
    {"far_effectC.far", "FAR", 1, 1, 1, 0},
    {"far_effectF.far", "FAR", 1, 1, 1, 0},
    {"far_effects.far", "FAR", 27, 19, 3, 0},
    {"far_weird_events.far", "FAR", 1, 1, 2, 0},
    {"thunddrm.far", "FAR", 30, 35, 26, 0},
    {"pattern_jump_ptm_break.ptm", "PTM", 4, 4, 31, 2},
    {"pattern_loop_ptm.ptm", "PTM", 13, 9, 12, 2},
    {"pattern_loop_ptm_breakjump.ptm", "PTM", 12, 7, 17, 0},
    {"rew_vibr.ptm", "PTM", 26, 26, 37, 10},
    {"cybocult.ult", "ULT", 256, 40, 26, 18},  // a second tune at its last order, past the end marker
    {"porta.ult", "ULT", 9, 7, 1, 1},
    {"ult_double_toneporta.ult", "ULT", 1, 1, 1, 2},
    {"ult_effectF.ult", "ULT", 1, 1, 1, 1},
};

// Files that are absent are passed over, and the test is skipped only if none is there, so a
// partial folder still checks what it has.
TEST_F(CorpusTest, ModulesLoadWithTheirCountsAndSound)
{
    unsigned found = 0;
    for (const Expected& e : modules) {
        std::string path = SharedDir() + "/modules/" + e.file;
        if (!LoadFile(path)) continue;
        ++found;
        EXPECT_STREQ(ModuleFormatName(bytes.data(), static_cast<uint32_t>(bytes.size())), e.format) << e.file;
        // Stops the test here because the counts below mean nothing without a loaded song.
        ASSERT_EQ(result, ENGINE_OK) << e.file;
        EXPECT_EQ(engine.song.lastOrder + 1u, e.orders) << e.file;
        EXPECT_EQ(StoredPatterns(), e.patterns) << e.file;
        EXPECT_EQ(Instruments(), e.instruments) << e.file;
        // 0: the highest channel used is not given by the header.
        if (e.channels) {
            EXPECT_EQ(engine.song.channelCount, e.channels) << e.file;
        }
        EXPECT_TRUE(Sounds()) << e.file;
        // The next turn loads another module, so this one has to be released first.
        ASSERT_EQ(ReleaseSong(), ENGINE_OK) << e.file;
    }
    if (found == 0) GTEST_SKIP() << "no modules under " << SharedDir() << "/modules";
}

// Song lengths in the tracker profile against those two established players
// give: libopenmpt 0.6.9 (its duration) and libxmp 4.5.0 (its total time), both
// from Debian, read with bench/playback_check/lengths.py. Where the players
// disagree, the figure is that of the player named.
struct ReferenceLength {
    // The player's name only appears in the failure message; the length is compared in the same
    // way whichever player gave it.
    const char* file;
    double seconds;
    const char* player;
};

const ReferenceLength referenceLengths[] = {
    {"fracture.stm", 433.380, "libxmp"},
    {"jimmy.stm", 122.880, "libxmp"},  // its last order names a missing pattern
    {"st22_tempo.stm", 140.779, "libopenmpt"},  // ticks of up to 2.7 s
    {"pattern_jump_st2_break.stm", 1.600, "libopenmpt"},
    {"fall1.mtm", 78.904, "libxmp"},
    {"pattern_jump_mtm_break.mtm", 0.320, "both"},
    {"TEMPO.MTM", 8.583, "libxmp"},
    {"TEMPO2.MTM", 1.261, "both"},
    {"sonic_boom.669", 221.538, "libxmp"},
    {"far_effect1.far", 6.000, "both"},
    {"far_effect3.far", 6.938, "libopenmpt"},
    {"far_effect4.far", 11.375, "both"},
    {"far_effect6.far", 4.000, "both"},
    {"far_effect9.far", 4.000, "both"},
    {"far_effectA.far", 4.625, "libopenmpt"},
    {"far_effectC.far", 10.875, "both"},
    {"far_effectF.far", 7.000, "libopenmpt"},
    {"far_effects.far", 253.250, "libopenmpt"},  // its last order names a missing pattern
    {"far_weird_events.far", 2.000, "both"},
    {"thunddrm.far", 296.000, "both"},
    {"pattern_jump_ptm_break.ptm", 0.800, "both"},
    {"pattern_loop_ptm.ptm", 59.580, "libopenmpt"},
    {"pattern_loop_ptm_breakjump.ptm", 3.050, "libopenmpt"},
    {"rew_vibr.ptm", 189.420, "libxmp"},
    {"cybocult.ult", 185.400, "both"},
    {"porta.ult", 7.840, "both"},
    {"ult_double_toneporta.ult", 2.400, "both"},
    {"ult_effectF.ult", 3.733, "libopenmpt"},
};

// Measures each song in frames through an offline render rather than by playing it in real time.
// The profile is set before the song is loaded and started, and the song is released before the
// next file.
TEST_F(CorpusTest, TrackerProfileLengthsWithinOnePercentOfTheReference)
{
    unsigned found = 0;
    for (const ReferenceLength& r : referenceLengths) {
        std::vector<uint8_t> image;
        if (!ReadFile(SharedDir() + "/modules/" + r.file, &image)) continue;
        ++found;
        ASSERT_EQ(SetPlaybackProfile(PROFILE_TRACKER), ENGINE_OK);
        ASSERT_EQ(Load(image), ENGINE_OK) << r.file;
        ASSERT_EQ(StartOfflineRender(MIX_STEREO | MIX_16BIT, 44100), ENGINE_OK);
        ASSERT_EQ(StartMusic(), ENGINE_OK);
        // The divisor has to equal the rate given to StartOfflineRender. TEMPO2.MTM, for example,
        // should measure about 55610 frames, which is 1.261 seconds.
        const double seconds = static_cast<double>(MeasureSongFrames(1)) / 44100;
        StopMusic();
        StopOfflineRender();
        // The margin grows with the song: 4.3 seconds for the 433 of fracture.stm, but only 0.003
        // for the 0.32 of pattern_jump_mtm_break.mtm.
        EXPECT_NEAR(seconds, r.seconds, r.seconds * 0.01) << r.file << " against " << r.player;
        ASSERT_EQ(ReleaseSong(), ENGINE_OK) << r.file;
    }
    if (found == 0) GTEST_SKIP() << "no modules under " << SharedDir() << "/modules";
}

// The format has to come from the file's content, as its name ends in .stm.
TEST_F(CorpusTest, DebianStmFileIsAnS3m)
{
    std::vector<uint8_t> image;
    if (!ReadFile("/usr/share/pachi/music/stage2.stm", &image))
        GTEST_SKIP() << "pachi-data is not installed";
    EXPECT_STREQ(ModuleFormatName(image.data(), static_cast<uint32_t>(image.size())), "S3M");
    // Read as an S3M: 30 instruments on 10 channels, where an STM has 31 on 4.
    ASSERT_EQ(Load(image), ENGINE_OK);
    EXPECT_EQ(Instruments(), 30u);
    EXPECT_EQ(engine.song.channelCount, 10);
}

TEST_F(CorpusTest, DamagedFilesGiveACodeOrLoadHarmlessly)
{
    // The prefixes choose the files meant for these formats from a folder shared with others. None
    // of them begins another, so a file is listed at most once.
    const char* prefixes[] = {"load_669_", "load_far_", "load_mtm_", "load_ptm_", "load_stm_",
                              "load_ult_", "play_669_", "play_far_", "play_stm_"};
    std::string folder = SharedDir() + "/bad-input";
    DIR* dir = opendir(folder.c_str());
    if (!dir) GTEST_SKIP() << "no folder " << folder;
    std::vector<std::string> names;
    // The entries "." and ".." come up here as well and drop out because they match no prefix.
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        // A search limited to position 0 makes this a test of how the name begins.
        for (const char* prefix : prefixes)
            if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    closedir(dir);
    // A missing folder skips the test, but a folder without one matching file fails it, since the
    // loop below would then check nothing.
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        ASSERT_TRUE(LoadFile(folder + "/" + name)) << name;
        EXPECT_TRUE(result == ENGINE_OK || result == ERR_NO_MEMORY || result == ERR_NO_SAMPLE_MEMORY ||
                    result == ERR_NO_FORMAT)
            << name << ": " << result;
        if (result == ENGINE_OK) {
            // The result is ignored because a damaged file may well be silent. The call is there
            // to run the player over whatever was loaded.
            Sounds();
            ASSERT_EQ(ReleaseSong(), ENGINE_OK) << name;
        }
        std::printf("%s: %d\n", name.c_str(), result);
    }
}

TEST_F(CorpusTest, UltSamplesEndingPastTheFileAreCutToIt)
{
    std::string path = SharedDir() + "/bad-input/load_ult_invalid_sample.ult";
    if (!LoadFile(path)) GTEST_SKIP() << "no file " << path;
    ASSERT_EQ(result, ENGINE_OK);
    EXPECT_EQ(Instruments(), 16u);
    // Sums in 64 bits so that several oversized lengths cannot wrap round to a small total and
    // pass.
    uint64_t values = 0;
    for (InstrumentRecord* instrument : engine.song.instrumentTable)
        if (instrument) values += InstrumentSample(instrument, 0)->length;
    // A sample value takes at least one byte of the file, so the lengths together cannot exceed
    // the file's size once samples are cut to it.
    EXPECT_LE(values, bytes.size());
}

}  // namespace
