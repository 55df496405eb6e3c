/*
 * Checks the CD layer's error codes without a real drive, by pointing the device variable at a
 * path that does not exist and then at a file that is no drive.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "cd/cd.h"

using namespace tessel::platform;

TEST(LinuxCd, WithoutADriveOpenFailsAndNoIdentifierIsValid)
{
    setenv("TESSEL_CDROM", "/nonexistent/cdrom", 1);
    const CdBackend* cd = LinuxCd();
    uint32_t id = 12345;
    EXPECT_EQ(cd->open(&id), CDERR_NO_DRIVE);
    // A failed open leaves the caller's identifier as it was.
    EXPECT_EQ(id, 12345u);
    uint32_t ms = 0;
    // Zero is no valid identifier, so each call below must refuse it.
    EXPECT_EQ(cd->setTimeFormatMs(0), CDERR_INVALID_DEVICE);
    EXPECT_EQ(cd->trackStart(0, 1, &ms), CDERR_INVALID_DEVICE);
    EXPECT_EQ(cd->play(0, 0, 1000), CDERR_INVALID_DEVICE);
    EXPECT_EQ(cd->close(0), CDERR_INVALID_DEVICE);
    unsetenv("TESSEL_CDROM");
}

TEST(LinuxCd, AFileThatIsNoDriveRefusesTheTrackQueries)
{
    // /dev/null opens but answers no CD-ROM ioctl: the queries fail, close works.
    setenv("TESSEL_CDROM", "/dev/null", 1);
    const CdBackend* cd = LinuxCd();
    uint32_t id = 0;
    ASSERT_EQ(cd->open(&id), CD_OK);
    // Since zero means no device, an open that succeeds must give something else.
    ASSERT_NE(id, 0u);
    uint32_t ms = 0;
    // The identifier is valid here, so the error is about the drive's state and not about the
    // identifier.
    EXPECT_EQ(cd->trackStart(id, 1, &ms), CDERR_NOT_READY);
    EXPECT_EQ(cd->trackLength(id, 1, &ms), CDERR_NOT_READY);
    EXPECT_EQ(cd->close(id), CD_OK);
    unsetenv("TESSEL_CDROM");
}
