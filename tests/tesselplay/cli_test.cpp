// The command line: errors name the file and the reason, nothing half-written
// is left behind, and the demo renders.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "run_tool.h"

namespace {

// Runs the tool once per row and expects exit code 1 and a given piece of its output. The same
// text file, which is no module, serves almost every row, so a row about a wrong option also shows
// that the option is reported rather than the file.
TEST(TesselplayCli, ErrorsNameTheFileAndTheReason)
{
    const std::string notModule = ScratchDir() + "/notes.txt";
    std::FILE* file = std::fopen(notModule.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("just some words, no module here\n", file);
    std::fclose(file);
    // `expected` is searched for anywhere in the output. Rows that begin with the program name
    // also fix the exact form of the message, while the shorter ones check only the reason.
    struct Case {
        std::string arguments, expected;
    };
    // The two rate rows lie just outside the allowed range of 8000 to 96000: 7999 is one too low
    // and 96001 one too high.
    const Case cases[] = {
        {"--info /no/such/file.mod", "tesselplay:  cannot open the file (No such file or directory):  /no/such/file.mod"},
        {"--info " + notModule, "tesselplay:  not a module in a format this player reads:  " + notModule},
        {"--render " + ScratchDir() + "/x.wav " + notModule, "not a module in a format this player reads"},
        {notModule, "tesselplay:  not a module in a format this player reads:  " + notModule},
        {"--rate 7999 " + notModule, "tesselplay:  the rate must be a number of Hz from 8000 to 96000:  7999"},
        {"--rate 96001 " + notModule, "tesselplay:  the rate must be a number of Hz from 8000 to 96000:  96001"},
        {"--loops many " + notModule, "the loop count must be a number"},
        {"--frobnicate " + notModule, "tesselplay:  unknown option (tesselplay --help lists them):  --frobnicate"},
        {"-x " + notModule, "unknown option (tesselplay --help lists them):  -x"},
        {"", "usage: tesselplay"},
        {"--render", "tesselplay:  the option needs a value:  --render"},
        {"--save-am " + ScratchDir() + "/x.am " + notModule, "not a module in a format this player reads"},
        {"--save-am " + ScratchDir() + "/x.am --info " + notModule, "choose one of --info, --render and --save-am"},
        {"--info --render " + ScratchDir() + "/x.wav " + notModule, "choose one of --info, --render and --save-am"},
        {"--render " + ScratchDir() + "/x.wav " + notModule + " " + notModule,
         "several files render into a folder, one WAV each:  --render DIR/"},
        {"--save-am " + ScratchDir() + "/x.am " + notModule + " " + notModule, "--save-am converts one file"},
        {"--demo " + notModule, "--demo plays or renders the demo song alone"},
        {"--subsong 0 " + notModule, "the sub-song must be a number from 1"},
        {"-j 0 --render " + ScratchDir() + "/dir/ " + notModule, "the job count must be a number from 1 to 256"},
        {"--seconds soon " + notModule, "the duration must be a number of seconds"},
        {"--driver alsa " + notModule, "alsa"},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunTesselplay(c.arguments);
        EXPECT_EQ(run.exitCode, 1) << c.arguments;
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << c.arguments << "\n" << run.output;
    }
    // Several rows above named these two files as outputs, and none of those failed runs may have
    // created them.
    EXPECT_FALSE(std::filesystem::exists(ScratchDir() + "/x.wav"));
    EXPECT_FALSE(std::filesystem::exists(ScratchDir() + "/x.am"));
}

TEST(TesselplayCli, DemoRendersToTheNamedFileAndSaysWhere)
{
    const std::string out = ScratchDir() + "/demo.wav";
    const ToolRun run = RunTesselplay("--demo --render " + out + " --rate 22050 --mono");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(out + ": "), std::string::npos) << run.output;
    const WavFile wav = ReadWav(out);
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.rate, 22050u);
    EXPECT_EQ(wav.channels, 1u);
    EXPECT_EQ(wav.bits, 16u);
    // Frames are counted per moment, not per channel, so the limits are 30 * 22050 = 661500 and 60
    // * 22050 = 1323000: the demo lasts between half a minute and a minute.
    EXPECT_GT(wav.frames, 30u * 22050);
    EXPECT_LT(wav.frames, 60u * 22050);
    // Nothing but the finished file is left beside it.
    int entries = 0;
    // Counts each name that begins with demo.wav, so a temporary file named after the output with
    // something added would raise the count to 2.
    for (const auto& entry : std::filesystem::directory_iterator(ScratchDir()))
        entries += entry.path().filename().string().rfind("demo.wav", 0) == 0;
    EXPECT_EQ(entries, 1);
}

