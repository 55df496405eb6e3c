// Standard error sent to /dev/null for the length of a scope. The sound
// libraries print their probing failures there (a machine without a sound
// card gets a dozen lines from ALSA before SDL gives up), while the caller
// reports a missing device in its own words. TESSEL_AUDIO_DEBUG=1 in the
// environment keeps the libraries' messages.
#pragma once

namespace tessel::platform {

class QuietStderr {
public:
    QuietStderr();
    ~QuietStderr();
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

}  // namespace tessel::platform
