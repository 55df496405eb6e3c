// tesselplay as a user runs it: several files, playlists and folders, the
// sub-songs of a file, WAVs on standard output and into a folder, the rates
// of an offline render, and the signals that stop it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "mod_builder.h"
#include "run_tool.h"

namespace {

namespace fs = std::filesystem;

// 64 rows at speed 6, tempo 125: 7.68 s; 16 rows: 1.92 s.
constexpr double WHOLE_PATTERN_SECONDS = 7.68;
constexpr double SIXTEEN_ROWS_SECONDS = 1.92;

// A fresh folder of the test's own, with two songs: one.mod plays its one
// pattern once; tunes.mod holds two tunes, order 0 looping on itself and
// order 1 (which order 0 never reaches) looping on itself after 16 rows.
class Commands : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = ScratchDir() + "/" + testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        WriteBytes(Path("one.mod"), BuildMod("one tune", {0}, 1, {}));
        WriteBytes(Path("tunes.mod"), BuildMod("two tunes", {0, 1}, 2, {{0, 63, 1, 0xB, 0x00}, {1, 15, 1, 0xB, 0x01}}));
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    // Runs in the test's folder, so relative names are the test's.
    ToolRun Run(const std::string& arguments) const { return RunTesselplay(arguments, "cd '" + dir_ + "' && "); }
    std::string dir_;
};

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t Find(const std::string& text, const std::string& part) { return text.find(part); }

TEST_F(Commands, VersionHelpAndQuiet)
{
    ToolRun run = Run("--version");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(std::regex_search(run.output, std::regex("^tesselplay [0-9]+\\.[0-9]+\n"))) << run.output;
    for (const char* help : {"-h", "--help", "-H"}) {
        run = Run(help);
        EXPECT_EQ(run.exitCode, 0) << help;
        EXPECT_EQ(run.output.rfind("usage: tesselplay", 0), 0u) << help;
        EXPECT_NE(Find(run.output, "--subsong N"), std::string::npos);
    }
    run = Run("-q --render quiet.wav one.mod");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(ReadWav(Path("quiet.wav")).valid);
    run = Run("-v --render loud.wav one.mod");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(Find(run.output, "one.mod: MOD \"one tune\", "), std::string::npos) << run.output;
}

TEST_F(Commands, InfoOnSeveralFilesListsTheirSubsongs)
{
    ToolRun run = Run("--info one.mod tunes.mod");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const size_t first = Find(run.output, "file: one.mod\n"), second = Find(run.output, "file: tunes.mod\n");
    ASSERT_NE(first, std::string::npos) << run.output;
    ASSERT_NE(second, std::string::npos) << run.output;
    EXPECT_LT(first, second);
    const std::string one = run.output.substr(first, second - first), tunes = run.output.substr(second);
    EXPECT_NE(Find(one, "format: MOD\ntitle: one tune\n"), std::string::npos) << one;
    EXPECT_NE(Find(one, "subsongs: 1\nsubsong 1: order 0, 7.680 s\n"), std::string::npos) << one;
    EXPECT_NE(Find(tunes, "length: 7.680\nsubsongs: 2\nsubsong 1: order 0, 7.680 s\nsubsong 2: order 1, 1.920 s\n"),
              std::string::npos)
        << tunes;

    // A file that fails is reported; the others are still told.
    run = Run("--info missing.mod one.mod");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(Find(run.output, "cannot open the file (No such file or directory):  missing.mod"), std::string::npos);
    EXPECT_NE(Find(run.output, "file: one.mod\n"), std::string::npos) << run.output;
}

TEST_F(Commands, SubsongChoosesTheTuneToRender)
{
    struct Case {
        const char* subsong;
        double seconds;
    };
    for (const Case& c : {Case{"1", WHOLE_PATTERN_SECONDS}, Case{"2", SIXTEEN_ROWS_SECONDS}}) {
        SCOPED_TRACE(c.subsong);
        const ToolRun run = Run(std::string("--subsong ") + c.subsong + " --render tune.wav tunes.mod");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(ReadWav(Path("tune.wav")).frames, static_cast<uint64_t>(c.seconds * 44100 + 0.5));
    }
    const ToolRun run = Run("--subsong 3 --render tune.wav tunes.mod");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(Find(run.output, "the file holds no sub-song 3 (--info lists them):  tunes.mod"), std::string::npos)
        << run.output;
}

