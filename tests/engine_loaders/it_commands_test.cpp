// IT commands of the tracker profile in small songs read through the loader,
// tick by tick: vibrato (H, U), the fine pattern delay (S6x) and the high
// sample offset (SAx). The expectations were read off renders of the same
// songs by an established player, in the engine's pitch steps (256 a semitone).
#include "it_image.h"
#include "loader_fixture.h"

using namespace tessel;

namespace {

class ItCommandsTest : public EngineTest {};

constexpr uint16_t OLD_EFFECTS = 0x10;
constexpr uint8_t C5 = 60, E5 = 64;  // the file's notes
constexpr unsigned SPEED = 3;        // it_image.h's songs

struct Cell {
    unsigned channel;
    int note;  // -1 none
    uint8_t command, param;
};
using Rows = std::vector<std::vector<Cell>>;

// One sample: a looped square wave, or unlooped values of `length`.
Image Song(const Rows& rows, uint16_t flags, uint32_t length = 0)
{
    ItSong song;
    song.flags = static_cast<uint16_t>(song.flags | flags);
    ItSample smp;
    smp.flags = length ? 0x01 : 0x11;
    smp.length = smp.loopEnd = length ? length : 2000;
    smp.data = SquareWave(smp.length);
    song.samples.push_back(smp);
    ItPattern p;
    p.rows = static_cast<unsigned>(rows.size());
    for (const std::vector<Cell>& row : rows) {
        for (const Cell& c : row) {
            const uint8_t mask = static_cast<uint8_t>((c.note >= 0 ? 3 : 0) | (c.command ? 8 : 0));
            p.packed.insert(p.packed.end(), {static_cast<uint8_t>(0x81 + c.channel), mask});
            if (c.note >= 0) p.packed.insert(p.packed.end(), {static_cast<uint8_t>(c.note), 1});
            if (c.command) p.packed.insert(p.packed.end(), {c.command, c.param});
        }
        p.packed.push_back(0);
    }
    song.patterns = {p};
    return BuildIt(song);
}

std::vector<ChannelTick> Play(const Rows& rows, uint16_t flags, unsigned ticks, uint32_t length = 0)
{
    Image im = Song(rows, flags, length);
    if (LoadImage(im) != ENGINE_OK) return {};
    std::vector<ChannelTick> played = PlayTicks(ticks);
    ReleaseSong();
    return played;
}

constexpr uint8_t A = 1, D = 4, E = 5, F = 6, G = 7, H = 8, K = 11, L = 12, O = 15, S = 19, U = 21, X = 24;
constexpr uint16_t OWN_PORTAMENTO_MEMORY = 0x20;

TEST_F(ItCommandsTest, VibratoDepthAndDirectionOfHAndU)
{
    // H48 and U4F on a note, then H00, which goes on at the depth either left.
    const Rows h = {{{0, C5, H, 0x48}}, {{0, -1, H, 0}}, {{0, -1, H, 0}}, {{0, -1, H, 0}}};
    const Rows u = {{{0, C5, U, 0x4F}}, {{0, -1, U, 0}}, {{0, -1, H, 0}}, {{0, -1, H, 0}}};
    const Rows square = {{{0, C5, S, 0x32}}, {{0, -1, H, 0x48}}, {{0, -1, H, 0}}, {{0, -1, H, 0}}};
    struct Case {
        const char* name;
        const Rows& rows;
        uint16_t flags;
        std::vector<int> offsets;  // period - the note's, each tick
    };
    const Case cases[] = {
        // Half the depth of the other formats' H, raising the pitch first, on every tick.
        {"H", h, 0, {-48, -80, -112, -128, -112, -80, -48, 0, 48, 80, 112, 128}},
        // The older effects: the others' depth and direction, none on a row's first tick.
        {"H old", h, OLD_EFFECTS, {0, 96, 176, 176, 224, 256, 256, 224, 176, 176, 96, 0}},
        // U a quarter of H's depth; past 15/64 of a semitone in 16ths.
        {"U", u, 0, {-20, -40, -52, -60, -52, -40, -20, 0, 20, 40, 52, 60}},
        {"U old", u, OLD_EFFECTS, {0, 44, 80, 80, 96, 112, 112, 96, 80, 80, 44, 0}},
        // The square wave is on for half the cycle, off for the other.
        {"square", square, 0, {0, 0, 0, -128, -128, -128, -128, -128, -128, -128, 0, 0}},
    };
    for (const Case& c : cases) {
        const std::vector<ChannelTick> played = Play(c.rows, c.flags, static_cast<unsigned>(c.offsets.size()));
        ASSERT_EQ(played.size(), c.offsets.size()) << c.name;
        for (size_t t = 0; t < played.size(); ++t)
            EXPECT_NEAR(played[t].period - played[t].basePeriod, c.offsets[t], 1) << c.name << " tick " << t;
    }
}

// A zero parameter recalls the memory of its own command's kind, whatever other
// commands came between: D, K and L share one, E and F another, which G shares
// too unless the header parts it; A00 changes nothing.
TEST_F(ItCommandsTest, ZeroParametersRecallTheirOwnCommandsMemory)
{
    const Rows volume = {{{0, C5, D, 0x02}}, {{0, -1, X, 0x80}}, {{0, -1, D, 0}}, {{0, -1, X, 0x80}},
                         {{0, -1, K, 0}},    {{0, -1, X, 0x80}}, {{0, -1, L, 0}}, {{0, -1, A, 0}},
                         {{0, -1, 0, 0}}};
    const Rows pitch = {{{0, C5, F, 0x08}}, {{0, -1, D, 0x01}}, {{0, -1, F, 0}}, {{0, -1, X, 0x80}},
                        {{0, -1, E, 0}},    {{0, 72, G, 0}},    {{0, -1, G, 0}}};
    struct Case {
        const char* name;
        const Rows& rows;
        uint16_t flags;
        bool byVolume;
        std::vector<int> changes;  // volume or period on each row's last tick, less the row before's
    };
    const Case cases[] = {
        // Two ticks of a slide by 2 a row; A00 leaves the speed as it was.
        {"D K L", volume, 0, true, {0, -4, 0, -4, 0, -4, 0, 0}},
        // F08 and E08 move the pitch by half a semitone a tick, and G00 as F08.
        {"E F G", pitch, 0, false, {0, -256, 0, 256, -256, -256}},
        {"E F, G apart", pitch, OWN_PORTAMENTO_MEMORY, false, {0, -256, 0, 256, 0, 0}},
    };
    for (const Case& c : cases) {
        const unsigned rows = static_cast<unsigned>(c.rows.size());
        const std::vector<ChannelTick> played = Play(c.rows, c.flags, SPEED * rows);
        ASSERT_EQ(played.size(), SPEED * rows) << c.name;
        std::vector<int> changes;
        for (unsigned r = 1; r < rows; ++r) {
            const ChannelTick& now = played[SPEED * r + SPEED - 1];
            const ChannelTick& before = played[SPEED * r - 1];
            changes.push_back(c.byVolume ? now.volume - before.volume : now.period - before.period);
        }
        EXPECT_EQ(changes, c.changes) << c.name;
    }
    // The speed: the song's second pass starts where three-tick rows put it.
    EXPECT_TRUE(Play(volume, 0, SPEED * 10)[SPEED * 9].started);
}

// The tick each of the notes after the first starts on.
std::vector<unsigned> NoteTicks(const std::vector<ChannelTick>& played)
{
    std::vector<unsigned> ticks;
    for (unsigned t = 1; t < played.size(); ++t)
        if (played[t].started) ticks.push_back(t);
    return ticks;
}

TEST_F(ItCommandsTest, FinePatternDelayLengthensTheRow)
{
    struct Case {
        const char* name;
        Rows rows;
        std::vector<unsigned> noteTicks;  // rows 1 and 2, and the song's start again
    };
    const Case cases[] = {
        {"S62", {{{0, C5, S, 0x62}}, {{0, E5, 0, 0}}, {{0, C5, 0, 0}}}, {5, 8, 11}},
        // The channels' delays add up.
        {"S62 and S63", {{{0, C5, S, 0x62}, {1, -1, S, 0x63}}, {{0, E5, 0, 0}}, {{0, C5, 0, 0}}}, {8, 11}},
        // Each time a pattern delay plays the row again.
        {"with SE1", {{{0, C5, S, 0x62}, {1, -1, S, 0xE1}}, {{0, E5, 0, 0}}, {{0, C5, 0, 0}}}, {10, 13}},
        // A note delay reaches into the ticks it adds.
        {"with SD4", {{{0, C5, 0, 0}}, {{0, E5, S, 0xD4}, {1, -1, S, 0x62}}, {{0, C5, 0, 0}}}, {7, 8, 11}},
    };
    for (const Case& c : cases) EXPECT_EQ(NoteTicks(Play(c.rows, 0, 14)), c.noteTicks) << c.name;
}

TEST_F(ItCommandsTest, FinePatternDelayCountsInTheSongLength)
{
    const Rows rows = {{{0, C5, S, 0x64}}, {{0, E5, 0, 0}}};
    Image im = Song(rows, 0);
    ASSERT_EQ(LoadImage(im), ENGINE_OK);
    // Tempo 135: ticks of 22050 * 5 / 270 frames, whole ones; 3 + 4 and 3 of them.
    EXPECT_EQ(SongFrames(22050), 10u * (22050 * 5 / 270));
}

TEST_F(ItCommandsTest, HighOffsetAddsToTheOffsetsAfterIt)
{
    constexpr uint32_t LENGTH = 3 * 65536 + 8192;
    // Where each of the seven notes starts.
    const Rows rows = {{{0, C5, S, 0xA1}},  {{0, C5, O, 0x10}},  {{0, C5, O, 0x00}}, {{0, -1, S, 0xA2}},
                       {{0, C5, 0, 0}},     {{0, C5, O, 0x00}},  {{0, -1, S, 0xA0}}, {{0, C5, O, 0x10}},
                       {{0, -1, S, 0xA4}},  {{0, C5, O, 0x00}}};
    struct Case {
        const char* name;
        uint16_t flags;
        std::vector<uint32_t> starts;
    };
    const Case cases[] = {
        // SA1 alone starts nothing; O10 after it starts at 65536 + 4096, and O00
        // repeats both; a plain note plays from the start; past the end, from the start.
        {"new", 0, {0, 69632, 69632, 0, 135168, 4096, 0}},
        // The older effects end a sample started past its end.
        {"old", OLD_EFFECTS, {0, 69632, 69632, 0, 135168, 4096, LENGTH - 1}},
    };
    for (const Case& c : cases) {
        const std::vector<ChannelTick> played = Play(rows, c.flags, SPEED * static_cast<unsigned>(rows.size()), LENGTH);
        std::vector<uint32_t> starts;
        for (unsigned r = 0; r < rows.size(); ++r)
            if (rows[r][0].note >= 0 && r * SPEED < played.size()) starts.push_back(played[r * SPEED].position);
        EXPECT_EQ(starts, c.starts) << c.name;
    }
}

TEST_F(ItCommandsTest, SongsOfTheseCommandsRenderTheSameFromTheirAmCopies)
{
    const Rows rows = {{{0, C5, H, 0x46}}, {{0, -1, U, 0x8C}},  {{0, -1, S, 0x63}}, {{0, -1, H, 0}},
                       {{0, -1, S, 0xA1}}, {{0, E5, O, 0x20}},  {{0, -1, U, 0}},    {{0, C5, O, 0}}};
    for (uint16_t flags : {uint16_t{0}, OLD_EFFECTS}) {
        Image im = Song(rows, flags, 2 * 65536);
        ExpectAmCopyRendersTheSame(im, 20000);
    }
    // Memories recalled across other commands.
    const Rows memories = {{{0, C5, F, 0x04}}, {{0, -1, D, 0x01}}, {{0, -1, X, 0x80}}, {{0, -1, E, 0}},
                           {{0, E5, G, 0}},    {{0, -1, K, 0}}};
    for (uint16_t flags : {uint16_t{0}, OWN_PORTAMENTO_MEMORY}) {
        Image im = Song(memories, flags);
        ExpectAmCopyRendersTheSame(im, 20000);
    }
}

}  // namespace

// An Amiga-slide song sliding down from C-2 by E60 on every row, its square
// wave of 32 values a cycle heard over [from, to) seconds: past the 16-bit
// period of 65,280 (27.4 Hz) with no ceiling, falling ever faster as its whole
// hertz are cut, as the reference player renders the same bytes.
TEST_F(ItCommandsTest, AmigaSlidesGoPastTheSixteenBitPeriod)
{
    Rows rows(64, std::vector<Cell>{{0, -1, 5, 0x60}});
    rows[0][0].note = 24;
    Image im = Song(rows, 0);
    im.Put16(44, im.Get16(44) & ~0x08u);  // Amiga slides
    ASSERT_EQ(LoadImage(im), ENGINE_OK);
    ExpectHeardTones(3, {{0.3, 0.6, 22.32, 0.01}, {0.8, 1.2, 15.84, 0.01}, {1.5, 2.0, 11.28, 0.01},
                         {2.5, 3.0, 8.10, 0.01}});
    ExpectAmCopyRendersTheSame(im, 22050 * 3);
}
