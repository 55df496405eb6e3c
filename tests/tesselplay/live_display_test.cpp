// The live display as a user sees it: tesselplay plays on SDL's silent driver
// with a pseudo-terminal for its standard input and output.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "mod_builder.h"
#include "run_tool.h"

namespace {

// Runs tesselplay on a terminal and gives it a q once `enough` holds for what
// it has shown; returns everything it wrote. A run that does not end within
// `bound` is killed.
std::string RunOnTerminal(const std::vector<std::string>& arguments,
                          const std::function<bool(const std::string&)>& enough, int* status)
{
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::vector<char*> argv{const_cast<char*>(TESSELPLAY_PATH)};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(TESSELPLAY_PATH, argv.data());
        _exit(127);
    }
    std::string shown;
    if (child < 0)
        return shown;
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool quit = false;
    for (;;) {
        if (std::chrono::steady_clock::now() > bound) {
            kill(child, SIGKILL);
            break;
        }
        pollfd ready{terminal, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = read(terminal, buffer, sizeof buffer);
        if (got <= 0)
            break;  // the program has ended and closed the terminal
        shown.append(buffer, static_cast<size_t>(got));
        if (!quit && enough(shown))
            quit = write(terminal, "q", 1) == 1;
    }
    close(terminal);
    waitpid(child, status, 0);
    return shown;
}

struct Position {
    unsigned order, row;
    std::string time, total;
};

// The positions the display showed, each once, in the order shown.
std::vector<Position> Positions(const std::string& shown)
{
    static const std::regex line(R"(order +(\d+)/(\d+) +row +(\d+) +(\d+:\d\d|-:--) / (\d+:\d\d))");
    std::vector<Position> positions;
    for (auto it = std::sregex_iterator(shown.begin(), shown.end(), line); it != std::sregex_iterator(); ++it) {
        const Position p{static_cast<unsigned>(std::stoul((*it)[1])), static_cast<unsigned>(std::stoul((*it)[3])),
                         (*it)[4], (*it)[5]};
        if (positions.empty() || p.order != positions.back().order || p.row != positions.back().row)
            positions.push_back(p);
    }
    return positions;
}

// Rows of 0.32 s (speed 16); order 0 jumps from its row 5 over order 1 to
// order 2, whose row 3 breaks past the last order and so ends the song: ten
// rows, 3.2 s. The order the jump skips would add 20 s.
TEST(TesselplayLiveDisplay, ShowsTheSongAndFollowsItsTimeOverAJump)
{
    const std::string file = ScratchDir() + "/display.mod";
    WriteBytes(file, BuildMod("Display test", {0, 1, 2}, 3,
                              {{0, 0, 1, 0xF, 0x10}, {0, 5, 1, 0xB, 0x02}, {2, 3, 1, 0xD, 0x00}}));
    struct Row {
        unsigned order, row;
    };
    const std::vector<Row> played = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5},
                                     {2, 0}, {2, 1}, {2, 2}, {2, 3}};
    const auto timeOf = [](size_t index) {
        const unsigned seconds = static_cast<unsigned>(index * 32 / 100);
        return std::to_string(seconds / 60) + ":" + (seconds % 60 < 10 ? "0" : "") + std::to_string(seconds % 60);
    };

    int status = -1;
    const std::string shown = RunOnTerminal({file}, [](const std::string& s) {
        const std::vector<Position> p = Positions(s);
        return !p.empty() && p.back().order == 2 && p.back().row >= 2;
    }, &status);
    ASSERT_TRUE(WIFEXITED(status)) << shown;
    EXPECT_EQ(WEXITSTATUS(status), 0) << shown;
    // The header: the file, then the title, format, channels, length and rate.
    EXPECT_NE(shown.find(file + "\r\n"), std::string::npos) << shown;
    EXPECT_TRUE(std::regex_search(shown, std::regex(R"(  Display test  \(MOD, \d+ channels, 0:03, \d+ Hz\))")))
        << shown;

    const std::vector<Position> positions = Positions(shown);
    ASSERT_FALSE(positions.empty()) << shown;
    size_t next = 0;  // each shown row is one the song plays, in the song's order
    bool jumpRow = false, afterJump = false;
    for (const Position& p : positions) {
        SCOPED_TRACE(testing::Message() << "shown: order " << p.order << " row " << p.row << " " << p.time);
        while (next < played.size() && (played[next].order != p.order || played[next].row != p.row))
            ++next;
        ASSERT_LT(next, played.size()) << "not a row the song plays there";
        EXPECT_EQ(p.time, timeOf(next));
        EXPECT_EQ(p.total, "0:03");
        jumpRow = jumpRow || (p.order == 0 && p.row == 5);
        afterJump = afterJump || p.order == 2;
    }
    EXPECT_TRUE(jumpRow) << shown;
    EXPECT_TRUE(afterJump) << shown;
}

}  // namespace
