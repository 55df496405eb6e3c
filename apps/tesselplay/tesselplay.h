// The parts of tesselplay: what was asked, and the commands that do it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tessel/engine.h"

namespace tesselplay {

struct Request {
    std::string file;
    std::string output;  // --render
    std::string saveAm;  // --save-am
    bool info = false;
    bool demo = false;
    uint32_t options = tessel::MIX_STEREO | tessel::MIX_16BIT | tessel::MIX_INTERPOLATE;
    uint32_t rate = 44100;
    uint32_t loops = 0;
    double seconds = -1;  // below 0: the song's own length
    bool quiet = false;   // no progress bar, no closing line
};

// Prints "tesselplay:  text:  detail" on standard error and returns the exit code 1.
int Fail(const std::string& text, const std::string& detail);

// The playback profile the loads below give their songs (tracker unless chosen).
void ChooseProfile(uint8_t profile);

// Loads a module file, or an image in memory, into the engine. On failure the
// error is printed and the exit code returned; 0 on success.
int LoadFile(const std::string& path);
int LoadImage(const std::vector<uint8_t>& image, const std::string& label);

int PrintInfo(const Request& request);
int RenderFile(const Request& request);
int RenderDemo(const Request& request);
int SaveAm(const Request& request);
// Renders the loaded song into a WAV file at `output`, written whole or not at all.
int RenderLoaded(const Request& request, const std::string& output, const std::string& label);

}  // namespace tesselplay
