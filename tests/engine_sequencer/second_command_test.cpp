// A cell's second command: it plays beside the cell's own effect on the same
// ticks, ends with its row, and a tone portamento in it holds the note back.
#include "formats/playback.h"
#include "sequencer/tracker_effects.h"
#include "song_fixture.h"

namespace tessel::test {
namespace {

class SecondCommand : public SongFixture {
protected:
    void SetUp() override
    {
        SongFixture::SetUp();
        RowSong(1, {0}, 0);
        SetSongPlayback(PROFILE_TRACKER, SOURCE_XM);
        AddInstrument(0, 1);
        engine.song.initialSpeed = 4;
        engine.song.initialTempo = 125;
        engine.song.songFlags = SONG_ROW_PATTERNS;  // linear periods: 256 a semitone
        engine.song.minPeriod = 453;
        engine.song.maxPeriod = 65280;
        engine.player.currentOrder = 255;
        engine.player.tickCountdown = 1;
    }
    VoiceRecord& Voice() { return Channel(0); }
};

TEST_F(SecondCommand, PlaysBesideTheFirstOnEachTickAndEndsWithItsRow)
{
    // Row 0: a pitch slide down (period up 4 * 16 a tick) and, beside it, a
    // volume slide down by 3 a tick; row 1 holds nothing.
    SetPattern(0, Pattern(2)
                      .Add(0, {.effect = PortamentoDown, .param = 4, .instrument = 1, .note = 61,
                               .second = VolumeSlide, .secondParam = 3})
                      .Bytes());
    Tick();
    const uint16_t period = Voice().period;
    EXPECT_EQ(Voice().volume, 40);
    for (unsigned tick = 1; tick < 4; ++tick) {
        Tick();
        EXPECT_EQ(Voice().volume, 40 - 3 * tick) << tick;
        EXPECT_EQ(Voice().period, period + 64 * tick) << tick;
    }
    Tick(4);  // row 1: both have ended
    EXPECT_EQ(Voice().volume, 31);
    EXPECT_EQ(Voice().period, period + 64 * 3);
    EXPECT_EQ(TrackerOf(&Voice()).secondCommand, 0);
}

TEST_F(SecondCommand, OneShotEndsOnlyItselfAndToneSlideHoldsTheNote)
{
    // Row 0 starts a note; row 1 slides toward a note two semitones up from a
    // second command while its first effect, a volume slide, runs on; the
    // second's set volume on row 2 ends itself, not the vibrato beside it.
    SetPattern(0, Pattern(3)
                      .Add(0, {.instrument = 1, .note = 61})
                      .Add(1, {.effect = VolumeSlide, .param = 0x20, .instrument = 0, .note = 63,
                               .second = TonePortamento, .secondParam = 0x10})
                      .Add(2, {.effect = Vibrato, .param = 0x44, .second = SetVolume, .secondParam = 10})
                      .Bytes());
    Tick(4);
    const uint16_t start = Voice().period;
    Voice().restarted = 0;
    Tick();  // row 1's first tick: no restart, the target set
    EXPECT_EQ(Voice().restarted, 0);
    EXPECT_EQ(Voice().portaTarget, start - 512);
    EXPECT_EQ(Voice().period, start);
    Tick();
    EXPECT_EQ(Voice().period, start - 256);
    EXPECT_EQ(Voice().volume, 42);
    Tick(2);
    EXPECT_EQ(Voice().period, start - 512);  // reached and held
    EXPECT_EQ(Voice().volume, 46);
    Tick();  // row 2
    EXPECT_EQ(Voice().volume, 10);
    EXPECT_EQ(TrackerOf(&Voice()).secondCommand, 0);
    EXPECT_EQ(Voice().effectCommand, Vibrato);
    Tick(2);  // the wave is read before it moves: its second tick is off the note
    EXPECT_NE(Voice().period, start - 512);
}

}  // namespace
}  // namespace tessel::test
