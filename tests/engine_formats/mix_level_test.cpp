// The tracker profile's mix level of a MOD: each channel beyond four takes its
// share of the output, so songs of many loud channels fit it as their trackers
// made them fit.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine_fixture.h"
#include "mod_builder.h"

using namespace tessel;

namespace {

constexpr uint32_t RATE = 44100;
constexpr unsigned SINE_BYTES = 256;

class MixLevel : public EngineTest {
protected:
    // A MOD of `channels` channels whose sample 1 is a looped full-scale sine;
    // channel c plays period periods[c] at volume 64 on row 0, every other
    // channel stays silent.
    int Load(unsigned channels, const std::vector<unsigned>& periods)
    {
        ModImage image;
        image.channels = channels;
        image.signature = channels == 4 ? "M.K." : channels < 10 ? std::to_string(channels) + "CHN"
                                                                 : std::to_string(channels) + "CH";
        image.samples[0] = {SINE_BYTES / 2, 0, 64, 0, SINE_BYTES / 2};
        for (unsigned c = 0; c < periods.size(); ++c) image.SetCell(0, 0, c, periods[c], 1, 0, 0);
        bytes = image.Bytes();
        for (unsigned i = 0; i < SINE_BYTES; ++i)
            bytes[bytes.size() - SINE_BYTES + i] =
                static_cast<uint8_t>(static_cast<int8_t>(std::lround(127 * std::sin(2 * M_PI * i / SINE_BYTES))));
        return LoadModule(bytes.data(), IO_MEMORY, static_cast<uint32_t>(bytes.size()));
    }

    // `frames` stereo 16-bit frames of the song from its start.
    static std::vector<int16_t> Render(uint32_t frames)
    {
        EXPECT_EQ(StartOfflineRender(MIX_STEREO | MIX_16BIT | MIX_INTERPOLATE, RATE), ENGINE_OK);
        EXPECT_EQ(StartMusic(), ENGINE_OK);
        std::vector<int16_t> out(2 * frames);
        EXPECT_EQ(RenderOffline(reinterpret_cast<uint8_t*>(out.data()), frames), ENGINE_OK);
        StopOfflineRender();
        return out;
    }

    static int Peak(const std::vector<int16_t>& pcm)
    {
        int peak = 0;
        for (int16_t v : pcm) peak = std::max(peak, std::abs(int{v}));
        return peak;
    }

    std::vector<uint8_t> bytes;
};

TEST_F(MixLevel, EightLoudChannelsFitTheOutput)
{
    ASSERT_EQ(Load(8, {428, 404, 381, 360, 339, 320, 302, 285}), ENGINE_OK);
    const std::vector<int16_t> pcm = Render(2 * RATE);
    unsigned clipped = 0;
    for (int16_t v : pcm) clipped += v >= 32767 || v <= -32767;
    EXPECT_EQ(clipped, 0u);
    EXPECT_GT(Peak(pcm), 12000) << "the song is loud";
}

TEST_F(MixLevel, ChannelCountSetsTheShareOfOneVoice)
{
    // One voice at full volume, first panned channel; its peak against that of
    // a four-channel song.
    const struct {
        unsigned channels;
        double share;
    } cases[] = {{4, 1.0}, {5, 51 / 64.0}, {6, 43 / 64.0}, {8, 0.5}, {16, 0.5}, {32, 0.5}};
    int fourChannelPeak = 0;
    for (const auto& c : cases) {
        for (uint8_t profile : {PROFILE_TRACKER, PROFILE_CLASSIC}) {
            ASSERT_EQ(SetPlaybackProfile(profile), ENGINE_OK);
            ASSERT_EQ(Load(c.channels, {428}), ENGINE_OK) << c.channels;
            const int peak = Peak(Render(RATE / 4));
            ASSERT_EQ(ReleaseSong(), ENGINE_OK);
            if (profile == PROFILE_CLASSIC) {
                EXPECT_NEAR(peak, fourChannelPeak, fourChannelPeak * 0.05)
                    << c.channels << " channels: the classic profile plays every count alike";
                continue;
            }
            if (c.channels == 4) fourChannelPeak = peak;
            // The voice volume counts in 64ths: one step either way.
            EXPECT_NEAR(peak, fourChannelPeak * c.share, fourChannelPeak / 64.0 + 1) << c.channels;
        }
    }
    EXPECT_GT(fourChannelPeak, 8000);
}

}  // namespace
