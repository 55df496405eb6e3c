// The library's log: one line at a time, formatted into a fixed buffer and
// handed to the installed sink.
#pragma once

namespace tessel {

void SoundedLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tessel
