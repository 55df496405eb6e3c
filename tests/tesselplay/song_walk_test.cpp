// The song's own clock behind the live line, and the sub-songs behind
// --subsong, on songs built in code.
#include <gtest/gtest.h>

#include "mod_builder.h"
#include "song_walk.h"
#include "tesselplay.h"

namespace tesselplay {
namespace {

class SongWalk : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(tessel::InitEngine(), tessel::ENGINE_OK); }
    void TearDown() override
    {
        tessel::StopOfflineRender();
        tessel::StopMusic();
        tessel::ReleaseSong();
        tessel::ShutdownEngine();
    }
    void Load(const std::vector<uint8_t>& image)
    {
        ASSERT_EQ(LoadImage(image, "song"), 0);
        ASSERT_EQ(tessel::StartOfflineRender(tessel::MIX_STEREO | tessel::MIX_16BIT, 44100), tessel::ENGINE_OK);
    }
};

// Orders 0 and 1 play pattern 0 (64 rows, 7.68 s) then pattern 1 cut to 16
// rows by a break; a row is 0.12 s.
TEST_F(SongWalk, TheClockGivesEachRowItsSongTime)
{
    Load(BuildMod("clock", {0, 1}, 2, {{1, 15, 1, 0xD, 0x00}}));
    const uint8_t before = tessel::engine.player.currentOrder;
    SongClock clock;
    clock.Measure();
    struct Case {
        uint8_t order, row;
        double seconds;
    };
    for (const Case& c : {Case{0, 0, 0.0}, Case{0, 10, 1.2}, Case{0, 63, 7.56}, Case{1, 0, 7.68}, Case{1, 15, 9.48},
                          Case{1, 16, -1}, Case{2, 0, -1}}) {
        SCOPED_TRACE(testing::Message() << int(c.order) << "/" << int(c.row));
        if (c.seconds < 0)
            EXPECT_LT(clock.SecondsAt(c.order, c.row), 0);
        else
            EXPECT_NEAR(clock.SecondsAt(c.order, c.row), c.seconds, 0.001);
    }
    EXPECT_NEAR(clock.TotalSeconds(), 9.6, 0.001);
    // The walk leaves the song where it was.
    EXPECT_EQ(tessel::engine.player.currentOrder, before);
}

// Each order no earlier tune reaches starts one; markers start none.
TEST_F(SongWalk, SubsongsStartWhereNoEarlierTuneReaches)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> orders;
        int patterns;
        std::vector<ModCell> cells;
        std::vector<uint8_t> firsts;
    };
    const Case cases[] = {
        {"one tune through two orders", {0, 1}, 2, {}, {0}},
        {"order 0 loops on itself", {0, 1}, 2, {{0, 63, 1, 0xB, 0x00}}, {0, 1}},
        {"three tunes, each looping", {0, 1, 2}, 3,
         {{0, 63, 1, 0xB, 0x00}, {1, 63, 1, 0xB, 0x01}, {2, 63, 1, 0xB, 0x02}}, {0, 1, 2}},
        {"a jump over order 1, which then plays on into order 2", {0, 1, 2}, 3, {{0, 63, 1, 0xB, 0x02}}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Load(BuildMod("tunes", c.orders, c.patterns, c.cells));
        const uint8_t before = tessel::engine.player.currentOrder;
        std::vector<uint8_t> firsts;
        for (const Subsong& subsong : FindSubsongs())
            firsts.push_back(subsong.firstOrder);
        EXPECT_EQ(firsts, c.firsts);
        EXPECT_EQ(tessel::engine.player.currentOrder, before);
    }
}

}  // namespace
}  // namespace tesselplay
