// Real S3M, XM and IT modules from Debian's game-data packages, and the damaged
// files of the shared test folder.
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>

#include "loader_fixture.h"

using namespace tessel;

namespace {

// The environment variable wins over the path built into the test.
std::string SharedDir()
{
    const char* env = std::getenv("TESSEL_SHARED");
    return env ? env : TESSEL_SHARED_DIR;
}

// Opens the file for reading, so one that is there but unreadable counts as absent.
bool Exists(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f) std::fclose(f);
    return f != nullptr;
}

// Returns the loader's result, or -1 when the file cannot be opened. The file is closed before the
// caller looks at the song, so everything the tests read must be in memory by then.
int LoadPath(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    int result = LoadModule(f, IO_FILE, 0);
    std::fclose(f);
    return result;
}

// Full paths of the directory's entries that start with one of the prefixes and end with one of
// the suffixes, in the order readdir gives them. No prefixes means any name will do, while no
// suffixes would match nothing. The comparison is case-sensitive. A directory that cannot be
// opened gives an empty list, which the tests turn into a skip if nothing else was found.
std::vector<std::string> FilesIn(const std::string& dir, const std::vector<std::string>& prefixes,
                                 const std::vector<std::string>& suffixes)
{
    std::vector<std::string> out;
    DIR* d = opendir(dir.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        bool prefixed = prefixes.empty();
        for (const std::string& p : prefixes) prefixed |= name.rfind(p, 0) == 0;
        bool suffixed = false;
        // The name must be longer than the suffix, which keeps the subtraction from wrapping and
        // leaves out a file named just ".it".
        for (const std::string& s : suffixes)
            suffixed |= name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
        if (prefixed && suffixed) out.push_back(dir + "/" + name);
    }
    closedir(d);
    return out;
}

// The order of the fields matters: the table of known files fills them by position.
struct SongCounts {
    unsigned channels, orders, patterns, instruments, samples, withData;
};

// Counts what is in the song's tables now. An instrument without samples still counts as an
// instrument, and a sample record without data counts in samples but not in withData.
SongCounts CountSong()
{
    // lastOrder is an index, so one more is the number of orders.
    SongCounts c = {engine.song.channelCount, engine.song.lastOrder + 1u, 0, 0, 0, 0};
    for (uint8_t* p : engine.song.patternTable) c.patterns += p != nullptr;
    for (InstrumentRecord* ins : engine.song.instrumentTable) {
        if (!ins) continue;
        ++c.instruments;
        c.samples += ins->sampleCount;
        for (unsigned s = 0; s < ins->sampleCount; ++s)
            c.withData += InstrumentSample(ins, s)->data != nullptr;
    }
    return c;
}

class LoaderCorpusTest : public EngineTest {};

// Orders played (up to the first end marker), and the counts the files hold;
// cross-checked by hand against an established player's module information.
struct KnownFile {
    const char* path;
    SongCounts counts;
};

// Read a row in the order of SongCounts: stage1.s3m has 7 channels, 11 orders, 9 patterns and 15
// instruments with 15 samples, of which 9 hold data.
const KnownFile knownFiles[] = {
    // Orders and patterns include the second tune, after the end marker.
    {"/usr/share/pachi/music/stage1.s3m", {7, 11, 9, 15, 15, 9}},
    {"/usr/share/pachi/music/credits.s3m", {12, 21, 20, 29, 29, 19}},
    {"/usr/share/pachi/music/menu.s3m", {9, 43, 37, 22, 22, 22}},
    {"/usr/share/games/pingus/data/music/gd-giirm.s3m", {12, 9, 9, 24, 24, 6}},
    {"/usr/share/games/heroes/mod/endscroll.xm", {14, 18, 18, 21, 21, 16}},
    {"/usr/share/games/heroes/mod/heroes02.xm", {10, 58, 39, 16, 12, 12}},
    {"/usr/share/games/heroes/mod/intro.xm", {8, 2, 2, 8, 6, 5}},
    // Instrument mode: each instrument counts its own copies of the samples.
    {"/usr/share/games/pingus/data/music/pingus-2.it", {17, 3, 3, 12, 9, 9}},
    {"/usr/share/games/pingus/data/music/gd-cancn.it", {3, 5, 5, 7, 9, 7}},
    {"/usr/share/games/pingus/data/music/sorcerer.it", {15, 9, 7, 26, 15, 8}},
    // Sample mode: one instrument per sample.
    {"/usr/share/games/pingus/data/music/goin_march.it", {4, 29, 14, 6, 6, 6}},
    {"/usr/share/games/pingus/data/music/gd-matth.it", {4, 12, 6, 10, 10, 6}},
};

