#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "test_files.h"

using namespace tessel::testing;

namespace {

class Wav2qsx : public ScratchDir {
protected:
    RunResult Convert(const std::string& arguments) { return RunCommand(dir, std::string(WAV2QSX_PROGRAM) + " " + arguments); }
};

TEST_F(Wav2qsx, VerboseRunReportsEachStepAndTheFailedStereoFile)
{
    WavSpec stereo;
    stereo.channels = 2;
    WriteBytes(Path("mono.wav"), MakeWav(WavSpec{}));
    WriteBytes(Path("stereo.wav"), MakeWav(stereo));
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
              "wav2qsx:  Failed reading input file:  stereo.wav\n"
              "wav2qsx:  Exiting with errors\n");
    EXPECT_EQ(ReadBytes(Path("mono.qsx")).size(), 60u + 192u + MakeWav(WavSpec{}).size());
    EXPECT_FALSE(FileExists(Path("stereo.qsx")));
}

TEST_F(Wav2qsx, PatternWithADirectoryConvertsEveryMatchThere)
{
    ASSERT_EQ(mkdir(Path("snd").c_str(), 0755), 0);
    WriteBytes(Path("snd/Boom.WAV"), MakeWav(WavSpec{}));
    WriteBytes(Path("snd/hit.wav"), MakeWav(WavSpec{}));
    WriteBytes(Path("snd/noext"), MakeWav(WavSpec{}));
    WriteBytes(Path("outside.wav"), MakeWav(WavSpec{}));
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
    const Case cases[] = {
        {"", 1, "WAV2QSX version 1.02\n\nThis program converts"},
        {"/HELP sound.wav", 1, "WAV2QSX version 1.02\n"},
        {"-v -x a.wav", 1, "wav2qsx:  Verbose output enabled\nwav2qsx:  Unrecognized option\n"},
        {"-V", 1, "wav2qsx:  Verbose output enabled\nwav2qsx:  Not enough arguments\n"},
        {"'nothing*' ", 1, "wav2qsx:  No match:  nothing*\n"},
        {"short.wav", 1, "wav2qsx:  Failed reading input file:  short.wav\n"},
    };
    WriteBytes(Path("short.wav"), {'R', 'I', 'F', 'F'});
    for (const Case& c : cases) {
        RunResult run = Convert(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments;
        EXPECT_EQ(run.output.rfind(c.outputStart, 0), 0u) << c.arguments << "\n" << run.output;
    }
    EXPECT_FALSE(FileExists(Path("short.qsx")));
}

}  // namespace