// Live playback on the driver that plays nothing but keeps the device's time.
TEST(TesselplayCli, PlaysLiveForTheTimeAsked)
{
    const ToolRun run = RunTesselplay("--demo --driver none --seconds 0.3");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Without --render the tool must take the playback path, so its output may not speak of
    // rendering.
    EXPECT_EQ(run.output.find("rendering"), std::string::npos) << run.output;
}

TEST(TesselplayCli, UnwritableOutputIsAnErrorNamingIt)
{
    const std::string out = ScratchDir() + "/missing-dir/out.wav";
    const ToolRun run = RunTesselplay("--demo --render " + out);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("tesselplay:  cannot create the output file (No such file or directory):  " + out),
              std::string::npos)
        << run.output;
    // The tool must report the missing folder, not create it.
    EXPECT_FALSE(std::filesystem::exists(ScratchDir() + "/missing-dir"));
}

// A file size limit stands in for a full disk: the render is refused before
// any of it is done, and no file is left. The limit's signal is not blocked
// here: the program itself must turn it into an error.
TEST(TesselplayCli, OutputThatDoesNotFitIsAnErrorAndLeavesNothing)
{
    const std::string dir = ScratchDir() + "/small";
    std::filesystem::create_directories(dir);
    const std::string out = dir + "/demo.wav";
    // The second argument is put in front of the command in the shell. Even in units of 1024 bytes
    // the limit is only 65536 bytes, while 30 seconds of 16-bit mono at 22050 Hz already take
    // 1323000. Going over it raises SIGXFSZ, which ends a process by default; only when that is
    // caught or ignored does the write fail with "File too large".
    const ToolRun run = RunTesselplay("--demo --render " + out, "ulimit -f 64; ");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("tesselplay:  cannot write the output file (File too large):  " + out),
              std::string::npos)
        << run.output;
    // The folder was made for this test alone, so a leftover under any name, temporary ones
    // included, is noticed.
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

// Both outputs write through a link, into a FIFO's reader and onto a device
// without replacing any of them.
TEST(TesselplayCli, OutputsWriteThroughLinksFifosAndDevices)
{
    const std::string dir = ScratchDir() + "/targets";
    // Clears what an earlier run left, since creating a link or a FIFO fails when the name is
    // already taken.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string real = dir + "/real.wav", link = dir + "/link.wav";
    // A relative target is resolved from the folder of the link, so this points to `real`. That
    // file does not exist yet, and the render has to create it through the link.
    std::filesystem::create_symlink("real.wav", link);
    ToolRun run = RunTesselplay("--demo --seconds 1 --render " + link);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(ReadWav(real).valid);

    const std::string fifo = dir + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string heard = dir + "/heard.wav";
    // Opening a FIFO for reading normally waits for a writer and the other way round, so the
    // reader needs its own thread and must be started before the tool. It copies until the tool
    // closes its end, and only then can join return.
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        std::ofstream(heard, std::ios::binary) << in.rdbuf();
    });
    run = RunTesselplay("--demo --seconds 1 --render " + fifo);
    reader.join();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(std::filesystem::status(fifo).type(), std::filesystem::file_type::fifo);
    // One second at 44100 Hz. A FIFO cannot be rewound, so the header has to be right when it is
    // first written.
    EXPECT_EQ(ReadWav(heard).frames, 44100u);

    // Linux lets /dev/full be opened but fails every write to it with "No space left on device",
    // so the error arises while writing, not while opening.
    struct stat before {};
    ASSERT_EQ(stat("/dev/full", &before), 0);
    run = RunTesselplay("--demo --seconds 1 --render /dev/full");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("(No space left on device):  /dev/full"), std::string::npos) << run.output;
    struct stat after {};
    ASSERT_EQ(stat("/dev/full", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    // The same inode, still a character device, shows that no regular file was moved over the
    // device's name.
    EXPECT_EQ(before.st_ino, after.st_ino);
}

}  // namespace