TEST_F(LoaderCorpusTest, RealModulesLoadWithTheirCounts)
{
    // Entries 0, 4 and 7 are the first of each package in the table and stand for the whole
    // package, so these indices must follow when the table is reordered.
    if (!Exists(knownFiles[0].path) && !Exists(knownFiles[4].path) && !Exists(knownFiles[7].path))
        GTEST_SKIP() << "pachi-data, heroes-sound-tracks and pingus-data are not installed";
    for (const KnownFile& file : knownFiles) {
        // With only some of the packages installed, the files of the others are passed over.
        if (!Exists(file.path)) continue;
        SCOPED_TRACE(file.path);
        ASSERT_EQ(LoadPath(file.path), ENGINE_OK);
        SongCounts c = CountSong();
        // The counts are compared with EXPECT, so a mismatch still reaches the release below and
        // the next file starts without this song.
        EXPECT_EQ(c.channels, file.counts.channels);
        EXPECT_EQ(c.orders, file.counts.orders);
        EXPECT_EQ(c.patterns, file.counts.patterns);
        EXPECT_EQ(c.instruments, file.counts.instruments);
        EXPECT_EQ(c.samples, file.counts.samples);
        EXPECT_EQ(c.withData, file.counts.withData);
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    }
}

// Every module of the packages loads, its patterns name only loaded channels and
// instrument slots, and its samples hold sound (compressed IT samples included).
TEST_F(LoaderCorpusTest, EveryPackagedModuleLoads)
{
    std::vector<std::string> files = FilesIn("/usr/share/pachi/music", {}, {".s3m"});
    for (const char* dir : {"/usr/share/games/heroes/mod", "/usr/share/games/pingus/data/music"}) {
        std::vector<std::string> more = FilesIn(dir, {}, {".s3m", ".xm", ".it"});
        files.insert(files.end(), more.begin(), more.end());
    }
    if (files.empty()) GTEST_SKIP() << "no S3M, XM or IT modules of the game-data packages installed";
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        ASSERT_EQ(LoadPath(path), ENGINE_OK);
        for (uint8_t* block : engine.song.patternTable) {
            if (!block) continue;
            // An entry without an instrument or a note has 0 there, which passes the range checks.
            for (const Entry& e : PatternEntries(block)) {
                EXPECT_LT(e.channel, engine.song.channelCount);
                EXPECT_LE(e.instrument, 128);
                EXPECT_TRUE(e.note <= 120 || e.note == NOTE_KEY_OFF) << Describe(e);
            }
        }
        bool sound = false;
        for (InstrumentRecord* ins : engine.song.instrumentTable) {
            // An empty instrument slot ends this loop at once through the test of ins.
            for (unsigned s = 0; ins && s < ins->sampleCount; ++s) {
                SampleRecord* sample = InstrumentSample(ins, s);
                const auto* bytes = static_cast<const uint8_t*>(sample->data);
                unsigned width = (sample->flags & SAMPLE_16BIT) ? 2 : 1;
                // Looks for the first non-zero byte and then stops for the whole module, so one
                // sounding sample is enough. The length counts values, hence the width: 100 values
                // of 16 bits are 200 bytes.
                for (uint32_t k = 0; bytes && k < sample->length * width && !sound; ++k) sound = bytes[k] != 0;
            }
        }
        EXPECT_TRUE(sound);
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    }
}

// Damaged modules give a result code or load into a song that releases cleanly;
// the sanitizers watch every read.
TEST_F(LoaderCorpusTest, DamagedModulesAreRefusedOrLoadHarmlessly)
{
    std::string dir = SharedDir() + "/bad-input";
    // The prefixes pick the S3M, XM and IT cases out of the folder, both those made for loading
    // and those made for playing.
    std::vector<std::string> files =
        FilesIn(dir, {"load_s3m_", "load_xm_", "load_it_", "play_s3m_", "play_xm_", "play_it_"},
                {".s3m", ".xm", ".it"});
    if (files.empty()) GTEST_SKIP() << "no damaged modules in " << dir;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        int result = LoadPath(path);
        // Either outcome is right for a damaged file, but no other result code is.
        EXPECT_TRUE(result == ENGINE_OK || result == ERR_NO_FORMAT) << result;
        if (result == ENGINE_OK) {
            // A song that loads has at least one channel, even from a damaged file.
            EXPECT_GE(engine.song.channelCount, 1);
            EXPECT_EQ(ReleaseSong(), ENGINE_OK);
        } else {
            // A refused module must leave no song behind. Nothing is released on this path, so the
            // next file relies on it.
            EXPECT_EQ(engine.song.channelCount, 0);
        }
    }
}

}  // namespace
