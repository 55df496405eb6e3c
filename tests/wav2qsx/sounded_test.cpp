#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "sounded/sounded.h"
#include "test_files.h"

using namespace tessel;
using namespace tessel::testing;

namespace {

std::vector<std::string> logLines;

void CollectLine(const char* line)
{
    logLines.push_back(line);
}

bool Logged(const std::string& line)
{
    for (const std::string& l : logLines) {
        if (l == line)
            return true;
    }
    return false;
}

class Sounded : public ScratchDir {
protected:
    void SetUp() override
    {
        ScratchDir::SetUp();
        logLines.clear();
        previousSink = CSoundSetLogSink(CollectLine);
    }
    void TearDown() override
    {
        CSoundSetLogSink(previousSink);
        ScratchDir::TearDown();
    }
    std::string Wav(const std::string& name, const WavSpec& spec)
    {
        std::string path = Path(name);
        WriteBytes(path, MakeWav(spec));
        return path;
    }
    SSound SoundOf(unsigned char* bank, int index)
    {
        SSound sound{};
        unsigned char* at = SSoundOf(bank, index);
        EXPECT_NE(at, nullptr);
        if (at)
            ReadSSound(at, &sound);
        return sound;
    }
    CSoundLogSink previousSink = nullptr;
};

TEST_F(Sounded, TenThousandByteWavGivesAFileOfHeadersAndTheWholeWav)
{
    WavSpec spec;
    spec.dataBytes = 10000 - 44;
    std::string wavPath = Wav("boom.wav", spec);
    std::vector<unsigned char> wav = ReadBytes(wavPath);
    ASSERT_EQ(wav.size(), 10000u);

    unsigned char* bank = CSoundAddWave(CSoundCreate(), wavPath.c_str(), 0);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(CSoundSize(bank), 10252);
    ASSERT_EQ(CSoundSave(bank, Path("boom.qsx").c_str()), 1);
    CSoundDiscard(bank);

    std::vector<unsigned char> file = ReadBytes(Path("boom.qsx"));
    ASSERT_EQ(file.size(), 10252u);
    CSound header;
    ReadCSound(file.data(), &header);
    EXPECT_EQ(std::memcmp(header.signature, "CSNX", 4), 0);
    EXPECT_EQ(header.hdrSize, 60);
    EXPECT_EQ(header.nSounds, 1);
    EXPECT_EQ(header.mode, 0);
    SSound sound;
    ReadSSound(file.data() + 60, &sound);
    EXPECT_EQ(sound.hdrSize, 192);
    EXPECT_EQ(sound.dataSize, 10000);
    EXPECT_STREQ(sound.name, wavPath.c_str());
    EXPECT_TRUE(std::equal(wav.begin(), wav.end(), file.begin() + 252));
}

TEST_F(Sounded, EmptyBankIsSixtyBytes)
{
    unsigned char* bank = CSoundCreate();
    ASSERT_EQ(CSoundSave(bank, Path("empty.qsx").c_str()), 1);
    CSoundDiscard(bank);
    std::vector<unsigned char> file = ReadBytes(Path("empty.qsx"));
    ASSERT_EQ(file.size(), 60u);
    std::vector<unsigned char> expected(60, 0);
    std::memcpy(expected.data(), "CSNX\x3c", 5);
    EXPECT_EQ(file, expected);
}

// Each bad input is refused with its own log line, in the order the checks run.
TEST_F(Sounded, RefusesWavFilesItCannotHold)
{
    struct Case {
        const char* what;
        WavSpec spec;
        size_t cutTo;              // 0 keeps the whole file
        int riffLengthDelta;       // added to the RIFF length
        std::string reason;        // the log line; one ending in ":  " is followed by the path
    };
    WavSpec stereo;
    stereo.channels = 2;
    WavSpec deep;
    deep.bits = 24;
    deep.channels = 2;
    deep.formatTag = 3;
    WavSpec float16;
    float16.bits = 16;
    float16.formatTag = 3;
    float16.channels = 2;
    WavSpec list;
    list.listBeforeFmt = true;
    const Case cases[] = {
        {"stereo", stereo, 0, 0, "WAV file contains stereo samples; not supported.\n"},
        {"24-bit checked first", deep, 0, 0, "24 bits per sample not supported:  24\n"},
        {"format before channels", float16, 0, 0, "WAV format is not PCM; not supported.\n"},
        {"LIST before fmt", list, 0, 0, "Not a valid WAV file:  "},
        {"cut in the header", WavSpec{}, 20, 0, "Failed reading input file:  "},
        {"cut in the data", WavSpec{}, 100, -44, "Not a valid WAV file:  "},
        {"RIFF longer than the file", WavSpec{}, 0, 2, "Not a valid WAV file:  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> wav = MakeWav(c.spec);
        if (c.cutTo)
            wav.resize(c.cutTo);
        wav[4] = static_cast<unsigned char>(wav[4] + c.riffLengthDelta);
        std::string path = Path("bad.wav");
        WriteBytes(path, wav);
        logLines.clear();
        EXPECT_EQ(CSoundAddWave(CSoundCreate(), path.c_str(), 0), nullptr);
        std::string reason = c.reason;
        reason += reason.ends_with(":  ") ? path + "\n" : "";
        EXPECT_TRUE(Logged(reason)) << reason;
    }
    logLines.clear();
    EXPECT_EQ(CSoundAddWave(CSoundCreate(), Path("missing.wav").c_str(), 0), nullptr);
    EXPECT_TRUE(Logged("Failed opening input file:  " + Path("missing.wav") + "\n"));
}

TEST_F(Sounded, InsertsAtTheIndexAndAppendsBeyondTheEnd)
{
    WavSpec spec;
    std::string paths[4];
    std::vector<unsigned char> data[4];
    for (int i = 0; i < 4; ++i) {
        spec.dataBytes = 10 + static_cast<uint32_t>(i) * 2;
        paths[i] = Wav("s" + std::to_string(i) + ".wav", spec);
        data[i] = ReadBytes(paths[i]);
    }
    unsigned char* bank = CSoundCreate();
    bank = CSoundAddWave(bank, paths[0].c_str(), 0);
    bank = CSoundAddWave(bank, paths[1].c_str(), 1);
    ASSERT_NE(bank, nullptr);
    logLines.clear();
    bank = CSoundAddWave(bank, paths[2].c_str(), 5);
    ASSERT_NE(bank, nullptr);
    EXPECT_TRUE(Logged("Warning: bad index arg, clipping to valid range.\n"));
    bank = CSoundAddWave(bank, paths[3].c_str(), 0);
    ASSERT_NE(bank, nullptr);

    const int order[] = {3, 0, 1, 2};
    long expectedSize = 60 + 4 * 192;
    for (int i = 0; i < 4; ++i) {
        const std::vector<unsigned char>& wav = data[order[i]];
        SSound sound = SoundOf(bank, i);
        EXPECT_EQ(sound.name, paths[order[i]]);
        ASSERT_EQ(sound.dataSize, static_cast<int32_t>(wav.size()));
        EXPECT_EQ(std::memcmp(SDataOf(bank, i), wav.data(), wav.size()), 0) << i;
        expectedSize += static_cast<long>(wav.size());
    }
    EXPECT_EQ(CSoundSize(bank), expectedSize);

    for (int index : {4, -1}) {
        logLines.clear();
        EXPECT_EQ(SSoundOf(bank, index), nullptr);
        EXPECT_EQ(SDataOf(bank, index), nullptr);
        EXPECT_TRUE(Logged("Bad index arg!\n"));
    }
    CSoundDiscard(bank);
}

TEST_F(Sounded, NameIsTheLastBackslashPartCutToFit)
{
    struct Case {
        std::string fileName;
        std::string expected;   // empty: the whole path
    };
    const Case cases[] = {
        {"dir\\sub\\boom.wav", "boom.wav"},
        {"plain.wav", ""},
        {"x\\" + std::string(200, 'n'), std::string(127, 'n')},
    };
    for (const Case& c : cases) {
        std::string path = Wav(c.fileName, WavSpec{});
        unsigned char* bank = CSoundAddWave(CSoundCreate(), path.c_str(), 0);
        ASSERT_NE(bank, nullptr);
        SSound sound = SoundOf(bank, 0);
        EXPECT_EQ(sound.name, c.expected.empty() ? path : c.expected);
        EXPECT_EQ(SoundOf(bank, 0).dataSize, static_cast<int32_t>(MakeWav(WavSpec{}).size()));
        CSoundDiscard(bank);
    }
}

// A bank that cannot be made leaves the caller's bank with the caller.
TEST_F(Sounded, TooLargeWavKeepsTheCallersBank)
{
    std::string path = Wav("huge.wav", WavSpec{});
    std::filesystem::resize_file(path, 3'000'000'000ull);   // sparse: nothing is written
    unsigned char* bank = CSoundCreate();
    bool kept = false;
    EXPECT_EQ(CSoundAddWave(bank, path.c_str(), 0, &kept), nullptr);
    EXPECT_TRUE(kept);
    EXPECT_TRUE(Logged("WAV file too large:  " + path + "\n"));
    EXPECT_EQ(CSoundSize(bank), 60);
    CSoundDiscard(bank);

    kept = true;
    EXPECT_EQ(CSoundAddWave(CSoundCreate(), Path("missing.wav").c_str(), 0, &kept), nullptr);
    EXPECT_FALSE(kept);
}

TEST_F(Sounded, RefusesBadArguments)
{
    unsigned char junk[60] = {'J', 'U', 'N', 'K'};
    logLines.clear();
    EXPECT_FALSE(CSoundValid(nullptr));
    EXPECT_EQ(CSoundSize(junk), 0);
    EXPECT_EQ(SSoundOf(junk, 0), nullptr);
    EXPECT_EQ(CSoundAddWave(junk, "x.wav", 0), nullptr);
    EXPECT_EQ(CSoundSave(junk, Path("junk.qsx").c_str()), 0);
    CSoundDiscard(junk);
    EXPECT_TRUE(Logged("Bad CSound arg!\n"));
    EXPECT_FALSE(FileExists(Path("junk.qsx")));

    unsigned char* bank = CSoundCreate();
    logLines.clear();
    EXPECT_EQ(CSoundAddWave(bank, "", 0), bank);
    EXPECT_EQ(CSoundSave(bank, nullptr), 0);
    EXPECT_TRUE(Logged("Bad filename arg!\n"));
    EXPECT_EQ(CSoundSave(bank, Path("no/such/dir.qsx").c_str()), 0);
    EXPECT_TRUE(Logged("Failed opening output file:  " + Path("no/such/dir.qsx") + "\n"));
    CSoundDiscard(bank);
}

TEST_F(Sounded, SaveLogsTheBankLineByLine)
{
    std::string path = Wav("a.wav", WavSpec{});
    unsigned char* bank = CSoundAddWave(CSoundCreate(), path.c_str(), 0);
    ASSERT_NE(bank, nullptr);
    logLines.clear();
    ASSERT_EQ(CSoundSave(bank, Path("a.qsx").c_str()), 1);
    CSoundDiscard(bank);
    const std::vector<std::string> expected = {
        "sounded:  Entering CSoundSave\n",
        "  Filename==\"" + Path("a.qsx") + "\"\n",
        "sounded:  Entering CSoundValid\n",
        "sounded:  Entering log_csound\n",
        "sounded:  Entering CSoundValid\n",
        "Signature:        CSNX\n",
        "HdrSize:          60\n",
        "nSounds:          1\n",
        "Mode:             0\n",
        "bRandomSequence:  no\n",
        "IntervalMin:      0\n",
        "IntervalMax:      0\n",
        "Sample 0:\n",
        "  HdrSize:            192\n",
        "  Name:               \"" + path + "\"\n",
        "  DataSize:           144\n",
        "  RandomPitchAmount   0\n",
        "  TremoloDepth:       0\n",
        "  TremoloSpeed:       0\n",
        "  VibratoDepth:       0\n",
        "  VibratoSpeed:       0\n",
        "  Writing 396 bytes.\n",
        "sounded:  Entering CSoundDiscard\n",
        "sounded:  Entering CSoundValid\n",
    };
    EXPECT_EQ(logLines, expected);
}

TEST_F(Sounded, CheckTakesTheSizeFromTheContentWithinTheBytesGiven)
{
    std::string path = Wav("a.wav", WavSpec{});
    unsigned char* bank = CSoundAddWave(CSoundCreate(), path.c_str(), 0);
    ASSERT_NE(bank, nullptr);
    long size = CSoundSize(bank);
    EXPECT_EQ(CSoundCheck(bank, size), size);
    EXPECT_EQ(CSoundCheck(bank, size + 10), size);
    EXPECT_EQ(CSoundCheck(bank, size - 1), 0);
    EXPECT_EQ(CSoundCheck(bank, 59), 0);

    std::vector<unsigned char> copy(bank, bank + size);
    CSoundDiscard(bank);
    copy[8] = 0xFF;                      // nSounds far beyond the block
    EXPECT_EQ(CSoundCheck(copy.data(), size), 0);
    copy[8] = 1;
    copy[60 + 132 + 3] = 0x80;           // a negative DataSize
    EXPECT_EQ(CSoundCheck(copy.data(), size), 0);
}

}  // namespace
