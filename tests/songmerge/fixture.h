// Songs built in code, a scratch directory, and the command run in-process.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "song_image.h"

namespace tessel::songmerge::test {

struct SongDeleter {
    void operator()(SongImage* song) const;
};
using SongPtr = std::unique_ptr<SongImage, SongDeleter>;

// A cleared image on the heap.
SongPtr NewSong();

// Gives instrument `index` a sample of `length` frames whose bytes follow from `seed`.
void AddSample(SongImage* song, int index, uint32_t length, int seed, uint8_t flags = 0);

void SetCell(SongImage* song, int pattern, int channel, int row, uint8_t note, uint8_t instrument,
             uint8_t volume = 255, uint8_t command = 255, uint8_t info = 255);

// Sets the order list; the rest stays 255.
void SetOrders(SongImage* song, const std::vector<uint8_t>& orders);

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// A fresh directory, removed with everything in it at the end of the test.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    std::vector<std::string> Entries() const;

private:
    std::string dir_;
};

// Saves the song under dir/name and returns the path.
std::string SaveSong(const ScratchDir& dir, const std::string& name, SongImage* song);

struct ToolResult {
    int code;
    std::string output;
};

// Runs the command with these arguments (the program name is added).
ToolResult RunTool(const std::vector<std::string>& args);

}  // namespace tessel::songmerge::test
