/*
 * Checks that the version banner follows the processor kind. A test CPU backend answers yes or no,
 * and InitEngine runs again after each change so that the engine picks the answer up.
 */
#include <cstring>

#include "cpu/cpu.h"
#include "engine_fixture.h"

using namespace tessel;

namespace {

bool WithMmx() { return true; }
bool WithoutMmx() { return false; }

class BannerTest : public EngineTest {
protected:
    void TearDown() override
    {
        // Cleared so that the test's backend does not reach later tests.
        platform::SetCpuBackend(nullptr);
        EngineTest::TearDown();
    }
};

TEST_F(BannerTest, BothProcessorKinds)
{
    const platform::CpuBackend mmx = {WithMmx, WithMmx};
    const platform::CpuBackend plain = {WithoutMmx, WithoutMmx};
    const char* banner = nullptr;
    const char* driver = nullptr;

    platform::SetCpuBackend(&mmx);
    ASSERT_EQ(InitEngine(), ENGINE_OK);
    GetVersionInfo(&banner, &driver);
    EXPECT_EQ(engine.mmxPresent, 1);
    // The 27 characters end with the part that differs between the two kinds.
    EXPECT_EQ(std::strncmp(banner, "TESSEL Music System v4.MMX!", 27), 0) << banner;

    platform::SetCpuBackend(&plain);
    ASSERT_EQ(InitEngine(), ENGINE_OK);
    GetVersionInfo(&banner, &driver);
    EXPECT_EQ(engine.mmxPresent, 0);
    EXPECT_EQ(std::strncmp(banner, "TESSEL Music System v4.00b,", 27), 0) << banner;
}

}  // namespace
