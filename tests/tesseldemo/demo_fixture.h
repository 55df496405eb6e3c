// What the demo player's tests share: a fresh engine and application state on
// the headless dialog, a recorded message box, a private XDG home, and small
// module files built here.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo.h"
#include "dialog/headless.h"

namespace tessel::demo::testing {

struct ShownBox {
    std::string text;
    std::string caption;
    int icon;
    int flags;
};

std::vector<ShownBox>& ShownBoxes();

// A temporary directory, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string File(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A 4-channel MOD of `orders` orders (all pattern 0) with one short sample and
// a note on row 0.
void WriteModFile(const std::string& path, const char* title, int orders);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

class DemoTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    intptr_t Command(int id) { return platform::SendDialogMessage(dialog, platform::WM_COMMAND, id, 0); }
    const platform::HeadlessControl& Control(int id) { return *platform::HeadlessFindControl(dialog, id); }

    TempDir home;
    platform::Dialog* dialog = nullptr;
};

}  // namespace tessel::demo::testing
