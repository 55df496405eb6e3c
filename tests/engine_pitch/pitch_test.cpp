#include <cmath>

#include "engine_fixture.h"
#include "formats/loader.h"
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

TEST_F(PitchTest, PeriodZeroKeepsTheStep)
{
    voice().stepInteger = 3;
    voice().stepFraction = 77;
    UpdateStep(&voice(), 0);
    EXPECT_EQ(voice().stepInteger, 3);
    EXPECT_EQ(voice().stepFraction, 77);
}

}  // namespace
