// The control dialog's procedure on the headless backend, over the engine's
// real state (no output runs in these tests).
#include <cstring>
#include <string>

#include "demo_fixture.h"
#include "msgbox/msgbox.h"

namespace tessel::demo::testing {
namespace {

using namespace platform;

// With an empty song name this gives the bare prefix, the caption expected when no song is loaded.
std::string Title(const char* song) { return std::string(TITLE_PREFIX) + song; }

// Sets the engine state by hand, sends WM_INITDIALOG again and checks that each control mirrors
// that state. The slider runs upside down: position 0 is the loudest, so a volume of 100 stands at
// 128 - 100 = 28.
TEST_F(DemoTest, InitDialogShowsTheActiveFormatDirectSoundAndVolume)
{
    engine.mixOptions = MIX_STEREO | MIX_INTERPOLATE;  // 8-bit stereo, interpolated
    engine.mixRate = 22050;
    engine.song.globalVolume = 100;
    useDirectSound = 1;
    // The exact comparison of trackbar lines below needs a log that holds only the calls made by
    // this one initialisation.
    HeadlessReset();
    EXPECT_EQ(SendDialogMessage(dialog, WM_INITDIALOG, 0, 0), 1);

    EXPECT_EQ(Control(ID_INTERPOLATION).checked, 1);
    EXPECT_EQ(Control(ID_DIRECTSOUND).checked, 1);
    const struct { int id; int checked; } buttons[] = {
        {ID_MONO, 0}, {ID_STEREO, 1}, {ID_RATE_44100, 0}, {ID_RATE_22050, 1},
        {ID_RATE_11025, 0}, {ID_8BIT, 1}, {ID_16BIT, 0},
    };
    for (const auto& button : buttons)
        EXPECT_EQ(Control(button.id).checked, button.checked) << button.id;

    // The trackbar is rebuilt in this order, the position last and redrawn.
    std::vector<std::string> trackbar;
    // rfind with start 0 matches only at the beginning of the line, so this is a prefix test.
    // Calls on other controls may come in between without breaking the expected list.
    for (const std::string& line : HeadlessLog())
        if (line.rfind("trackbar", 0) == 0)
            trackbar.push_back(line);
    const std::vector<std::string> expected = {
        "trackbarClearSelection 1030", "trackbarClearTicks 1030",
        "trackbarSetRange 1030 0 128 0", "trackbarSetTickFrequency 1030 16",
        "trackbarSetPosition 1030 28 1",
    };
    EXPECT_EQ(trackbar, expected);
    EXPECT_EQ(Control(ID_VOLUME).position, 28);
}

TEST_F(DemoTest, InitDialogWithMonoAnOddRateAndNoDirectSound)
{
    // Without the MIX_STEREO and MIX_INTERPOLATE bits the dialog has to show mono and a cleared
    // interpolation box.
    engine.mixOptions = MIX_16BIT;
    engine.mixRate = 16000;
    SendDialogMessage(dialog, WM_INITDIALOG, 0, 0);
    EXPECT_EQ(Control(ID_INTERPOLATION).checked, 0);
    EXPECT_EQ(Control(ID_DIRECTSOUND).checked, 0);
    EXPECT_EQ(Control(ID_MONO).checked, 1);
    EXPECT_EQ(Control(ID_16BIT).checked, 1);
    // A rate none of the buttons names leaves all three clear.
    EXPECT_EQ(Control(ID_RATE_44100).checked + Control(ID_RATE_22050).checked +
                  Control(ID_RATE_11025).checked,
              0);
}

TEST_F(DemoTest, FormatButtonsChangeOnlyTheirBitOfTheRequestedOptions)
{
    // The options are a sum of bits: 1 for stereo, 2 for 16-bit, 4 for interpolation. From 7, the
    // 8-bit button clears 2 and leaves 5. The interpolation box toggles its bit, 7 to 3 and back
    // to 7, while the other buttons set or clear theirs. The rows starting at 0 show that setting
    // one bit brings in no other.
    const struct { uint8_t before; int id; uint8_t after; } cases[] = {
        {7, ID_8BIT, 5},   {5, ID_16BIT, 7},  {7, ID_MONO, 6},          {6, ID_STEREO, 7},
        {7, ID_INTERPOLATION, 3}, {3, ID_INTERPOLATION, 7}, {0, ID_16BIT, 2}, {0, ID_STEREO, 1},
    };
    for (const auto& c : cases) {
        demoSettings.mixingOptions = c.before;
        EXPECT_EQ(Command(c.id), 1);
        EXPECT_EQ(demoSettings.mixingOptions, c.after) << c.id << " from " << int(c.before);
    }
    // Two commands in a row build on the same stored value: 7 loses the stereo bit and becomes 6,
    // then loses the 16-bit bit and becomes 4.
    demoSettings.mixingOptions = 7;
    Command(ID_MONO);
    Command(ID_8BIT);
    EXPECT_EQ(demoSettings.mixingOptions, 4);
}

TEST_F(DemoTest, RateButtonsStoreTheRateAndShowWhatTheEngineRuns)
{
    const struct { int id; uint32_t rate; } cases[] = {
        {ID_RATE_22050, 22050}, {ID_RATE_11025, 11025}, {ID_RATE_44100, 44100}};
    for (const auto& c : cases) {
        EXPECT_EQ(Command(c.id), 1);
        EXPECT_EQ(demoSettings.mixingRate, c.rate);
        EXPECT_EQ(engine.mixRate, c.rate);  // accepted: no output runs
        EXPECT_EQ(Control(c.id).checked, 1);
    }
    // 22050 was the first rate chosen and was checked then, so finding it clear now shows that a
    // later choice takes the mark away.
    EXPECT_EQ(Control(ID_RATE_22050).checked, 0);
}

// Position 48 asks for volume 128 - 48 = 80. The step carries the direction, so it is negative
// here because the volume comes down from 128. Only the target and the step change at once.
TEST_F(DemoTest, TheTrackbarSetsTheMusicVolumeInStepsOf32)
{
    HeadlessMoveTrackbar(dialog, ID_VOLUME, 48);
    EXPECT_EQ(SendDialogMessage(dialog, WM_VSCROLL, 0, ID_VOLUME), 1);
    EXPECT_EQ(engine.musicVolumeTarget, 80);
    EXPECT_EQ(engine.musicVolumeStep, -32);
    EXPECT_EQ(engine.song.globalVolume, 128);  // the fade runs on the output timer
}

TEST_F(DemoTest, PauseAndPlayToggleTheMusicAndTheCaption)
{
    std::string path = home.File("song.mod");
    WriteModFile(path, "pause test", 1);
    // LoadMusic takes its path from musicFileName, so the name has to be in place before the call.
    std::strcpy(musicFileName, path.c_str());
    LoadMusic();
    ASSERT_EQ(engine.playing, 1);

    EXPECT_EQ(Command(ID_PAUSE), 1);
    EXPECT_EQ(engine.playing, 0);
    // The button names what the next press will do, not the present state: "Play" while the music
    // is paused.
    EXPECT_EQ(Control(ID_PAUSE).text, "Play");
    EXPECT_EQ(Command(ID_PAUSE), 1);
    EXPECT_EQ(engine.playing, 1);
    EXPECT_EQ(Control(ID_PAUSE).text, "Pause");
}

TEST_F(DemoTest, OrderButtonsMoveOneOrderAndTheEngineRefusesPastTheEnds)
{
    std::string path = home.File("orders.mod");
    WriteModFile(path, "three orders", 3);
    std::strcpy(musicFileName, path.c_str());
    LoadMusic();
    // Orders count from 0, so a song of three orders ends at 2.
    ASSERT_EQ(engine.song.lastOrder, 2);

    // An accepted jump leaves currentOrder one before the target and clears the row mask.
    const struct { uint8_t from; int id; uint8_t order; uint8_t mask; } cases[] = {
        {2, ID_PREVIOUS_ORDER, 0, 0},    {0, ID_NEXT_ORDER, 0, 0},
        {0, ID_PREVIOUS_ORDER, 0, 0x55}, {2, ID_NEXT_ORDER, 2, 0x55},
    };
    // From order 2 the previous button aims at 1 and leaves currentOrder at 0; from order 0 the
    // next button also aims at 1 and leaves 0. The last two rows aim at -1 and 3, outside 0 to 2,
    // and must change nothing.
    for (const auto& c : cases) {
        engine.player.currentOrder = c.from;
        // A nonzero marker tells a jump from a refusal. Going from 0 to the next order leaves
        // currentOrder at 0, just as a refused step back does, so only the cleared mask shows that
        // the jump was taken.
        engine.player.rowEndMask = 0x55;
        EXPECT_EQ(Command(c.id), 1);
        EXPECT_EQ(engine.player.currentOrder, c.order) << c.id << " from " << int(c.from);
        EXPECT_EQ(engine.player.rowEndMask, c.mask) << c.id << " from " << int(c.from);
        EXPECT_EQ(engine.playing, 1);
    }
}

TEST_F(DemoTest, DroppedFilesLoadOnlyTheFirst)
{
    std::string first = home.File("first.mod");
    std::string second = home.File("second.mod");
    WriteModFile(first, "first song", 1);
    WriteModFile(second, "second song", 1);
    const char* paths[] = {first.c_str(), second.c_str(), "/nonexistent/third.mod"};
    // The button starts with the other caption, so "Pause" afterwards must have been written by
    // the drop.
    SetDialogItemText(dialog, ID_PAUSE, "Play");

    EXPECT_EQ(SendDialogMessage(dialog, WM_DROPFILES,
                                reinterpret_cast<uintptr_t>(NewDropList(paths, 3)), 0),
              1);
    EXPECT_STREQ(musicFileName, first.c_str());
    EXPECT_EQ(HeadlessCaption(dialog), Title("first song"));
    EXPECT_EQ(Control(ID_PAUSE).text, "Pause");
    EXPECT_EQ(engine.playing, 1);
    // The third path does not exist, so trying to open it would have brought up an error box.
    EXPECT_TRUE(ShownBoxes().empty());
}

// The second file is a good module, yet it must not be used as a substitute when the first fails.
// The song state ends up empty, with no channels and volume 0, and the caption carries no name.
TEST_F(DemoTest, ADroppedFileThatCannotBeOpenedShowsTheErrorBox)
{
    std::string good = home.File("good.mod");
    WriteModFile(good, "not this one", 1);
    const char* paths[] = {"/nonexistent/first.mod", good.c_str()};
    SendDialogMessage(dialog, WM_DROPFILES, reinterpret_cast<uintptr_t>(NewDropList(paths, 2)), 0);
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0].text, "Couldn't open music file...");
    EXPECT_EQ(ShownBoxes()[0].caption, ERROR_CAPTION);
    EXPECT_EQ(ShownBoxes()[0].icon, MSGBOX_ICON_QUESTION);
    EXPECT_EQ(ShownBoxes()[0].flags, MSGBOX_SET_FOREGROUND);
    EXPECT_EQ(engine.song.channelCount, 0);
    EXPECT_EQ(engine.song.globalVolume, 0);
    EXPECT_EQ(HeadlessCaption(dialog), std::string(TITLE_PREFIX));
}

