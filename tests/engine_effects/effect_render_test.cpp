// An effect over a playing song, rendered offline: the output is the music
// render plus the effect, placed at the pan it was started with.
#include "effects_fixture.h"

using namespace tessel;

namespace {

constexpr uint32_t FRAMES = 8192;
constexpr uint32_t START = 3000;  // the frame the effect starts at

// One channel playing a looped 8-bit saw from row 0 of a 64-row pattern.
void BuildSong()
{
    SongHeader& song = engine.song;
    song.channelCount = 1;
    song.songFlags = SONG_ROW_PATTERNS;
    song.channelPan[0] = 32;
    song.lastOrder = 0;
    song.orderList[0] = 0;
    auto* pattern = static_cast<uint8_t*>(engine.hooks.allocate(68));
    const uint8_t head[] = {63, 0x40, 1, 61};
    std::memcpy(pattern, head, 4);
    std::memset(pattern + 4, 0, 64);
    song.patternTable[0] = pattern;
    SampleRecord* sample = InstrumentSample(AddTestInstrument(0, 256, SAMPLE_LOOP, 40), 0);
    sample->c5Speed = 16000;
}

// Stereo 16-bit frames of one render; the effect starts at START when given.
std::vector<int16_t> Render(bool song, TestSample* effect, uint32_t pan)
{
    EXPECT_EQ(InitEngine(), ENGINE_OK);
    EXPECT_EQ(SetEffectVoiceCount(2), 1);
    if (song) {
        BuildSong();
        EXPECT_EQ(StartMusic(), ENGINE_OK);
    }
    EXPECT_EQ(StartOfflineRender(MIX_STEREO | MIX_16BIT, 22050), ENGINE_OK);
    std::vector<int16_t> out(2 * FRAMES);
    auto* bytes = reinterpret_cast<uint8_t*>(out.data());
    RenderOffline(bytes, START);
    if (effect) {
        EXPECT_NE(PlayEffectSample(0, &effect->record, 11025, 48, pan, 0), nullptr);
    }
    RenderOffline(bytes + 4 * START, FRAMES - START);
    StopOfflineRender();
    engine.playing = 0;
    if (song) ReleaseSong();
    ShutdownEngine();
    return out;
}

}  // namespace

TEST(EffectRender, EffectAddsToTheMusicAtItsPan)
{
    TestSample effect(1000, SAMPLE_LOOP);
    for (size_t k = 0; k < effect.data.size(); ++k) effect.data[k] = (k / 20) & 1 ? 90 : 0x100 - 90;
    std::vector<int16_t> music = Render(true, nullptr, 0);
    for (uint32_t pan : {0u, 64u}) {
        std::vector<int16_t> both = Render(true, &effect, pan);
        std::vector<int16_t> alone = Render(false, &effect, pan);
        unsigned side = pan == 0 ? 0 : 1;  // the channel the effect sounds in
        int loud = 0;
        for (uint32_t f = 0; f < FRAMES; ++f) {
            ASSERT_EQ(both[2 * f + 1 - side], music[2 * f + 1 - side]) << pan << " frame " << f;
            ASSERT_EQ(both[2 * f + side], music[2 * f + side] + alone[2 * f + side])
                << pan << " frame " << f;
            ASSERT_EQ(alone[2 * f + 1 - side], 0);
            if (f < START) {
                ASSERT_EQ(alone[2 * f + side], 0);
            }
            if (alone[2 * f + side] != 0) ++loud;
        }
        EXPECT_GT(loud, static_cast<int>(FRAMES - START) / 2) << pan;
    }
    int musicFrames = 0;
    for (int16_t v : music) musicFrames += v != 0;
    EXPECT_GT(musicFrames, 0);
}
