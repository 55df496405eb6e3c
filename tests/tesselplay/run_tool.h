// Runs the tesselplay program and reads the WAV files it writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ToolRun {
    int exitCode;
    std::string output;  // standard output and standard error together
};

// `shell` comes before the command in the same shell, to set limits for it.
ToolRun RunTesselplay(const std::string& arguments, const std::string& shell = "");

struct WavFile {
    bool valid = false;
    uint32_t rate = 0, channels = 0, bits = 0;
    std::vector<int16_t> samples;  // 16-bit files only
    uint64_t frames = 0;
};

WavFile ReadWav(const std::string& path);
// A scratch directory of its own for each test program.
std::string ScratchDir();
std::string SharedDir();