TEST_F(DemoTest, LoadMusicCancelledStillMovesTheSliderToTheTop)
{
    std::strcpy(musicFileName, "/old/name.mod");
    SetMusicVolume(100, 0);
    // Starting away from the top makes the later position 0 a visible effect of the command. The
    // volume of 100 set above has to survive the cancelled choice.
    HeadlessMoveTrackbar(dialog, ID_VOLUME, 50);
    // A null answer stands for the user cancelling the file dialog.
    HeadlessQueueOpenFileAnswer(nullptr);

    EXPECT_EQ(Command(ID_LOAD_MUSIC), 1);
    ASSERT_EQ(HeadlessOpenFileRequests().size(), 1u);
    const OpenFileRequest& request = HeadlessOpenFileRequests()[0];
    EXPECT_STREQ(request.title, "Load musicfile");
    EXPECT_EQ(request.filters, musicFilters);
    EXPECT_EQ(request.filterCount, 13);
    EXPECT_EQ(request.filterIndex, 0);
    EXPECT_EQ(request.fileSize, PATH_SIZE);
    EXPECT_EQ(request.owner, dialog);
    EXPECT_EQ(request.flags, OPEN_LONG_NAMES | OPEN_FILE_MUST_EXIST | OPEN_PATH_MUST_EXIST |
                                 OPEN_HIDE_READ_ONLY);
    // Cancelling empties the name buffer; the earlier path is not put back.
    EXPECT_STREQ(musicFileName, "");
    EXPECT_EQ(Control(ID_VOLUME).position, 0);
    EXPECT_EQ(engine.song.globalVolume, 100);
    EXPECT_TRUE(ShownBoxes().empty());
}