TEST_F(Commands, DashAsTheOutputWritesTheWavToThePipe)
{
    const ToolRun run = Run("--render - one.mod --seconds 1 | cat > piped.wav");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const WavFile wav = ReadWav(Path("piped.wav"));
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.frames, 44100u);
    EXPECT_FALSE(fs::exists(Path("-")));
    // Byte for byte what a render into a file gives.
    ASSERT_EQ(Run("-q --render file.wav one.mod --seconds 1").exitCode, 0);
    EXPECT_EQ(ReadText(Path("piped.wav")), ReadText(Path("file.wav")));
}

TEST_F(Commands, DoubleDashEndsTheOptions)
{
    WriteBytes(Path("-dash.mod"), BuildMod("dashed", {0}, 1, {}));
    ToolRun run = Run("--info -- -dash.mod");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(Find(run.output, "title: dashed\n"), std::string::npos) << run.output;
    run = Run("--info -dash.mod");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(Find(run.output, "unknown option (tesselplay --help lists them):  -dash.mod"), std::string::npos);
}

// The files a playlist or folder gives, in the order --info tells them.
TEST_F(Commands, PlaylistsAndFoldersGiveTheirFilesInOrder)
{
    fs::create_directories(Path("music/sub"));
    fs::copy_file(Path("one.mod"), Path("music/b.MOD"));
    fs::copy_file(Path("one.mod"), Path("music/a.s3m.mod"));
    fs::copy_file(Path("tunes.mod"), Path("music/sub/c.mod"));
    std::ofstream(Path("music/notes.txt")) << "not music\n";
    std::ofstream(Path("list.m3u")) << "#EXTM3U\n# a comment\none.mod\r\n\nfile://" << dir_
                                    << "/music/sub/c.mod\n" << Path("tunes.mod") << "\n";
    std::ofstream(Path("list.pls")) << "[playlist]\nFile1=tunes.mod\nTitle1=x\nFile2=music\nNumberOfEntries=2\n";
    struct Case {
        const char* inputs;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"list.m3u", {"one.mod", dir_ + "/music/sub/c.mod", dir_ + "/tunes.mod"}},
        {"music", {"music/a.s3m.mod", "music/b.MOD", "music/sub/c.mod"}},
        {"list.pls one.mod", {"tunes.mod", "music/a.s3m.mod", "music/b.MOD", "music/sub/c.mod", "one.mod"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inputs);
        const ToolRun run = Run(std::string("--info ") + c.inputs);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        std::vector<std::string> told;
        std::istringstream lines(run.output);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("file: ", 0) == 0)
                told.push_back(line.substr(6));
        EXPECT_EQ(told, c.files) << run.output;
    }
    std::ofstream(Path("empty.m3u")) << "# nothing\n";
    const ToolRun run = Run("--info empty.m3u missing.m3u");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(Find(run.output, "the playlist names no files:  empty.m3u"), std::string::npos) << run.output;
    EXPECT_NE(Find(run.output, "cannot open the playlist (No such file or directory):  missing.m3u"),
              std::string::npos);
}

