#include <cmath>

#include "engine_fixture.h"
#include "formats/loader.h"
#include "formats/playback.h"
#include "sequencer/pitch.h"

using namespace tessel;

namespace {

class PitchTest : public EngineTest {
protected:
    // Instrument 0 with one sample at the given C5 speed, on voice 0.
    SampleRecord* WithSample(uint32_t c5Speed)
    {
        InstrumentRecord* instrument = NewInstrument(0, 1);
        SampleRecord* sample = InstrumentSample(instrument, 0);
        sample->c5Speed = c5Speed;
        engine.song.channelCount = 1;
        voice().instrument = 0;
        return sample;
    }
    VoiceRecord& voice() { return engine.voices[0]; }
};

TEST_F(PitchTest, TablesAgreeWithTheirFormulas)
{
    for (int n = 0; n < 120; ++n) {
        long expected = std::lround(6848 * std::pow(2.0, (60 - n) / 12.0));
        if (expected > 65280) expected = 65280;
        if (n == 110 || n == 117) expected += 1;  // the table's own two values
        EXPECT_EQ(periodTable[n], expected) << n;
    }
    EXPECT_EQ(periodTable[110], 382);
    EXPECT_EQ(periodTable[117], 255);
    for (int i = 0; i < 768; ++i)
        EXPECT_EQ(linearTable[i], static_cast<int>(32768 * std::pow(2.0, i / 768.0))) << i;
    EXPECT_EQ(linearTable[768], 65280);
    for (int n = 0; n < 16; ++n)
        EXPECT_EQ(semitoneRatio[n], std::lround(32768 * std::pow(2.0, -n / 12.0))) << n;
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(vibratoWaveforms[0][i], i < 32 ? vibratoWaveforms[0][i % 32]
                                                 : -vibratoWaveforms[0][i - 32]);
        EXPECT_EQ(vibratoWaveforms[1][i], i < 32 ? 255 - 8 * i : -8 * (i - 32));
        EXPECT_EQ(vibratoWaveforms[2][i], i < 32 ? 255 : -255);
    }
    EXPECT_EQ(vibratoWaveforms[0][16], 255);
    EXPECT_EQ(finetuneRatio[7], 34468);
    EXPECT_EQ(finetuneRatio[8], 30929);
}

TEST_F(PitchTest, NoteSixtySameStepInBothModes)
{
    const uint16_t fraction = static_cast<uint16_t>(8363ull * 65536 / 22050);
    WithSample(8363);
    voice().c4Speed = 8363;
    engine.song.songFlags = SONG_AMIGA_PERIODS | SONG_ROW_PATTERNS;
    uint16_t amiga = NoteToPeriod(&voice(), 60);
    EXPECT_EQ(amiga, 6848);
    UpdateStep(&voice(), amiga);
    EXPECT_EQ(voice().stepInteger, 0);
    EXPECT_EQ(voice().stepFraction, fraction);

    engine.song.songFlags = SONG_ROW_PATTERNS;
    uint16_t linear = NoteToPeriod(&voice(), 60);
    EXPECT_EQ(linear, 15360);
    voice().stepFraction = 0;
    UpdateStep(&voice(), linear);
    EXPECT_EQ(voice().stepInteger, 0);
    EXPECT_EQ(voice().stepFraction, fraction);
}

TEST_F(PitchTest, LinearCheckValues)
{
    voice().c4Speed = 8363;
    // Note 72, one octave up: 2 * 8363 Hz.
    UpdateStep(&voice(), NoteToPeriod(&voice(), 72));
    EXPECT_EQ(voice().stepInteger, 0);
    EXPECT_EQ(voice().stepFraction, static_cast<uint16_t>(16726ull * 65536 / 22050));
    // Note 119 at 44100 Hz.
    engine.mixRate = 44100;
    EXPECT_EQ(NoteToPeriod(&voice(), 119), 256);
    UpdateStep(&voice(), 256);
    uint32_t f = static_cast<uint32_t>(8363ull * (1u << 20) / linearTable[64]);
    EXPECT_EQ(voice().stepInteger, 5);
    EXPECT_EQ(voice().stepFraction, static_cast<uint16_t>(uint64_t{f % 44100} * 65536 / 44100));
    // r = 3070 and 3071 round up to the last divisor; the top octave halves the speed.
    engine.mixRate = 8000;
    UpdateStep(&voice(), 3072 * 2 + 3071);
    uint32_t top = static_cast<uint32_t>((8363ull << 18) / 65280);
    EXPECT_EQ(voice().stepInteger, top / 8000);
    UpdateStep(&voice(), 64512);
    EXPECT_EQ(voice().stepInteger, 0);
    EXPECT_EQ(voice().stepFraction,
              static_cast<uint16_t>(uint64_t{4181 / 32768u % 8000} * 65536 / 8000));
}

