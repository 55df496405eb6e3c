// A song that stops by itself is heard to its end, however far the music pass
// ran ahead of it; a pause by the application silences it at once.
#include <algorithm>

#include "mixer_fixture.h"
#include "output/output.h"

namespace tessel {
namespace {

constexpr uint32_t END_TICK = 40;
constexpr uint32_t END_FRAME = END_TICK * 441;
constexpr uint32_t FRAME_BYTES = 4;  // stereo 16-bit

// The song stops on its END_TICK-th tick, as the sequencer does at a song's end.
uint32_t songTicks;
void StopAtTheEnd()
{
    if (engine.playing == 1 && ++songTicks > END_TICK)
        engine.playing = 0;
}

class SongEndTest : public MixerTest {
protected:
    // One music voice that never falls silent, started like the sequencer's.
    void Song()
    {
        std::fill(std::begin(level), std::end(level), int8_t{60});
        VoiceRecord& voice = Voice(1, level, 64, 256, SAMPLE_LOOP);
        voice.ownerStamp = OWNER_MUSIC;
        engine.playing = 1;
        engine.samplesToTick = 0;
        songTicks = 0;
        mixerTick = StopAtTheEnd;
    }

    // The output callback over a one-second ring of 22,050 Hz stereo 16-bit,
    // music nearly a second ahead of the effects; `period` runs before each
    // period. Returns what the effects pass wrote, in order.
    std::vector<uint8_t> Live(size_t bytes, void (*period)(int))
    {
        OutputState& out = engine.output;
        out.bufferLength = 88200;
        out.outputFormat.blockAlign = FRAME_BYTES;
        const uint32_t margin = 16384, latency = 3528;
        out.musicCursor = out.effectsCursor = latency;
        engine.musicSynced = 1;
        std::vector<uint8_t> capture;
        uint64_t played = 0;
        for (int n = 0; capture.size() < bytes; ++n) {
            period(n);
            SyncMusicCursor();
            played += 1764 + (n % 3) * 40;
            const uint32_t p = static_cast<uint32_t>(played % out.bufferLength) / FRAME_BYTES * FRAME_BYTES;
            const uint32_t music = (p + out.bufferLength - margin) % out.bufferLength;
            const uint32_t effects = ((p + margin) % out.bufferLength + latency) % out.bufferLength;
            RenderRingSpan(RenderMusic, out.musicCursor, music, nullptr);
            out.musicCursor = music;
            const uint32_t from = out.effectsCursor;
            RenderRingSpan(RenderEffects, from, effects, nullptr);
            out.effectsCursor = effects;
            if (effects >= from) {
                capture.insert(capture.end(), ring.begin() + from, ring.begin() + effects);
            } else {
                capture.insert(capture.end(), ring.begin() + from, ring.begin() + out.bufferLength);
                capture.insert(capture.end(), ring.begin(), ring.begin() + effects);
            }
        }
        capture.resize(bytes);
        return capture;
    }

    // Frames [0, end) sound and the rest are silent.
    static void ExpectSoundUpTo(const std::vector<uint8_t>& output, uint32_t end)
    {
        for (size_t frame = 0; frame < output.size() / FRAME_BYTES; ++frame) {
            const uint8_t* at = output.data() + frame * FRAME_BYTES;
            const bool sound = std::any_of(at, at + FRAME_BYTES, [](uint8_t b) { return b != 0; });
            ASSERT_EQ(sound, frame < end) << "frame " << frame;
        }
    }

    int8_t level[96];
};

TEST_F(SongEndTest, OfflineRenderPlaysTheSongToItsEnd)
{
    for (uint32_t piece : {1024u, 50000u, 441u, 7u}) {
        SetUp();
        engine.effectVoiceCount = 1;
        ASSERT_EQ(StartOfflineRender(MIX_STEREO | MIX_16BIT, 22050), ENGINE_OK);
        Song();
        std::vector<uint8_t> out(size_t{30000} * FRAME_BYTES);
        for (uint32_t done = 0; done < 30000; done += piece)
            ASSERT_EQ(RenderOffline(out.data() + size_t{done} * FRAME_BYTES, std::min(piece, 30000 - done)),
                      ENGINE_OK);
        ExpectSoundUpTo(out, END_FRAME);
        StopOfflineRender();
    }
}

TEST_F(SongEndTest, LiveOutputPlaysTheSongToItsEnd)
{
    engine.effectVoiceCount = 1;
    Start(MIX_STEREO | MIX_16BIT);
    Song();
    ExpectSoundUpTo(Live(size_t{60000} * FRAME_BYTES, [](int) {}), END_FRAME);
}

// A pause silences the music where the effects pass stands, although the
// music pass has already rendered the song's end ahead of it.
uint64_t pausedAtFrame;
bool endRenderedAtPause;
void PauseAtPeriodFive(int period)
{
    if (period != 5)
        return;
    endRenderedAtPause = engine.mixer.songEnded != 0;
    StopMusic();
    pausedAtFrame = engine.mixer.effectsFrames;
}

TEST_F(SongEndTest, PauseSilencesAtTheEffectsCursor)
{
    engine.effectVoiceCount = 1;
    Start(MIX_STEREO | MIX_16BIT);
    Song();
    const std::vector<uint8_t> output = Live(size_t{40000} * FRAME_BYTES, PauseAtPeriodFive);
    EXPECT_TRUE(endRenderedAtPause);
    ASSERT_GT(pausedAtFrame, 0u);
    ASSERT_LT(pausedAtFrame, END_FRAME);
    ExpectSoundUpTo(output, static_cast<uint32_t>(pausedAtFrame));
}

}  // namespace
}  // namespace tessel
