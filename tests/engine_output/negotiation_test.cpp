// The format negotiation, the latency clamp and the options the open leaves.
#include "output_fixture.h"

using namespace tessel;

namespace {

TEST_F(OutputTest, LatencyIsClampedToFiveAndNineHundredNinetyFive)
{
    const struct {
        uint32_t requested, kept;
    } cases[] = {{1, 5}, {5, 5}, {40, 40}, {995, 995}, {2000, 995}};
    for (const auto& c : cases) {
        ASSERT_EQ(OpenOutput(nullptr, MIX_STEREO | MIX_16BIT, c.requested), ENGINE_OK);
        EXPECT_EQ(engine.output.outputLatency, c.kept) << c.requested;
        ASSERT_EQ(CloseOutput(), ENGINE_OK);
    }
}

TEST_F(OutputTest, RequestedRateSnapsToAMultipleOf11025)
{
    // The switch lies halfway between neighbouring rates: 33075 goes up to 44100 and 33074 down to
    // 22050, and 16537.5 splits the lower pair. Being a multiple of 11025 is not enough, as 33075
    // shows, and a request below 11025 is raised to it.
    const struct {
        uint32_t requested, rate;
    } cases[] = {{48000, 44100}, {33075, 44100}, {33074, 22050}, {30000, 22050}, {16538, 22050},
                 {16537, 11025}, {8269, 11025},  {8268, 11025},  {4000, 11025}};
    for (const auto& c : cases) {
        engine.mixRate = c.requested;
        ASSERT_EQ(OpenOutput(nullptr, MIX_STEREO | MIX_16BIT, 40), ENGINE_OK);
        EXPECT_EQ(engine.mixRate, c.rate) << c.requested;
        EXPECT_EQ(engine.output.outputFormat.samplesPerSec, c.rate) << c.requested;
        EXPECT_EQ(engine.output.bufferLength, c.rate * 4) << c.requested;
        ASSERT_EQ(CloseOutput(), ENGINE_OK);
    }
}

TEST_F(OutputTest, DeviceTakingOnlyStereo8BitAt22050GetsTheListedTries)
{
    Wave().accepted = {{22050, 2, 8}};
    engine.mixRate = 44100;
    ASSERT_EQ(OpenOutput(nullptr, MIX_STEREO | MIX_16BIT | MIX_INTERPOLATE, 40), ENGINE_OK);
    // All rates are tried at 16 bits, halving from the requested one, before the width drops to 8;
    // the fifth try is accepted, so mono is never asked for.
    const std::vector<FormatTry> expected = {
        {44100, 2, 16}, {22050, 2, 16}, {11025, 2, 16}, {44100, 2, 8}, {22050, 2, 8}};
    EXPECT_EQ(Wave().queries, expected);
    const PcmFormat& f = engine.output.outputFormat;
    EXPECT_EQ(f.formatTag, 1);
    EXPECT_EQ(f.samplesPerSec, 22050u);
    EXPECT_EQ(f.blockAlign, 2);
    EXPECT_EQ(f.avgBytesPerSec, 44100u);
    // The 16-bit flag gives way to the unsigned one because the device took 8 bits, while the
    // interpolation flag passes through.
    EXPECT_EQ(engine.mixOptions, MIX_STEREO | MIX_INTERPOLATE | MIX_UNSIGNED8);
    EXPECT_EQ(engine.mixRate, 22050u);
}

TEST_F(OutputTest, OptionsZeroQueryOnlyMono8BitAndLeaveUnsigned8)
{
    Wave().accepted = {{11025, 1, 8}};
    engine.mixRate = 22050;
    ASSERT_EQ(OpenOutput(nullptr, 0, 40), ENGINE_OK);
    // The options are an upper limit: without flags neither stereo nor 16 bits is tried, and the
    // rate only goes down from 22050.
    const std::vector<FormatTry> expected = {{22050, 1, 8}, {11025, 1, 8}};
    EXPECT_EQ(Wave().queries, expected);
    EXPECT_EQ(engine.mixOptions, MIX_UNSIGNED8);
    EXPECT_EQ(engine.output.bufferLength, 11025u);
    // The looping buffer starts as 8-bit silence.
    ASSERT_NE(Wave().loop, nullptr);
    EXPECT_EQ(Wave().loop[0], 0x80);
    EXPECT_EQ(Wave().loop[11024], 0x80);
}

TEST_F(OutputTest, NoAcceptedFormatOpensNothing)
{
    Wave().accepted = {{48000, 2, 16}};
    engine.mixRate = 44100;
    EXPECT_EQ(OpenOutput(nullptr, MIX_STEREO | MIX_16BIT, 40), ERR_NO_FORMAT);
    // Three rates, two channel counts and two widths make 12; 48000 is not among the tries, so the
    // one accepted format is not found.
    EXPECT_EQ(Wave().queries.size(), 12u);
    EXPECT_EQ(Wave().opens, 0);
    EXPECT_EQ(engine.outputRunning, 0);
    EXPECT_EQ(engine.output.timerId, nullptr);
}

TEST_F(OutputTest, ProbeReportsWhatTheKindOffers)
{
    Wave().capsChannels = 1;
    // The single channel rules out stereo, and the 2M16 bit, 22.05 kHz mono at 16 bits, is enough
    // for the 16-bit option.
    Wave().capsFormats = platform::WAVE_FORMAT_1M08 | platform::WAVE_FORMAT_2M16;
    EXPECT_EQ(ProbeOutputDriver(DRIVER_WAVEOUT), ENGINE_OK);
    EXPECT_EQ(engine.mixOptions, MIX_16BIT);
    EXPECT_EQ(ProbeOutputDriver(DRIVER_NONE), ENGINE_OK);
    EXPECT_EQ(engine.mixOptions, MIX_STEREO | MIX_16BIT);
    // Without DirectSound, kind 12 has no driver and kind 0 falls to the wave device.
    EXPECT_EQ(ProbeOutputDriver(DRIVER_DIRECTSOUND), ERR_NO_DRIVER);
    EXPECT_EQ(ProbeOutputDriver(DRIVER_ANY), ENGINE_OK);
    EXPECT_EQ(engine.mixOptions, MIX_16BIT);
    EXPECT_EQ(ProbeOutputDriver(7), ERR_NO_DRIVER);
    // With the wave device failing too, kind 0 ends at the silent driver, which gives the same
    // options as DRIVER_NONE above.
    Wave().capsFail = true;
    EXPECT_EQ(ProbeOutputDriver(DRIVER_WAVEOUT), ERR_NO_DRIVER);
    EXPECT_EQ(ProbeOutputDriver(DRIVER_ANY), ENGINE_OK);
    EXPECT_EQ(engine.mixOptions, MIX_STEREO | MIX_16BIT);
}

TEST_F(OutputTest, ProbeOfDirectSoundRejectsAnEmulatedDeviceAndReleasesItAll)
{
    engine.output.directSound = FakeDsBackend();
    // The wave device is made mono 8-bit so that the options tell who answered: both flags mean
    // DirectSound, 0 means the wave device.
    Wave().capsChannels = 1;
    Wave().capsFormats = platform::WAVE_FORMAT_1M08;
    EXPECT_EQ(ProbeOutputDriver(DRIVER_DIRECTSOUND), ENGINE_OK);
    EXPECT_EQ(engine.mixOptions, MIX_STEREO | MIX_16BIT);
    // Nothing made for a probe may stay alive, on success or, as checked again below, after a
    // rejection.
    EXPECT_EQ(Ds().liveObjects + Ds().liveBuffers, 0);
    Ds().emulated = true;
    EXPECT_EQ(ProbeOutputDriver(DRIVER_DIRECTSOUND), ERR_NO_DRIVER);
    EXPECT_EQ(ProbeOutputDriver(DRIVER_ANY), ENGINE_OK);
    EXPECT_EQ(engine.mixOptions, 0);
    EXPECT_EQ(Ds().liveObjects + Ds().liveBuffers, 0);
}

}  // namespace
