#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mod_builder.h"
#include "sounded/sounded.h"
#include "test_files.h"

using namespace tessel;
using namespace tessel::testing;

namespace {

// SDL audio drivers for the runs: none that exists, one that plays into
// nothing at the real rate, one that writes what it plays to a file.
const char NO_DEVICE[] = "SDL_AUDIODRIVER=no-such-driver";
const char DUMMY_DEVICE[] = "SDL_AUDIODRIVER=dummy";
const char DISK_DEVICE[] = "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=";

// Four rows of a 4-channel MOD, one note on row 0 and a break on row 3: the
// song ends after half a second.
std::vector<unsigned char> ShortMod()
{
    ModImage mod;
    mod.title = "short tune";
    mod.samples[0].lengthWords = 500;
    mod.SetCell(0, 0, 0, 428, 1, 0, 0);
    mod.SetCell(0, 3, 0, 0, 0, 0xD, 0);
    std::vector<uint8_t> bytes = mod.Bytes();
    return {bytes.begin(), bytes.end()};
}

class Launchers : public ScratchDir {
protected:
    void SetUp() override
    {
        ScratchDir::SetUp();
        bankBytes = MakeBank({{"boom.wav", 100}});
    }
    // A bank of 8-bit WAVs at 11,025 Hz with the given names and value counts.
    std::vector<unsigned char> MakeBank(const std::vector<std::pair<std::string, uint32_t>>& sounds)
    {
        unsigned char* bank = CSoundCreate();
        for (const auto& [name, values] : sounds) {
            WavSpec wav;
            wav.dataBytes = values;
            WriteBytes(Path(name), MakeWav(wav));
            bank = CSoundAddWave(bank, Path(name).c_str(), 1000);
        }
        std::vector<unsigned char> bytes;
        EXPECT_NE(bank, nullptr);
        if (bank)
            bytes.assign(bank, bank + CSoundSize(bank));
        CSoundDiscard(bank);
        return bytes;
    }
    // Silent rendering unless an audio driver is named.
    RunResult Test(const std::string& arguments, const std::string& device = "")
    {
        return RunCommand(dir, (device.empty() ? std::string("TESSEL_AUDIO=none ")
                                               : "env -u TESSEL_AUDIO " + device + " ") +
                                   QSXTEST_PROGRAM + " " + arguments);
    }
    RunResult Edit(const std::string& arguments, const std::string& environment = "")
    {
        return RunCommand(dir, environment + " " + QSXED_PROGRAM + " " + arguments);
    }
    std::vector<unsigned char> bankBytes;
};

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST_F(Launchers, QsxtestTellsMusicByExtensionOrOption)
{
    struct Case {
        const char* fileName;
        const char* options;
        bool music;
    };
    const Case cases[] = {
        {"SONG.S3M", "", true}, {"tune.Mod", "", true}, {"a.IT", "", true},
        {"bank.qsx", "", false}, {"bank.qsx", "/music", true}, {"bank.qsx", "-MUSIC", true},
    };
    // The same module each time: only the flag decides how it is taken.
    for (const Case& c : cases) {
        WriteBytes(Path(c.fileName), ShortMod());
        RunResult run = Test(std::string(c.options) + " " + c.fileName);
        EXPECT_EQ(run.exitCode, c.music ? 0 : 1) << run.output;
        EXPECT_EQ(Contains(run.output, "music module \"" + std::string(c.fileName) + "\""), c.music)
            << c.fileName << " " << c.options << "\n" << run.output;
        EXPECT_EQ(Contains(run.output, "\"short tune\":  played to its end ("), c.music)
            << run.output;
        EXPECT_EQ(Contains(run.output, "not a sound bank"), !c.music) << run.output;
        EXPECT_EQ(Contains(run.output, "Error!: Playback aborted!\n"), !c.music) << run.output;
    }
}

TEST_F(Launchers, QsxtestDeletesOnlyAfterASuccessfulTest)
{
    WriteBytes(Path("bank.qsx"), bankBytes);
    RunResult run = Test("-delete bank.qsx", NO_DEVICE);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.output, "QsxTest:  no audio device answers")) << run.output;
    EXPECT_TRUE(Contains(run.output, "Error!: Playback aborted!\n")) << run.output;
    EXPECT_TRUE(FileExists(Path("bank.qsx")));

    std::vector<unsigned char> damaged = bankBytes;
    damaged[60 + 132] = static_cast<unsigned char>(damaged[60 + 132] + 1);   // one byte past the file
    WriteBytes(Path("damaged.qsx"), damaged);
    run = Test("-delete damaged.qsx");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.output, "damaged.qsx:  not a sound bank, or a damaged one")) << run.output;
    EXPECT_TRUE(Contains(run.output, "Error!: Playback aborted!\n")) << run.output;
    EXPECT_TRUE(FileExists(Path("damaged.qsx")));

    run = Test("-delete " + Path("bank.qsx"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Contains(run.output, "sound 0 played to its end (")) << run.output;
    EXPECT_FALSE(Contains(run.output, "Error!")) << run.output;
    EXPECT_FALSE(FileExists(Path("bank.qsx")));
}

