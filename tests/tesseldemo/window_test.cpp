// The real window: the template laid out in pixels, closed from its close button.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <cstdlib>

#include "demo_fixture.h"
#include "dialog/fltk_backend.h"

namespace tessel::demo::testing {
namespace {

using namespace platform;

// Runs against FLTK itself instead of the headless backend: it compares control positions in
// pixels, then closes the window and follows the messages until the loop ends.
TEST(DemoWindow, TheStartupDialogIsLaidOutInDialogUnitsAndClosesFromItsButton)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display (the suite runs under xvfb-run)";
    ASSERT_EQ(InitEngine(), ENGINE_OK);
    ResetDemoState();
    const DialogBackend* previous = SetDialogBackend(FltkDialogBackend());
    Dialog* dialog = CreateDialogFromTemplate(&startupTemplate, ControlDialogProc, 1);
    ASSERT_NE(dialog, nullptr);
    Fl::check();

    // Each row is an id with its expected x, y, width and height. The id is printed with each
    // failed check, so the row at fault can be found.
    const struct { int id; PixelBounds bounds; } cases[] = {
        {CONTROL_NO_ID, {0, 0, 594, 427}},
        {ID_LOAD_MUSIC, {173, 366, 68, 24}},
        {ID_PREVIOUS_ORDER, {83, 366, 68, 24}},
        {ID_VOLUME, {509, 57, 39, 171}},
        {ID_RATE_44100, {150, 65, 71, 16}},
        {ID_INTERPOLATION, {255, 114, 167, 16}},
        {ID_DRIVER_TEXT, {75, 195, 375, 16}},
    };
    for (const auto& c : cases) {
        PixelBounds got{};
        ASSERT_TRUE(FltkControlBounds(dialog, c.id, &got)) << c.id;
        EXPECT_EQ(got.x, c.bounds.x) << c.id;
        EXPECT_EQ(got.y, c.bounds.y) << c.id;
        EXPECT_EQ(got.width, c.bounds.width) << c.id;
        EXPECT_EQ(got.height, c.bounds.height) << c.id;
    }
    PixelBounds none{};
    // An id without a control must be reported as false, not as an empty rectangle.
    EXPECT_FALSE(FltkControlBounds(dialog, 1018, &none));

    // The template's state reached the widgets through WM_INITDIALOG.
    EXPECT_EQ(IsDialogButtonChecked(dialog, ID_STEREO), 1);
    EXPECT_EQ(IsDialogButtonChecked(dialog, ID_INTERPOLATION), 1);

    // The cast holds only while the FLTK backend is installed, as the window comes back as an
    // untyped pointer.
    Fl_Window* window = static_cast<Fl_Window*>(GetActiveDialogWindow());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->shown());
    // Calls the window's callback directly, so no window manager is needed to produce the close
    // event.
    window->do_callback();  // the close button
    Message message;
    int handled = 0;
    // The loop ends when the quit message is fetched, which leaves that message in `message` for
    // the check below. The count shows that at least one ordinary message was dispatched before
    // it.
    while (GetDialogMessage(&message)) {
        DispatchDialogMessage(&message);
        ++handled;
    }
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_GE(handled, 1);
    // The dialog belongs to the FLTK backend, so it is destroyed before the previous backend is
    // put back.
    DestroyDialog(dialog);
    SetDialogBackend(previous);
    ShutdownEngine();
}

}  // namespace
}  // namespace tessel::demo::testing
