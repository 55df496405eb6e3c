// The effects that go through the pitch tables: arpeggio, vibrato, tremolo and
// finetune, and the periods and steps that notes and pitch bends give.
#include <vector>

#include "effect_fixture.h"
#include "sequencer/events.h"

namespace tessel::test {
namespace {

using PitchEffects = EffectFixture;

TEST_F(PitchEffects, ArpeggioCyclesThroughItsOffsets)
{
    Voice().period = Voice().basePeriod = 15360;
    Voice().effectCommand = Arpeggio;
    // The nibbles are offsets of 3 and 7 semitones. The tick modulo 3 picks the plain note, the
    // first offset or the second.
    Voice().effectParam = 0x37;
    std::vector<int> periods;
    for (unsigned tick = 0; tick < 6; ++tick) {
        RunAt(tick);
        periods.push_back(Voice().period);
    }
    // 32768 * 2^(-3/12) = 27554 and 32768 * 2^(-7/12) = 21870.
    int third = 15360 * 27554 / 32768, fifth = 15360 * 21870 / 32768;
    // The divisions round down, giving 12915 and 10251. Each is taken from the base period, so the
    // offsets do not build up from tick to tick.
    EXPECT_EQ(periods, (std::vector<int>{15360, third, fifth, 15360, third, fifth}));
    EXPECT_EQ(Voice().basePeriod, 15360);
}

TEST_F(PitchEffects, VibratoAdvancesBeforeItPlays)
{
    // The high nibble is the speed and the low one the depth; a zero nibble keeps the remembered
    // one. The position advances first and wraps at 64, then the wave value times the depth,
    // shifted right by 3, is added to the base period. For 0x48 from position 0 that is 97 * 8 >>
    // 3 = 97 at position 4.
    struct Case {
        uint8_t waveform, position, params, param;
        unsigned tick;
        int offset;
        uint8_t positionAfter;
    };
    for (Case c : {Case{0, 0, 0x00, 0x48, 1, 97, 4},      // sine at 4
                   Case{0, 0, 0x00, 0x48, 0, 0, 0},       // first tick: nothing
                   Case{0, 30, 0x00, 0x43, 1, -19, 34},   // -49 * 3 >> 3, arithmetic
                   Case{1, 60, 0x00, 0x48, 1, 255, 0},    // ramp, wrapping to position 0
                   Case{1, 0, 0x00, 0x18, 1, 247, 1},     // ramp: 255 - 8
                   Case{2, 40, 0x00, 0x18, 1, -255, 41},  // square, lower half
                   Case{3, 0, 0x00, 0x48, 1, 97, 4},      // waveform 3 plays the sine
                   Case{0, 0, 0x48, 0x00, 1, 97, 4},      // both nibbles remembered
                   Case{0, 0, 0x41, 0x08, 1, 97, 4}}) {   // depth replaced, speed kept
        Restart();
        Voice().period = Voice().basePeriod = 5000;
        Voice().vibratoWaveform = c.waveform;
        Voice().vibratoPosition = c.position;
        Voice().vibratoParams = c.params;
        Run(Vibrato, c.param, c.tick);
        EXPECT_EQ(Voice().period, 5000 + c.offset) << int(c.waveform) << " " << int(c.position);
        EXPECT_EQ(Voice().vibratoPosition, c.positionAfter);
        // An unchanged base keeps the pitch swinging around the note instead of drifting.
        EXPECT_EQ(Voice().basePeriod, 5000);
    }
}

TEST_F(PitchEffects, TremoloStaysWithinTheVolumeRange)
{
    // Tremolo moves like vibrato but shifts by 6 and adds to the base volume. The shift rounds
    // down, so the lower half of the square gives -255 * 15 >> 6 = -60 where the upper half gives
    // 59.
    struct Case {
        uint8_t waveform, position, param, baseVolume, volume;
    };
    for (Case c : {Case{0, 0, 0x4F, 32, 32 + 97 * 15 / 64},  // sine at 4: 22
                   Case{2, 0, 0x4F, 32, 64},                 // 32 + 59, held at 64
                   Case{2, 32, 0x4F, 32, 0},                 // 32 - 60 wraps: held at 0
                   Case{0, 30, 0x44, 40, 36}}) {             // sine at 34: -49 * 4 >> 6 = -4
        Restart();
        Voice().baseVolume = c.baseVolume;
        Voice().tremoloWaveform = c.waveform;
        Voice().tremoloPosition = c.position;
        Run(Tremolo, c.param, 1);
        EXPECT_EQ(Voice().volume, c.volume) << int(c.waveform) << " " << int(c.position);
        EXPECT_EQ(Voice().baseVolume, c.baseVolume);
    }
}

TEST_F(PitchEffects, FinetuneSetsTheRate)
{
    // Argument 1 raises the rate by 1/96 of an octave, from 8363 to 8423. Argument 15 counts as -1
    // and gives 8302. Both start from 8363, so the second run does not build on the first.
    Run(tessel::Extended, 0x51, 0);
    EXPECT_EQ(Voice().c4Speed, 8363u * 33005 / 32768);
    EXPECT_TRUE(Cleared());
    Run(tessel::Extended, 0x5F, 0);
    EXPECT_EQ(Voice().c4Speed, 8363u * 32532 / 32768);
}

class NotePitch : public SongFixture {};

TEST_F(NotePitch, RowNotesSetPeriodsInBothModes)
{
    // Without the flag a semitone is 256 units, so the octave from note 60 to 72 goes from 15360
    // to 12288. With Amiga periods an octave halves the value, 6848 to 3424.
    for (uint8_t flags : {uint8_t(0), SONG_AMIGA_PERIODS}) {
        Restart();
        RowSong(2, {0}, 0);
        engine.song.songFlags |= flags;
        AddInstrument(0, 1);
        SetPattern(0, Pattern(1)
                          .Add(0, {.channel = 0, .instrument = 1, .note = 61})
                          .Add(0, {.channel = 1, .effect = TonePortamento, .param = 1,
                                   .instrument = 1, .note = 73})
                          .Bytes());
        // Channel 1 needs a pitch to slide from. Its note sets only the target, and the first tick
        // does not slide, so the base stays at 7000.
        Channel(1).period = Channel(1).basePeriod = 7000;
        Tick();
        uint16_t c5 = flags ? 6848 : 15360;
        EXPECT_EQ(Channel(0).period, c5);
        EXPECT_EQ(Channel(0).basePeriod, c5);
        // C5 speed 8363 at 22050 Hz: the same step in both modes.
        EXPECT_EQ(Channel(0).stepInteger, 0);
        // The step is the sample rate over the output rate in 65536ths: 8363 * 65536 / 22050 =
        // 24856, less than one whole sample per output sample.
        EXPECT_EQ(Channel(0).stepFraction, 8363u * 65536 / 22050);
        EXPECT_EQ(Channel(1).portaTarget, flags ? 3424 : 12288);
        EXPECT_EQ(Channel(1).basePeriod, 7000);
    }
}

TEST_F(NotePitch, EventNotesAndBends)
{
    engine.song.channelCount = 2;
    engine.song.songFlags = 0;
    engine.playing = 1;
    AddInstrument(0, 1);
    // Static storage lets the lambda reach the block without a capture.
    static std::vector<uint8_t> block;
    // Channel 0: note 60 bent down 256 units; channel 1: note 61 plain.
    block = {0x40, 0, 0, 0x00, 72, 64, 0x41, 0, 0, 0x01, 73, 64, 0x40, 4, 0x00, 0xFF, 0x80, 0, 0};
    engine.streamCallback = [](VoiceRecord*, void*, uint32_t) -> void* { return block.data(); };
    Tick();
    EXPECT_EQ(Channel(0).period, 15360);
    EXPECT_EQ(Channel(0).basePeriod, 15360);
    EXPECT_EQ(Channel(1).period, 15360 - 256);
    // A bend of -256 is one semitone up, so note 60 bent must step exactly like note 61 plain. The
    // bend goes into the step alone, which is why channel 0 still shows the unbent period.
    EXPECT_EQ(Channel(0).stepFraction, Channel(1).stepFraction);
    EXPECT_EQ(Channel(0).stepInteger, Channel(1).stepInteger);
}

}  // namespace
}  // namespace tessel::test
