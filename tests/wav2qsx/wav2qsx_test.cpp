/*
 * Runs the built converter as a separate process in a scratch directory and judges it by its exit
 * code, its printed text and the files it leaves. Each test writes its input files, calls the
 * program through a shell and then looks for the .qsx files beside the inputs. Standard output and
 * standard error arrive as one text, so the expected strings cover both.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "test_files.h"

using namespace tessel::testing;

namespace {

class Wav2qsx : public ScratchDir {
protected:
    // The arguments pass through the shell unchanged, so a pattern meant for the program needs its
    // own quotes. Relative names resolve in the scratch directory, because the command changes
    // into it first.
    RunResult Convert(const std::string& arguments) { return RunCommand(dir, std::string(WAV2QSX_PROGRAM) + " " + arguments); }
};

TEST_F(Wav2qsx, VerboseRunReportsEachStepAndTheFailedStereoFile)
{
    WavSpec stereo;
    stereo.channels = 2;
    WriteBytes(Path("mono.wav"), MakeWav(WavSpec{}));
    WriteBytes(Path("stereo.wav"), MakeWav(stereo));
    // One bad file makes the exit code 1, yet the good one before it is still converted. The exact
    // text also fixes the order of the steps for each file.
    RunResult run = Convert("-v mono.wav stereo.wav");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output,
              "wav2qsx:  Verbose output enabled\n"
              "wav2qsx:  Matching:  mono.wav\n"
              "wav2qsx:  Processing:  mono.wav\n"
              "wav2qsx:  Reading:  mono.wav\n"
              "wav2qsx:  Writing:  mono.qsx\n"
              "wav2qsx:  Conversion completed:  mono.qsx\n"
              "wav2qsx:  Matching:  stereo.wav\n"
              "wav2qsx:  Processing:  stereo.wav\n"
              "wav2qsx:  Reading:  stereo.wav\n"
              "wav2qsx:  Failed reading input file:  stereo.wav:  WAV file contains stereo samples; not supported\n"
              "wav2qsx:  Exiting with errors\n");
    // 60 + 192 + 144 = 396 bytes.
    EXPECT_EQ(ReadBytes(Path("mono.qsx")).size(), 60u + 192u + MakeWav(WavSpec{}).size());
    EXPECT_FALSE(FileExists(Path("stereo.qsx")));
}

TEST_F(Wav2qsx, PatternWithADirectoryConvertsEveryMatchThere)
{
    ASSERT_EQ(mkdir(Path("snd").c_str(), 0755), 0);
    // The capital extension must match "*.wav" too, and the result gets a lower-case .qsx in its
    // place.
    WriteBytes(Path("snd/Boom.WAV"), MakeWav(WavSpec{}));
    WriteBytes(Path("snd/hit.wav"), MakeWav(WavSpec{}));
    WriteBytes(Path("snd/noext"), MakeWav(WavSpec{}));
    WriteBytes(Path("outside.wav"), MakeWav(WavSpec{}));
    // The quotes stop the shell from expanding the pattern, so the program has to do the matching,
    // and inside snd, not where outside.wav lies.
    RunResult run = Convert("'snd/*.wav'");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "");      // a successful quiet run prints nothing
    EXPECT_TRUE(FileExists(Path("snd/Boom.qsx")));
    EXPECT_TRUE(FileExists(Path("snd/hit.qsx")));
    EXPECT_FALSE(FileExists(Path("outside.qsx")));

    run = Convert("'" + Path("snd/no*") + "'");    // absolute, no extension
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(FileExists(Path("snd/noext.qsx")));
}

TEST_F(Wav2qsx, FailuresAndOptions)
{
    struct Case {
        const char* arguments;
        int exitCode;
        const char* outputStart;
    };
    // The '/?' case is quoted because the shell could otherwise expand it to a one-letter name in
    // the root directory. The outputs are given as beginnings, which lets the help text go on
    // after its first lines.
    const Case cases[] = {
        {"", 1, "WAV2QSX version 1.02\n\nThis program converts"},
        {"/HELP sound.wav", 0, "WAV2QSX version 1.02\n"},
        {"-?", 0, "WAV2QSX version 1.02\n"},
        {"'/?'", 0, "WAV2QSX version 1.02\n"},
        {"-h", 0, "WAV2QSX version 1.02\n"},
        {"--help", 0, "WAV2QSX version 1.02\n"},
        {"-v -x a.wav", 1, "wav2qsx:  Verbose output enabled\nwav2qsx:  Unrecognized option:  -x\n"},
        // Named and refused before any file is converted, wherever it stands.
        {"good.wav /x", 1, "wav2qsx:  Unrecognized option:  /x\n"},
        {"-V", 1, "wav2qsx:  Verbose output enabled\nwav2qsx:  Not enough arguments\n"},
        {"'nothing*' ", 1, "wav2qsx:  No match:  nothing*\n"},
        {"short.wav", 1, "wav2qsx:  Failed reading input file:  short.wav:  The file ends inside its WAV header\n"},
        {"folder.wav", 1, "wav2qsx:  Failed reading input file:  folder.wav:  Is a directory\n"},
        {"good.wav", 0, ""},
    };
    // Four bytes are a readable file that ends before its header does, so the reason concerns the
    // content and not the opening.
    WriteBytes(Path("short.wav"), {'R', 'I', 'F', 'F'});
    WriteBytes(Path("good.wav"), MakeWav(WavSpec{}));
    ASSERT_EQ(mkdir(Path("folder.wav").c_str(), 0755), 0);
    for (const Case& c : cases) {
        RunResult run = Convert(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments;
        EXPECT_EQ(run.output.rfind(c.outputStart, 0), 0u) << c.arguments << "\n" << run.output;
        // A capital 'W' starts the help text, while messages start with "wav2qsx:". Failed runs
        // and help runs must leave good.wav unconverted. For the successful case the expected
        // start is empty, its first character is the terminator, and the check is skipped.
        if (c.exitCode != 0 || c.outputStart[0] == 'W') {
            EXPECT_FALSE(FileExists(Path("good.qsx"))) << c.arguments << ": no file may be touched";
        }
        // Keeps the cases independent: a bank left by one would fail the check in the next.
        std::remove(Path("good.qsx").c_str());
    }
    EXPECT_FALSE(FileExists(Path("short.qsx")));
    EXPECT_FALSE(FileExists(Path("folder.qsx")));
}

// Placeholder lengths are read to the end of the file; -v tells, a quiet run does not.
TEST_F(Wav2qsx, StreamedWavIsReadToItsEnd)
{
    std::vector<unsigned char> wav = MakeWav(WavSpec{});
    // Sets the RIFF length at offset 4 and the data length at offset 40 to 0xFFFFFFFF, which is
    // the 4294967295 in the notes below.
    for (int i = 0; i < 4; ++i) {
        wav[4 + static_cast<size_t>(i)] = 0xFF;
        wav[40 + static_cast<size_t>(i)] = 0xFF;
    }
    WriteBytes(Path("piped.wav"), wav);
    RunResult run = Convert("piped.wav");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "");
    // The bank has room for the file at its real size, 144 bytes, and not at the length it claims.
    EXPECT_EQ(ReadBytes(Path("piped.qsx")).size(), 60u + 192u + wav.size());
    run = Convert("-v piped.wav");
    EXPECT_EQ(run.exitCode, 0);
    // Searches within the output, since a verbose run prints other steps as well. The two notes
    // must stand together, RIFF first.
    EXPECT_NE(run.output.find("wav2qsx:  RIFF length 4294967295 read as to the end of the file:  piped.wav\n"
                              "wav2qsx:  Data length 4294967295 read as to the end of the file (100 bytes):  piped.wav\n"),
              std::string::npos)
        << run.output;
}

// A path from the root is converted where it points, not in the current directory.
TEST_F(Wav2qsx, AbsolutePathsAreConvertedWhereTheyPoint)
{
    ASSERT_EQ(mkdir(Path("elsewhere").c_str(), 0755), 0);
    WriteBytes(Path("elsewhere/boom.wav"), MakeWav(WavSpec{}));
    WriteBytes(Path("boom.wav"), {'R', 'I', 'F', 'F'});   // a decoy in the current directory
    // The program still runs in the scratch directory, so dropping the directory part of the path
    // would make it pick up the four-byte decoy and fail.
    RunResult run = Convert(Path("elsewhere/boom.wav"));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(FileExists(Path("elsewhere/boom.qsx")));
    EXPECT_FALSE(FileExists(Path("boom.qsx")));

    // A name right below the root keeps its '/': here one that is no WAV.
    run = Convert("/etc");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "wav2qsx:  Failed reading input file:  /etc:  Is a directory\n");
}

// An existing bank is replaced only by a complete new one: a write that fails
// (here: under a file size limit) keeps the old bank and says why.
TEST_F(Wav2qsx, FailedWriteKeepsTheOldBank)
{
    WavSpec big;
    big.dataBytes = 200000;
    WriteBytes(Path("big.wav"), MakeWav(big));
    WriteBytes(Path("big.qsx"), {'o', 'l', 'd'});
    RunResult run = Convert("big.wav");
    // The first run must succeed over an existing file. This shows that the later failure comes
    // from the limit and not from the old bank being in the way.
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<unsigned char> good = ReadBytes(Path("big.qsx"));
    WriteBytes(Path("big.qsx"), {'o', 'l', 'd'});
    // The bank needs 60 + 192 + 200044 = 200296 bytes. The limit counts blocks of 512 or 1024
    // bytes depending on the shell, at most 102400 bytes, so the write fails either way. Crossing
    // it raises SIGXFSZ, which ends a process by default, so the program must survive that signal
    // to print its message.
    run = RunCommand(dir, "ulimit -f 100 && " + std::string(WAV2QSX_PROGRAM) + " big.wav");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "wav2qsx:  Failed writing output file:  big.qsx:  File too large\n");
    // The old three bytes must be back to back as before, with no part of the new bank among them.
    EXPECT_EQ(ReadBytes(Path("big.qsx")), (std::vector<unsigned char>{'o', 'l', 'd'}));
    EXPECT_EQ(good.size(), 60u + 192u + MakeWav(big).size());
}

}  // namespace
