// The song's global volume, the channel volumes and the application's music
// volume, heard in renders of small songs: each fade lowers what is heard as
// the trackers lower it, and neither volume overwrites the other.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "formats/playback.h"
#include "song_fixture.h"

namespace tessel::test {
namespace {

constexpr uint32_t RATE = 22050;
constexpr unsigned TICK_FRAMES = RATE * 5 / (2 * 125);  // tempo 125
constexpr unsigned SPEED = 6;

class TrackerVolumes : public SongFixture {
protected:
    // The mixer's work buffers, for the renders.
    void SetUp() override
    {
        SongFixture::SetUp();
        ASSERT_EQ(InitEngine(), ENGINE_OK);
    }

    // A one-channel song of `rows` rows in the tracker profile, read as if from
    // `source`; its one sample (kept from an earlier song) holds a steady value
    // and loops.
    void Song(const Pattern& pattern, uint8_t source)
    {
        RowSong(1, {0}, 0);
        SetSongPlayback(PROFILE_TRACKER, source);
        InstrumentRecord* instrument = engine.song.instrumentTable[0];
        SampleRecord* sample = InstrumentSample(instrument ? instrument : AddInstrument(0, 1), 0);
        std::memset(sample->data, 100, sample->length + 31);
        sample->flags = SAMPLE_LOOP;
        sample->defaultVolume = 64;
        SetPattern(0, pattern.Bytes());
        engine.song.initialSpeed = SPEED;
        engine.song.initialTempo = 125;
        engine.player.currentOrder = 255;
        engine.player.tickCountdown = 1;
        engine.playing = 0;
        ASSERT_EQ(StartMusic(), ENGINE_OK);
    }

    // Renders `frames` mono 16-bit frames.
    std::vector<int16_t> Render(uint32_t frames)
    {
        EXPECT_EQ(StartOfflineRender(MIX_16BIT, RATE), ENGINE_OK);
        std::vector<int16_t> out(frames);
        EXPECT_EQ(RenderOffline(reinterpret_cast<uint8_t*>(out.data()), frames), ENGINE_OK);
        StopOfflineRender();
        return out;
    }

