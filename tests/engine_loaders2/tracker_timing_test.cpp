// How long small songs of the older formats play in each profile: the classic
// profile keeps its rules, the tracker profile times rows as the formats'
// trackers do.
#include <algorithm>
#include <cmath>

#include "module_images.h"

using namespace tessel;

namespace {

constexpr double RATE = 44100;

class TrackerTiming : public LoaderTest {
protected:
    void TearDown() override
    {
        StopOfflineRender();
        LoaderTest::TearDown();
    }
    // Frames the song plays once at 44,100 Hz in the profile.
    uint64_t Frames(const std::vector<uint8_t>& image, uint8_t profile)
    {
        StopOfflineRender();
        ReleaseSong();
        EXPECT_EQ(SetPlaybackProfile(profile), ENGINE_OK);
        EXPECT_EQ(Load(image), ENGINE_OK);
        EXPECT_EQ(StartOfflineRender(MIX_STEREO | MIX_16BIT, 44100), ENGINE_OK);
        EXPECT_EQ(StartMusic(), ENGINE_OK);
        return MeasureSongFrames(1);
    }
};

// Frames of `ticks` ticks at a tempo (a tick lasts 2.5 / tempo seconds): exact
// in the tracker profile, in whole frames a tick in the classic one.
double TicksAt(unsigned ticks, unsigned tempo) { return ticks * RATE * 2.5 / tempo; }
double WholeTicksAt(unsigned ticks, unsigned tempo) { return ticks * std::floor(RATE * 2.5 / tempo); }

// Frames of `ticks` STM ticks, each `trackerFrames` frames of its tracker's 23,863 Hz,
// whole frames each.
double StmTicks(unsigned ticks, unsigned trackerFrames)
{
    return ticks * std::floor(RATE * trackerFrames / 23863);
}

std::vector<uint8_t> Song669(unsigned rows, unsigned speed)
{
    Image669 image;
    image.breaks[0] = static_cast<uint8_t>(rows - 1);
    image.tempos[0] = static_cast<uint8_t>(speed);
    return image.Bytes();
}

// One MTM pattern of 64 rows at tempo 80, set on its first row.
std::vector<uint8_t> MtmAtTempo80()
{
    MtmImage image;
    const unsigned track = image.AddTrack({{0, {0x00, 0x0F, 0x50}}});
    image.patternTracks.push_back({static_cast<uint16_t>(track)});
    return image.Bytes();
}

std::vector<uint8_t> FarSong(unsigned headerSpeed, unsigned patternTempo, unsigned rows)
{
    FarImage image;
    image.speed = headerSpeed;
    FarImage::Pattern& pattern = image.patterns[0];
    pattern.tempo = patternTempo;
    pattern.breakRow = rows - 2;
    pattern.storedRows = rows;
    // A note on the last row, so a pattern cut short is heard to lose it.
    pattern.cells[{rows - 1, 0}] = {12, 0, 0, 0x00};
    return image.Bytes();
}

// Orders 0, 1 and 0 where the file stores pattern 0 alone.
std::vector<uint8_t> StmWithMissingPattern()
{
    StmImage image;
    image.orders = {0, 1, 0, 99};
    return image.Bytes();
}

// One pattern of 64 rows at a header tempo byte, with a command on row 0, saved
// by the tracker version 2.`version`.
std::vector<uint8_t> StmTempo(unsigned headerTempo, unsigned command = 0, unsigned param = 0, unsigned version = 21)
{
    StmImage image;
    image.tempo = headerTempo;
    image.version = version;
    if (command) image.SetCell(0, 0, 0, {0xFF, 0x01, static_cast<uint8_t>(0x80 | command), static_cast<uint8_t>(param)});
    return image.Bytes();
}

// Pattern 0 jumps to order 2 on its first row and breaks on its fourth.
std::vector<uint8_t> StmJumpThenBreak()
{
    StmImage image;
    image.patterns = 2;
    image.orders = {0, 1, 1, 99};
    image.SetCell(0, 0, 1, {0xFF, 0x01, 0x82, 0x02});
    image.SetCell(0, 3, 1, {0xFF, 0x01, 0x83, 0x00});
    return image.Bytes();
}

// Two PTM patterns of entries {row: {channel, command, parameter}}, played in order.
std::vector<uint8_t> PtmLoops(std::map<unsigned, std::array<uint8_t, 3>> first,
                              std::map<unsigned, std::array<uint8_t, 3>> second)
{
    PtmImage image;
    image.orders = {0, 1};
    for (const auto& rows : {first, second}) {
        std::map<unsigned, std::vector<uint8_t>> packed;
        for (const auto& [row, e] : rows) packed[row] = {static_cast<uint8_t>(0x40 | e[0]), e[1], e[2]};
        image.patterns.push_back(PtmImage::Pack(packed));
    }
    return image.Bytes();
}

// PTM patterns of entries {row, channel, command, parameter}, in rising order
// of row and channel, played in order.
using PtmEntry = std::array<uint8_t, 4>;
std::vector<uint8_t> PtmSong(std::vector<std::vector<PtmEntry>> patterns)
{
    PtmImage image;
    image.orders.clear();
    for (const auto& entries : patterns) {
        std::map<unsigned, std::vector<uint8_t>> packed;
        for (const PtmEntry& e : entries) {
            std::vector<uint8_t>& row = packed[e[0]];
            row.insert(row.end(), {static_cast<uint8_t>(0x40 | e[1]), e[2], e[3]});
        }
        image.orders.push_back(static_cast<uint8_t>(image.patterns.size()));
        image.patterns.push_back(PtmImage::Pack(packed));
    }
    return image.Bytes();
}

std::vector<uint8_t> FarWithMissingPattern()
{
    FarImage image;
    image.orders = {1, 0, 1, 0};
    image.songLength = 4;
    image.patterns[0].breakRow = 30;
    image.patterns[0].storedRows = 32;
    return image.Bytes();
}

TEST_F(TrackerTiming, RowsAndTicksOfTheOlderFormats)
{
    const struct {
        const char* name;
        std::vector<uint8_t> image;
        double classic, tracker;  // frames
    } cases[] = {
        // 669 ticks at tempo 80 in the classic profile, 78 as its tracker plays,
        // whole frames each in both.
        {"669 32 rows of speed 4", Song669(32, 4), WholeTicksAt(128, 80), WholeTicksAt(128, 78)},
        {"669 64 rows of speed 7", Song669(64, 7), WholeTicksAt(448, 80), WholeTicksAt(448, 78)},
        {"MTM tempo 80", MtmAtTempo80(), WholeTicksAt(64 * 6, 80), WholeTicksAt(64 * 6, 80)},
        {"PTM tempo 128", PtmSong({{{0, 0, 15, 0x80}}}), WholeTicksAt(64 * 6, 128), WholeTicksAt(64 * 6, 128)},
        // FAR rows are ticks of tempo 80 at the song's speed; the classic
        // profile plays the pattern's tempo byte and cuts at 64 rows.
        {"FAR pattern tempo byte", FarSong(6, 4, 32), WholeTicksAt(32 * 4, 80), TicksAt(32 * 6, 80)},
        {"FAR 128 rows", FarSong(4, 4, 128), WholeTicksAt(64 * 4, 80), TicksAt(128 * 4, 80)},
        {"FAR 256 rows", FarSong(3, 3, 256), WholeTicksAt(64 * 3, 80), TicksAt(256 * 3, 80)},
        // A missing pattern plays as 64 empty rows in the classic profile and
        // is passed over in the tracker's.
        {"STM missing pattern", StmWithMissingPattern(), WholeTicksAt(3 * 64 * 6, 125),
         StmTicks(2 * 64 * 6, 23863 / 50)},
        {"FAR missing pattern", FarWithMissingPattern(), WholeTicksAt((2 * 64 + 2 * 32) * 4, 80),
         TicksAt(2 * 32 * 4, 80)},
        // STM tempo bytes: the speed in the high nibble, and a tick of
        // 23,863 / (50 - factor) frames of the tracker's rate, where the factor
        // is the low nibble scaled by a table the speed indexes. The classic
        // profile takes the speed of commands alone, at tempo 125.
        {"STM header 0x60", StmTempo(0x60), WholeTicksAt(64 * 6, 125), StmTicks(64 * 6, 23863 / 50)},
        {"STM header 0x1D", StmTempo(0x1D), WholeTicksAt(64 * 6, 125), StmTicks(64, 23863 / 10)},
        {"STM A3A", StmTempo(0x60, 1, 0x3A), WholeTicksAt(64 * 3, 125), StmTicks(64 * 3, 23863 / 41)},
        // A speed of 0 in a command plays rows of one tick; A00 changes nothing.
        {"STM A05", StmTempo(0x60, 1, 0x05), WholeTicksAt(64 * 6, 125), StmTicks(64, 23863 / 7)},
        {"STM A00", StmTempo(0x60, 1, 0x00), WholeTicksAt(64 * 6, 125), StmTicks(64 * 6, 23863 / 50)},
        // A factor of 50 or more runs the tracker's count in full: ticks of
        // 65,536 of its frames, longer than 16 bits of output frames hold.
        {"STM A06", StmTempo(0x60, 1, 0x06), WholeTicksAt(64 * 6, 125), StmTicks(64, 65536)},
        {"STM A0F", StmTempo(0x60, 1, 0x0F), WholeTicksAt(64 * 6, 125), StmTicks(64, 65536)},
        // Before version 2.21 the byte is decimal: header 96 is speed 9,
        // factor 6; A28 (0x1C) speed 2, factor 8. The classic profile reads
        // the bytes as they stand.
        {"STM 2.10 header 96", StmTempo(96, 0, 0, 10), WholeTicksAt(64 * 6, 125), StmTicks(64 * 9, 23863 / 49)},
        {"STM 2.20 A28", StmTempo(0x60, 1, 28, 20), WholeTicksAt(64, 125), StmTicks(64 * 2, 23863 / 38)},
        // A jump waits for the break: 4 rows of pattern 0, then order 2. The
        // classic profile jumps at once: one row, then order 2.
        {"STM jump then break", StmJumpThenBreak(), WholeTicksAt(65 * 6, 125), StmTicks(68 * 6, 23863 / 50)},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(static_cast<double>(Frames(c.image, PROFILE_CLASSIC)), c.classic, 1.0) << c.name;
        EXPECT_NEAR(static_cast<double>(Frames(c.image, PROFILE_TRACKER)), c.tracker, 1.0) << c.name;
    }
}

// PTM pattern loops as the tracker plays them: a finished loop starts the
// channel's next one on the row after it (rows 0-2 twice, then 0-4 and 3-4
// again in the next pattern, where a loop start kept at row 0 would play 0-4
// twice), and a loop end on its own start row, set in the pattern before,
// plays that row twice.
TEST_F(TrackerTiming, PtmLoopsStartAfterTheLastLoopsEnd)
{
    const struct {
        const char* name;
        std::vector<uint8_t> image;
        unsigned rows;  // of 6 ticks at tempo 125
    } cases[] = {
        {"loop start after the end",
         PtmLoops({{2, {0, 14, 0x61}}, {6, {1, 13, 0}}}, {{4, {0, 14, 0x61}}, {6, {1, 13, 0}}}), 10 + 9},
        {"loop end on its start",
         PtmLoops({{5, {0, 14, 0x60}}, {6, {1, 13, 0}}}, {{5, {0, 14, 0x61}}, {6, {1, 13, 0}}}), 7 + 8},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(static_cast<double>(Frames(c.image, PROFILE_TRACKER)), TicksAt(c.rows * 6, 125), 1.0) << c.name;
}

// The mixer plays a tick longer than 65,535 frames whole, live and offline
// alike: the second tick of A0F comes 121,114 frames after the first.
TEST_F(TrackerTiming, StmTickLongerThanSixteenBitsPlaysWhole)
{
    const uint32_t tick = static_cast<uint32_t>(StmTicks(1, 65536));
    ASSERT_GT(tick, 0xFFFFu);
    SetPlaybackProfile(PROFILE_TRACKER);
    ASSERT_EQ(Load(StmTempo(0x60, 1, 0x0F)), ENGINE_OK);
    ASSERT_EQ(StartOfflineRender(MIX_STEREO | MIX_16BIT, 44100), ENGINE_OK);
    ASSERT_EQ(StartMusic(), ENGINE_OK);
    std::vector<uint8_t> buffer(size_t{4096} * 4);
    const uint32_t start = engine.tickStamp;
    for (uint32_t done = 0; done < tick;) {
        const uint32_t n = std::min<uint32_t>(4096, tick - done);
        ASSERT_EQ(RenderOffline(buffer.data(), n), ENGINE_OK);
        done += n;
    }
    EXPECT_EQ(engine.tickStamp - start, 1u);
    ASSERT_EQ(RenderOffline(buffer.data(), 1), ENGINE_OK);
    EXPECT_EQ(engine.tickStamp - start, 2u);
}

// A PTM loop going back against a break or jump on its row, and where the
// song ends when loop counts carry on from one pattern into the next. Rows of
// 6 ticks at tempo 125; the rows are libopenmpt's (libxmp plays the break or
// jump at once in the first three).
TEST_F(TrackerTiming, PtmLoopsAgainstBreaksAndJumpsAndTheSongsEnd)
{
    constexpr uint8_t B = 11, D = 13, E = 14;
    const struct {
        const char* name;
        std::vector<uint8_t> image;
        unsigned rows;
    } cases[] = {
        // Rows 2-3 four times, then the jump or break; then pattern 1's four rows.
        {"jump on an earlier channel waits", PtmSong({{{2, 1, E, 0x60}, {3, 0, B, 1}, {3, 1, E, 0x63}}, {{3, 1, D, 0}}}),
         10 + 4},
        {"break on an earlier channel waits", PtmSong({{{2, 1, E, 0x60}, {3, 0, D, 0}, {3, 1, E, 0x63}}, {{3, 1, D, 0}}}),
         10 + 4},
        {"break on a later channel waits", PtmSong({{{2, 0, E, 0x60}, {3, 0, E, 0x63}, {3, 1, D, 0}}, {{3, 1, D, 0}}}),
         10 + 4},
        // The jump plays at once and the loop keeps its count, which each
        // pass counts down: four passes of 4 + 4 rows before the song repeats.
        {"jump on a later channel plays", PtmSong({{{2, 0, E, 0x60}, {3, 0, E, 0x63}, {3, 1, B, 1}}, {{3, 1, D, 0}}}),
         4 * 8},
        // Rows 0-3 and 2-3, 4-5; pattern 1's E61 on row 3 goes to the loop
        // start, row 4, and leaves a count: the song goes on through rows 0
        // and 1 again, and repeats at row 2, which played with that count.
        {"count left at the end", PtmSong({{{2, 1, E, 0x60}, {3, 1, E, 0x61}, {5, 0, D, 0}}, {{3, 1, E, 0x61}, {4, 0, D, 0}}}),
         8 + 5 + 2},
        {"no count left at the end", PtmSong({{{2, 1, E, 0x60}, {3, 1, E, 0x61}, {5, 0, D, 0}}, {{4, 0, D, 0}}}), 8 + 5},
        // Row 3 ends a loop on the start the loop before left it: rows 0-2
        // twice, 3 twice, 4-6; then pattern 1.
        {"loop on the row after a loop", PtmSong({{{2, 0, E, 0x61}, {3, 0, E, 0x61}, {6, 1, D, 0}}, {{6, 1, D, 0}}}),
         11 + 7},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(static_cast<double>(Frames(c.image, PROFILE_TRACKER)), TicksAt(c.rows * 6, 125), 1.0) << c.name;
}

// The order list's last entry, 255, plays where the list goes on past its end
// marker, although the position byte's 255 also stands for the place before
// the first order: a tune that reaches it ends there, and starts again from
// its own first order, not from the song's. The classic profile plays the
// list up to the marker alone.
TEST_F(TrackerTiming, TheOrderListsLastEntryPlaysInItsTune)
{
    // Pattern 0 of four rows at order 0; the second tune, pattern 1 cut to one
    // row by a break, at orders 252..255 after the marker at 251.
    UltImage image;
    image.patterns = 2;
    image.orders.assign(256, 255);
    image.orders[0] = 0;
    for (unsigned o = 252; o < 256; ++o) image.orders[o] = 1;
    image.tracks[{0, 0}] = UltImage::Track({Rest(3), Event(0, 0, 0xD0, 0, 0), Rest(60)});
    image.tracks[{0, 1}] = UltImage::Track({Event(0, 0, 0xD0, 0, 0), Rest(63)});

    // The order of each row played in two passes of the tune from `start`.
    const auto ordersPlayed = [&](uint8_t profile, uint32_t start) {
        Frames(image.Bytes(), profile);
        std::vector<unsigned> orders;
        if (SetMusicControl(1, start) != ENGINE_OK) return orders;
        WalkSong(2, [](void* context, uint8_t order, uint8_t, uint64_t) {
            static_cast<std::vector<unsigned>*>(context)->push_back(order);
        }, &orders);
        return orders;
    };
    const std::vector<unsigned> tune = {252, 253, 254, 255};
    std::vector<unsigned> twice = tune;
    twice.insert(twice.end(), tune.begin(), tune.end());
    EXPECT_EQ(ordersPlayed(PROFILE_TRACKER, 252), twice);
    EXPECT_EQ(engine.song.lastOrder, 255);
    // The first tune still ends at the marker and starts again at order 0.
    EXPECT_EQ(ordersPlayed(PROFILE_TRACKER, 0), std::vector<unsigned>(8, 0));
    EXPECT_EQ(ordersPlayed(PROFILE_CLASSIC, 252), std::vector<unsigned>{}) << "no order past the marker";
    EXPECT_EQ(engine.song.lastOrder, 0);
}

TEST_F(TrackerTiming, LongFarPatternKeepsItsLastRow)
{
    const std::vector<uint8_t> image = FarSong(4, 4, 128);
    SetPlaybackProfile(PROFILE_TRACKER);
    ASSERT_EQ(Load(image), ENGINE_OK);
    unsigned rows = 0;
    std::vector<Entry> entries = StoredEntries(0, &rows);
    EXPECT_EQ(rows, 128u);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back(), (Entry{127, 0, -1, -1, 1, 60, -1}));
}

}  // namespace
