#include "engine_fixture.h"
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
    engine.voices[0].ownerStamp = 7;
    SetMusicVolume(100, 0);
    SetEffectsVolume(50, 0);
    RunFadeStep();
    EXPECT_EQ(engine.voices[0].groupVolume, 25);
    EXPECT_EQ(engine.voices[1].groupVolume, 50);
    EXPECT_EQ(engine.voices[63].groupVolume, 50);
}

}  // namespace
