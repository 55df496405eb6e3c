// CD audio: the device opens once, a failed command closes it.
#include <cstdlib>

#include "output_fixture.h"
#include "timer/timer.h"

using namespace tessel;

namespace {

TEST_F(OutputTest, CdTrackPlaysItsWholeRangeAndTheDeviceStaysOpen)
{
    ASSERT_EQ(PlayCdTrack(2), ENGINE_OK);
    EXPECT_EQ(Cd().playFrom, 182000u);
    EXPECT_EQ(Cd().playTo, 361000u);
    EXPECT_NE(engine.output.cdDevice, 0u);
    ASSERT_EQ(PlayCdTrack(1), ENGINE_OK);
    EXPECT_EQ(Cd().opens, 1);
    EXPECT_EQ(Cd().closes, 0);
}

TEST_F(OutputTest, CdTrackBeyondTheDiscClosesTheDevice)
{
    EXPECT_EQ(PlayCdTrack(4), platform::CDERR_BAD_TRACK);
    EXPECT_EQ(engine.output.cdDevice, 0u);
    EXPECT_EQ(Cd().closes, 1);
}

TEST_F(OutputTest, CdWithoutADriveReturnsAnErrorAndStaysClosed)
{
    Cd().drive = false;
    EXPECT_EQ(PlayCdTrack(1), platform::CDERR_NO_DRIVE);
    EXPECT_EQ(engine.output.cdDevice, 0u);
    EXPECT_EQ(Cd().closes, 0);

    // The machine's own driver on a device path that does not exist.
    platform::SetCdBackend(nullptr);
    setenv("TESSEL_CDROM", "/nonexistent/cdrom", 1);
    EXPECT_NE(PlayCdTrack(1), 0);
    EXPECT_EQ(engine.output.cdDevice, 0u);
    unsetenv("TESSEL_CDROM");
}

}  // namespace
