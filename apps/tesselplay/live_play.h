// Live playback of a loaded song through the output drivers, with a one-line
// progress display and keys on a terminal.
#pragma once

#include <cstdint>
#include <cstdio>

namespace tesselplay {

enum class LiveDriver { Default, Wave, DirectSound, None };

struct LiveOptions {
    double seconds = 0;          // 0: until the song ends
    LiveDriver driver = LiveDriver::Default;
    uint32_t latencyMs = 40;
    uint32_t mixOptions = 0x07;  // stereo, 16-bit, interpolation
    uint32_t rate = 44100;
};

// Takes the live options at argv[*index] (--seconds S, --driver NAME,
// --latency MS), advancing *index past what it took. 1 when it took one, 0
// when the argument is not one of them, -1 after printing an error to `err`.
int TakeLiveOption(int argc, char** argv, int* index, LiveOptions* options, FILE* err);

// Plays the song the engine has loaded (InitEngine and LoadModule done) until
// it ends, the time is up or the user quits. Returns the exit code: 0, or 1
// after printing why to `err` (no audio device among them).
int PlayLive(const LiveOptions& options, FILE* err);

}  // namespace tesselplay
