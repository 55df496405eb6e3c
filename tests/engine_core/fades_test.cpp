#include <atomic>
#include <random>
#include <thread>

#include "core/atomics.h"
#include "engine_fixture.h"
#include "formats/playback.h"
#include "sequencer/passes.h"

using namespace tessel;

namespace {

class FadeTest : public EngineTest {};

TEST_F(FadeTest, FadeOutByThreeEndsExactlyOnZero)
{
    ASSERT_EQ(SetMusicVolume(0, 3), ENGINE_OK);
    int ticks = 0;
    int lastStep = 0;
    while (engine.song.globalVolume != 0 && ticks < 1000) {
        RunFadeStep();
        lastStep = engine.musicVolumeStep;
        ++ticks;
    }
    EXPECT_EQ(ticks, 43);
    EXPECT_EQ(lastStep, -2);
    RunFadeStep();
    EXPECT_EQ(engine.song.globalVolume, 0);
    EXPECT_EQ(engine.musicVolumeStep, 0);
}

TEST_F(FadeTest, FadeByTwoTakesSixtyFourTicks)
{
    ASSERT_EQ(SetMusicVolume(0, 2), ENGINE_OK);
    for (int i = 0; i < 63; ++i) RunFadeStep();
    EXPECT_EQ(engine.song.globalVolume, 2);
    RunFadeStep();
    EXPECT_EQ(engine.song.globalVolume, 0);
    // And back up, on the effects volume, which has its own fields.
    ASSERT_EQ(SetEffectsVolume(0, 0), ENGINE_OK);
    ASSERT_EQ(SetEffectsVolume(100, 30), ENGINE_OK);
    int seen[4];
    for (int& v : seen) {
        RunFadeStep();
        v = engine.effectsVolume;
    }
    EXPECT_EQ(seen[0], 30);
    EXPECT_EQ(seen[2], 90);
    EXPECT_EQ(seen[3], 100);
    EXPECT_EQ(engine.song.globalVolume, 0);
}

TEST_F(FadeTest, ImmediateAndUnchangedTargets)
{
    ASSERT_EQ(SetMusicVolume(64, 0), ENGINE_OK);
    EXPECT_EQ(engine.song.globalVolume, 64);
    EXPECT_EQ(engine.musicVolumeStep, 0);
    ASSERT_EQ(SetMusicVolume(64, 5), ENGINE_OK);
    EXPECT_EQ(engine.musicVolumeStep, 0);
    // A step too large for the signed field still fades the right way.
    ASSERT_EQ(SetMusicVolume(0, 200), ENGINE_OK);
    RunFadeStep();
    EXPECT_EQ(engine.song.globalVolume, 0);
    ASSERT_EQ(SetMusicVolume(128, 255), ENGINE_OK);
    RunFadeStep();
    EXPECT_EQ(engine.song.globalVolume, 128);
}

TEST_F(FadeTest, GroupVolumesFollowOwners)
{
    engine.effectVoiceCount = 1;
    engine.song.channelCount = 2;
    engine.voices[0].ownerStamp = 7;
    SetMusicVolume(100, 0);
    SetEffectsVolume(50, 0);
    RunFadeStep();
    EXPECT_EQ(engine.voices[0].groupVolume, 25);
    EXPECT_EQ(engine.voices[1].groupVolume, 50);
    EXPECT_EQ(engine.voices[2].groupVolume, 50);
}

// Past the channels of a song with new-note actions, a note that sounds takes
// the group volume as a channel's does: one moved there on this tick is mixed
// with it.
TEST_F(FadeTest, NotesPastTheChannelsTakeTheGroupVolumeWhileTheySound)
{
    engine.song.channelCount = 2;
    engine.playback.behaviours = PLAY_NEW_NOTE_ACTIONS;
    engine.voices[40].active = 0xFF;
    SetMusicVolume(100, 0);
    RunFadeStep();
    EXPECT_EQ(engine.voices[1].groupVolume, 50);
    EXPECT_EQ(engine.voices[40].groupVolume, 50);
}

// A target that equals the volume ends a fade under way there, rather than
// leaving it to carry the volume on to the old target.
TEST_F(FadeTest, ATargetAtTheCurrentVolumeEndsTheFade)
{
    ASSERT_EQ(SetMusicVolume(0, 4), ENGINE_OK);
    for (int i = 0; i < 16; ++i) RunFadeStep();
    ASSERT_EQ(engine.song.globalVolume, 64);
    ASSERT_EQ(SetMusicVolume(64, 4), ENGINE_OK);
    for (int i = 0; i < 20; ++i) RunFadeStep();
    EXPECT_EQ(engine.song.globalVolume, 64);
    EXPECT_EQ(engine.musicVolumeStep, 0);
}

// The fade step runs on the output's thread while the application sets the
// volumes: every fade arrives at its target and every set at once sticks.
TEST_F(FadeTest, VolumesSetWhileTheTicksRunAllArrive)
{
    struct Volume {
        const char* what;
        int (*set)(uint32_t, uint32_t);
        uint8_t& value;
    };
    const Volume volumes[] = {{"music", SetMusicVolume, engine.song.globalVolume},
                              {"effects", SetEffectsVolume, engine.effectsVolume}};
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> ticks{0};
    std::thread output([&] {
        while (!stop.load()) {
            RunFadeStep();
            ticks.fetch_add(1);
        }
    });
    auto waitTicks = [&](uint32_t count) {
        const uint32_t from = ticks.load();
        while (ticks.load() - from < count) std::this_thread::yield();
    };
    std::mt19937 random(15);
    for (const Volume& volume : volumes) {
        unsigned lostFades = 0, lostSets = 0;
        for (int i = 0; i < 10000; ++i) {
            const uint32_t target = random() % 129;
            const uint32_t step = i % 2 ? 0 : 8 + random() % 121;
            ASSERT_EQ(volume.set(target, step), ENGINE_OK);
            // The longest fade (128 at step 8) ends within 16 ticks.
            waitTicks(step ? 18 : 3);
            if (LoadRelaxed(volume.value) != target) ++(step ? lostFades : lostSets);
        }
        EXPECT_EQ(lostFades, 0u) << volume.what;
        EXPECT_EQ(lostSets, 0u) << volume.what;
    }
    stop = true;
    output.join();
}

}  // namespace
