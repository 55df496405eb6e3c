// Files for the bank tests, built in code: WAV images, a scratch directory,
// and running a built program with its output captured.
#pragma once

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tessel::testing {

// The defaults describe a file the bank accepts: PCM, mono, 8-bit, 144 bytes long. MakeWav writes
// the fields unchecked, so a test can ask for unsupported combinations.
struct WavSpec {
    int formatTag = 1;
    int channels = 1;
    int bits = 8;
    uint32_t dataBytes = 100;
    bool listBeforeFmt = false;     // a LIST chunk between "WAVE" and "fmt "
};

// Appends the lowest byte first: 11025 is 0x2B11 and becomes 11 2B 00 00 with four bytes. With
// two, the upper half is dropped. More than four would shift past the width of the value.
inline void PutLe(std::vector<unsigned char>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Copies exactly four characters without the terminator, so a shorter tag needs its space, as in
// "fmt ".
inline void PutTag(std::vector<unsigned char>& out, const char* tag)
{
    out.insert(out.end(), tag, tag + 4);
}

// A canonical WAV: RIFF header, "fmt " chunk, "data" chunk with a byte ramp.
inline std::vector<unsigned char> MakeWav(const WavSpec& spec)
{
    std::vector<unsigned char> wav;
    PutTag(wav, "RIFF");
    // Holds the place of the RIFF length, which is known only when the file is complete and is
    // filled in at the end.
    PutLe(wav, 0, 4);
    PutTag(wav, "WAVE");
    if (spec.listBeforeFmt) {
        PutTag(wav, "LIST");
        PutLe(wav, 4, 4);
        PutTag(wav, "INFO");
    }
    // Bytes for one sample across the channels: 16-bit stereo gives 2 * 16 / 8 = 4, and so 44100
    // bytes a second.
    int blockAlign = spec.channels * spec.bits / 8;
    PutTag(wav, "fmt ");
    PutLe(wav, 16, 4);
    PutLe(wav, static_cast<uint32_t>(spec.formatTag), 2);
    PutLe(wav, static_cast<uint32_t>(spec.channels), 2);
    PutLe(wav, 11025, 4);
    PutLe(wav, static_cast<uint32_t>(11025 * blockAlign), 4);
    PutLe(wav, static_cast<uint32_t>(blockAlign), 2);
    PutLe(wav, static_cast<uint32_t>(spec.bits), 2);
    PutTag(wav, "data");
    PutLe(wav, spec.dataBytes, 4);
    // The ramp runs 3, 10, 17 and so on modulo 256. It repeats only after 256 bytes, so shifted
    // data does not compare equal.
    for (uint32_t i = 0; i < spec.dataBytes; ++i)
        wav.push_back(static_cast<unsigned char>(i * 7 + 3));
    // Chunks in a RIFF file start at even offsets. The pad byte counts in the RIFF length but not
    // in the data length.
    if (spec.dataBytes & 1)
        wav.push_back(0);
    uint32_t riff = static_cast<uint32_t>(wav.size() - 8);
    for (int i = 0; i < 4; ++i)
        wav[4 + i] = static_cast<unsigned char>(riff >> (8 * i));
    return wav;
}

// Returns void because the ASSERT macros demand it. An empty vector makes an empty file.
inline void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
}

// A file that cannot be opened gives an empty vector, just like an empty file, so callers check
// the size.
inline std::vector<unsigned char> ReadBytes(const std::string& path)
{
    std::vector<unsigned char> bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        // An int, so that a 0xFF byte stays distinct from EOF.
        int c;
        while ((c = std::fgetc(f)) != EOF)
            bytes.push_back(static_cast<unsigned char>(c));
        std::fclose(f);
    }
    return bytes;
}

inline bool FileExists(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f)
        std::fclose(f);
    return f != nullptr;
}

// A fresh directory under /tmp, removed with everything in it.
class ScratchDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array.
        char pattern[] = "/tmp/tessel-qsx-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        std::string command = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    std::string dir;
};

struct RunResult {
    int exitCode;
    std::string output;     // standard output and standard error together
};

// Runs a shell command line inside `dir`.
inline RunResult RunCommand(const std::string& dir, const std::string& commandLine)
{
    // The redirection binds to the last command of the line, so after "ulimit ... &&" it still
    // applies to the program under test.
    std::string command = "cd '" + dir + "' && " + commandLine + " 2>&1";
    RunResult result{-1, ""};
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[512];
    size_t n;
    // Reads to the end before pclose, so a program with much output cannot block on a full pipe.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace tessel::testing
