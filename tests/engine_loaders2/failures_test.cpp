// Allocation failures give their result codes and leave no song behind.
#include "module_images.h"

using namespace tessel;

namespace {

// The hook found in place by SetUp, which FailingAllocate passes requests on to and TearDown puts
// back.
void* (*realAllocate)(uint32_t) = nullptr;
// Counts down, so 2 lets one request through and fails the next. Once it reaches 0 the countdown
// is off and later requests pass.
unsigned callsBeforeFailure = 0;  // 0: fail by size only
uint32_t failingSize = 0;

void* FailingAllocate(uint32_t size)
{
    // The size test comes first, so a request failed by its size does not use up a step of the
    // countdown.
    if (size == failingSize) return nullptr;
    if (callsBeforeFailure && --callsBeforeFailure == 0) return nullptr;
    return realAllocate(size);
}

// The hook is swapped only after the base SetUp has run InitEngine, so a countdown begins with the
// load and not with engine start-up.
class AllocationTest : public LoaderTest {
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        realAllocate = engine.hooks.allocate;
        engine.hooks.allocate = FailingAllocate;
    }
    void TearDown() override
    {
        // The real hook goes back before the base TearDown releases the song and shuts the engine
        // down.
        engine.hooks.allocate = realAllocate;
        LoaderTest::TearDown();
    }
    // Loads with one planned failure: the call-th request, or requests of exactly size bytes. Zero
    // for both plans none. Both settings are cleared afterwards, so code that runs between loads
    // is not affected.
    int LoadFailing(const std::vector<uint8_t>& image, unsigned call, uint32_t size)
    {
        callsBeforeFailure = call;
        failingSize = size;
        int result = Load(image);
        callsBeforeFailure = 0;
        failingSize = 0;
        return result;
    }
};

std::vector<uint8_t> SmallUlt()
{
    UltImage image;
    image.channels = 3;
    image.patterns = 5;
    return image.Bytes();
}

TEST_F(AllocationTest, EveryFormatReportsItsFailures)
{
    Image669 image669;
    FarImage far;
    // Indexing the map inserts a default pattern; without it the image would store no pattern.
    far.patterns[0];
    PtmImage ptm;
    // Packing no rows gives 64 row ends, a pattern with no entries.
    ptm.patterns = {PtmImage::Pack({})};
    MtmImage mtm;
    mtm.patternTracks.resize(1);
    const struct {
        const char* name;
        std::vector<uint8_t> image;
        int second;  // what a failure of the second allocation gives
    } formats[] = {
        {"STM", StmImage().Bytes(), ERR_NO_MEMORY},  // an instrument record
        {"MTM", mtm.Bytes(), ERR_NO_PATTERN_MEMORY},
        {"669", image669.Bytes(), ERR_NO_PATTERN_MEMORY},
        {"FAR", far.Bytes(), ERR_NO_PATTERN_MEMORY},
        {"PTM", ptm.Bytes(), ERR_NO_PATTERN_MEMORY},
        {"ULT", SmallUlt(), ERR_NO_MEMORY},  // the track table
    };
    for (const auto& f : formats) {
        EXPECT_EQ(LoadFailing(f.image, 1, 0), ERR_NO_MEMORY) << f.name << ": work buffers";
        EXPECT_EQ(LoadFailing(f.image, 2, 0), f.second) << f.name;
        // Call 0 turns the countdown off, so the failure is tied to the block size for a 64-row
        // pattern, however many requests come before it.
        EXPECT_EQ(LoadFailing(f.image, 0, PatternBlockMaxSize(64)), ERR_NO_PATTERN_MEMORY) << f.name;
        EXPECT_EQ(engine.song.channelCount, 0) << f.name;
        EXPECT_EQ(engine.song.instrumentTable[0], nullptr) << f.name;
        EXPECT_EQ(engine.song.patternTable[0], nullptr) << f.name;
        // The same bytes load once nothing fails, so the errors above came from the hook and the
        // failed loads left the engine usable.
        ASSERT_EQ(LoadFailing(f.image, 0, 0), ENGINE_OK) << f.name;
        ASSERT_EQ(ReleaseSong(), ENGINE_OK) << f.name;
    }
}

TEST_F(AllocationTest, UltTrackTableFailureIsNoMemory)
{
    // 3 channels of 5 tracks: a table of 15 positions.
    EXPECT_EQ(LoadFailing(SmallUlt(), 0, 15 * 4), ERR_NO_MEMORY);
}

}  // namespace
