// Row mode: orders, rows, jumps, loops, delays, timing and note starts.
#include <cstring>
#include <utility>
#include <vector>

#include "sequencer/rows.h"
#include "song_fixture.h"

namespace tessel::test {
namespace {

using Position = std::pair<int, int>;  // order, row

// Checks row mode by building small songs in the engine's global state, running the sequencer tick
// by tick and reading the player and voice fields back. A test calls RowSong first, since that
// resets the order list and the repeat and playing flags, then sets speed, repeat and pattern
// blocks before the first Tick. Loops over song cases call Restart at the top of each round, so
// nothing carries over from the case before. Walk records one position a tick and needs speed 1 to
// see each row once. The last test uses no engine state and measures raw blocks.
class RowMode : public SongFixture {
protected:
    // With speed 1 every tick reads a row; the positions after each tick. A jump in
    // the row shows as the order before its target until the next row is read.
    std::vector<Position> Walk(unsigned ticks)
    {
        std::vector<Position> seen;
        for (unsigned i = 0; i < ticks; ++i) {
            Tick();
            seen.emplace_back(engine.player.currentOrder, engine.player.currentRow);
        }
        return seen;
    }
    // Both ends count: first 0 and last 63 append 64 positions.
    static void AddRows(std::vector<Position>& out, int order, int first, int last)
    {
        for (int row = first; row <= last; ++row) out.emplace_back(order, row);
    }
};

TEST_F(RowMode, FirstTickReadsFirstPlayableOrderAtInitialTiming)
{
    // Order 0 holds 254, which is passed over, so the song opens at order 1 with pattern 3.
    RowSong(1, {254, 3, 255}, 2);
    SetPattern(3, Pattern(4).Bytes());
    engine.song.initialSpeed = 5;
    engine.song.initialTempo = 150;
    Tick();
    EXPECT_EQ(engine.player.currentOrder, 1);
    EXPECT_EQ(engine.player.currentRow, 0);
    EXPECT_EQ(engine.player.speed, 5);
    // The tick that reads a row also loads the countdown with the speed, so all 5 still stand
    // here.
    EXPECT_EQ(engine.player.tickCountdown, 5);
    EXPECT_EQ(engine.player.tempo, 150);
    // Integer division drops the half frame: 110250 / 300 is 367.5, which becomes 367.
    EXPECT_EQ(engine.samplesPerTick, 22050 * 5 / 300);
    EXPECT_EQ(engine.playing, 1);
    EXPECT_EQ(engine.tickStamp, 1u);
}

TEST_F(RowMode, SongEndStopsOrRestarts)
{
    for (uint8_t repeat : {0, 1}) {
        Restart();
        RowSong(1, {254, 3, 255}, 2);
        SetPattern(3, Pattern(2).Bytes());
        engine.song.initialSpeed = 1;
        engine.repeatSong = repeat;
        // Ticks 1 and 2 read the pattern's two rows; tick 3 finds 255 in order 2 and must stop or
        // restart.
        std::vector<Position> seen = Walk(3);
        EXPECT_EQ(seen[0], Position(1, 0));
        EXPECT_EQ(seen[1], Position(1, 1));
        if (repeat) {
            // The restart searches from the top of the list and passes over the 254 again, so it
            // lands on order 1, not 0.
            EXPECT_EQ(seen[2], Position(1, 0));
            EXPECT_EQ(engine.playing, 1);
        } else {
            EXPECT_EQ(engine.playing, 0);
            // Started again, the finished song looks for an order instead of reading on
            // past its last pattern.
            engine.playing = 1;
            Tick();
            EXPECT_EQ(engine.playing, 0);
        }
        // The tick count runs on while stopped.
        uint32_t stamp = engine.tickStamp;
        Tick();
        EXPECT_EQ(engine.tickStamp, stamp + 1);
    }
}

TEST_F(RowMode, EntryBytesReachTheirChannel)
{
    RowSong(4, {0}, 0);
    // One row (the leading 0 is rows - 1) with one entry. 0xE3 is channel 3 in the low five bits
    // plus flags for effect, instrument and volume. Then follow parameter 0x0F, effect 0x0A,
    // instrument 2, note 0x3D (61) and volume 0x30 (48); the last 0 ends the row. Instrument and
    // note are stored one lower, as 1 and 60.
    SetPattern(0, {0, 0xE3, 0x0F, 0x0A, 0x02, 0x3D, 0x30, 0});
    AddInstrument(1, 1);
    Tick();
    VoiceRecord& voice = Channel(3);
    EXPECT_EQ(voice.effectCommand, VolumeSlide);
    EXPECT_EQ(voice.effectParam, 0x0F);
    EXPECT_EQ(voice.instrument, 1);
    EXPECT_EQ(voice.note, 60);
    EXPECT_EQ(voice.volume, 48);
    EXPECT_EQ(voice.baseVolume, 48);
    EXPECT_EQ(voice.active, 0xFF);
    EXPECT_EQ(Channel(0).instrument, NO_INSTRUMENT);
}

TEST_F(RowMode, ChannelsPastTheSongArePassedOver)
{
    RowSong(2, {0}, 0);
    engine.effectVoiceCount = 3;
    // The entry for channel 5 stands first and carries all its fields. The reader must step over
    // all of its bytes, though the song has two channels, or it would misread the entry for
    // channel 1 behind it.
    SetPattern(0, Pattern(1)
                      .Add(0, {.channel = 5, .effect = SetVolume, .param = 9, .instrument = 1,
                               .note = 61, .volume = 7})
                      .Add(0, {.channel = 1, .volume = 33})
                      .Bytes());
    Tick();
    EXPECT_EQ(engine.voices[3 + 1].volume, 33);  // music channel 1 follows the effect voices
    EXPECT_EQ(engine.voices[3 + 5].volume, 0);
    EXPECT_EQ(engine.voices[3 + 5].note, KEY_OFF);
}

TEST_F(RowMode, OneRowPatternsMoveOnEveryRow)
{
    // Three orders share one single-row block, so every tick has to advance the order while the
    // row stays 0.
    RowSong(1, {0, 0, 0}, 2);
    SetPattern(0, Pattern(1).Bytes());
    engine.song.initialSpeed = 1;
    std::vector<Position> expected{{0, 0}, {1, 0}, {2, 0}};
    EXPECT_EQ(Walk(3), expected);
}

TEST_F(RowMode, MissingPatternPlaysSixtyFourEmptyRows)
{
    // No block is set for pattern 5, so order 0 has to run for rows 0 to 63 before order 1 starts
    // on tick 65.
    RowSong(1, {5, 0}, 1);
    SetPattern(0, Pattern(1).Bytes());
    engine.song.initialSpeed = 1;
    std::vector<Position> expected;
    AddRows(expected, 0, 0, 63);
    expected.emplace_back(1, 0);
    EXPECT_EQ(Walk(65), expected);
}

TEST_F(RowMode, RowTimesFollowSpeed)
{
    RowSong(1, {0}, 0);
    SetPattern(0, Pattern(3).Add(0, {.effect = SetSpeedTempo, .param = 3}).Bytes());
    engine.song.initialSpeed = 6;
    // Speed 3 set on the first tick of a speed-6 row: that row lasts 3 ticks.
    Tick(3);
    EXPECT_EQ(engine.player.currentRow, 0);
    Tick();
    EXPECT_EQ(engine.player.currentRow, 1);
    // The tick above was the first of row 1's three. Two more finish the row, and the third reads
    // row 2.
    Tick(3);
    EXPECT_EQ(engine.player.currentRow, 2);
}

TEST_F(RowMode, BreakStartsTheNextPatternAtItsRowWithinTheBlock)
{
    struct Case {
        uint8_t param;
        unsigned rows;
        int row;
    };
    // The parameter is two decimal digits, high nibble times ten plus low nibble: 0x16 gives 16,
    // and 0x1F gives 10 + 15 = 25. A row past the block's end becomes its last row, so 0x40 gives
    // 31 in a block of 32 rows and 0x99 gives 63 in one of 64.
    for (Case c : {Case{0x16, 64, 16}, Case{0x32, 64, 32}, Case{0x40, 32, 31},
                   Case{0x99, 64, 63}, Case{0x1F, 64, 25}}) {
        Restart();
        RowSong(1, {0, 1}, 1);
        engine.song.initialSpeed = 1;
        SetPattern(0, Pattern(2).Add(0, {.effect = PatternBreak, .param = c.param}).Bytes());
        Pattern next(c.rows);
        // Each row sets the volume to its own number. The volume check below therefore shows that
        // the reader found the right bytes, not just that the row counter is right.
        for (unsigned row = 0; row < c.rows; ++row) next.Add(row, {.volume = int(row)});
        SetPattern(1, next.Bytes());
        Tick(2);
        EXPECT_EQ(engine.player.currentOrder, 1) << int(c.param);
        EXPECT_EQ(engine.player.currentRow, c.row) << int(c.param);
        EXPECT_EQ(Channel(0).volume, c.row) << int(c.param);
    }
}

TEST_F(RowMode, JumpAndBreakInOneRowCombine)
{
    RowSong(2, {0, 1, 2}, 2);
    engine.song.initialSpeed = 1;
    // The break on channel 0 is read before the jump on channel 1, so the jump must choose the
    // order without clearing the row already chosen: order 2, row 32.
    SetPattern(0, Pattern(2)
                      .Add(0, {.channel = 0, .effect = PatternBreak, .param = 0x32})
                      .Add(0, {.channel = 1, .effect = PositionJump, .param = 2})
                      .Bytes());
    SetPattern(1, Pattern(64).Bytes());
    SetPattern(2, Pattern(64).Bytes());
    std::vector<Position> seen = Walk(2);
    EXPECT_EQ(seen[1], Position(2, 32));
}

TEST_F(RowMode, BackwardJumpOnlyWhenTheSongRepeats)
{
    for (uint8_t repeat : {0, 1}) {
        Restart();
        RowSong(2, {0, 1}, 1);
        engine.repeatSong = repeat;
        engine.song.initialSpeed = 1;
        SetPattern(0, Pattern(1).Bytes());
        // Tempo 0x40 is set in the same row as the jump, which makes the restart visible: the
        // tempo returns to 125 if the song started over and stays at 64 if the jump was ignored.
        SetPattern(1, Pattern(2)
                          .Add(0, {.channel = 0, .effect = PositionJump, .param = 0})
                          .Add(0, {.channel = 1, .effect = SetSpeedTempo, .param = 0x40})
                          .Bytes());
        std::vector<Position> seen = Walk(3);
        if (repeat) {
            // A jump to order 0 passes through the restart: initial tempo again.
            EXPECT_EQ(seen[2], Position(0, 0));
            EXPECT_EQ(engine.player.tempo, 125);
        } else {
            EXPECT_EQ(seen[1], Position(1, 0));
            EXPECT_EQ(seen[2], Position(1, 1));
            EXPECT_EQ(engine.player.tempo, 0x40);
        }
    }
}

TEST_F(RowMode, JumpOutsideTheOrderListIsIgnored)
{
    RowSong(1, {0, 0}, 1);
    engine.song.initialSpeed = 1;
    // The last order is 1, so 2 is the first target outside the list. The song goes on to row 1 as
    // if there were no jump.
    SetPattern(0, Pattern(2).Add(0, {.effect = PositionJump, .param = 2}).Bytes());
    std::vector<Position> seen = Walk(2);
    EXPECT_EQ(seen[1], Position(0, 1));
    EXPECT_EQ(Channel(0).effectCommand, 0);  // cleared in every case
}

TEST_F(RowMode, PatternLoopsRepeatAndStartNewCounts)
{
    RowSong(1, {0}, 0);
    engine.song.initialSpeed = 1;
    // Parameter 0x60 marks the loop's start and 0x62 jumps back to it twice, so each section plays
    // three times. The second loop marks its own start at row 9 and must count from zero again,
    // after the first has used up its count.
    SetPattern(0, Pattern(12)
                      .Add(4, {.effect = Extended, .param = 0x60})
                      .Add(8, {.effect = Extended, .param = 0x62})
                      .Add(9, {.effect = Extended, .param = 0x60})
                      .Add(10, {.effect = Extended, .param = 0x62})
                      .Bytes());
    std::vector<int> expected;
    auto rows = [&expected](int first, int last) {
        for (int row = first; row <= last; ++row) expected.push_back(row);
    };
    // In all 9 + 5 + 5 + 3 * 2 + 1 = 26 rows, one for each tick of the walk.
    rows(0, 8);
    rows(4, 8);
    rows(4, 8);
    for (int i = 0; i < 3; ++i) rows(9, 10);
    rows(11, 11);
    std::vector<int> seen;
    for (const Position& position : Walk(unsigned(expected.size()))) seen.push_back(position.second);
    EXPECT_EQ(seen, expected);
}

TEST_F(RowMode, PatternDelayHoldsTheRowAndRepeatsFirstTickEffects)
{
    RowSong(2, {0}, 0);
    engine.song.initialSpeed = 3;
    // 0xA1 raises the volume by 1 on a first tick, and 0xE2 holds the row for two more passes.
    SetPattern(0, Pattern(2)
                      .Add(0, {.channel = 0, .effect = Extended, .param = 0xA1, .volume = 10})
                      .Add(0, {.channel = 1, .effect = Extended, .param = 0xE2})
                      .Bytes());
    // Three passes of 3 ticks make 9, so the row is still 0 here and the tenth tick reads row 1.
    Tick(9);
    EXPECT_EQ(engine.player.currentRow, 0);
    // The fine slide ran once at the start of each pass: 10 + 3 = 13.
    EXPECT_EQ(Channel(0).volume, 13);
    Tick();
    EXPECT_EQ(engine.player.currentRow, 1);
}

TEST_F(RowMode, SpeedAndTempoCommands)
{
    struct Case {
        uint8_t param;
        int speed, tempo, playing;
        uint16_t samplesPerTick;
    };
    // 0x20 is still a speed (32) and 0x21 the first tempo (33), giving 110250 / 66 = 1670 frames a
    // tick. Parameter 0 stops the song but leaves speed and tempo as they were.
    for (Case c : {Case{0x20, 32, 125, 1, 441}, Case{0x21, 6, 33, 1, 22050 * 5 / 66},
                   Case{0x00, 6, 125, 0, 441}}) {
        Restart();
        RowSong(1, {0}, 0);
        SetPattern(0, Pattern(2).Add(0, {.effect = SetSpeedTempo, .param = c.param}).Bytes());
        Tick();
        EXPECT_EQ(engine.player.speed, c.speed) << int(c.param);
        EXPECT_EQ(engine.player.tempo, c.tempo) << int(c.param);
        EXPECT_EQ(engine.playing, c.playing) << int(c.param);
        EXPECT_EQ(engine.samplesPerTick, c.samplesPerTick) << int(c.param);
        EXPECT_EQ(Channel(0).effectCommand, 0) << int(c.param);
    }
}

TEST_F(RowMode, OrderListWithoutPlayableEntryStopsTheSong)
{
    RowSong(1, {}, 255);
    std::memset(engine.song.orderList, 254, sizeof engine.song.orderList);
    // With repeat on, a search that restarted at each end of the list would never finish; the tick
    // has to return with the song stopped.
    engine.repeatSong = 1;
    Tick();
    EXPECT_EQ(engine.playing, 0);
}

TEST_F(RowMode, OrderAfterTheLastOfTwoHundredFiftySixRestarts)
{
    RowSong(1, {}, 255);
    std::memset(engine.song.orderList, 0, sizeof engine.song.orderList);
    SetPattern(0, Pattern(1).Bytes());
    engine.song.initialSpeed = 1;
    // One-row patterns at speed 1 use an order a tick, so tick 256 plays order 255 and tick 257 is
    // back at order 0. RowSong left repeat off, and the song still plays on.
    std::vector<Position> seen = Walk(257);
    EXPECT_EQ(seen[255], Position(255, 0));
    EXPECT_EQ(seen[256], Position(0, 0));
    EXPECT_EQ(engine.playing, 1);
}

TEST(RowBlocks, LengthOfWellFormedBlocksOnly)
{
    // The length covers the row count byte up to the last row's closing 0, so the stray 9 in the
    // third case is not counted. A result of 0 means the block is malformed: {1, 0} promises two
    // rows and closes one.
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t length;
    };
    const Case cases[] = {
        {{0, 0}, 2},
        {{1, 0}, 0},
        {{0, 0xE3, 0x0F, 0x0A, 0x02, 0x3D, 0x30, 0, 9}, 8},
        {{1, 0x21, 5, 0, 0x41, 1, 61, 0}, 8},
        {{0, 0xE3, 0x0F, 0x0A}, 0},
        {{0, 0x80, 1}, 0},
        {{}, 0},
        {{0, 0x01, 2, 0x03, 10, 0x82, 4, 2, 0}, 9},  // a second command before its entry
        {{0, 0x01, 2, 0x03, 0}, 0},                  // one cut short

    };
    // The size passed is the limit for reading. In the last case the second command takes four
    // bytes, the final 0 among them, which leaves nothing to close the row.
    for (const Case& c : cases)
        EXPECT_EQ(RowBlockLength(c.bytes.data(), uint32_t(c.bytes.size())), c.length);
}

}  // namespace
}  // namespace tessel::test
