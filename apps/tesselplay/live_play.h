// Live playback of songs through the output drivers, with a one-line display
// of where the song is and keys on a terminal.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tesselplay {

enum class LiveDriver { Default, Wave, DirectSound, None };

struct LiveOptions {
    double seconds = 0;          // 0: until the song ends
    LiveDriver driver = LiveDriver::Default;
    uint32_t latencyMs = 40;
    bool latencyMargin = false;  // the wave output's margin a quarter of the latency
    uint32_t mixOptions = 0x07;  // stereo, 16-bit, interpolation
    uint32_t rate = 44100;       // asked for; the device plays what it offers
    uint32_t subsong = 1;
    bool display = true;         // the song's header and position (-q: none)
    // What the caller does instead when there is no audio device, said on the
    // same line as that; null: nothing.
    const char* withoutDevice = nullptr;
};

// Why a song's playback ended.
enum class LiveResult { Done, Next, Previous, Quit, Failed, NoDevice };

// Takes a live option by its lower-case name without the leading dashes:
// "driver" (wave, directsound or none), "latency" (ms) or "wave-margin" (fixed
// or latency). 1 when it was one, 0 when the name is not a live option, -1
// after printing an error to `err`.
int SetLiveOption(const std::string& name, const char* value, LiveOptions* options, FILE* err);

// Plays the song the engine has loaded (InitEngine and LoadModule done) until
// it ends, the time is up or the user moves on; `label` names it on the display.
LiveResult PlayLive(const LiveOptions& options, FILE* err, const std::string& label = {});

// Plays the files one after the other: n / p (or > / <) move to the next or
// previous file, q or a stop signal ends. The exit code: 1 when any file
// failed or no device played.
int PlayFiles(const std::vector<std::string>& files, const LiveOptions& options);
// Plays an image in memory, leaving the choice after a missing device
// (reported as NoDevice) to the caller.
LiveResult PlayImage(const std::vector<uint8_t>& image, const std::string& label, const LiveOptions& options);

}  // namespace tesselplay
