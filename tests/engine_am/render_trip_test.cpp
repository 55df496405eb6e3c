// A song saved as AM and loaded again plays sample for sample as the module did.
#include "../engine_formats/mod_builder.h"
#include "am_fixture.h"

using namespace tessel;

namespace {

constexpr uint32_t SECOND = 44100;

// One looped sample and no notes yet.
ModImage LoopedSample()
{
    ModImage mod;
    mod.samples[0].lengthWords = 400;
    mod.samples[0].loopStartWords = 100;
    mod.samples[0].loopLengthWords = 200;
    return mod;
}

// A note, then a pattern delay of 15 rows (EEF) that a second's render stops inside.
std::vector<uint8_t> DelayedMod()
{
    ModImage mod = LoopedSample();
    mod.SetCell(0, 0, 0, 428, 1, 0, 0);
    mod.SetCell(0, 1, 0, 0, 0, 0xE, 0xEF);
    mod.SetCell(0, 2, 1, 320, 1, 0, 0);
    return mod.Bytes();
}

// A vibrato and a tremolo on waveform 3, whose random values restart with the song.
std::vector<uint8_t> RandomWavesMod()
{
    ModImage mod = LoopedSample();
    mod.SetCell(0, 0, 0, 428, 1, 0xE, 0x43);
    mod.SetCell(0, 1, 0, 0, 0, 0x4, 0x1F);
    mod.SetCell(0, 2, 0, 0, 0, 0xE, 0x73);
    mod.SetCell(0, 3, 0, 0, 0, 0x7, 0x1F);
    mod.SetCell(0, 4, 0, 0, 0, 0x4, 0x1F);
    return mod.Bytes();
}

// Each profile renders a second of the module, then of its AM copy loaded after it.
class RenderTrip : public AmTest {
protected:
    static void ExpectCopyPlaysAsTheModule(std::vector<uint8_t> module)
    {
        for (uint8_t profile : {PROFILE_CLASSIC, PROFILE_TRACKER}) {
            SCOPED_TRACE(profile);
            ASSERT_EQ(SetPlaybackProfile(profile), ENGINE_OK);
            ASSERT_EQ(Load(module), ENGINE_OK);
            const std::vector<int16_t> original = Render(SECOND);
            std::vector<uint8_t> file = Save();
            ASSERT_EQ(ReleaseSong(), ENGINE_OK);
            ASSERT_EQ(Load(file), ENGINE_OK);
            EXPECT_EQ(FirstDifference(Render(SECOND), original), -1);
            ASSERT_EQ(ReleaseSong(), ENGINE_OK);
        }
    }
};

}  // namespace

// The first song plays until it is inside its pattern delay; the AM copy loaded
// after it must start on its first frame all the same.
TEST_F(RenderTrip, CopyLoadedAfterASongStoppedInAPatternDelayStartsOnTime)
{
    ExpectCopyPlaysAsTheModule(DelayedMod());
}

// The copy's random waves start their sequence again with its song.
TEST_F(RenderTrip, RandomWavesPlayTheSameFromTheModuleAndItsCopy)
{
    ExpectCopyPlaysAsTheModule(RandomWavesMod());
}