// One WAV per file, named after it, the same bytes as a render of it alone,
// whether one worker or several render them.
TEST_F(Commands, RenderIntoAFolderWritesOneWavPerFile)
{
    fs::create_directories(Path("other"));
    fs::copy_file(Path("tunes.mod"), Path("other/one.mod"));
    ASSERT_EQ(Run("-q --render alone.wav one.mod").exitCode, 0);
    ASSERT_EQ(Run("-q --render tunes-alone.wav tunes.mod").exitCode, 0);
    for (const char* jobs : {"-j 1", "-j3", "--jobs 2", ""}) {
        SCOPED_TRACE(jobs);
        fs::remove_all(Path("out"));
        const ToolRun run = Run(std::string(jobs) + " --render out/ one.mod tunes.mod other/one.mod");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(Find(run.output, "out/tunes.wav: 7.680 s, 44100 Hz, stereo, 16-bit"), std::string::npos)
            << run.output;
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Path("out")))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"one-2.wav", "one.wav", "tunes.wav"}));
        EXPECT_EQ(ReadText(Path("out/one.wav")), ReadText(Path("alone.wav")));
        EXPECT_EQ(ReadText(Path("out/tunes.wav")), ReadText(Path("tunes-alone.wav")));
        EXPECT_EQ(ReadText(Path("out/one-2.wav")), ReadText(Path("tunes-alone.wav")));
    }
    // A file that fails is reported and the others are still written.
    fs::remove_all(Path("out"));
    const ToolRun run = Run("-j 2 --render out/ one.mod missing.mod tunes.mod");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(Find(run.output, "missing.mod"), std::string::npos);
    EXPECT_TRUE(ReadWav(Path("out/one.wav")).valid);
    EXPECT_TRUE(ReadWav(Path("out/tunes.wav")).valid);
    EXPECT_FALSE(fs::exists(Path("out/missing.wav")));
}

// The square wave's rising edges in the left channel over the second after
// the first half second: its pitch in Hz.
double Pitch(const WavFile& wav)
{
    size_t edges = 0;
    for (size_t frame = wav.rate / 2 + 1; frame < wav.rate * 3 / 2 && 2 * frame < wav.samples.size(); ++frame)
        edges += wav.samples[2 * frame - 2] < 0 && wav.samples[2 * frame] >= 0;
    return static_cast<double>(edges);
}

// Every rate the offline mixer serves is rendered at that rate, nothing
// snapped, and the music keeps its pitch.
TEST_F(Commands, RendersAtAnyRateTheMixerServes)
{
    ASSERT_EQ(Run("-q --no-interp --render base.wav --seconds 2 one.mod").exitCode, 0);
    const double pitch = Pitch(ReadWav(Path("base.wav")));
    ASSERT_GT(pitch, 100);
    for (const unsigned rate : {8000u, 11025u, 22050u, 32000u, 44100u, 48000u, 88200u, 96000u}) {
        SCOPED_TRACE(rate);
        const ToolRun run = Run("-q --no-interp --render r.wav --seconds 2 --rate " + std::to_string(rate) + " one.mod");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const WavFile wav = ReadWav(Path("r.wav"));
        ASSERT_TRUE(wav.valid);
        EXPECT_EQ(wav.rate, rate);
        EXPECT_EQ(wav.frames, 2u * rate);
        // A rate taken for another is 8 % off or more; the loop's wrap moves
        // the pitch by about 1 % at the lowest rates.
        EXPECT_NEAR(Pitch(wav), pitch, pitch * 0.02);
    }
}

// A stop signal ends a render at once and removes what it had written; a
// live playback ends too (the audio library's own handlers would swallow it).
// The program then ends by the signal, as its parent expects.
TEST_F(Commands, StopSignalsEndCleanly)
{
    const std::string longRender = "--demo --render long.wav --seconds 14400 --rate 8000 --mono --8bit";
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        const ToolRun run = RunTesselplay(longRender, "cd '" + dir_ + "' && timeout --preserve-status -s " +
                                                          std::to_string(signal) + " 0.5 ");
        EXPECT_EQ(run.exitCode, 128 + signal) << run.output;
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(dir_))
            left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"one.mod", "tunes.mod"}));
    }
    // Bounded at 20 s, so a player that ignores the signal fails instead of hanging.
    const ToolRun live = RunTesselplay("--demo --seconds 20", "SDL_AUDIODRIVER=dummy timeout --preserve-status -s TERM 1 ");
    EXPECT_EQ(live.exitCode, 128 + SIGTERM) << live.output;
}

}  // namespace
