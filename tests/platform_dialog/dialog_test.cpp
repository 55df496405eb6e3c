// The dialog layer: units, the message queue, dropped files and file patterns.
#include <FL/filename.H>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dialog/dialog.h"
#include "dialog/fltk_backend.h"
#include "dialog/headless.h"

namespace tessel::platform {
namespace {

// Across, a unit is 6/4 of a pixel, and down it is 13/8, with halves rounded up: 45 units give
// 67.5, so 68 across, and 73.125, so 73 down.
TEST(DialogUnits, ScaleBySixQuartersAndThirteenEighthsRounded)
{
    const struct { int units, x, y; } cases[] = {
        {396, 594, 0}, {263, 395, 427}, {0, 0, 0}, {1, 2, 2}, {45, 68, 73}, {15, 23, 24}};
    for (const auto& c : cases) {
        EXPECT_EQ(DialogUnitsToPixelsX(c.units), c.x) << c.units;
        // A zero in the table means that no height is given for that row, so the check is skipped.
        if (c.y) {
            EXPECT_EQ(DialogUnitsToPixelsY(c.units), c.y) << c.units;
        }
    }
}

// Packs its arguments into the result, so the value returned by a dispatch shows which message
// reached the procedure and with what parameters.
intptr_t Echo(Dialog*, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return static_cast<intptr_t>(message * 1000 + wParam) + lParam;
}

const ControlTemplate oneButton[] = {{CONTROL_PUSH_BUTTON, 7, "Go", 0, 0, 10, 10, 0, nullptr}};
// Shared by the queue tests: a dialog with a single button whose id is 7.
const DialogTemplate small = {"SMALL", "Small", "MS Sans Serif", 8, 50, 20, 0, oneButton, 1};

// Follows the queue step by step. Translating a key posts its character at the back, behind what
// is already waiting, so the quit posted earlier comes out first.
TEST(DialogQueue, MessagesArriveInOrderAndTheQuitEndsTheLoop)
{
    SetDialogBackend(nullptr);
    HeadlessReset();
    Dialog* dialog = CreateDialogFromTemplate(&small, Echo, 1);
    ASSERT_NE(dialog, nullptr);
    PostDialogMessage(dialog, WM_COMMAND, 7, 0);
    PostDialogMessage(dialog, WM_KEYDOWN, '5', 0);
    PostDialogMessage(dialog, WM_KEYDOWN, 0, 0);  // a key without a character
    PostQuitMessage(3);

    Message message;
    ASSERT_TRUE(GetDialogMessage(&message));
    // WM_COMMAND is the first message out, so creating the dialog left nothing of its own in the
    // queue ahead of it.
    EXPECT_EQ(DispatchDialogMessage(&message), WM_COMMAND * 1000 + 7);
    ASSERT_TRUE(GetDialogMessage(&message));
    EXPECT_EQ(message.message, WM_KEYDOWN);
    TranslateDialogMessage(&message);
    ASSERT_TRUE(GetDialogMessage(&message));
    // A key of 0 has no character, so this posts nothing; the empty queue at the end of the test
    // confirms it.
    TranslateDialogMessage(&message);
    EXPECT_EQ(message.wParam, 0u);
    ASSERT_FALSE(GetDialogMessage(&message));  // the quit was queued before the character
    // The message that ends the loop carries the exit code given to PostQuitMessage.
    EXPECT_EQ(message.wParam, 3u);
    // The quit does not clear the queue: the character behind it can still be fetched.
    ASSERT_TRUE(GetDialogMessage(&message));
    EXPECT_EQ(message.message, WM_CHAR);
    EXPECT_EQ(message.wParam, static_cast<uintptr_t>('5'));
    EXPECT_FALSE(PeekDialogMessage(&message));
    DestroyDialog(dialog);
}

// Hook and Record are plain functions without a user argument, so they log here. The test clears
// both lists before it starts.
std::vector<std::string> hooked;
std::vector<uint32_t> dispatched;

void Hook(const Message& message)
{
    hooked.push_back(std::to_string(message.message) + ":" + std::to_string(message.wParam));
}

// Ends the loop once the character arrives. Quitting on the key itself would put the quit ahead of
// the character.
intptr_t Record(Dialog*, uint32_t message, uintptr_t, intptr_t)
{
    dispatched.push_back(message);
    if (message == WM_CHAR)
        PostQuitMessage(4);
    return 0;
}

TEST(DialogQueue, TheLoopShowsEachMessageToTheHookBeforeDispatchingIt)
{
    SetDialogBackend(nullptr);
    hooked.clear();
    dispatched.clear();
    Dialog* dialog = CreateDialogFromTemplate(&small, Record, 1);
    PostDialogMessage(dialog, WM_KEYDOWN, '9', 0);
    EXPECT_EQ(RunDialogMessageLoop(Hook), 4);
    // The code of '9' is 57. The hook sees the key and the character made from it but not
    // WM_INITDIALOG, which reaches the procedure without passing through the loop.
    const std::vector<std::string> expectedHooked = {
        std::to_string(WM_KEYDOWN) + ":57", std::to_string(WM_CHAR) + ":57"};
    EXPECT_EQ(hooked, expectedHooked);
    const std::vector<uint32_t> expectedDispatched = {WM_INITDIALOG, WM_KEYDOWN, WM_CHAR};
    EXPECT_EQ(dispatched, expectedDispatched);
    DestroyDialog(dialog);
}

// A message left behind would later be dispatched to a dialog that no longer exists.
TEST(DialogQueue, DestroyingADialogDropsItsQueuedMessages)
{
    SetDialogBackend(nullptr);
    Dialog* dialog = CreateDialogFromTemplate(&small, Echo, 0);
    PostDialogMessage(dialog, WM_COMMAND, 7, 0);
    DestroyDialog(dialog);
    Message message;
    EXPECT_FALSE(PeekDialogMessage(&message));
}

// Position 200 is cut to the range's end, 128, and a check state of 5 reads back as 1. Id 99
// belongs to no control: setting it is ignored and reading it gives 0.
TEST(DialogHeadless, UnknownIdsChangeNothingAndTrackbarsClampToTheirRange)
{
    SetDialogBackend(nullptr);
    const ControlTemplate controls[] = {
        {CONTROL_TRACKBAR, 30, "", 0, 0, 10, 50, STYLE_VERTICAL, nullptr},
        {CONTROL_CHECK_BOX, 31, "Box", 0, 0, 10, 10, 0, nullptr}};
    const DialogTemplate withBar = {"BAR", "", "MS Sans Serif", 8, 50, 60, 0, controls, 2};
    Dialog* dialog = CreateDialogFromTemplate(&withBar, Echo, 1);
    TrackbarSetRange(dialog, 30, 0, 128, 0);
    TrackbarSetPosition(dialog, 30, 200, 1);
    EXPECT_EQ(TrackbarGetPosition(dialog, 30), 128);
    CheckDialogButton(dialog, 31, 5);
    EXPECT_EQ(IsDialogButtonChecked(dialog, 31), 1);
    CheckDialogButton(dialog, 99, 1);
    EXPECT_EQ(IsDialogButtonChecked(dialog, 99), 0);
    EXPECT_EQ(HeadlessFindControl(dialog, 99), nullptr);
    DestroyDialog(dialog);
}

// The result is the number of characters copied, without the closing zero: a buffer of 8 takes the
// 7 characters of "/music/". An index past the end or below zero gives 0.
TEST(DropList, PathsAreCutToTheBufferAndMissingIndexesGiveNothing)
{
    const char* paths[] = {"/music/a long name.mod", "/music/b.xm"};
    DropList* drop = NewDropList(paths, 2);
    EXPECT_EQ(DropFileCount(drop), 2);
    char buffer[8];
    EXPECT_EQ(DropFilePath(drop, 0, buffer, sizeof buffer), 7);
    EXPECT_STREQ(buffer, "/music/");
    EXPECT_EQ(DropFilePath(drop, 2, buffer, sizeof buffer), 0);
    EXPECT_EQ(DropFilePath(drop, -1, buffer, sizeof buffer), 0);
    ReleaseDrop(drop);
}

// Three of the six lines survive. Comments, web addresses and relative names are dropped; file
// addresses with an empty host or localhost, and plain absolute paths, are kept. Lines may end
// with or without a carriage return, and escapes are decoded, so %20 becomes a space and %2B a
// plus sign.
TEST(DropList, FileManagerUriListsBecomeLocalPaths)
{
    DropList* drop = DropListFromUriList(
        "file:///home/user/My%20Music/song.s3m\r\n# a comment\r\nhttp://example.invalid/x.mod\r\n"
        "file://localhost/tmp/b%2Bc.xm\n/plain/path.it\nrelative.mod\n");
    ASSERT_NE(drop, nullptr);
    ASSERT_EQ(DropFileCount(drop), 3);
    char path[256];
    DropFilePath(drop, 0, path, sizeof path);
    EXPECT_STREQ(path, "/home/user/My Music/song.s3m");
    DropFilePath(drop, 1, path, sizeof path);
    EXPECT_STREQ(path, "/tmp/b+c.xm");
    DropFilePath(drop, 2, path, sizeof path);
    EXPECT_STREQ(path, "/plain/path.it");
    ReleaseDrop(drop);
    // A list without a single local path gives null rather than an empty drop list, so there is
    // nothing to release.
    EXPECT_EQ(DropListFromUriList("http://example.invalid/x.mod\n"), nullptr);
    EXPECT_EQ(DropListFromUriList(""), nullptr);
}

// The patterns are turned into FLTK's own form and tried with its matcher. "*.*" must also match a
// name without a dot, such as README, and a trailing semicolon must not add an empty alternative
// that would let hit.asx through.
TEST(FilePatterns, MatchWithoutRegardToCase)
{
    const struct { const char* patterns; const char* name; bool matches; } cases[] = {
        {"*.MOD;*.NST", "song.mod", true},   {"*.MOD;*.NST", "SONG.NST", true},
        {"*.MOD;*.NST", "song.xm", false},   {"*.S3M", "Tune.s3M", true},
        {"*.WAV;*.ST3;*.AS;", "hit.as", true}, {"*.WAV;*.ST3;*.AS;", "hit.asx", false},
        {"*.*", "README", true},             {"*.669", "x.669", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fl_filename_match(c.name, FltkPattern(c.patterns).c_str()) != 0, c.matches)
            << c.patterns << " " << c.name << " as " << FltkPattern(c.patterns);
}

}  // namespace
}  // namespace tessel::platform
