/*
 * Gives each test a started engine, a headless dialog and a private directory, and takes them down
 * again afterwards. Message boxes go to a recorder that stores them in one list shared by the
 * whole process, which SetUp empties before the dialog is created. The writers build files byte by
 * byte, so the tests need no sample files on disk.
 */
#include "demo_fixture.h"

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "msgbox/msgbox.h"

namespace tessel::demo::testing {

namespace {

void RecordBox(const char* text, const char* caption, int icon, int flags)
{
    ShownBoxes().push_back({text, caption, icon, flags});
}

const platform::MessageBoxBackend recordingBox = {RecordBox};

}  // namespace

std::vector<ShownBox>& ShownBoxes()
{
    static std::vector<ShownBox> boxes;
    return boxes;
}

TempDir::TempDir()
{
    char name[] = "/tmp/tesseldemo-test-XXXXXX";
    const char* made = mkdtemp(name);
    path_ = made ? made : "";
}

TempDir::~TempDir()
{
    std::error_code ignored;
    if (!path_.empty())
        std::filesystem::remove_all(path_, ignored);
}

// ASSERT_NE needs a void function and returns only from this one: the calling test is marked
// failed but goes on.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

void WriteModFile(const std::string& path, const char* title, int orders)
{
    // 20 title bytes, 31 sample headers of 30 and a 134-byte block make 1084. Pattern and sample
    // data follow, 1024 and 32 bytes. The order table stays zero, so each order plays pattern 0.
    std::vector<uint8_t> mod(20 + 31 * 30 + 134, 0);
    for (int i = 0; i < 20 && title[i]; ++i)
        mod[i] = static_cast<uint8_t>(title[i]);
    uint8_t* sample = &mod[20];
    std::snprintf(reinterpret_cast<char*>(sample), 22, "%s", "beep");
    sample[22] = 0;
    sample[23] = 16;  // 16 words
    sample[25] = 64;  // volume
    sample[29] = 1;   // loop length 1: no loop
    uint8_t* block = &mod[20 + 31 * 30];
    block[0] = static_cast<uint8_t>(orders);
    block[1] = 127;
    std::memcpy(block + 130, "M.K.", 4);
    std::vector<uint8_t> pattern(1024, 0);
    pattern[0] = 0x01;  // sample 1, period 428 (C-2)
    pattern[1] = 0xAC;
    pattern[2] = 0x10;
    mod.insert(mod.end(), pattern.begin(), pattern.end());
    for (int i = 0; i < 32; ++i)
        mod.push_back(static_cast<uint8_t>(i * 8));
    WriteBytes(path, mod);
}

void DemoTest::SetUp()
{
    // The commands reopen the output: no test needs a sound card.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // The overwrite flag of 1 replaces the user's own directories, while the 0 above keeps an
    // audio driver already chosen.
    setenv("XDG_CONFIG_HOME", home.File("config").c_str(), 1);
    setenv("XDG_DATA_HOME", home.File("data").c_str(), 1);
    ASSERT_EQ(InitEngine(), ENGINE_OK);
    ResetDemoState();
    ShownBoxes().clear();
    platform::SetMessageBoxBackend(&recordingBox);
    platform::SetDialogBackend(nullptr);
    platform::HeadlessReset();
    dialog = platform::CreateDialogFromTemplate(&startupTemplate, ControlDialogProc, 1);
    ASSERT_NE(dialog, nullptr);
}

void DemoTest::TearDown()
{
    platform::Message message;
    // A drop still queued when the test ends was never delivered, so its list is released here.
    while (platform::PeekDialogMessage(&message))
        if (message.message == platform::WM_DROPFILES)
            platform::ReleaseDrop(reinterpret_cast<platform::DropList*>(message.wParam));
    platform::DestroyDialog(dialog);
    ReleaseSong();
    ShutdownEngine();
    platform::SetMessageBoxBackend(nullptr);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
}

}  // namespace tessel::demo::testing
