// A stop the application makes while a tick runs stays made, a tick reads
// nothing of a song that has no channels left, and a reset never touches a
// loaded song.
#include <cstring>

#include "engine_fixture.h"
#include "sequencer/sequencer.h"

using namespace tessel;

namespace {

// The end marker of an event block, and a row-packed block of one empty row.
uint8_t eventBlock[] = {0x80, 0x00, 0x00};
uint8_t rowBlock[] = {0x00, 0x00};

class SongControlTest : public EngineTest {
protected:
    // A one-channel song built in place, repeating, positioned on its order 0
    // (`orders` entries of pattern 0, then the list's end).
    void Song(uint8_t flags, uint8_t lastOrder, unsigned orders)
    {
        engine.song.channelCount = 1;
        engine.song.songFlags = flags;
        engine.song.lastOrder = lastOrder;
        engine.song.initialSpeed = 6;
        engine.song.initialTempo = 125;
        std::memset(engine.song.orderList, 255, sizeof engine.song.orderList);
        std::memset(engine.song.orderList, 0, orders);
        engine.song.patternTable[0] = (flags & SONG_ROW_PATTERNS) ? rowBlock : eventBlock;
        engine.repeatSong = 1;
        engine.player.currentOrder = 0;
    }
    // The blocks are the test's own: nothing of them is for the release to free.
    void TearDown() override
    {
        engine.song.patternTable[0] = nullptr;
        engine.song.channelCount = 0;
        EngineTest::TearDown();
    }
};

struct RestartCase {
    const char* what;
    uint8_t lastOrder;
    unsigned orders;
    uint8_t currentOrder;
};

// Each way the walk over the order list comes back to the song's start: the
// last order played with repeat on, an end entry in the list, and a jump to
// order 0 (which leaves the position on 255).
const RestartCase restarts[] = {
    {"past the last order", 0, 1, 0},
    {"at an end entry of the list", 1, 1, 0},
    {"after a jump to order 0", 0, 1, 255},
};

TEST_F(SongControlTest, ARestartLeavesAStopMadeDuringTheTickStanding)
{
    for (const RestartCase& c : restarts) {
        Song(SONG_ROW_PATTERNS, c.lastOrder, c.orders);
        engine.player.currentOrder = c.currentOrder;
        // The tick saw the song playing; the application stopped it since.
        engine.playing = 0;
        EXPECT_TRUE(NextOrder()) << c.what;
        EXPECT_EQ(engine.playing, 0) << c.what;
        EXPECT_EQ(engine.player.currentOrder, 0) << c.what;

        // Playing on, the same walk restarts the song and keeps it playing.
        Song(SONG_ROW_PATTERNS, c.lastOrder, c.orders);
        engine.player.currentOrder = c.currentOrder;
        engine.playing = 1;
        EXPECT_TRUE(NextOrder()) << c.what;
        EXPECT_EQ(engine.playing, 1) << c.what;
    }
    // Without repeat the end stops the song, as before.
    Song(SONG_ROW_PATTERNS, 0, 1);
    engine.repeatSong = 0;
    engine.playing = 1;
    EXPECT_FALSE(NextOrder());
    EXPECT_EQ(engine.playing, 0);
}

// The event block callback runs inside the tick, before the walk to the next
// order: a StopMusic made there is exactly a stop made while the tick runs.
unsigned blockEnds = 0;

void* StopAtTheBlockEnd(VoiceRecord*, void*, uint32_t)
{
    ++blockEnds;
    EXPECT_EQ(StopMusic(), ENGINE_OK);
    return nullptr;
}

TEST_F(SongControlTest, AStopFromTheBlockCallbackEndsTheRepeatingSong)
{
    for (const RestartCase& c : restarts) {
        Song(0, c.lastOrder, c.orders);
        engine.player.currentOrder = c.currentOrder;
        ASSERT_EQ(SetStreamCallback(StopAtTheBlockEnd), ENGINE_OK);
        ASSERT_EQ(StartMusic(), ENGINE_OK);
        blockEnds = 0;
        SequencerTick();
        EXPECT_EQ(blockEnds, 1u) << c.what;
        EXPECT_EQ(engine.playing, 0) << c.what;
        // The song stays where it stopped on the ticks after.
        SequencerTick();
        EXPECT_EQ(blockEnds, 1u) << c.what;
        EXPECT_EQ(engine.playing, 0) << c.what;
    }
}

TEST_F(SongControlTest, ATickReadsNothingOfASongWithoutChannels)
{
    Song(SONG_ROW_PATTERNS, 0, 1);
    // A release has dropped the channels; playing was set again against it.
    engine.song.channelCount = 0;
    engine.playing = 1;
    engine.player.tickCountdown = 1;
    engine.player.readPosition = rowBlock + 1;
    SequencerTick();
    EXPECT_EQ(engine.player.tickCountdown, 1);
    EXPECT_EQ(engine.player.currentOrder, 0);
    EXPECT_EQ(engine.player.readPosition, rowBlock + 1);
}

TEST_F(SongControlTest, ResetRefusesALoadedSongAndKeepsItWhole)
{
    for (uint8_t flags : {uint8_t{SONG_ROW_PATTERNS}, uint8_t{SONG_ROW_PATTERNS | SONG_AMIGA_PERIODS},
                          uint8_t{0}}) {
        Song(flags, 3, 4);
        engine.song.initialTempo = 150;
        engine.player.currentOrder = 2;
        EXPECT_EQ(ResetSong(), ERR_REFUSED) << int{flags};
        EXPECT_EQ(engine.song.songFlags, flags);
        EXPECT_EQ(engine.song.lastOrder, 3);
        EXPECT_EQ(engine.song.initialTempo, 150);
        EXPECT_EQ(engine.player.currentOrder, 2);
    }
    // Without a song the reset is what the loaders start from.
    engine.song.channelCount = 0;
    EXPECT_EQ(ResetSong(), ENGINE_OK);
    EXPECT_EQ(engine.song.songFlags, 0);
    EXPECT_EQ(engine.player.currentOrder, 0xFF);
}

}  // namespace
