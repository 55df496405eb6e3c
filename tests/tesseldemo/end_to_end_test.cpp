// The player as a user runs it: started with an unquoted path holding a blank,
// playing through SDL's disk audio driver, paused and resumed from its button,
// and closed from the window's close button.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "demo_fixture.h"

extern char** environ;

namespace tessel::demo::testing {

// What the close button of a window manager sends (x11_close.cpp).
bool SendCloseRequest(unsigned long window);

namespace {

using namespace std::chrono_literals;

std::string RunShell(const std::string& command)
{
    std::string out;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

// A looping square wave on all four channels, so the song is never quiet.
// The title names the window: tests running at once on one display must not
// find each other's.
void WriteLoudMod(const std::string& path, const std::string& title)
{
    std::vector<uint8_t> mod(20 + 31 * 30 + 134, 0);
    std::memcpy(mod.data(), title.data(), std::min<size_t>(title.size(), 20));
    uint8_t* sample = &mod[20];
    sample[23] = 16;  // 16 words
    sample[25] = 64;
    sample[29] = 16;  // loops over all of it
    uint8_t* block = &mod[20 + 31 * 30];
    block[0] = 1;
    block[1] = 127;
    std::memcpy(block + 130, "M.K.", 4);
    std::vector<uint8_t> pattern(1024, 0);
    for (int channel = 0; channel < 4; ++channel) {
        pattern[channel * 4 + 0] = 0x01;
        pattern[channel * 4 + 1] = 0xAC;
        pattern[channel * 4 + 2] = 0x10;
    }
    mod.insert(mod.end(), pattern.begin(), pattern.end());
    for (int i = 0; i < 32; ++i)
        mod.push_back(i < 16 ? 0x60 : 0xA0);
    WriteBytes(path, mod);
}

// The largest magnitude of the 16-bit samples captured from byte `from` on.
int Loudness(const std::string& capture, std::uintmax_t from, std::uintmax_t to)
{
    std::ifstream in(capture, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from & ~std::uintmax_t{3}));
    std::vector<char> bytes(to > from ? to - from : 0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    int loudest = 0;
    for (size_t i = 0; i + 1 < static_cast<size_t>(in.gcount()); i += 2) {
        int value = static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                         (static_cast<uint8_t>(bytes[i + 1]) << 8));
        loudest = std::max(loudest, std::abs(value));
    }
    return loudest;
}

std::uintmax_t SizeOf(const std::string& path)
{
    std::error_code error;
    std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// Loudness of what is captured over the next `span`.
int ListenFor(const std::string& capture, std::chrono::milliseconds span)
{
    std::uintmax_t from = SizeOf(capture);
    std::this_thread::sleep_for(span);
    return Loudness(capture, from, SizeOf(capture));
}

// Ends the player when a test leaves early, so no player outlives its test
// (and holds the test runner's output open).
struct Reaper {
    pid_t pid;
    ~Reaper()
    {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

bool WaitForExit(pid_t pid, int* status, std::chrono::seconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, status, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// Starts the player in `home` on SDL's disk driver writing into `capture`.
pid_t SpawnDemo(const TempDir& home, const std::string& capture, std::vector<std::string> arguments)
{
    std::vector<std::string> environment = {
        "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + capture,
        "XDG_CONFIG_HOME=" + home.File("config"), "XDG_DATA_HOME=" + home.File("data")};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "SDL_", 4) != 0 && std::strncmp(*e, "XDG_", 4) != 0)
            environment.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = TESSELDEMO_PATH;
    std::vector<char*> argv = {program.data()};
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The test keys write into the working directory: the private one.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, home.path().c_str());
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// The id of the window with this caption (an xdotool pattern), once it shows;
// empty after ten seconds without it.
std::string FindWindow(const std::string& caption)
{
    std::string window;
    for (int i = 0; i < 100 && window.empty(); ++i) {
        window = RunShell("xdotool search --name '" + caption + "' 2>/dev/null");
        std::this_thread::sleep_for(100ms);
    }
    return window.substr(0, window.find('\n'));
}

TEST(DemoEndToEnd, PlaysPausesResumesTakesATestKeyAndSavesItsSettingsOnClose)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display (the suite runs under xvfb-run)";
    if (RunShell("command -v xdotool").empty())
        GTEST_SKIP() << "xdotool is not installed";
    TempDir home;
    std::filesystem::create_directories(home.File("My Songs"));
    WriteLoudMod(home.File("My Songs/tune.mod"), "tune");
    const std::string capture = home.File("capture.raw");

    // Unquoted, as a file manager passes it: two arguments the player joins again.
    const pid_t pid = SpawnDemo(home, capture, {home.File("My"), "Songs/tune.mod"});
    ASSERT_GT(pid, 0);
    const Reaper reaper{pid};
    const std::string window = FindWindow("^Tessel for Windows v4\\.00b - tune$");
    if (window.empty()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        FAIL() << "no window captioned with the song name";
    }

    std::this_thread::sleep_for(1500ms);  // past the fade-in
    EXPECT_GT(ListenFor(capture, 500ms), 1000) << "the song is not heard";

    // "Pause" sits at 175, 225 (45 x 15) dialog units: its middle in pixels. The
    // click is sent to the window itself, so no other window on the display takes it.
    const std::string click =
        "xdotool mousemove --window " + window + " 297 378 click --window " + window + " 1";
    RunShell(click);
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(ListenFor(capture, 500ms), 0) << "paused but not silent";
    RunShell(click);
    std::this_thread::sleep_for(700ms);
    EXPECT_GT(ListenFor(capture, 500ms), 1000) << "resumed but silent";

    // Test key 6 saves the song in the engine's own format.
    RunShell("xdotool key --window " + window + " 6");
    for (int i = 0; i < 50 && SizeOf(home.File("test.am")) == 0; ++i)
        std::this_thread::sleep_for(100ms);
    std::ifstream saved(home.File("test.am"), std::ios::binary);
    char magic[4] = {};
    saved.read(magic, 4);
    EXPECT_EQ(std::string(magic, 4), "RIFF") << "key 6 saved no song";

    ASSERT_TRUE(SendCloseRequest(std::stoul(window)));
    int status = -1;
    if (!WaitForExit(pid, &status, 10s)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        FAIL() << "the player did not end after its window was closed";
    }
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream settings(home.File("config/tessel/registry"));
    std::string text((std::istreambuf_iterator<char>(settings)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Veloxa (tm) III Mixing rate"), std::string::npos) << text;
}

// A stop signal ends the player as closing its window does: the output is
// closed, the settings are saved, and it ends by the signal.
TEST(DemoEndToEnd, StopSignalsCloseTheOutputAndSaveTheSettings)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display (the suite runs under xvfb-run)";
    if (RunShell("command -v xdotool").empty())
        GTEST_SKIP() << "xdotool is not installed";
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        TempDir home;
        WriteLoudMod(home.File("tune.mod"), "stop me");
        const std::string capture = home.File("capture.raw");
        const pid_t pid = SpawnDemo(home, capture, {home.File("tune.mod")});
        ASSERT_GT(pid, 0);
        const Reaper reaper{pid};
        if (FindWindow("^Tessel for Windows v4\\.00b - stop me$").empty()) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            FAIL() << "no window";
        }
        // Written at the start; only the save on the way out brings it back.
        const std::string settings = home.File("config/tessel/registry");
        ASSERT_TRUE(std::filesystem::remove(settings));
        kill(pid, signal);
        int status = -1;
        if (!WaitForExit(pid, &status, 10s)) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            FAIL() << "the player did not end on the signal";
        }
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_TRUE(std::filesystem::exists(settings));
        const std::uintmax_t captured = SizeOf(capture);
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(SizeOf(capture), captured);
    }
    // An error box waits for its button in a loop of its own; the signal ends it too.
    TempDir home;
    const pid_t pid = SpawnDemo(home, home.File("capture.raw"), {home.File("missing.mod")});
    ASSERT_GT(pid, 0);
    const Reaper reaper{pid};
    if (FindWindow("ERROR").empty()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        FAIL() << "no error box";
    }
    kill(pid, SIGTERM);
    int status = -1;
    if (!WaitForExit(pid, &status, 10s)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        FAIL() << "the player did not end on the signal while its error box showed";
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

}  // namespace
}  // namespace tessel::demo::testing
