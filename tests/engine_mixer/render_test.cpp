// The two passes: ticks interleaved with the music across chunks, the read-back
// of music by the effects pass, and the mixer start.
#include <algorithm>
#include <cstring>

#include "mixer_fixture.h"

namespace tessel {
namespace {

// Each tick flips the one music voice between loud and silent, so the output
// shows where the ticks fell.
int ticks;
void FlipVolume()
{
    VoiceRecord& voice = engine.voices[engine.effectVoiceCount];
    voice.volume = (ticks++ % 2 == 0) ? 64 : 0;
}

TEST_F(MixerTest, TicksFallEverySamplesPerTickFramesAcrossChunks)
{
    Start(MIX_STEREO | MIX_16BIT);
    static const int8_t level[8] = {100, 100, 100, 100, 100, 100, 100, 100};
    Voice(0, level, 4, 0);
    ticks = 0;
    mixerTick = FlipVolume;
    engine.samplesToTick = 0;
    // Uneven call sizes, and chunks of 4096 inside the long one.
    const uint32_t sizes[] = {1000, 9000, 333, 4096};
    uint32_t at = 0;
    for (uint32_t frames : sizes) {
        RenderMusic(ring.data() + at * 4, frames);
        at += frames;
    }
    ASSERT_EQ(ticks, static_cast<int>((at + 440) / 441));
    for (uint32_t frame = 0; frame < at; ++frame) {
        const bool loud = (frame / 441) % 2 == 0;
        ASSERT_EQ(Sample16(frame, 0) != 0, loud) << frame;
    }
    EXPECT_EQ(engine.samplesToTick, (441 - at % 441) % 441);
}

TEST_F(MixerTest, EffectsPassReadsTheMusicBackAndAddsEffectVoices)
{
    struct Case {
        uint32_t options;
        bool packed;
    };
    static const int8_t level[8] = {50, 50, 50, 50, 50, 50, 50, 50};
    for (const Case& c : {Case{MIX_STEREO | MIX_16BIT, false}, Case{MIX_STEREO | MIX_16BIT, true},
                          Case{MIX_16BIT, false}, Case{MIX_STEREO | MIX_UNSIGNED8, false},
                          Case{MIX_UNSIGNED8, false}, Case{MIX_STEREO | MIX_UNSIGNED8, true}}) {
        SetUp();
        engine.effectVoiceCount = 1;
        Start(c.options, c.packed);
        const uint32_t channels = (c.options & MIX_STEREO) ? 2 : 1;
        const uint32_t bytes = channels * ((c.options & MIX_16BIT) ? 2 : 1);
        Voice(1, level, 4, 0).pan = 0;
        engine.playing = 1;
        RenderMusic(ring.data(), 3000);
        std::vector<uint8_t> music(ring.begin(), ring.begin() + 3000 * bytes);
        RenderEffects(ring.data(), 3000);
        EXPECT_EQ(std::vector<uint8_t>(ring.begin(), ring.begin() + 3000 * bytes), music) << c.options;

        VoiceRecord& effect = Voice(0, level, 4, 0);
        effect.ownerStamp = 7;
        effect.pan = 64;
        RenderEffects(ring.data(), 3000);
        // The music stays on the left, the effect joins it on the right.
        for (uint32_t i = 0; i < 3000 * bytes; i += bytes) {
            if (channels == 2) {
                ASSERT_EQ(ring[i], music[i]) << c.options;
                ASSERT_NE(ring[i + bytes - 1], music[i + bytes - 1]) << c.options;
            } else {
                ASSERT_NE(ring[i + bytes - 1], music[i + bytes - 1]) << c.options;
            }
        }
        // Stopped music is not read back.
        engine.playing = 0;
        effect.active = 0;
        RenderEffects(ring.data(), 3000);
        const uint8_t silence = (c.options & MIX_16BIT) ? 0 : 0x80;
        for (uint32_t i = 0; i < 3000 * bytes; ++i)
            ASSERT_EQ(ring[i], silence) << c.options;
    }
}

// 16-bit packed music is mixed straight into an aligned destination; an odd
// one goes through the accumulators and must come out the same.
TEST_F(MixerTest, PackedMusicIsTheSameMixedInPlaceOrThroughTheAccumulators)
{
    Start(MIX_STEREO | MIX_16BIT, true);
    int8_t data[64];
    for (int i = 0; i < 64; ++i)
        data[i] = static_cast<int8_t>((i * 37) % 200 - 100);
    constexpr uint32_t FRAMES = 5000;
    std::vector<uint8_t> renders[2];
    for (uint32_t offset : {0u, 1u}) {
        ticks = 0;
        mixerTick = FlipVolume;
        engine.samplesToTick = 0;
        VoiceRecord& forward = Voice(0, data, 10, 0x1A3, SAMPLE_LOOP);
        VoiceRecord& pingPong = Voice(1, data, 12, 0x2F1, SAMPLE_LOOP | SAMPLE_PINGPONG);
        forward.loopStart = 3;
        pingPong.loopStart = 5;
        pingPong.pan = 10;
        for (VoiceRecord* voice : {&forward, &pingPong}) {
            voice->position = 0;
            voice->positionFraction = 0;
        }
        std::fill(ring.begin(), ring.end(), uint8_t{0x55});
        RenderMusic(ring.data() + offset, FRAMES);
        renders[offset].assign(ring.begin() + offset, ring.begin() + offset + FRAMES * 4);
        ASSERT_NE(renders[offset], std::vector<uint8_t>(FRAMES * 4, 0x55));
    }
    EXPECT_EQ(renders[0], renders[1]);
}

// A pass's first heard voice stores its frames over whatever the buffers held
// and the later voices add; a voice that ends within the pass leaves silence
// behind it, and a pass with no voice is silent. With 8-bit values at step 1
// every voice's share is exact, so the mix must equal the sum of the voices
// rendered alone.
TEST_F(MixerTest, FirstVoiceOfAPassStoresAndTheOthersAdd)
{
    struct Family {
        uint32_t options;
        bool packed, shuffle;
    };
    static int8_t data[400];
    for (int i = 0; i < 400; ++i)
        data[i] = static_cast<int8_t>((i * 53) % 160 - 80);
    constexpr uint32_t FRAMES = 2000;  // passes of 441 frames
    // Slots 3, 2, 1 are mixed in this order: silent, ending at frame 300, looped.
    const auto render = [&](const Family& f, bool silent, bool ending, bool looped) {
        SetUp();
        Start(f.options, f.packed, f.shuffle);
        engine.samplesToTick = 0;
        if (silent)
            Voice(3, data, 390).volume = 0;
        if (ending)
            Voice(2, data + 50, 300).pan = 10;
        if (looped) {
            VoiceRecord& voice = Voice(1, data, 100, 256, SAMPLE_LOOP);
            voice.loopStart = 20;
            voice.pan = 50;
        }
        std::fill(mix.begin(), mix.end(), uint8_t{0x55});
        std::fill(ring.begin(), ring.end(), uint8_t{0x55});
        RenderMusic(ring.data(), FRAMES);
        const uint32_t channels = (f.options & MIX_STEREO) ? 2 : 1;
        std::vector<int> samples(FRAMES * channels);
        for (uint32_t i = 0; i < FRAMES * channels; ++i)
            samples[i] = Sample16(i / channels, i % channels, channels);
        return samples;
    };
    for (const Family& f : {Family{MIX_STEREO | MIX_16BIT, false, false}, Family{MIX_16BIT, false, false},
                            Family{MIX_STEREO | MIX_16BIT, true, false}, Family{MIX_STEREO | MIX_16BIT, true, true}}) {
        const std::vector<int> none = render(f, false, false, false);
        EXPECT_EQ(std::count(none.begin(), none.end(), 0), static_cast<std::ptrdiff_t>(none.size()))
            << f.options << f.packed << f.shuffle;
        EXPECT_EQ(render(f, true, false, false), none) << f.options << f.packed << f.shuffle;
        const std::vector<int> ending = render(f, false, true, false);
        const std::vector<int> looped = render(f, false, false, true);
        ASSERT_NE(ending, none);
        ASSERT_NE(looped, none);
        EXPECT_EQ(render(f, true, true, false), ending) << f.options << f.packed << f.shuffle;
        std::vector<int> sum(looped.size());
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] = ending[i] + looped[i];
        EXPECT_EQ(render(f, true, true, true), sum) << f.options << f.packed << f.shuffle;
        EXPECT_EQ(render(f, false, true, true), sum) << f.options << f.packed << f.shuffle;
    }
}

// The effects pass stores the music it reads back, clears what it does not
// read and the echo's send buffer, whatever the buffers held before.
TEST_F(MixerTest, EffectsPassOverOldBufferContentsEqualsItOverClearedOnes)
{
    static const int8_t level[8] = {40, 40, 40, 40, 40, 40, 40, 40};
    static int8_t click[64];
    for (int8_t& value : click)
        value = 100;
    EchoParams params = {0, 0, 50, 8000, {{100, 40}, {110, 30}, {220, 20}, {330, 10}, {440, 10}, {550, 10}}};
    for (bool packed : {false, true}) {
        std::vector<uint8_t> renders[2];
        for (uint8_t old : {uint8_t{0}, uint8_t{0x55}}) {
            SetUp();
            engine.effectVoiceCount = 1;
            Start(MIX_STEREO | MIX_16BIT, packed);
            SetEcho(&params);
            engine.playing = 1;
            Voice(1, level, 4, 0);
            Voice(0, click, 32).ownerStamp = 7;
            RenderMusic(ring.data(), 6000);
            const std::vector<uint8_t> music(ring.begin(), ring.begin() + 24000);
            std::fill(mix.begin(), mix.end(), old);
            RenderEffects(ring.data(), 3000);
            // The song ends a third into the next span: the rest is effects
            // and echo over silence.
            engine.playing = 0;
            engine.mixer.songEnded = 1;
            engine.mixer.songEndFrame = engine.mixer.effectsFrames + 1000;
            std::fill(mix.begin(), mix.end(), old);
            RenderEffects(ring.data() + 12000, 3000);
            renders[old != 0].assign(ring.begin(), ring.begin() + 24000);
            ASSERT_NE(renders[old != 0], music) << packed;
        }
        EXPECT_EQ(renders[1], renders[0]) << packed;
    }
}

TEST_F(MixerTest, StartMixerChoosesTheModeAndRefusesBadCounts)
{
    struct Case {
        uint32_t options;
        bool packed;
        uint8_t mode;
        const MixFamily* family;
    };
    for (const Case& c : {Case{0x07, false, 0x07, &stereoFamily}, Case{0x07, true, 0x45, &packedFamily},
                          Case{0x06, true, 0x06, &monoFamily}, Case{0x80, false, 0x82, &monoFamily},
                          Case{0x85, true, 0xC5, &packedFamily}}) {
        SetUp();
        Start(c.options, c.packed);
        EXPECT_EQ(engine.mixerMode, c.mode) << c.options;
        EXPECT_EQ(engine.mixFamily, c.family) << c.options;
        EXPECT_EQ(ring[176399], (c.options & MIX_UNSIGNED8) ? 0x80 : 0);
        EXPECT_EQ(StartMixer(nullptr, c.options, 40), ERR_BUSY);
        EXPECT_EQ(StopMixer(), ENGINE_OK);
        EXPECT_EQ(StopMixer(), ERR_BUSY);
    }
    engine.song.channelCount = 0;
    EXPECT_EQ(StartMixer(nullptr, 7, 40), ERR_BUSY);
    engine.song.channelCount = 60;
    engine.effectVoiceCount = 5;
    EXPECT_EQ(StartMixer(nullptr, 7, 40), ERR_TOO_MANY_VOICES);
    // The tick length follows the rate and the tempo.
    engine.effectVoiceCount = 0;
    engine.mixRate = 44100;
    engine.player.tempo = 125;
    ASSERT_EQ(StartMixer(nullptr, 7, 40), ENGINE_OK);
    EXPECT_EQ(engine.samplesPerTick, 882);
}

}  // namespace
}  // namespace tessel
