// tesselplay: the console front end of the engine. Plays modules and playlists,
// renders them to WAV files as fast as the machine allows and tells what a
// module holds.
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "demo_song.h"
#include "live_play.h"
#include "playlist.h"
#include "signals/stop_signals.h"
#include "tesselplay.h"
#include "tessel/engine.h"

namespace tesselplay {

namespace {

// Goes to standard output with exit code 0 for --help, and to standard error with exit code 1 when
// no file is named. The ranges and defaults quoted here are typed by hand, so a change to the
// limits Main tests or to the defaults in Request and LiveOptions has to be repeated in this text.
const char USAGE[] =
    "usage: tesselplay [options] FILE...\n"
    "       tesselplay --demo [--render OUT.wav]\n"
    "FILEs are modules, playlists (.m3u, .pls) or folders, played one after the other:\n"
    "  space pauses, left and right arrows change the order, n and p the file, q quits\n"
    "  -h, --help        this text\n"
    "  --version         the program's version\n"
    "  -q, --quiet       no display, no closing lines\n"
    "  -v, --verbose     say more about each file\n"
    "  --info            print what each module holds, its sub-songs and how long it plays\n"
    "  --render OUT.wav  render the song into a WAV file; - writes it to standard output\n"
    "  --render DIR/     render every FILE into DIR, one WAV each, named after it\n"
    "  -j, --jobs N      renders into DIR/ at once (default: one per core)\n"
    "  --save-am OUT.am  save the module in the engine's own AM format\n"
    "  --subsong N       play or render sub-song N (--info lists them; default 1)\n"
    "  --rate HZ         mixing rate: 8000..96000 for --render, live the nearest the output\n"
    "                    plays (11025, 22050 or 44100); default 44100\n"
    "  --mono            one channel instead of two\n"
    "  --8bit            8-bit samples instead of 16-bit\n"
    "  --no-interp       no interpolation\n"
    "  --loops N         N further passes after the song's end\n"
    "  --seconds S       exactly S seconds instead of the song's length\n"
    "  --profile NAME    tracker (default): as the module's tracker plays it; classic: the original rules\n"
    "  --driver NAME     live output through wave, directsound or none (silent)\n"
    "  --latency MS      live output latency in milliseconds (default 40)\n"
    "  --wave-margin M   the wave output's margin beyond the latency: fixed (default), 186 ms,\n"
    "                    or latency, a quarter of it, so that a resume or a skip is heard sooner\n"
    "  --demo            play the built-in demo song, or render it without an audio device\n"
    "  --                the words after it are files, even when they begin with -\n";

// One word the command line accepts as an option. FindOption matches against these entries, and
// Main then branches on the name alone.
struct OptionSpec {
    // Must be lower case, because the typed word is lowered before the comparison.
    const char* name;
    // Lower case too; 0 matches nothing, since it is compared with the first character of a
    // non-empty word.
    char letter;       // a one-letter form, or 0
    // When set, Main takes the following word as the value unless one came attached to the option.
    bool takesValue;
};

// A new option needs an entry here and also a branch in Main or in SetLiveOption. The first match
// wins, so order matters for names after a single dash: a long name starting with j and placed
// after "jobs" would be read as -j with the rest of the word as its value.
const OptionSpec OPTIONS[] = {
    {"help", 'h', false},     {"version", 0, false},   {"quiet", 'q', false}, {"verbose", 'v', false},
    {"info", 0, false},       {"render", 0, true},     {"jobs", 'j', true},   {"save-am", 0, true},
    {"subsong", 0, true},     {"rate", 0, true},       {"mono", 0, false},    {"8bit", 0, false},
    {"no-interp", 0, false},  {"loops", 0, true},      {"seconds", 0, true},  {"profile", 0, true},
    {"driver", 0, true},      {"latency", 0, true},    {"demo", 0, false},  {"wave-margin", 0, true},
};

// Reads a whole decimal number within low..high, both included. On failure `out` keeps its old
// value; a number too large for strtoul comes back as the largest unsigned long and fails the
// range test.
bool ParseCount(const char* text, uint32_t low, uint32_t high, uint32_t& out)
{
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    // An empty text leaves `end` at its start, and "12a" leaves it at the 'a'. The minus sign
    // needs its own test because strtoul accepts it and wraps around: with a 64-bit unsigned long,
    // "-18446744073709551615" would come out as 1.
    if (end == text || *end != '\0' || value < low || value > high || text[0] == '-')
        return false;
    out = static_cast<uint32_t>(value);
    return true;
}

// Fractions are accepted, up to four hours. Unlike ParseCount this writes `out` even when it
// returns false, so the caller must not go on with the value then.
bool ParseSeconds(const char* text, double& out)
{
    char* end = nullptr;
    out = std::strtod(text, &end);
    // Written as comparisons that must hold, so that the "nan" strtod accepts fails them; "inf"
    // fails the upper bound.
    return end != text && *end == '\0' && out >= 0 && out <= 4 * 3600;
}

std::string Lower(const std::string& text)
{
    std::string out;
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 have where char is signed.
    for (char c : text)
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The option a word names: "--name", "--name=value", "-x", or "/name" for a
// known name (a path otherwise), matched without regard to case. Null for a
// word that is no option; `unknown` set for one that looks like an option but
// names none.
const OptionSpec* FindOption(const char* arg, std::string* inlineValue, bool* unknown)
{
    *unknown = false;
    std::string word;
    // A word with a slash may be an absolute path, so it is not split at '=' and, when it matches
    // no name, goes back to the caller as a file rather than as an unknown option.
    const bool slash = arg[0] == '/';
    if (arg[0] == '-' && arg[1] == '-')
        word = arg + 2;
    else if ((arg[0] == '-' && arg[1] != '\0') || slash)
        word = arg + 1;
    else
        return nullptr;
    // "--rate=8000" becomes the word "rate" and the value "8000". The value is cut out before the
    // name is lowered, so file names keep their case.
    const size_t equals = word.find('=');
    if (equals != std::string::npos && !slash) {
        *inlineValue = word.substr(equals + 1);
        word.erase(equals);
    }
    const std::string name = Lower(word);
    // One-letter forms need a single dash: "-q" matches quiet, while "--q" is an unknown option.
    // Long names match after one dash as well.
    const bool dash = arg[0] == '-' && arg[1] != '-';
    for (const OptionSpec& option : OPTIONS) {
        if (name == option.name || (dash && name.size() == 1 && option.letter == name[0]))
            return &option;
        // "-j4": a letter with its value attached.
        if (dash && name.size() > 1 && option.letter == name[0] && option.takesValue && inlineValue->empty()) {
            *inlineValue = word.substr(1);
            // For "-j4" the name is "j4", which equals no long name, so the letter matches and "4"
            // becomes the value.
            return &option;
        }
    }
    *unknown = !slash;
    return nullptr;
}

int Usage()
{
    std::fputs(USAGE, stderr);
    return 1;
}

// A trailing slash is enough, whether or not the folder exists; without one the path must already
// be a directory. The test for empty comes first because back() on an empty string is undefined.
bool IsFolderTarget(const std::string& output)
{
    struct stat info {};
    return !output.empty() && (output.back() == '/' || (stat(output.c_str(), &info) == 0 && S_ISDIR(info.st_mode)));
}

// Chooses the one command a parsed request asks for and returns the exit code. The demo is handled
// before the check for inputs, as it takes none; after that come saving, info, rendering and, when
// none of these was asked, live playback.
int Run(const Request& request, LiveOptions live)
{
    // Request marks "the song's own length" with a value below 0, LiveOptions with 0.
    live.seconds = request.seconds > 0 ? request.seconds : 0;
    live.mixOptions = request.options;
    live.rate = request.rate;
    live.subsong = request.subsong;
    live.display = request.verbosity != Verbosity::Quiet;
    const bool render = !request.output.empty();
    // The three conditions each count as 0 or 1, so a sum above 1 means at least two commands were
    // asked for.
    if (request.info + render + !request.saveAm.empty() > 1)
        return Fail("choose one of --info, --render and --save-am", "they cannot be used together");
    if (request.demo) {
        if (!request.inputs.empty() || request.info || !request.saveAm.empty())
            return Fail("--demo plays or renders the demo song alone", "no files, --info or --save-am with it");
        if (request.output.empty()) {
            live.withoutDevice = "rendering the demo song to a file instead";
            const LiveResult played = PlayImage(BuildDemoSong(), "demo song", live);
            // With no audio device the code falls through to RenderDemo, as the message in
            // withoutDevice has announced.
            if (played != LiveResult::NoDevice)
                return played == LiveResult::Done || played == LiveResult::Quit ? 0 : 1;
        }
        return RenderDemo(request);
    }
    if (request.inputs.empty())
        return Usage();
    const InputList inputs = ExpandInputs(request.inputs);
    for (const std::string& error : inputs.errors)
        std::fprintf(stderr, "tesselplay:  %s\n", error.c_str());
    // Inputs that gave nothing do not stop the others, but the exit code must still tell of them.
    // That is why each later result is combined with `status` by OR instead of replacing it.
    int status = inputs.errors.empty() ? 0 : 1;
    if (inputs.files.empty())
        return 1;
    const bool several = inputs.files.size() > 1;
    if (!request.saveAm.empty()) {
        if (several)
            return Fail("--save-am converts one file", std::to_string(inputs.files.size()) + " given");
        return status | WithSong(inputs.files[0], SaveAm, request);
    }
    if (request.info) {
        for (size_t i = 0; i < inputs.files.size(); ++i) {
            if (i > 0)
                std::printf("\n");
            status |= WithSong(inputs.files[i], PrintInfo, request);
        }
        return status;
    }
    if (render) {
        // Tested before the number of files, so a single file with a folder as its target also
        // goes through RenderAll.
        if (IsFolderTarget(request.output))
            return status | RenderAll(request, inputs.files);
        if (several)
            return Fail("several files render into a folder, one WAV each", "--render DIR/");
        // WithSong takes a plain function pointer, so the lambda must capture nothing; it reads
        // the output path from the request it is handed.
        return status | WithSong(inputs.files[0], [](const Request& r, const std::string& label) {
                   return RenderLoaded(r, r.output, label);
               }, request);
    }
    // Just a notice: playback goes ahead with the rate as asked, since rates up to 96000 are valid
    // for rendering and were accepted by Main.
    if (request.rate > 48000)
        std::fprintf(stderr, "tesselplay:  live output plays at 11025, 22050 or 44100 Hz:  %u asked\n",
                     request.rate);
    return status | PlayFiles(inputs.files, live);
}

}  // namespace

// Reads the words from left to right into `request` and `live`, then hands both to Run. The first
// bad word or value ends the program with 1 before anything is played or written. A repeated
// option overwrites its earlier value, while file names add up in order.
int Main(int argc, char** argv)
{
    Request request;
    LiveOptions live;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // Just the first "--" is dropped; a later one is taken as a file name.
        if (!optionsEnded && std::strcmp(arg, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        std::string inlineValue;
        bool unknown = false;
        const OptionSpec* option = optionsEnded ? nullptr : FindOption(arg, &inlineValue, &unknown);
        if (unknown)
            return Fail("unknown option (tesselplay --help lists them)", arg);
        if (option == nullptr) {
            request.inputs.push_back(arg);
            continue;
        }
        const std::string name = option->name;
        std::string valueText = inlineValue;
        if (option->takesValue && inlineValue.empty()) {
            if (i + 1 >= argc)
                return Fail("the option needs a value", arg);
            // The next word is taken whatever it begins with, which is what lets "--render -" name
            // standard output.
            valueText = argv[++i];
        }
        // Points into valueText and so holds for this pass of the loop only.
        const char* value = valueText.c_str();
        if (name == "help") {
            std::fputs(USAGE, stdout);
            // Leaves at once, so words after --help are not checked.
            return 0;
        } else if (name == "version") {
            const char* banner = nullptr;
            const char* driver = nullptr;
            tessel::GetVersionInfo(&banner, &driver);
            std::printf("tesselplay %s\n%s\n", TESSEL_VERSION, banner ? banner : "");
            return 0;
        } else if (name == "quiet") {
            request.verbosity = Verbosity::Quiet;
        } else if (name == "verbose") {
            request.verbosity = Verbosity::Verbose;
        } else if (name == "info") {
            request.info = true;
        } else if (name == "mono") {
            // Each of these switches clears its own bit from a default that has all three set, so
            // they combine in any order.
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
        } else if (name == "jobs") {
            // ParseCount needs a uint32_t to write to, while the field in Request is an unsigned.
            uint32_t jobs = 0;
            if (!ParseCount(value, 1, 256, jobs))
                return Fail("the job count must be a number from 1 to 256", value);
            request.jobs = jobs;
        } else if (name == "subsong") {
            // 256 is the most a song can have, as each sub-song starts at an order of its own and
            // orders are 8-bit. Whether this song has that many shows once it is loaded, in
            // ChooseSubsong.
            if (!ParseCount(value, 1, 256, request.subsong))
                return Fail("the sub-song must be a number from 1 (--info lists them)", value);
        } else if (name == "rate") {
            if (!ParseCount(value, LOWEST_RENDER_RATE, HIGHEST_RENDER_RATE, request.rate))
                return Fail("the rate must be a number of Hz from 8000 to 96000", value);
        } else if (name == "loops") {
            if (!ParseCount(value, 0, 1000, request.loops))
                return Fail("the loop count must be a number from 0 to 1000", value);
        } else if (name == "seconds") {
            if (!ParseSeconds(value, request.seconds))
                return Fail("the duration must be a number of seconds up to 14400", value);
        } else if (name == "profile") {
            if (std::strcmp(value, "tracker") != 0 && std::strcmp(value, "classic") != 0)
                return Fail("the profile must be tracker or classic", value);
            // Takes effect here rather than through the request, which works because songs are
            // loaded later, from Run. The value is compared with its case, unlike option names.
            ChooseProfile(std::strcmp(value, "tracker") == 0 ? tessel::PROFILE_TRACKER : tessel::PROFILE_CLASSIC);
        } else if (SetLiveOption(name, value, &live, stderr) < 0) {
            // SetLiveOption has already printed the error. A result of 0, a name it does not know,
            // passes silently, so an entry in OPTIONS that nothing handles would be accepted
            // without effect.
            return 1;
        }
    }
    return Run(request, live);
}

}  // namespace tesselplay

int main(int argc, char** argv)
{
    // Before anything starts the audio library, which keeps handlers that are in place.
    tessel::platform::CatchStopSignals();
    const int status = tesselplay::Main(argc, argv);
    // Flushed before ExitForStop so that buffered output is already out should that call end the
    // process instead of returning.
    std::fflush(stdout);
    tessel::platform::ExitForStop();
    return status;
}
