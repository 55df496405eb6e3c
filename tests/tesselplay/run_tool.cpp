/*
 * Runs the player through a shell, collecting its output and exit code, and decodes the WAVs it
 * leaves behind. It also supplies the scratch directory, made on first use and removed at program
 * exit, and the folder of shared test files.
 */
#include "run_tool.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

ToolRun RunTesselplay(const std::string& arguments, const std::string& shell)
{
    // The redirection binds to the last command: if the arguments contain a pipe, it applies to
    // the command after the pipe, and the exit code is that command's too.
    const std::string command = shell + std::string(TESSELPLAY_PATH) + " " + arguments + " 2>&1";
    ToolRun run{-1, {}};
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, got);
    const int status = pclose(pipe);
    // A shell reports a killed child as 128 plus the signal, but a shell that replaced itself with
    // the program dies by the signal itself. Both give the same number here, 143 for SIGTERM.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

namespace {
// Little-endian, taken from the top byte down: 44 AC 00 00 in hex gives 0xAC44, or 44100.
uint32_t Le(const uint8_t* p, int bytes)
{
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | p[i];
    return value;
}
}  // namespace

WavFile ReadWav(const std::string& path)
{
    WavFile wav;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only the plain 44-byte header is accepted, with the data chunk at byte 36; a WAV with other
    // chunks before it stays invalid.
    if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVEfmt ", 8) != 0 || std::memcmp(bytes.data() + 36, "data", 4) != 0)
        return wav;
    wav.channels = Le(&bytes[22], 2);
    wav.rate = Le(&bytes[24], 4);
    wav.bits = Le(&bytes[34], 2);
    const uint32_t size = Le(&bytes[40], 4);
    // Both size fields must agree with the real file length, so a truncated file or a header never
    // completed is rejected.
    if (size != bytes.size() - 44 || Le(&bytes[4], 4) != 36 + size || wav.channels == 0)
        return wav;
    wav.frames = size / (wav.channels * wav.bits / 8);
    if (wav.bits == 16) {
        wav.samples.resize(size / 2);
        std::memcpy(wav.samples.data(), bytes.data() + 44, size);
    }
    wav.valid = true;
    return wav;
}

namespace {
std::string scratch;
void RemoveScratch()
{
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}
}  // namespace

std::string ScratchDir()
{
    if (scratch.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "tesselplay-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            return ".";
        scratch = pattern;
        // Registered only once a directory exists, so the fallback to the current directory is
        // never deleted.
        std::atexit(RemoveScratch);
    }
    return scratch;
}

std::string SharedDir()
{
    const char* shared = std::getenv("TESSEL_SHARED");
    return shared ? shared : TESSEL_SHARED_DIR;
}
