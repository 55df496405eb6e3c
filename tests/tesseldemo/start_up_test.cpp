// The whole program on the headless backend: start-up, a loop that ends at
// once, and the shut-down.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "demo_fixture.h"
#include "settings/registry.h"

namespace tessel::demo::testing {
namespace {

using namespace platform;

// RunDemo does its own start-up and shut-down, so this fixture only prepares the surroundings:
// private settings folders, a recorder for message boxes and the headless dialog log that the
// tests read afterwards.
class StartUp : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The last argument 0 keeps an audio driver the caller has already chosen. The two folders
        // below are replaced regardless, so that a run does not touch the user's own settings.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("XDG_CONFIG_HOME", home.File("config").c_str(), 1);
        setenv("XDG_DATA_HOME", home.File("data").c_str(), 1);
        ResetDemoState();
        ShownBoxes().clear();
        SetMessageBoxBackend(RecordingBoxBackend());
        SetDialogBackend(nullptr);
        HeadlessReset();
        // The quit is queued before RunDemo starts, so its message loop ends instead of waiting
        // for input.
        PostQuitMessage(0);  // the user closes the window at once
    }
    void TearDown() override
    {
        SetMessageBoxBackend(nullptr);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
    }

    // Compares whole entries, so a caption with a song title after the prefix does not count as
    // the bare prefix.
    bool Logged(const std::string& line)
    {
        for (const std::string& entry : HeadlessLog())
            if (entry == line)
                return true;
        return false;
    }

    TempDir home;
};

TEST_F(StartUp, WithoutAPathNoSongIsLoadedAndTheCaptionIsTheBarePrefix)
{
    EXPECT_EQ(RunDemo(""), 0);
    EXPECT_TRUE(Logged("create STARTUP 1"));
    EXPECT_TRUE(Logged(std::string("setCaption ") + TITLE_PREFIX));
    EXPECT_TRUE(Logged("setTimer 1 10"));
    EXPECT_TRUE(ShownBoxes().empty());
    // The driver that ran is named in the dialog.
    bool named = false;
    // The prefix with its trailing blank is 17 characters long, so a longer entry means that the
    // text set was not empty.
    for (const std::string& entry : HeadlessLog())
        named = named || (entry.rfind("setItemText 1037 ", 0) == 0 && entry.size() > 17);
    EXPECT_TRUE(named);
    EXPECT_TRUE(std::filesystem::exists(RegistryFilePath()));
}

TEST_F(StartUp, AWholeTailWithBlanksNamesTheSong)
{
    std::filesystem::create_directories(home.File("My Songs"));
    // Both the folder and the file name contain a blank, and the path is passed without quotes:
    // cutting it at the first blank would give a file that does not exist.
    WriteModFile(home.File("My Songs/first song.mod"), "tail song", 1);
    EXPECT_EQ(RunDemo(home.File("My Songs/first song.mod").c_str()), 0);
    EXPECT_TRUE(Logged(std::string("setCaption ") + TITLE_PREFIX + "tail song"));
    EXPECT_TRUE(ShownBoxes().empty());
}

TEST_F(StartUp, AMissingFileIsReportedAndThePlayerGoesOn)
{
    EXPECT_EQ(RunDemo("/nonexistent/no such.mod"), 0);
    // This has to stop the test on failure, because the next line reads element 0.
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0].text, "Couldn't open music file...");
    EXPECT_TRUE(Logged(std::string("setCaption ") + TITLE_PREFIX));
}

}  // namespace
}  // namespace tessel::demo::testing
