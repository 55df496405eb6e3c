/*
 * Builds MOD images in memory, loads them and compares the engine's song tables with what was put
 * in. The tests cover signatures, the period search, cell conversion, the song header with its
 * samples, and loading from a file against loading from memory. The last one makes a different
 * allocation fail on each load and checks that no partly built song remains. Between two
 * successful loads a test calls ReleaseSong, since a loaded song blocks the next load.
 */
#include <cstdio>
#include <cstring>

#include "engine_fixture.h"
#include "formats/fmt_mod.h"
#include "mod_builder.h"
#include "song_snapshot.h"

using namespace tessel;

namespace {

class ModTest : public EngineTest {
protected:
    // The image is kept in a member, so its bytes stay valid until the next Load or the end of the
    // test.
    int Load(const ModImage& image)
    {
        bytes = image.Bytes();
        return LoadModule(bytes.data(), IO_MEMORY, static_cast<uint32_t>(bytes.size()));
    }
    std::vector<uint8_t> bytes;
};

TEST_F(ModTest, SignaturesAndChannelCounts)
{
    const struct {
        const char* signature;
        int channels;  // 0: refused
    } cases[] = {
        {"M.K.", 4}, {"M!K!", 4}, {"FLT4", 4}, {"CD81", 8},  {"6CHN", 6}, {"1CHN", 1},
        {"16CH", 16}, {"32CH", 32}, {"33CH", 0}, {"0CHN", 0}, {"64CH", 0}, {"FLT8", 0},
        {"M.K!", 0}, {"\0\0\0\0", 0},
    };
    for (const auto& c : cases) {
        ModImage image;
        // The explicit length keeps the four zero bytes, which would otherwise end the string at
        // once.
        image.signature.assign(c.signature, 4);
        // Refused signatures still get ordinary four-channel patterns, so that the signature alone
        // causes the refusal.
        image.channels = c.channels ? c.channels : 4;
        // The loader counts channels up to the highest one with an entry. Without this note in the
        // last channel even "32CH" would come out as one channel.
        image.SetCell(0, 5, image.channels - 1, 428, 1, 0, 0);
        int result = Load(image);
        if (c.channels == 0) {
            EXPECT_EQ(result, ERR_NO_FORMAT) << c.signature;
            EXPECT_EQ(engine.song.instrumentTable[0], nullptr) << c.signature;
            continue;
        }
        ASSERT_EQ(result, ENGINE_OK) << c.signature;
        EXPECT_EQ(engine.song.channelCount, c.channels) << c.signature;
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    }
}

TEST_F(ModTest, SixteenSampleModIsRefused)
{
    ModImage image;
    image.signature.assign("\0\0\0\0", 4);
    EXPECT_EQ(Load(image), ERR_NO_FORMAT);
}

TEST_F(ModTest, PeriodSearch)
{
    // Apart from 0 (no note) and 4095, the cases fit a search for the first note whose own period
    // is not above the given one: 429 and 428 give 61, while 427 moves on to 62. Below 57 no such
    // note is left and the result is 97.
    const struct {
        unsigned period, note;
    } cases[] = {
        {0, 0},     {4095, 12}, {4094, 37}, {1712, 37}, {1711, 38}, {907, 48}, {906, 49}, {856, 49},
        {429, 61},  {428, 61},  {427, 62},  {113, 84},  {57, 96},   {56, 97},  {1, 97},
    };
    for (const auto& c : cases) EXPECT_EQ(ModPeriodToNote(c.period), c.note) << c.period;
}

TEST_F(ModTest, CellsBecomeEntries)
{
    ModImage image;
    image.SetCell(0, 0, 0, 428, 1, 0, 0);
    image.SetCell(0, 0, 2, 0, 0, 15, 6);
    image.SetCell(0, 1, 1, 856, 17, 12, 0x40);  // instrument 17 through bit 4
    image.SetCell(0, 2, 3, 0, 0, 0, 0);
    ASSERT_EQ(Load(image), ENGINE_OK);
    // The first byte is the row count minus one. Row 0 has 0x40 (channel 0, instrument and note:
    // 1, 61) and 0x82 (channel 2, effect: 6, 15), then a 0 that ends the row. Row 1 has 0xC1, both
    // groups on channel 1: 0x40, 12, 17, 49.
    std::vector<uint8_t> expected = {63, 0x40, 1, 61, 0x82, 6, 15, 0, 0xC1, 0x40, 12, 17, 49, 0};
    // Rows 2 to 63 are empty, and each leaves just its end byte.
    expected.insert(expected.end(), 62, 0);
    EXPECT_EQ(PatternBytes(0), expected);
    EXPECT_EQ(engine.song.channelCount, 3);  // the highest channel with an entry
}

TEST_F(ModTest, SongHeaderAndSamples)
{
    ModImage image;
    image.title = "twenty character tit";
    image.songLength = 2;
    image.orders = {0, 1, 0, 0, 40};  // the order past the song length counts
    // The volume of 70 is above the limit and must come out as 64.
    image.samples[0] = {4, 1, 70, 0, 1};   // loop end 2: no loop
    image.samples[1] = {4, 8, 32, 1, 1};   // loop end 4: a loop
    image.samples[2] = {3, 15, 10, 0, 0};
    ASSERT_EQ(Load(image), ENGINE_OK);
    const SongHeader& song = engine.song;
    EXPECT_EQ(std::string(song.songName), "twenty character tit");
    EXPECT_EQ(song.lastOrder, 1);
    EXPECT_EQ(song.orderList[4], 40);
    EXPECT_EQ(song.orderList[200], 255);
    for (unsigned p = 0; p <= 40; ++p) {
        ASSERT_NE(song.patternTable[p], nullptr) << p;
        // An empty pattern is one row-count byte and 64 row ends.
        EXPECT_EQ(PatternLength(song.patternTable[p]), 65u);
    }
    EXPECT_EQ(song.patternTable[41], nullptr);
    EXPECT_EQ(song.channelCount, 1);  // no entry at all: one silent channel
    EXPECT_EQ(song.songFlags, SONG_AMIGA_PERIODS | SONG_ROW_PATTERNS);
    EXPECT_EQ(song.channelPan[0], 13);
    EXPECT_EQ(song.channelPan[1], 51);
    EXPECT_EQ(song.channelPan[7], 13);
    EXPECT_EQ(song.initialTempo, 125);
    EXPECT_EQ(song.maxPeriod, 13696);

    InstrumentRecord* first = song.instrumentTable[0];
    ASSERT_NE(first, nullptr);
    // 222 for the instrument part and 64 for its one sample.
    EXPECT_EQ(uint32_t{first->recordSize}, 286u);
    EXPECT_EQ(std::string(first->name), "sample 1");
    SampleRecord a = *InstrumentSample(first, 0);
    EXPECT_EQ(a.length, 8u);
    // The loop end stays in the record although the loop flag is not set.
    EXPECT_EQ(a.loopEnd, 2u);
    EXPECT_EQ(a.flags, 0);
    EXPECT_EQ(a.c5Speed, 8413u);
    EXPECT_EQ(a.defaultVolume, 64);
    EXPECT_EQ(a.name[0], 0);
    SampleRecord b = *InstrumentSample(song.instrumentTable[1], 0);
    EXPECT_EQ(b.flags, SAMPLE_LOOP | SAMPLE_MODULE);
    // The sample has 8 bytes and loops from 2 to 4, so the last four are dropped.
    EXPECT_EQ(b.length, 4u);  // cut to the loop end
    // Finetune is a signed four-bit value: 1 raises the rate above 8363, while 8 means -8 and 15
    // means -1 and both lower it.
    EXPECT_EQ(b.c5Speed, 7895u);
    // The sample data follows the 41 patterns: sample 2's values are 16, 17, ...
    const auto* data = static_cast<const uint8_t*>(b.data);
    EXPECT_EQ(data[0], 16);
    EXPECT_EQ(data[4], 18);  // the loop 2..3 continues in the tail
    SampleRecord c = *InstrumentSample(song.instrumentTable[2], 0);
    EXPECT_EQ(c.length, 6u);
    EXPECT_EQ(c.c5Speed, 8280u);
    void* none = InstrumentSample(song.instrumentTable[30], 0)->data;
    EXPECT_EQ(none, nullptr);

    ASSERT_EQ(ReleaseSong(), ENGINE_OK);
    image.songLength = 0;
    ASSERT_EQ(Load(image), ENGINE_OK);
    // Last order is the length minus one, kept in a byte: 0 - 1 wraps to 255.
    EXPECT_EQ(engine.song.lastOrder, 255);
}

TEST_F(ModTest, FileAndMemoryGiveTheSameSong)
{
    ModImage image;
    image.channels = 8;
    image.signature = "CD81";
    image.orders = {0, 1};
    image.songLength = 2;
    image.samples[3] = {100, 3, 50, 10, 20};
    image.SetCell(0, 0, 7, 214, 4, 4, 0x37);
    image.SetCell(1, 63, 2, 1000, 2, 0, 0);
    bytes = image.Bytes();

    // The file holds some bytes before the module: the load starts where it stands.
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fputs("leading bytes", file);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    // Skips the 13 characters written ahead of the module.
    std::fseek(file, 13, SEEK_SET);
    ASSERT_EQ(LoadModule(file, IO_FILE, 0), ENGINE_OK);
    std::fclose(file);
    // Taken before the release, which empties the tables.
    std::vector<uint8_t> fromFile = SongSnapshot();
    ASSERT_EQ(ReleaseSong(), ENGINE_OK);

    ASSERT_EQ(LoadModule(bytes.data(), IO_MEMORY, static_cast<uint32_t>(bytes.size())), ENGINE_OK);
    EXPECT_EQ(SongSnapshot(), fromFile);
    EXPECT_EQ(engine.song.channelCount, 8);
}

// Fails the allocation numbered `failAt`, counting from 0.
int allocations = 0;
// At -1 no allocation fails, because the count starts at 0.
int failAt = -1;
void* FailingAllocate(uint32_t size)
{
    // A size of 0 still asks for one byte, as malloc(0) may return null and look like the planned
    // failure.
    return allocations++ == failAt ? nullptr : std::malloc(size ? size : 1);
}

TEST_F(ModTest, EveryFailedAllocationFreesTheSong)
{
    ModImage image;
    image.orders = {0, 1};
    image.samples[0] = {10, 0, 64, 0, 0};
    image.samples[5] = {10, 0, 64, 2, 4};
    image.SetCell(1, 0, 0, 428, 1, 0, 0);
    bytes = image.Bytes();
    engine.hooks.allocate = FailingAllocate;
    bool sawPattern = false, sawSample = false;
    // Moves the failure one allocation further on each pass. The loop ends when failAt lies past
    // the last allocation of a complete load, so at the end it equals their number.
    for (failAt = 0;; ++failAt) {
        allocations = 0;
        int result = LoadModule(bytes.data(), IO_MEMORY, static_cast<uint32_t>(bytes.size()));
        if (result == ENGINE_OK) break;
        ASSERT_TRUE(result == ERR_NO_MEMORY || result == ERR_NO_PATTERN_MEMORY ||
                    result == ERR_NO_SAMPLE_MEMORY)
            << result;
        sawPattern |= result == ERR_NO_PATTERN_MEMORY;
        sawSample |= result == ERR_NO_SAMPLE_MEMORY;
        // Leftovers here would also make the next pass fail with a refusal instead of a memory
        // code.
        EXPECT_EQ(engine.song.channelCount, 0);
        for (auto* instrument : engine.song.instrumentTable) EXPECT_EQ(instrument, nullptr);
        for (auto* pattern : engine.song.patternTable) EXPECT_EQ(pattern, nullptr);
    }
    EXPECT_TRUE(sawPattern);
    EXPECT_TRUE(sawSample);
    // 31 instruments, two patterns and two sample blocks make 35, and a full load must need more
    // than that.
    EXPECT_GT(failAt, 35);
    engine.hooks.allocate = [](uint32_t size) { return std::malloc(size ? size : 1); };
}

}  // namespace
