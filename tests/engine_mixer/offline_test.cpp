// Offline rendering against the live callback's order of passes, the song
// length walk, and the WAV header.
#include <cstring>

#include "mixer_fixture.h"

namespace tessel {
namespace {

// Every tick moves the music voice's volume, so music rendered at the wrong
// place would show.
int tickCount;
void StepVolume()
{
    VoiceRecord& voice = engine.voices[engine.effectVoiceCount];
    // 7 and 45 share no factor, so the volume takes all 45 values from 20 to 64 before it repeats:
    // 20, 27, 34, 41, 48, 55, 62, 24 and so on.
    voice.volume = static_cast<uint8_t>(20 + (tickCount++ * 7) % 45);
}

class OfflineTest : public MixerTest {
protected:
    // Called after each start, so both renders begin with the same voices and with tickCount at 0;
    // otherwise the volume steps would differ between them.
    void Voices()
    {
        for (size_t i = 0; i < sizeof wave; ++i)
            wave[i] = static_cast<int8_t>((i * 37) % 200 - 100);
        VoiceRecord& music = Voice(1, wave, 4000, 300, SAMPLE_LOOP);
        music.loopStart = 1000;
        music.pan = 10;
        VoiceRecord& effect = Voice(0, wave, 3000, 180);
        effect.ownerStamp = 5;
        effect.pan = 50;
        engine.playing = 1;
        tickCount = 0;
        mixerTick = StepVolume;
    }
    int8_t wave[4100] = {};
};

TEST_F(OfflineTest, OfflineRenderEqualsTheLivePassOrder)
{
    engine.effectVoiceCount = 1;
    engine.mixRate = 22050;
    ASSERT_EQ(StartMixer(nullptr, MIX_STEREO | MIX_16BIT | MIX_INTERPOLATE, 40), ENGINE_OK);
    Voices();

    // The output callback over a one-second ring: music up to nearly a second
    // ahead of the playing position, effects just ahead of it.
    const uint32_t length = 88200, align = 4, margin = 16384, latency = 40 * 88200 / 1000;
    // Both cursors start at the same byte, so the first captured frame holds the first music frame
    // and the first effect frame.
    uint32_t musicCursor = latency, effectsCursor = latency;
    uint64_t played = 0;
    std::vector<uint8_t> capture;
    auto render = [&](int (*pass)(uint8_t*, uint32_t), uint32_t from, uint32_t to, bool keep) {
        auto piece = [&](uint32_t a, uint32_t b) {
            pass(ring.data() + a, (b - a) / align);
            if (keep)
                capture.insert(capture.end(), ring.begin() + a, ring.begin() + b);
        };
        // A span that wraps is rendered as two calls, up to the ring's end and then from its
        // start. Cursors count bytes while the passes take frames, hence the division by align.
        if (to >= from) {
            piece(from, to);
        } else {
            piece(from, length);
            piece(0, to);
        }
    };
    for (int period = 0; capture.size() < 400000; ++period) {
        played += 1764 + (period % 5) * 36;  // an uneven timer
        const uint32_t p = static_cast<uint32_t>(played % length) / align * align;
        const uint32_t music = (p + length - margin) % length;
        // With p at 1764 in the first period, music runs from 3528 to 73580 and effects from 3528
        // to 21676. The music ticks are thus far ahead of the effects being written.
        const uint32_t effects = ((p + margin) % length + latency) % length / align * align;
        // Music goes first because the effects pass reads it back from the ring. Only what the
        // effects pass leaves is captured, since that is the finished mix.
        render(RenderMusic, musicCursor, music, false);
        musicCursor = music;
        render(RenderEffects, effectsCursor, effects, true);
        effectsCursor = effects;
    }

    // A second SetUp in the same test clears the ring and the engine, so nothing of the live
    // render reaches the offline one.
    SetUp();
    engine.effectVoiceCount = 1;
    ASSERT_EQ(StartOfflineRender(MIX_STEREO | MIX_16BIT | MIX_INTERPOLATE, 22050), ENGINE_OK);
    Voices();
    std::vector<uint8_t> offline(capture.size());
    uint32_t done = 0;
    // These sizes add up to 49346 frames, under half of the 100000 or more captured, so the call
    // after the loop renders a long remainder in one go. The split must not change the output.
    for (uint32_t frames : {7000u, 1u, 30000u, 12345u}) {
        frames = std::min<uint32_t>(frames, static_cast<uint32_t>(offline.size() / 4) - done);
        ASSERT_EQ(RenderOffline(offline.data() + done * 4, frames), ENGINE_OK);
        done += frames;
    }
    ASSERT_EQ(RenderOffline(offline.data() + done * 4, static_cast<uint32_t>(offline.size() / 4) - done),
              ENGINE_OK);
    EXPECT_TRUE(offline == capture);
    EXPECT_GT(tickCount, 100);
    EXPECT_EQ(StopOfflineRender(), ENGINE_OK);
}

TEST_F(OfflineTest, StartTakesTheRateAsGivenAndSetsTheActiveOptions)
{
    struct Case {
        uint32_t options, rate, snapped;
        uint8_t active;
    };
    // The first three columns show that no rate is rounded, 8000 and 96000 being the accepted
    // limits. Options 1 and 0 lack the 16-bit flag and become active with 0x80 added.
    for (const Case& c : {Case{7, 48000, 48000, 7}, Case{7, 33075, 33075, 7}, Case{3, 30000, 30000, 3},
                          Case{1, 11025, 11025, 0x81}, Case{0, 8000, 8000, 0x80}, Case{7, 96000, 96000, 7}}) {
        SetUp();
        ASSERT_EQ(StartOfflineRender(c.options, c.rate), ENGINE_OK);
        EXPECT_EQ(engine.mixRate, c.snapped);
        EXPECT_EQ(engine.mixOptions, c.active);
        EXPECT_EQ(StartOfflineRender(c.options, c.rate), ERR_BUSY);
        StopOfflineRender();
    }
    EXPECT_EQ(StartOfflineRender(7, 7999), ERR_BAD_ARGUMENT);
    EXPECT_EQ(StartOfflineRender(7, 96001), ERR_BAD_ARGUMENT);
    // The loop's last pass stopped its render, so there is none to continue here.
    EXPECT_EQ(RenderOffline(ring.data(), 10), ERR_BUSY);
}

// A song of three orders of four rows; order 1 loops back from row 3 to row 1
// once, and the last order leads back to the first.
bool loopDone;
// Acts as the sequencer, moving one row each time the countdown reaches zero. Order 255 means not
// started: adding 1 wraps it to order 0, row 0. Order 1 plays rows 0, 1, 2, 3, 1, 2, 3, with
// loopCount at 1 during the repeated rows.
void ToySong()
{
    PlayerState& player = engine.player;
    if (--player.tickCountdown != 0)
        return;
    player.tickCountdown = player.speed;
    VoiceRecord& voice = engine.voices[engine.effectVoiceCount];
    if (player.currentOrder == 1 && player.currentRow == 3) {
        if (!loopDone) {
            voice.loopCount = 1;
            loopDone = true;
            player.currentRow = 1;
            return;
        }
        voice.loopCount = 0;
    }
    if (player.currentOrder == 255 || ++player.currentRow > 3) {
        player.currentRow = 0;
        player.currentOrder = static_cast<uint8_t>(player.currentOrder == 2 ? 0 : player.currentOrder + 1);
        // loopDone lives outside the engine, so it is cleared on each return to order 0; every
        // pass through the song then loops again and has the same length.
        if (player.currentOrder == 0)
            loopDone = false;
    }
    player.playedOrder = player.currentOrder;
}

TEST_F(MixerTest, SongLengthStopsAtTheFirstRepeatAndRestoresTheState)
{
    mixerTick = ToySong;
    loopDone = false;
    engine.playing = 1;
    engine.player.currentOrder = 255;
    // With no frames left to the tick and a countdown of 1, the first tick enters row 0 at once,
    // so no partial row is counted.
    engine.player.tickCountdown = 1;
    engine.player.speed = 6;
    engine.samplesToTick = 0;
    engine.repeatSong = 0;
    // 4 + 7 + 4 rows of 6 ticks of 441 frames.
    EXPECT_EQ(MeasureSongFrames(1), 15u * 6 * 441);
    EXPECT_EQ(MeasureSongFrames(3), 3u * 15 * 6 * 441);
    EXPECT_EQ(engine.player.currentOrder, 255);
    EXPECT_EQ(engine.player.tickCountdown, 1);
    EXPECT_EQ(engine.repeatSong, 0);
    EXPECT_FALSE(loopDone || engine.voices[engine.effectVoiceCount].loopCount != 0);

    // A song that stops by itself ends after the tick that stopped it.
    mixerTick = [] { engine.playing = engine.player.speed-- > 1 ? 1 : 0; };
    engine.player.speed = 10;
    engine.samplesToTick = 100;
    engine.player.tickCountdown = 0;  // no row is due in this toy
    // The ticks that see speeds 10 down to 2 keep the song playing and the tenth, seeing 1, stops
    // it. With 100 frames before the first tick that makes 4510.
    EXPECT_EQ(MeasureSongFrames(1), 100u + 10 * 441);
}

TEST(WavHeader, DescribesTheFormat)
{
    uint8_t header[44];
    BuildWavHeader(header, 44100, 2, 16, 1000);
    // The RIFF size is 36 + 1000 = 1036 (0x040C), and the byte rate is 44100 * 4 = 176400
    // (0x02B110), both stored low byte first.
    static const uint8_t expected[44] = {'R', 'I', 'F', 'F', 0x0C, 0x04, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't',
                                         ' ', 16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0,
                                         4, 0, 16, 0, 'd', 'a', 't', 'a', 0xE8, 0x03, 0, 0};
    EXPECT_EQ(std::memcmp(header, expected, 44), 0);
}

}  // namespace
}  // namespace tessel
