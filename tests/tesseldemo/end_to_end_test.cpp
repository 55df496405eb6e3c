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
void WriteLoudMod(const std::string& path)
{
    std::vector<uint8_t> mod(20 + 31 * 30 + 134, 0);
    std::memcpy(mod.data(), "tune", 4);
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

TEST(DemoEndToEnd, PlaysPausesResumesAndSavesItsSettingsOnClose)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display (the suite runs under xvfb-run)";
    if (RunShell("command -v xdotool").empty())
        GTEST_SKIP() << "xdotool is not installed";
    TempDir home;
    std::filesystem::create_directories(home.File("My Songs"));
    WriteLoudMod(home.File("My Songs/tune.mod"));
    const std::string capture = home.File("capture.raw");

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
    // Unquoted, as a file manager passes it: two arguments the player joins again.
    std::string program = TESSELDEMO_PATH, first = home.File("My"), second = "Songs/tune.mod";
    char* argv[] = {program.data(), first.data(), second.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);

    std::string window;
    for (int i = 0; i < 100 && window.empty(); ++i) {
        window = RunShell("xdotool search --name '^Tessel for Windows v4\\.00b - tune$' 2>/dev/null");
        std::this_thread::sleep_for(100ms);
    }
    window = window.substr(0, window.find('\n'));
    if (window.empty()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        FAIL() << "no window captioned with the song name";
    }

    std::this_thread::sleep_for(1500ms);  // past the fade-in
    EXPECT_GT(ListenFor(capture, 500ms), 1000) << "the song is not heard";

    // "Pause" sits at 175, 225 (45 x 15) dialog units: its middle in pixels.
    const std::string click = "xdotool mousemove --window " + window + " 297 378 click 1";
    RunShell(click);
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(ListenFor(capture, 500ms), 0) << "paused but not silent";
    RunShell(click);
    std::this_thread::sleep_for(700ms);
    EXPECT_GT(ListenFor(capture, 500ms), 1000) << "resumed but silent";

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

}  // namespace
}  // namespace tessel::demo::testing