TEST_F(Launchers, QsxtestPlaysOnTheAudioDevice)
{
    WriteBytes(Path("bank.qsx"), MakeBank({{"one.wav", 300}, {"two.wav", 200}}));
    WriteBytes(Path("tune.mod"), ShortMod());
    const std::vector<std::string> bankPlayed = {"QsxTest:  sound 0 played to its end (",
                                                 "QsxTest:  sound 1 played to its end ("};
    const std::vector<std::string> songPlayed = {"QsxTest:  \"short tune\":  played to its end ("};
    struct Case {
        const char* arguments;
        const std::vector<std::string>& played;
    };
    const Case cases[] = {{"bank.qsx", bankPlayed}, {"-fullui bank.qsx", bankPlayed},
                          {"tune.mod", songPlayed}, {"-fullui tune.mod", songPlayed}};
    for (const Case& c : cases) {
        RunResult run = Test(c.arguments, DUMMY_DEVICE);
        EXPECT_EQ(run.exitCode, 0);
        for (const std::string& line : c.played)
            EXPECT_TRUE(Contains(run.output, line)) << c.arguments << "\n" << run.output;
        EXPECT_FALSE(Contains(run.output, "Error!")) << run.output;
        EXPECT_FALSE(Contains(run.output, "TESSEL_AUDIO=none")) << run.output;
    }
}

// A looped sound never ends on its voice: it is played once through its loop,
// and the next one still follows.
TEST_F(Launchers, QsxtestPlaysALoopedSoundOnceThroughItsLoop)
{
    std::vector<unsigned char> wav = MakeWav(WavSpec{});
    PutTag(wav, "smpl");
    PutLe(wav, 60, 4);
    std::vector<unsigned char> fields(60, 0);
    fields[28] = 1;              // one loop
    fields[44] = 10;             // from value 10
    fields[48] = 89;             // to value 89, the last one played
    wav.insert(wav.end(), fields.begin(), fields.end());
    const uint32_t riff = static_cast<uint32_t>(wav.size() - 8);
    for (int i = 0; i < 4; ++i)
        wav[4 + i] = static_cast<unsigned char>(riff >> (8 * i));
    WriteBytes(Path("loop.wav"), wav);
    WriteBytes(Path("plain.wav"), MakeWav(WavSpec{}));
    unsigned char* bank = CSoundAddWave(CSoundCreate(), Path("loop.wav").c_str(), 0);
    bank = CSoundAddWave(bank, Path("plain.wav").c_str(), 1);
    ASSERT_NE(bank, nullptr);
    WriteBytes(Path("bank.qsx"), std::vector<unsigned char>(bank, bank + CSoundSize(bank)));
    CSoundDiscard(bank);

    RunResult run = Test("bank.qsx");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Contains(run.output, "QsxTest:  sound 0 played once through its loop (")) << run.output;
    EXPECT_TRUE(Contains(run.output, "QsxTest:  sound 1 played to its end (")) << run.output;
}

