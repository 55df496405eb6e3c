// Live playback of a song through the output drivers, with a one-line progress
// display and keys on a terminal.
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
    uint32_t mixOptions = 0x07;  // stereo, 16-bit, interpolation
    uint32_t rate = 44100;
};

enum class LiveResult { Done, Failed, NoDevice };

// Takes a live option by its lower-case name without dashes: "driver" (wave,
// directsound or none) or "latency" (ms). 1 when it was one, 0 when the name is
// not a live option, -1 after printing an error to `err`.
int SetLiveOption(const std::string& name, const char* value, LiveOptions* options, FILE* err);

// Plays the song the engine has loaded (InitEngine and LoadModule done) until
// it ends, the time is up or the user quits. Failures are printed to `err`;
// NoDevice says that no audio device answered.
LiveResult PlayLive(const LiveOptions& options, FILE* err);

// The whole live command for a module file or an image in memory: engine start,
// load, play, shut-down. The exit code; a missing device is reported as one.
int PlayFile(const std::string& path, const LiveOptions& options);
// As PlayFile for an image in memory, leaving the choice after a missing device
// (reported as NoDevice) to the caller.
LiveResult PlayImage(const std::vector<uint8_t>& image, const std::string& label,
                     const LiveOptions& options);

}  // namespace tesselplay
