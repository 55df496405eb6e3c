// The parts of tesselplay: what was asked, and the commands that do it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tessel/engine.h"

namespace tesselplay {

constexpr uint32_t DEFAULT_RATE = 44100;
// What the offline mixer serves (StartOfflineRender).
constexpr uint32_t LOWEST_RENDER_RATE = 8000;
constexpr uint32_t HIGHEST_RENDER_RATE = 96000;

enum class Verbosity { Quiet, Normal, Verbose };

struct Request {
    std::vector<std::string> inputs;  // files, playlists and folders as given
    std::string output;  // --render: a file, "-" for standard output, or a folder
    std::string saveAm;  // --save-am
    bool info = false;
    bool demo = false;
    uint32_t options = tessel::MIX_STEREO | tessel::MIX_16BIT | tessel::MIX_INTERPOLATE;
    uint32_t rate = DEFAULT_RATE;
    uint32_t loops = 0;
    uint32_t subsong = 1;  // counted from 1, as --info lists them
    double seconds = -1;   // below 0: the song's own length
    unsigned jobs = 0;     // renders at once into a folder; 0: one per core
    Verbosity verbosity = Verbosity::Normal;
    bool progress = true;  // a progress bar while rendering, on a terminal
    bool writerThread = true;  // a render may write its file on a second core
};

// The cores this process may run on.
unsigned CoreCount();

// Prints "tesselplay:  text:  detail" on standard error and returns the exit code 1.
int Fail(const std::string& text, const std::string& detail);

// The playback profile the loads below give their songs (tracker unless chosen).
void ChooseProfile(uint8_t profile);

// Loads a module file, or an image in memory, into the engine and starts it.
// On failure the error is printed and the exit code returned; 0 on success.
int LoadFile(const std::string& path);
int LoadImage(const std::vector<uint8_t>& image, const std::string& label);
// The kind of module the engine takes the file for, from its first bytes.
std::string FileFormat(const std::string& path);
// The loaded song's title without its padding.
std::string SongTitle();

// Starts the engine, loads the file (the demo song when `file` is empty), runs
// `action` on it and takes everything down again; the exit code.
int WithSong(const std::string& file, int (*action)(const Request&, const std::string&),
             const Request& request);

int PrintInfo(const Request& request, const std::string& file);
int SaveAm(const Request& request, const std::string& file);
int RenderDemo(const Request& request);
// Renders the loaded song into a WAV file at `output` ("-": standard output),
// written whole or not at all; stops early, removing it, when a stop is asked.
int RenderLoaded(const Request& request, const std::string& output, const std::string& label);
// Renders every file into a WAV of its own in the folder `request.output`, on
// `request.jobs` worker processes.
int RenderAll(const Request& request, const std::vector<std::string>& files);

// Moves the loaded song to the start of sub-song `number` (from 1); false when
// the song has fewer.
bool ChooseSubsong(uint32_t number);

}  // namespace tesselplay