// What the device was given: 16-bit stereo at 44,100 Hz, four frames to each
// value of the 11,025 Hz sounds. Played one after the other, both are heard
// whole; played together, only the longer one's length would be.
TEST_F(Launchers, QsxtestPlaysEachSoundToItsEndBeforeTheNext)
{
    const uint32_t first = 4000, second = 2000;
    WriteBytes(Path("bank.qsx"), MakeBank({{"one.wav", first}, {"two.wav", second}}));
    RunResult run = Test("bank.qsx", DISK_DEVICE + Path("played.raw"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(Contains(run.output, "Error!")) << run.output;
    std::vector<unsigned char> played = ReadBytes(Path("played.raw"));
    size_t heard = 0;
    for (size_t i = 0; i + 4 <= played.size(); i += 4)
        heard += (played[i] | played[i + 1] | played[i + 2] | played[i + 3]) != 0;
    EXPECT_GE(heard, (first + second) * 4 * 95 / 100) << played.size() << " bytes played";
    EXPECT_LE(heard, (first + second) * 4 + 8);
}

TEST_F(Launchers, QsxtestRefusesBadCommandLines)
{
    WriteBytes(Path("bank.qsx"), bankBytes);
    ASSERT_EQ(mkdir(Path("folder.qsx").c_str(), 0755), 0);
    struct Case {
        const char* arguments;
        int exitCode;
        const char* message;   // the whole output; null: the usage text
    };
    const Case cases[] = {
        {"", 1, "Error!: This program must be invoked by CorvaneEd.\n"},
        {"-fast bank.qsx", 1, "Error!: Unrecognized option. (-fast)\n"},
        // A '/' word that names no path is an option too.
        {"/fast bank.qsx", 1, "Error!: Unrecognized option. (/fast)\n"},
        {"bank.qsx other.qsx", 1, "Error!: Too many arguments.\n"},
        {"-FULLUI", 1, "Error!: Failed loading input file! (No file name)\n"},
        {"missing.qsx", 1, "Error!: Failed loading input file! (No such file or directory)\n"},
        {"folder.qsx", 1, "Error!: Failed loading input file! (Is a directory)\n"},
        {"-music .", 1, "Error!: Failed loading input file! (Is a directory)\n"},
        {"-?", 0, nullptr},
        {"/?", 0, nullptr},
        {"-h", 0, nullptr},
        {"--help", 0, nullptr},
    };
    for (const Case& c : cases) {
        RunResult run = Test(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments;
        if (c.message)
            EXPECT_EQ(run.output, c.message) << c.arguments;
        else
            EXPECT_EQ(run.output.rfind("Usage:  qsxtest [-music] [-fullui] [-delete] file\n", 0), 0u) << run.output;
    }
    EXPECT_TRUE(FileExists(Path("bank.qsx")));
    RunResult run = Test("-fullui bank.qsx", NO_DEVICE);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.output, "Error!: Failed initializing audio test!\n")) << run.output;
    run = Test("-fullui -delete bank.qsx");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(Contains(run.output, "Error!")) << run.output;
    EXPECT_FALSE(FileExists(Path("bank.qsx")));
}

TEST_F(Launchers, QsxedWritesTheEditedBankFromAPathWithBlanks)
{
    WriteBytes(Path("my  bank.qsx"), bankBytes);
    RunResult run = Edit("\"my  bank.qsx\"");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Contains(run.output, "nSounds:          1\n")) << run.output;
    EXPECT_EQ(ReadBytes(Path("QsxEd.qsx")), bankBytes);

    std::remove(Path("QsxEd.qsx").c_str());
    WriteBytes(Path("my bank.qsx"), bankBytes);
    run = Edit("my bank.qsx");              // the whole tail is the name
    EXPECT_FALSE(Contains(run.output, "QsxEd:")) << run.output;
    EXPECT_EQ(ReadBytes(Path("QsxEd.qsx")), bankBytes);
}

// Every failure has its message and exit code 1, and leaves no QsxEd.qsx. The
// editor is handed the bank's length, so a bank cut by one byte is refused in
// every build, whatever block the bank came in.
TEST_F(Launchers, QsxedReportsFailures)
{
    std::vector<unsigned char> cut(bankBytes.begin(), bankBytes.end() - 1);
    WriteBytes(Path("cut.qsx"), cut);
    WriteBytes(Path("headers.qsx"), std::vector<unsigned char>(bankBytes.begin(), bankBytes.begin() + 100));
    WriteBytes(Path("bank.qsx"), bankBytes);
    ASSERT_EQ(mkdir(Path("folder.qsx").c_str(), 0755), 0);
    struct Case {
        const char* arguments;
        const char* environment;
        const char* output;
    };
    const Case cases[] = {
        {"", "", "QsxEd: No QSX filename specified on command line!\n"},
        {"missing.qsx", "", "QsxEd: Failed loading input file! (No such file or directory)\n"},
        {"folder.qsx", "", "QsxEd: Failed loading input file! (Is a directory)\n"},
        {"cut.qsx", "", "QsxEdit:  not a sound bank, or a damaged one; nothing to edit\n"},
        {"headers.qsx", "", "QsxEdit:  not a sound bank, or a damaged one; nothing to edit\n"},
        {"bank.qsx", "LD_LIBRARY_PATH=" ZERO_LENGTH_EDITOR_DIR, "QsxEd: Failed writing output file!\n"},
    };
    for (const Case& c : cases) {
        RunResult run = Edit(c.arguments, c.environment);
        EXPECT_EQ(run.exitCode, 1) << c.arguments;
        EXPECT_EQ(run.output, c.output) << c.arguments;
        EXPECT_FALSE(FileExists(Path("QsxEd.qsx"))) << c.arguments;
    }
    for (const char* help : {"-?", "/?", "-h", "--help"}) {
        RunResult run = Edit(help);
        EXPECT_EQ(run.exitCode, 0) << help;
        EXPECT_EQ(run.output.rfind("Usage:  qsxed bank.qsx\n", 0), 0u) << run.output;
    }
}

// The old QsxEd.qsx stays until a new one is complete: under a file size limit
// the write fails, says why, and the old file is as it was.
TEST_F(Launchers, QsxedKeepsTheOldOutputWhenTheWriteFails)
{
    const std::vector<unsigned char> big = MakeBank({{"long.wav", 300000}});
    WriteBytes(Path("big.qsx"), big);
    WriteBytes(Path("QsxEd.qsx"), bankBytes);
    RunResult run = RunCommand(dir, "ulimit -f 100 && " + std::string(QSXED_PROGRAM) + " big.qsx");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Contains(run.output, "QsxEd: Failed writing output file! (File too large)\n")) << run.output;
    EXPECT_EQ(ReadBytes(Path("QsxEd.qsx")), bankBytes);
    run = Edit("big.qsx");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(ReadBytes(Path("QsxEd.qsx")), big);
}

}  // namespace
