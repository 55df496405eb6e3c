// tesselplay: the console front end of the engine. Renders modules to WAV files
// as fast as the machine allows and tells what a module holds.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "demo_song.h"
#include "live_play.h"
#include "tesselplay.h"
#include "tessel/engine.h"

namespace tesselplay {

namespace {

const char USAGE[] =
    "usage: tesselplay [options] FILE\n"
    "       tesselplay --demo [--render OUT.wav]\n"
    "  FILE alone plays live: space pauses, left and right arrows change the order, q quits\n"
    "  --driver NAME     live output through wave, directsound or none (silent)\n"
    "  --latency MS      live output latency in milliseconds (default 40)\n"
    "  --info            print what the module holds and how long it plays\n"
    "  --render OUT.wav  render the song played once into a WAV file\n"
    "  --rate HZ         mixing rate, 4000..48000 (snapped to 11025, 22050 or 44100; default 44100)\n"
    "  --mono            one channel instead of two\n"
    "  --8bit            8-bit samples instead of 16-bit\n"
    "  --no-interp       no interpolation\n"
    "  --loops N         N further passes after the song's end\n"
    "  --seconds S       exactly S seconds instead of the song's length\n"
    "  --save-am OUT.am  save the module in the engine's own AM format\n"
    "  --profile NAME    tracker (default): as the module's tracker plays it; classic: the original rules\n"
    "  --demo            play the built-in demo song, or render it without an audio device\n";

bool ParseCount(const char* text, uint32_t limit, uint32_t& out)
{
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (end == text || *end != '\0' || value > limit)
        return false;
    out = static_cast<uint32_t>(value);
    return true;
}

bool ParseSeconds(const char* text, double& out)
{
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0' && out >= 0 && out <= 4 * 3600;
}

// Options begin with '-' (one or two) or '/', and are matched without regard
// to case. A word beginning with '/' that names no option is a path.
std::string OptionName(const char* arg)
{
    if (arg[0] == '-' && arg[1] == '-')
        arg += 2;
    else if (arg[0] == '-' || arg[0] == '/')
        arg += 1;
    else
        return {};
    std::string name;
    for (; *arg; ++arg)
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(*arg)));
    return name;
}

int Usage()
{
    std::fputs(USAGE, stderr);
    return 1;
}

}  // namespace

int Main(int argc, char** argv)
{
    Request request;
    LiveOptions live;
    static const char* const flags[] = {"info", "mono", "8bit", "no-interp", "demo", "help"};
    static const char* const valued[] = {"render", "rate",   "loops",
                                         "seconds", "save-am", "driver", "latency",
                                         "profile"};
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const std::string name = OptionName(arg);
        bool known = false;
        for (const char* f : flags)
            known = known || name == f;
        for (const char* v : valued)
            known = known || name == v;
        if (name.empty() || (arg[0] == '/' && !known)) {
            if (!request.file.empty())
                return Usage();
            request.file = arg;
            continue;
        }
        if (!known)
            return Usage();
        bool needsValue = false;
        for (const char* v : valued)
            needsValue = needsValue || name == v;
        const char* value = nullptr;
        if (needsValue) {
            if (i + 1 >= argc)
                return Usage();
            value = argv[++i];
        }
        if (name == "help") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (name == "info") {
            request.info = true;
        } else if (name == "mono") {
            request.options &= ~static_cast<uint32_t>(tessel::MIX_STEREO);
        } else if (name == "8bit") {
            request.options &= ~static_cast<uint32_t>(tessel::MIX_16BIT);
        } else if (name == "no-interp") {
            request.options &= ~static_cast<uint32_t>(tessel::MIX_INTERPOLATE);
        } else if (name == "demo") {
            request.demo = true;
        } else if (name == "render") {
            request.output = value;
        } else if (name == "save-am") {
            request.saveAm = value;
        } else if (name == "rate") {
            if (!ParseCount(value, 48000, request.rate) || request.rate < 4000)
                return Fail("the rate must be a number of Hz from 4000 to 48000", value);
        } else if (name == "loops") {
            if (!ParseCount(value, 1000, request.loops))
                return Fail("the loop count must be a number from 0 to 1000", value);
        } else if (name == "seconds") {
            if (!ParseSeconds(value, request.seconds))
                return Fail("the duration must be a number of seconds up to 14400", value);
        } else if (name == "profile") {
            if (std::strcmp(value, "tracker") != 0 && std::strcmp(value, "classic") != 0)
                return Fail("the profile must be tracker or classic", value);
            ChooseProfile(std::strcmp(value, "tracker") == 0 ? tessel::PROFILE_TRACKER
                                                             : tessel::PROFILE_CLASSIC);
        } else if (SetLiveOption(name, value, &live, stderr) < 0) {
            return 1;
        }
    }
    live.seconds = request.seconds > 0 ? request.seconds : 0;
    live.mixOptions = request.options;
    live.rate = request.rate;
    if (request.demo) {
        if (!request.file.empty() || request.info || !request.saveAm.empty())
            return Usage();
        if (request.output.empty()) {
            const LiveResult played = PlayImage(BuildDemoSong(), "demo song", live);
            if (played != LiveResult::NoDevice)
                return played == LiveResult::Done ? 0 : 1;
            std::fputs("tesselplay:  rendering the demo song to a file instead\n", stderr);
        }
        return RenderDemo(request);
    }
    if (request.file.empty())
        return Usage();
    if (!request.saveAm.empty()) {
        if (request.info || !request.output.empty())
            return Usage();
        return SaveAm(request);
    }
    if (request.info)
        return PrintInfo(request);
    if (!request.output.empty())
        return RenderFile(request);
    return PlayFile(request.file, live);
}

}  // namespace tesselplay

int main(int argc, char** argv) { return tesselplay::Main(argc, argv); }