TEST_F(DemoTest, LoadMusicChosenLoadsFadesInAndShowsTheSongName)
{
    std::string path = home.File("chosen.mod");
    WriteModFile(path, "chosen", 1);
    HeadlessQueueOpenFileAnswer(path.c_str());
    EXPECT_EQ(Command(ID_LOAD_MUSIC), 1);
    EXPECT_EQ(HeadlessCaption(dialog), Title("chosen"));
    EXPECT_EQ(Control(ID_PAUSE).text, "Pause");
    EXPECT_EQ(engine.playing, 1);
    // With no output running the fade never advances, so the test sees its starting point: volume
    // 0, heading up to 128.
    EXPECT_EQ(engine.song.globalVolume, 0);
    EXPECT_EQ(engine.musicVolumeTarget, 128);
    EXPECT_EQ(engine.musicVolumeStep, 3);
}

TEST_F(DemoTest, LoadMusicNeverWaitsForAFadeNoOutputAdvances)
{
    std::string first = home.File("a.mod");
    std::string second = home.File("b.mod");
    WriteModFile(first, "first", 1);
    WriteModFile(second, "second", 1);
    std::strcpy(musicFileName, first.c_str());
    LoadMusic();
    // Loading leaves the volume at 0 with a fade pending. Setting it to 128 gives the second load
    // something to fade out, and a wait for that fade would never end here.
    SetMusicVolume(128, 0);  // playing at full volume, no output running
    std::strcpy(musicFileName, second.c_str());
    LoadMusic();  // returns: the volume drops at once
    EXPECT_EQ(std::string(engine.song.songName), "second");
    EXPECT_EQ(engine.playing, 1);
}