TEST_F(PitchTest, AmigaPeriodsFollowTheSample)
{
    engine.song.songFlags = SONG_AMIGA_PERIODS;
    SampleRecord* sample = WithSample(16726);
    EXPECT_EQ(NoteToPeriod(&voice(), 60), 3424);
    voice().c4Speed = 1;  // ignored in Amiga mode
    UpdateStep(&voice(), 3424);
    EXPECT_EQ(voice().stepFraction, static_cast<uint16_t>(16726ull * 65536 / 22050));
    sample->c5Speed = 0;
    EXPECT_EQ(NoteToPeriod(&voice(), 60), 6848);
    EXPECT_EQ(uint32_t{sample->c5Speed}, 8363u);
    for (unsigned n = 0; n <= 20; ++n) EXPECT_EQ(NoteToPeriod(&voice(), n), 65280) << n;
    // No sample for the note, or no instrument: the table value.
    InstrumentSample(engine.song.instrumentTable[0], 0)->c5Speed = 16726;
    engine.song.instrumentTable[0]->sampleMap[60] = 1;
    EXPECT_EQ(NoteToPeriod(&voice(), 60), 6848);
    voice().instrument = NO_INSTRUMENT;
    EXPECT_EQ(NoteToPeriod(&voice(), 61), 6464);
}

// With the MOD switch the notes a MOD's table covers play its periods; the
// others, and every note without the switch, the equal-tempered ones.
TEST_F(PitchTest, ModPeriodsOnlyWithTheirSwitchAndWithinTheirTable)
{
    engine.song.songFlags = SONG_AMIGA_PERIODS;
    WithSample(8363);
    struct Case {
        unsigned note;
        uint16_t modPeriod;
    };
    for (const Case& c : {Case{35, periodTable[35]}, Case{36, 1712 * 16}, Case{52, 678 * 16}, Case{83, 113 * 16},
                          Case{95, 57 * 16}, Case{96, periodTable[96]}}) {
        engine.playback.behaviours = PLAY_MOD_PERIODS;
        EXPECT_EQ(NoteToPeriod(&voice(), c.note), c.modPeriod) << c.note;
        engine.playback.behaviours = Behaviours{};
        EXPECT_EQ(NoteToPeriod(&voice(), c.note), periodTable[c.note]) << c.note;
    }
    // A finetuned sample scales the table period as it does the other.
    InstrumentSample(engine.song.instrumentTable[0], 0)->c5Speed = 8413;
    engine.playback.behaviours = PLAY_MOD_PERIODS;
    EXPECT_EQ(NoteToPeriod(&voice(), 52), 678u * 16 * 8363 / 8413);
    // Linear songs are not touched.
    engine.song.songFlags = 0;
    EXPECT_EQ(NoteToPeriod(&voice(), 52), 30720 - 256 * 52);
}

// With fine pitch the step is the exact frequency's, to within its last bit,
// for the lowest notes as for the highest; without it the frequency is first
// cut to whole hertz, which the lowest notes hear.
TEST_F(PitchTest, FinePitchStepFollowsTheExactFrequency)
{
    voice().c4Speed = 8363;
    struct Case {
        bool amiga;
        uint32_t period;
    };
    for (const uint32_t rate : {11025u, 44100u})
        for (const Case& c : {Case{true, 65280}, Case{true, 13696}, Case{true, 1814}, Case{true, 113},
                              Case{false, 30720}, Case{false, 30720 - 256 * 13}, Case{false, 15360},
                              Case{false, 256}}) {
            engine.mixRate = rate;
            engine.song.songFlags = c.amiga ? SONG_AMIGA_PERIODS : 0;
            const double frequency =
                c.amiga ? 8363.0 * 6848 / c.period : 8363.0 * std::pow(2.0, (15360.0 - c.period) / 3072);
            const double exact = frequency * 65536 / rate;
            engine.playback.behaviours = PLAY_FINE_PITCH;
            UpdateStep(&voice(), c.period);
            const double fine = voice().stepInteger * 65536.0 + voice().stepFraction;
            // The linear table's own rounding is a few parts in 100,000.
            EXPECT_NEAR(fine, exact, 1 + exact * (c.amiga ? 0 : 4e-5)) << c.amiga << " " << c.period;
            engine.playback.behaviours = Behaviours{};
            UpdateStep(&voice(), c.period);
            const double classic = voice().stepInteger * 65536.0 + voice().stepFraction;
            EXPECT_LE(classic, fine) << c.amiga << " " << c.period;
            if (!c.amiga && c.period == 30720) {
                // 261.34 Hz played as 261: 2.2 cents flat.
                EXPECT_GT(fine - classic, 0.001 * fine) << rate;
            }
        }
}

TEST_F(PitchTest, PeriodZeroKeepsTheStep)
{
    voice().stepInteger = 3;
    voice().stepFraction = 77;
    UpdateStep(&voice(), 0);
    EXPECT_EQ(voice().stepInteger, 3);
    EXPECT_EQ(voice().stepFraction, 77);
}

}  // namespace
