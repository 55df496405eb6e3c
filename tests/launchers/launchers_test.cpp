#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sounded/sounded.h"
#include "test_files.h"

using namespace tessel;
using namespace tessel::testing;

namespace {

class Launchers : public ScratchDir {
protected:
    void SetUp() override
    {
        ScratchDir::SetUp();
        std::string wav = Path("boom.wav");
        WriteBytes(wav, MakeWav(WavSpec{}));
        unsigned char* bank = CSoundAddWave(CSoundCreate(), wav.c_str(), 0);
        ASSERT_NE(bank, nullptr);
        bankBytes.assign(bank, bank + CSoundSize(bank));
        CSoundDiscard(bank);
    }
    RunResult Test(const std::string& arguments, bool silent = true)
    {
        return RunCommand(dir, std::string(silent ? "TESSEL_AUDIO=none " : "env -u TESSEL_AUDIO ") +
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
    for (const Case& c : cases) {
        WriteBytes(Path(c.fileName), bankBytes);
        RunResult run = Test(std::string(c.options) + " " + c.fileName);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(Contains(run.output, "music module \"" + std::string(c.fileName) + "\""), c.music)
            << c.fileName << " " << c.options << "\n" << run.output;
        EXPECT_EQ(Contains(run.output, "sound 0:  \"" + Path("boom.wav") + "\""), !c.music) << run.output;
        EXPECT_TRUE(Contains(run.output, "nothing played")) << run.output;
    }
}

TEST_F(Launchers, QsxtestDeletesOnlyAfterASuccessfulTest)
{
    WriteBytes(Path("bank.qsx"), bankBytes);
    RunResult run = Test("-delete bank.qsx", false);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(Contains(run.output, "playback is not available yet")) << run.output;
    EXPECT_TRUE(Contains(run.output, "Error!: Playback aborted!\n")) << run.output;
    EXPECT_TRUE(FileExists(Path("bank.qsx")));

    std::vector<unsigned char> damaged = bankBytes;
    damaged[60 + 132] = static_cast<unsigned char>(damaged[60 + 132] + 1);   // one byte past the file
    WriteBytes(Path("damaged.qsx"), damaged);
    run = Test("-delete damaged.qsx");
    EXPECT_TRUE(Contains(run.output, "damaged.qsx:  not a sound bank, or a damaged one")) << run.output;
    EXPECT_TRUE(Contains(run.output, "Error!: Playback aborted!\n")) << run.output;
    EXPECT_TRUE(FileExists(Path("damaged.qsx")));

    run = Test("-delete " + Path("bank.qsx"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(Contains(run.output, "Error!")) << run.output;
    EXPECT_FALSE(FileExists(Path("bank.qsx")));
}

TEST_F(Launchers, QsxtestRefusesBadCommandLines)
{
    WriteBytes(Path("bank.qsx"), bankBytes);
    struct Case {
        const char* arguments;
        const char* message;
    };
    const Case cases[] = {
        {"", "Error!: This program must be invoked by CorvaneEd.\n"},
        {"-fast bank.qsx", "Error!: Unrecognized option.\n"},
        {"bank.qsx other.qsx", "Error!: Too many arguments.\n"},
        {"-FULLUI", "Error!: Failed loading input file!\n"},
        {"missing.qsx", "Error!: Failed loading input file!\n"},
    };
    for (const Case& c : cases) {
        RunResult run = Test(c.arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output, c.message) << c.arguments;
    }
    RunResult run = Test("-fullui bank.qsx", false);
    EXPECT_EQ(run.exitCode, 0);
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

TEST_F(Launchers, QsxedReportsFailures)
{
    std::vector<unsigned char> cut(bankBytes.begin(), bankBytes.end() - 1);
    WriteBytes(Path("cut.qsx"), cut);
    WriteBytes(Path("bank.qsx"), bankBytes);
    struct Case {
        const char* arguments;
        const char* environment;
        const char* output;
    };
    const Case cases[] = {
        {"", "", "QsxEd: No QSX filename specified on command line!\n"},
        {"missing.qsx", "", "QsxEd: Failed loading input file!\n"},
        {"cut.qsx", "", "QsxEdit:  not a sound bank, or a damaged one; nothing to edit\n"},
        {"bank.qsx", "LD_LIBRARY_PATH=" ZERO_LENGTH_EDITOR_DIR, "QsxEd: Failed writing output file!\n"},
    };
    for (const Case& c : cases) {
        RunResult run = Edit(c.arguments, c.environment);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output, c.output) << c.arguments;
        EXPECT_FALSE(FileExists(Path("QsxEd.qsx"))) << c.arguments;
    }
}

}  // namespace