// An empty file can be opened, so the failure comes from the loader and the box says "Couldn't
// load" with the reason, unlike the "Couldn't open" text for a missing path.
TEST_F(DemoTest, AFileThatIsNoModuleShowsTheLoadErrorAndStillStartsNothing)
{
    std::string path = home.File("empty.mod");
    WriteBytes(path, {});
    std::strcpy(musicFileName, path.c_str());
    LoadMusic();
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0].text,
              "Couldn't load music file...\n\nnot a module in a format this player reads (15)");
    EXPECT_EQ(engine.playing, 0);
}

// After a song, a file that fails to open or to load leaves the bare caption:
// the old song's name would say it is still the one loaded.
TEST_F(DemoTest, AFailedLoadDropsTheOldSongsNameFromTheCaption)
{
    const std::string song = home.File("song.mod");
    const std::string broken = home.File("broken.mod");
    WriteModFile(song, "old song", 1);
    WriteBytes(broken, {'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'n', 'g'});
    // The two names take different paths to failure: the first opens but is no module, the second
    // cannot be opened. The old song is loaded anew before each, so there is a name to drop from
    // the caption.
    for (const std::string& next : {broken, home.File("missing.mod")}) {
        SCOPED_TRACE(next);
        HeadlessQueueOpenFileAnswer(song.c_str());
        EXPECT_EQ(Command(ID_LOAD_MUSIC), 1);
        ASSERT_EQ(HeadlessCaption(dialog), Title("old song"));
        HeadlessQueueOpenFileAnswer(next.c_str());
        EXPECT_EQ(Command(ID_LOAD_MUSIC), 1);
        EXPECT_EQ(HeadlessCaption(dialog), Title(""));
        ASSERT_FALSE(ShownBoxes().empty());
        // The texts for a failed open and a failed load share only their first word, so just that
        // prefix is compared.
        EXPECT_EQ(ShownBoxes().back().text.rfind("Couldn't", 0), 0u) << ShownBoxes().back().text;
    }
}

// A path that does not exist is passed over without a box, while a file that exists but holds no
// sample is reported. Neither leaves a current effect sample.
TEST_F(DemoTest, LoadEffectIgnoresAMissingFileAndReportsAnUnreadableOne)
{
    HeadlessQueueOpenFileAnswer("/nonexistent/effect.wav");
    EXPECT_EQ(Command(ID_LOAD_EFFECT), 1);
    ASSERT_EQ(HeadlessOpenFileRequests().size(), 1u);
    EXPECT_STREQ(HeadlessOpenFileRequests()[0].title, "Load soundeffect");
    EXPECT_EQ(HeadlessOpenFileRequests()[0].filters, effectFilters);
    EXPECT_EQ(HeadlessOpenFileRequests()[0].filterCount, 2);
    EXPECT_EQ(currentEffectSample, nullptr);
    EXPECT_TRUE(ShownBoxes().empty());

    std::string path = home.File("not-a-sample.wav");
    WriteBytes(path, {'J', 'U', 'N', 'K'});
    HeadlessQueueOpenFileAnswer(path.c_str());
    Command(ID_LOAD_EFFECT);
    EXPECT_EQ(currentEffectSample, nullptr);
    ASSERT_EQ(ShownBoxes().size(), 1u);
    EXPECT_EQ(ShownBoxes()[0].text, "Couldn't load sample file...");
}

TEST_F(DemoTest, DirectSoundToggleShowsTheDriverTextEmptyWithoutOutput)
{
    // The old text makes sure that the empty string found later was written by the command.
    SetDialogItemText(dialog, ID_DRIVER_TEXT, "stale");
    EXPECT_EQ(Command(ID_DIRECTSOUND), 1);
    EXPECT_EQ(useDirectSound, 1);
    EXPECT_EQ(Control(ID_DRIVER_TEXT).text, "");
    Command(ID_DIRECTSOUND);
    EXPECT_EQ(useDirectSound, 0);
}

TEST_F(DemoTest, CloseQuitsTheLoopAndOtherMessagesAreNotHandled)
{
    // A command nobody handles answers 0, where handled ones answer 1. The last value has a
    // nonzero high word above 1013 and must go unhandled as well.
    for (int id : {1018, 1019, 1020, 1021, 1024, 1025, 0, 1013 + 0x10000})
        EXPECT_EQ(Command(id), 0) << id;
    EXPECT_EQ(SendDialogMessage(dialog, WM_TIMER, 1, 0), 0);

    // Closing also answers 0, so its effect is read from the message queue: GetDialogMessage
    // returns false on WM_QUIT, whose wParam of 0 is the exit code.
    EXPECT_EQ(SendDialogMessage(dialog, WM_CLOSE, 0, 0), 0);
    Message message;
    EXPECT_FALSE(GetDialogMessage(&message));
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 0u);
}

}  // namespace
}  // namespace tessel::demo::testing
