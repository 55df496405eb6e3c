// Volume and pan envelopes, key-off and fadeout.
#include <vector>

#include "song_fixture.h"

namespace tessel::test {
namespace {

class Envelopes : public SongFixture {
protected:
    void SetUp() override
    {
        SongFixture::SetUp();
        RowSong(1, {0}, 0);
        engine.playing = 0;  // the pass runs whether or not a song plays
        instrument = AddInstrument(0, 1);
        VoiceRecord& voice = Channel(0);
        voice.instrument = 0;
        voice.note = 60;
        ResetEnvelopes(&voice);
    }
    void VolumePoints(std::vector<EnvelopePoint> points, uint8_t flags)
    {
        for (size_t i = 0; i < points.size(); ++i) instrument->volumeEnvelope[i] = points[i];
        instrument->envelopeFlags = flags;
        instrument->envelopeLast = static_cast<uint8_t>(points.size() - 1);
    }
    // The volume level after each of `ticks` passes.
    std::vector<int> Levels(unsigned ticks)
    {
        std::vector<int> levels;
        for (unsigned i = 0; i < ticks; ++i) {
            RunEnvelopes();
            levels.push_back(Channel(0).volumeEnvelope);
        }
        return levels;
    }
    InstrumentRecord* instrument = nullptr;
};

TEST_F(Envelopes, SinglePointEnvelopeKeepsTheResetLevels)
{
    VolumePoints({{0, 10}}, 0x11);
    instrument->panEnvelope[0] = {0, 60};
    instrument->envelopeLast = 0;
    EXPECT_EQ(Levels(3), (std::vector<int>{16384, 16384, 16384}));
    EXPECT_EQ(Channel(0).panEnvelope, 8192);
}

TEST_F(Envelopes, TwoPointsFallLinearlyAndHold)
{
    VolumePoints({{0, 64}, {10, 0}}, 0x01);
    std::vector<int> levels = Levels(12);
    EXPECT_EQ(Channel(0).volumeEnvelopeSlope, uint16_t(-1638));
    EXPECT_EQ(levels[0], 14746);
    EXPECT_EQ(levels[9], 16384 - 10 * 1638);
    EXPECT_EQ(levels[11], 4);
}

TEST_F(Envelopes, SustainHoldsUntilKeyOff)
{
    VolumePoints({{0, 0}, {4, 64}, {8, 32}}, 0x03);
    instrument->envelopeSustain = 1;
    // Reset level 64 plus one slope step, then the rise from point 0 to point 1.
    EXPECT_EQ(Levels(4), (std::vector<int>{4096, 8192, 12288, 16384}));
    EXPECT_EQ(Levels(3), (std::vector<int>{16384, 16384, 16384}));
    Channel(0).note = KEY_OFF;
    EXPECT_EQ(Levels(6), (std::vector<int>{14336, 12288, 10240, 8192, 8192, 8192}));
}

TEST_F(Envelopes, LoopBackToTheSustainPointHolds)
{
    VolumePoints({{0, 64}, {2, 32}, {4, 0}}, 0x07);
    instrument->envelopeSustain = 1;
    instrument->envelopeLoopStart = 1;
    instrument->envelopeLoopEnd = 2;
    Levels(3);
    EXPECT_EQ(Channel(0).volumeEnvelopePoint, 1);
    std::vector<int> held = Levels(3);
    EXPECT_EQ(held, (std::vector<int>(3, held[0])));
    // Released: the loop runs between points 1 and 2.
    Channel(0).note = KEY_OFF;
    EXPECT_EQ(Levels(6), (std::vector<int>{4096, 0, 4096, 0, 4096, 0}));
}

TEST_F(Envelopes, PanEnvelopeUsesTheHighNibbles)
{
    instrument->panEnvelope[0] = {0, 32};
    instrument->panEnvelope[1] = {4, 64};
    instrument->envelopeFlags = 0x10;
    instrument->envelopeLast = 0x10;
    RunEnvelopes();
    RunEnvelopes();
    EXPECT_EQ(Channel(0).panEnvelope, 8192 + 2 * 2048);
    EXPECT_EQ(Channel(0).volumeEnvelope, 16384);
}

TEST_F(Envelopes, KeyOffWithAndWithoutVolumeEnvelope)
{
    // Without: silent on the same tick.
    Channel(0).note = KEY_OFF;
    RunEnvelopes();
    EXPECT_EQ(Channel(0).volumeEnvelope, 0);

    // With one and fadeout 0: the note keeps sounding at the envelope's level.
    Restart();
    VolumePoints({{0, 48}, {1, 48}}, 0x01);
    Channel(0).note = KEY_OFF;
    Levels(5);
    EXPECT_EQ(Channel(0).volumeEnvelope, 48 * 256);
    EXPECT_EQ(Channel(0).fadeVolume, 16384);
}

TEST_F(Envelopes, FadeoutSilencesAReleasedNote)
{
    instrument->fadeout = 1024;
    VolumePoints({{0, 64}, {1, 64}}, 0x01);
    Levels(2);
    EXPECT_EQ(Channel(0).fadeVolume, 16384);
    Channel(0).note = KEY_OFF;
    for (int tick = 1; tick <= 16; ++tick) {
        RunEnvelopes();
        EXPECT_EQ(Channel(0).fadeVolume, 16384 - tick * 1024);
    }
    // A fadeout larger than what is left ends at 0 instead of wrapping.
    Restart();
    instrument->fadeout = 60000;
    Channel(0).note = KEY_OFF;
    RunEnvelopes();
    EXPECT_EQ(Channel(0).fadeVolume, 0);
}

TEST_F(Envelopes, PointIndicesPastTheRecordStayInside)
{
    // An instrument with no samples: its record ends right after the fadeout, so a
    // read past the tenth pan point would leave the block.
    instrument = AddInstrument(1, 0);
    Channel(0).instrument = 1;
    for (unsigned i = 0; i < 10; ++i) instrument->panEnvelope[i] = {uint16_t(i), 40};
    instrument->envelopeFlags = 0x50;
    instrument->envelopeLast = 0xF0;
    instrument->envelopeLoopStart = 0xC0;
    instrument->envelopeLoopEnd = 0x90;
    for (int i = 0; i < 20; ++i) RunEnvelopes();
    EXPECT_LE(Channel(0).panEnvelopePoint, 9);
    EXPECT_EQ(Channel(0).panEnvelope, 40 * 256);
}

TEST_F(Envelopes, VoicesWithoutInstrumentAreLeftAlone)
{
    engine.effectVoiceCount = 1;
    VoiceRecord& effectVoice = engine.voices[0];
    effectVoice.instrument = NO_INSTRUMENT;
    effectVoice.note = KEY_OFF;
    effectVoice.volumeEnvelope = 16384;
    effectVoice.fadeVolume = 16384;
    RunEnvelopes();
    EXPECT_EQ(effectVoice.volumeEnvelope, 16384);
    EXPECT_EQ(effectVoice.fadeVolume, 16384);
}

}  // namespace
}  // namespace tessel::test
