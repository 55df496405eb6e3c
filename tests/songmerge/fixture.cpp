/*
 * Builds songs in memory, writes them to a temporary directory and runs the merge command inside
 * the test process. A test starts from a cleared image, adds samples, cells and orders to it,
 * saves it under a scratch path and passes that path to the command. What comes back is the exit
 * code with the printed text, and output files can be read back as bytes. The scratch directory
 * must outlive every path taken from it, since its destructor deletes the contents.
 */
#include "fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "driver.h"

namespace tessel::songmerge::test {

void SongDeleter::operator()(SongImage* song) const {
    ClearSongImage(song);
    free(song);
}

SongPtr NewSong() {
    auto* song = static_cast<SongImage*>(calloc(1, sizeof(SongImage)));
    ClearSongImage(song);
    return SongPtr(song);
}

void AddSample(SongImage* song, int index, uint32_t length, int seed, uint8_t flags) {
    uint8_t* header = song->instruments[index];
    // Wipes the whole header, so a test that wants another volume must set it after this call.
    memset(header, 0, kInstrumentSize);
    header[INS_TYPE] = 1;
    snprintf(reinterpret_cast<char*>(header + 1), 12, "smp%d", seed);
    PutLe32(header + INS_LENGTH, length);
    PutLe32(header + INS_LOOP_END, length);
    header[INS_VOLUME] = 64;
    header[INS_FLAGS] = flags;
    PutLe32(header + INS_C2_SPEED, 8363);
    memcpy(header + 76, "SCRS", 4);
    // The size is computed from the header, so length and flags have to be in place first.
    const size_t size = SampleDataSize(header);
    free(song->sampleData[index]);
    song->sampleData[index] = static_cast<uint8_t*>(malloc(size));
    // Unsigned arithmetic wraps, so equal seeds and sizes give identical bytes; tests create
    // duplicate samples this way.
    uint32_t state = static_cast<uint32_t>(seed) * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        song->sampleData[index][i] = static_cast<uint8_t>(state >> 16);
    }
    // The count only grows: filling index 1 and then index 0 leaves it at 2.
    PutLe16(song->header + HDR_INSTRUMENT_COUNT,
            std::max<uint32_t>(GetLe16(song->header + HDR_INSTRUMENT_COUNT), static_cast<uint32_t>(index + 1)));
}

void SetCell(SongImage* song, int pattern, int channel, int row, uint8_t note, uint8_t instrument, uint8_t volume,
             uint8_t command, uint8_t info) {
    uint8_t* cell = PatternCell(song, pattern, channel, row);
    cell[CELL_NOTE] = note;
    cell[CELL_INSTRUMENT] = instrument;
    cell[CELL_VOLUME] = volume;
    cell[CELL_COMMAND] = command;
    cell[CELL_INFO] = info;
}

void SetOrders(SongImage* song, const std::vector<uint8_t>& orders) {
    // Entries past the list become end marks; the list must fit the array, as the copy does not
    // check.
    memset(song->orders, kOrderEnd, sizeof song->orders);
    memcpy(song->orders, orders.data(), orders.size());
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* file = fopen(path.c_str(), "rb");
    // A missing file reads as empty, which lets tests expect size 0 when no output was written.
    if (!file) return bytes;
    uint8_t chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    fclose(file);
    return bytes;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    fclose(file);
}

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "songmerge-test-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data())) dir_ = name.data();
    EXPECT_FALSE(dir_.empty()) << "cannot create a scratch directory";
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

std::vector<std::string> ScratchDir::Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) names.push_back(entry.path().filename());
    // Directory iteration has no fixed order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

std::string SaveSong(const ScratchDir& dir, const std::string& name, SongImage* song) {
    std::string path = dir.Path(name);
    EXPECT_EQ(SaveS3M(path.c_str(), song), 0) << path;
    return path;
}

ToolResult RunTool(const std::vector<std::string>& args) {
    std::vector<const char*> argv = {"songmerge"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    char* text = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&text, &length);
    int code = RunSongMerge(static_cast<int>(argv.size()), argv.data(), out);
    // Closing flushes the stream and makes text and length final, so it must precede reading them;
    // the buffer is then ours to free.
    fclose(out);
    ToolResult result = {code, std::string(text, length)};
    free(text);
    return result;
}

}  // namespace tessel::songmerge::test
