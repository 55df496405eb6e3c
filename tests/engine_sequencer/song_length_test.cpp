// Song lengths of small MODs built in code, in both playback profiles: where a song
// ends, how a jump, a loop or speed 0 moves that end, and how exactly ticks add up.
// The tracker-profile figures are those both reference players give for the same
// files.
#include <gtest/gtest.h>

#include "../engine_formats/mod_builder.h"
#include "formats/playback.h"
#include "tessel/engine.h"

namespace tessel::test {
namespace {

constexpr uint64_t TICK_FRAMES = 882;  // tempo 125 at 44,100 Hz

struct Placed {
    unsigned pattern, row, effect, param;
};

// A four-channel MOD of `orders` orders (pattern n in order n, the last pattern
// repeated after `patterns`), a note on the first row and the effects given.
std::vector<uint8_t> Mod(unsigned orders, unsigned patterns, std::vector<Placed> effects)
{
    ModImage mod;
    mod.samples[0].lengthWords = 16;
    mod.samples[0].loopLengthWords = 16;
    mod.songLength = orders;
    mod.orders.clear();
    for (unsigned o = 0; o < orders; ++o) mod.orders.push_back(static_cast<uint8_t>(o < patterns ? o : patterns - 1));
    mod.SetCell(patterns - 1, 0, 1, 0, 0, 0, 0);
    mod.SetCell(0, 0, 0, 428, 1, 0, 0);
    for (const Placed& e : effects) mod.SetCell(e.pattern, e.row, 2, 0, 0, e.effect, e.param);
    return mod.Bytes();
}

class SongLength : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(InitEngine(), ENGINE_OK); }
    void TearDown() override
    {
        StopOfflineRender();
        ReleaseSong();
        ShutdownEngine();
    }

    // Frames the song plays once at 44,100 Hz in the profile.
    uint64_t Frames(std::vector<uint8_t> image, uint8_t profile)
    {
        StopOfflineRender();
        ReleaseSong();
        EXPECT_EQ(SetPlaybackProfile(profile), ENGINE_OK);
        EXPECT_EQ(LoadModule(image.data(), IO_MEMORY, static_cast<uint32_t>(image.size())), ENGINE_OK);
        EXPECT_EQ(StartOfflineRender(MIX_STEREO | MIX_16BIT, 44100), ENGINE_OK);
        EXPECT_EQ(StartMusic(), ENGINE_OK);
        return MeasureSongFrames(1);
    }
};

TEST_F(SongLength, EndsAsTheTrackersEndIt)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        uint64_t classicRows, trackerRows;  // rows of speed 6 unless the case says
    };
    const Case cases[] = {
        // A jump on the last row back to the last order: its row counts under the
        // order it played in, in both profiles (the walk lost it once).
        {"last-row jump", Mod(2, 2, {{1, 63, 0xB, 1}}), 128, 128},
        // A jump past the last order ends the song where the trackers end it; the
        // original rules ignore it.
        {"jump past the end", Mod(3, 3, {{0, 10, 0xB, 0x7F}}), 3 * 64, 11},
        // Speed 0 changes nothing in the trackers; the original rules stop there,
        // after the tick that read it.
        {"speed 0", Mod(2, 2, {{0, 8, 0xF, 0}}), 8, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t classic = Frames(c.image, PROFILE_CLASSIC);
        const uint64_t stopTick = std::string(c.name) == "speed 0" ? 1 : 0;
        EXPECT_EQ(classic, (c.classicRows * 6 + stopTick) * TICK_FRAMES);
        EXPECT_EQ(Frames(c.image, PROFILE_TRACKER), c.trackerRows * 6 * TICK_FRAMES);
    }
}

TEST_F(SongLength, PatternLoopInTheFirstOrderKeepsSpeedAndTempo)
{
    // Speed 3 on row 0; rows 1..4 play twice. The original rules go round through
    // the song's restart, back to speed 6 and without row 0.
    const std::vector<uint8_t> image = Mod(1, 1, {{0, 0, 0xF, 3}, {0, 1, 0xE, 0x60}, {0, 4, 0xE, 0x61}});
    EXPECT_EQ(Frames(image, PROFILE_TRACKER), 68 * 3 * TICK_FRAMES);
    EXPECT_NE(Frames(image, PROFILE_CLASSIC), 68 * 3 * TICK_FRAMES);
}

TEST_F(SongLength, TicksLastWholeFrames)
{
    // Tempo 149: 739.93 frames a tick, 739 in both profiles, as both reference
    // players time it; 128 rows of 6 ticks (carried on, the fraction made the
    // song 716 frames longer).
    const std::vector<uint8_t> image = Mod(2, 2, {{0, 0, 0xF, 149}});
    const uint64_t ticks = 128 * 6;
    EXPECT_EQ(Frames(image, PROFILE_CLASSIC), ticks * 739);
    EXPECT_EQ(Frames(image, PROFILE_TRACKER), ticks * 739);
}

TEST_F(SongLength, ModSpeedCommandFrom0x20IsATempo)
{
    // F20: tempo 32 for the trackers, 3,445 frames a tick; speed 32 for the original rules.
    const std::vector<uint8_t> image = Mod(2, 2, {{0, 0, 0xF, 0x20}});
    EXPECT_EQ(Frames(image, PROFILE_CLASSIC), 128 * 32 * TICK_FRAMES);
    EXPECT_EQ(Frames(image, PROFILE_TRACKER), 128u * 6 * 3445);
}

TEST_F(SongLength, AJumpPastTheEndRestartsARepeatingSong)
{
    std::vector<uint8_t> image = Mod(3, 3, {{0, 1, 0xF, 2}, {1, 2, 0xB, 0x7F}});
    ASSERT_EQ(LoadModule(image.data(), IO_MEMORY, static_cast<uint32_t>(image.size())), ENGINE_OK);
    ASSERT_EQ(StartOfflineRender(MIX_STEREO | MIX_16BIT, 44100), ENGINE_OK);
    ASSERT_EQ(StartMusic(), ENGINE_OK);
    for (uint8_t repeat : {1, 0}) {
        SCOPED_TRACE(repeat);
        ASSERT_EQ(SetMusicControl(1, 0), ENGINE_OK);
        ASSERT_EQ(SetMusicControl(2, repeat), ENGINE_OK);
        ASSERT_EQ(StartMusic(), ENGINE_OK);
        // Order 0 at speed 2 from its row 1, then order 1 up to its row 2 with the jump.
        for (int tick = 0; tick < 1000 && !(engine.player.playedOrder == 1 && engine.player.currentRow == 2);
             ++tick)
            SequencerTick();
        ASSERT_EQ(engine.player.playedOrder, 1);
        ASSERT_EQ(engine.player.currentRow, 2);
        SequencerTick();
        // The first row time after the jump row restarts the song, or ends it.
        SequencerTick();
        if (repeat) {
            EXPECT_EQ(engine.playing, 1);
            EXPECT_EQ(engine.player.playedOrder, 0);
            EXPECT_EQ(engine.player.currentRow, 0);
            EXPECT_EQ(engine.player.speed, 6);  // the song's own start again
        } else {
            EXPECT_EQ(engine.playing, 0);
        }
    }
}

}  // namespace
}  // namespace tessel::test