    // Mean magnitude of tick `tick` (counted from the song's start).
    static double TickLevel(const std::vector<int16_t>& pcm, unsigned tick)
    {
        double sum = 0;
        for (unsigned k = 0; k < TICK_FRAMES; ++k) sum += std::abs(pcm[tick * TICK_FRAMES + k]);
        return sum / TICK_FRAMES;
    }
};

// A slide running through the whole four rows, memory carrying it on.
Pattern SlidingRows(unsigned effect, unsigned param)
{
    Pattern p(4);
    p.Add(0, {.effect = static_cast<int>(effect), .param = static_cast<int>(param), .instrument = 1, .note = 49});
    for (unsigned row = 1; row < 4; ++row) p.Add(row, {.effect = static_cast<int>(effect), .param = 0});
    return p;
}

TEST_F(TrackerVolumes, FadesLowerTheRenderedLevelTickByTick)
{
    struct Case {
        const char* name;
        uint8_t source;
        unsigned effect, param;
        int stepPerTick;  // in 1/64 of full level
    };
    const Case cases[] = {
        {"channel volume slide", SOURCE_IT, ChannelVolumeSlide, 0x03, 3},
        {"global volume slide", SOURCE_IT, GlobalVolumeSlide, 0x06, 3},
        {"global slide counting to 64", SOURCE_XM, GlobalVolumeSlide, 0x03, 3},
    };
    for (const Case& c : cases) {
        Restart();
        Song(SlidingRows(c.effect, c.param), c.source);
        const std::vector<int16_t> pcm = Render(4 * SPEED * TICK_FRAMES);
        const double full = TickLevel(pcm, 0);
        ASSERT_GT(full, 1000) << c.name;
        // The first tick of each row slides nothing; each other tick one step.
        int level = 64;
        for (unsigned tick = 1; tick < 4 * SPEED; ++tick) {
            if (tick % SPEED != 0) level = std::max(0, level - c.stepPerTick);
            EXPECT_NEAR(TickLevel(pcm, tick) / full, level / 64.0, 0.03) << c.name << " tick " << tick;
        }
    }
}

TEST_F(TrackerVolumes, FineSlidesMoveOnceOnTheFirstTick)
{
    struct Case {
        unsigned effect, param;
        uint8_t after;  // the volume after one row from 64 (channel) or 128 (global)
    };
    const Case cases[] = {
        {ChannelVolumeSlide, 0xF4, 60}, {ChannelVolumeSlide, 0x4F, 64}, {ChannelVolumeSlide, 0x40, 64},
        {ChannelVolumeSlide, 0x04, 44}, {ChannelVolumeSlide, 0x44, 64}, {GlobalVolumeSlide, 0xF8, 120},
        {GlobalVolumeSlide, 0x08, 88},  {GlobalVolumeSlide, 0x8F, 128},
    };
    for (const Case& c : cases) {
        Restart();
        Pattern p(2);
        p.Add(0, {.effect = static_cast<int>(c.effect), .param = static_cast<int>(c.param), .instrument = 1, .note = 49});
        Song(p, SOURCE_IT);
        Tick(SPEED);
        const uint8_t got = c.effect == ChannelVolumeSlide ? engine.trackerVoices[engine.effectVoiceCount].channelVolume
                                                           : engine.trackerSong.globalVolume;
        EXPECT_EQ(got, c.after) << c.effect << " " << std::hex << c.param;
    }
}

TEST_F(TrackerVolumes, SetCommandsAndTheHeadersVolumesStartTheSong)
{
    Pattern p(2);
    p.Add(0, {.effect = GlobalVolume, .param = 0x20, .instrument = 1, .note = 49});
    p.Add(1, {.effect = ChannelVolume, .param = 0x10});
    Song(p, SOURCE_S3M);
    engine.trackerSong.initialGlobalVolume = 96;
    engine.trackerSong.channelVolume[0] = 48;
    engine.trackerSong.globalVolume = 0;  // what an earlier play left
    const std::vector<int16_t> pcm = Render(2 * SPEED * TICK_FRAMES);
    // S3M counts its global volume to 64: 0x20 is half.
    EXPECT_EQ(engine.trackerSong.globalVolume, 64);
    EXPECT_EQ(engine.trackerVoices[engine.effectVoiceCount].channelVolume, 16);
    const double row0 = TickLevel(pcm, 1), row1 = TickLevel(pcm, SPEED + 1);
    EXPECT_NEAR(row1 / row0, 16.0 / 48.0, 0.03);
}

TEST_F(TrackerVolumes, MusicVolumeAndSongVolumeMultiply)
{
    Pattern p(2);
    p.Add(0, {.instrument = 1, .note = 49});
    p.Add(1, {.effect = GlobalVolume, .param = 64});
    Song(p, SOURCE_IT);
    ASSERT_EQ(SetMusicVolume(64, 0), ENGINE_OK);
    const std::vector<int16_t> pcm = Render(2 * SPEED * TICK_FRAMES);
    EXPECT_EQ(engine.song.globalVolume, 64) << "the song's command left the music volume alone";
    EXPECT_EQ(engine.trackerSong.globalVolume, 64);
    const double half = TickLevel(pcm, 1), quarter = TickLevel(pcm, SPEED + 1);
    EXPECT_NEAR(quarter / half, 0.5, 0.03);

    // The classic profile keeps one volume: the song's and the music's.
    Restart();
    Song(p, SOURCE_IT);
    SetSongPlayback(PROFILE_CLASSIC, SOURCE_IT);
    ASSERT_EQ(SetMusicVolume(64, 0), ENGINE_OK);
    const std::vector<int16_t> classic = Render(2 * SPEED * TICK_FRAMES);
    EXPECT_NEAR(TickLevel(classic, SPEED + 1) / TickLevel(classic, 1), 1.0, 0.03);
}

TEST_F(TrackerVolumes, ASecondSongStartsOnItsFirstFrame)
{
    Pattern p(2);
    p.Add(0, {.instrument = 1, .note = 49});
    Song(p, SOURCE_IT);
    // An uneven length leaves part of a tick over.
    Render(3 * TICK_FRAMES + 100);
    ASSERT_NE(engine.samplesToTick, 0);
    engine.playing = 0;
    engine.song.channelCount = 0;
    ASSERT_EQ(ResetSong(), ENGINE_OK);
    Song(p, SOURCE_IT);
    const std::vector<int16_t> pcm = Render(TICK_FRAMES);
    EXPECT_NE(pcm[0], 0) << "the row starts with the render";
}

// Quiet volumes keep their fractions down to the mixer's gains: volume 1 is
// heard, and each of the low volumes sounds at its own level on either side of
// the centre, alone and under a global volume, in stereo and in mono.
TEST_F(TrackerVolumes, QuietVolumesAreHeardInProportion)
{
    struct Case {
        unsigned volume, global;  // the global volume counts to 64 (XM)
    };
    const Case cases[] = {{64, 64}, {1, 64}, {2, 64}, {3, 64}, {4, 64}, {5, 64}, {3, 32}, {1, 48}};
    Pattern p(static_cast<unsigned>(std::size(cases)));
    for (unsigned row = 0; row < std::size(cases); ++row) {
        p.Add(row, {.effect = SetVolume, .param = static_cast<int>(cases[row].volume),
                    .instrument = row == 0 ? 1 : -1, .note = row == 0 ? 49 : 0,
                    .second = GlobalVolume, .secondParam = static_cast<int>(cases[row].global)});
    }
    for (const bool stereo : {true, false}) {
        Restart();
        Song(p, SOURCE_XM);
        // At the centre, where the classic rules gave volumes 2k and 2k + 1 the same sides.
        Channel(0).pan = 32;
        const uint32_t channels = stereo ? 2 : 1;
        const uint32_t frames = static_cast<uint32_t>(std::size(cases)) * SPEED * TICK_FRAMES;
        ASSERT_EQ(StartOfflineRender((stereo ? MIX_STEREO : 0) | MIX_16BIT, RATE), ENGINE_OK);
        std::vector<int16_t> pcm(frames * channels);
        ASSERT_EQ(RenderOffline(reinterpret_cast<uint8_t*>(pcm.data()), frames), ENGINE_OK);
        StopOfflineRender();
        // Each row's mean level per side, past the row's first tick.
        const auto level = [&](unsigned row, unsigned side) {
            double sum = 0;
            const unsigned from = (row * SPEED + 1) * TICK_FRAMES, to = (row + 1) * SPEED * TICK_FRAMES;
            for (unsigned f = from; f < to; ++f) sum += std::abs(pcm[f * channels + side]);
            return sum / (to - from);
        };
        for (unsigned side = 0; side < channels; ++side) {
            const double full = level(0, side);
            ASSERT_GT(full, 1000) << "stereo " << stereo;
            for (unsigned row = 1; row < std::size(cases); ++row) {
                const double expected = full * cases[row].volume * cases[row].global / (64.0 * 64.0);
                EXPECT_NEAR(level(row, side), expected, 0.03 * expected)
                    << "stereo " << stereo << " side " << side << " volume " << cases[row].volume << " global "
                    << cases[row].global;
            }
        }
    }
}

// A note rises from silence, and a cut, a fall to volume 0 or a new note do
// not stop the note dead: its level falls to silence over about a millisecond
// in steps, the new note's rising beside it. The sample holds one value, so
// each frame shows the level.
TEST_F(TrackerVolumes, CutsAndNewNotesRampInsteadOfJumping)
{
    struct Case {
        const char* name;
        Cell change;  // on the second row
        bool newNote;
    };
    const Case cases[] = {
        {"note cut", {.effect = Extended, .param = 0xC0}, false},
        {"volume 0", {.effect = SetVolume, .param = 0}, false},
        {"new note", {.instrument = 1, .note = 49}, true},
    };
    const unsigned rise = RATE * 363 / 1000000 + 1, fall = RATE * 952 / 1000000 + 1;
    for (const Case& c : cases) {
        Restart();
        Pattern p(2);
        p.Add(0, {.instrument = 1, .note = 49});
        p.Add(1, c.change);
        Song(p, SOURCE_XM);
        const std::vector<int16_t> pcm = Render(2 * SPEED * TICK_FRAMES);
        const unsigned at = SPEED * TICK_FRAMES;
        const int level = pcm[at - 1];
        ASSERT_GT(level, 1000) << c.name;
        EXPECT_GT(pcm[0], 0) << c.name;
        EXPECT_LE(pcm[0], level / 2) << c.name << ": the first note rises";
        EXPECT_EQ(pcm[rise], level) << c.name;
        if (c.newNote) {
            // The old note falling and the new one rising, then the new one alone.
            EXPECT_GT(pcm[at + rise / 2], level * 5 / 4) << c.name;
            EXPECT_EQ(pcm[at + fall], level) << c.name;
            continue;
        }
        int steps = 0;
        for (unsigned f = at; f <= at + fall; ++f) {
            EXPECT_LE(std::abs(pcm[f] - pcm[f - 1]), level / 4) << c.name << " frame " << f - at;
            EXPECT_LE(pcm[f], pcm[f - 1]) << c.name << " frame " << f - at;
            steps += pcm[f] != pcm[f - 1];
        }
        EXPECT_GE(steps, 4) << c.name;
        EXPECT_EQ(pcm[at + fall], 0) << c.name;
    }
}

}  // namespace
}  // namespace tessel::test
