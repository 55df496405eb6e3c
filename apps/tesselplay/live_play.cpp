#include "live_play.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "audio/direct_sound.h"
#include "audio/wave_out.h"
#include "signals/stop_signals.h"
#include "song_walk.h"
#include "tessel/engine.h"
#include "tesselplay.h"

namespace tesselplay {

namespace {

using Clock = std::chrono::steady_clock;
using tessel::engine;

constexpr const char* PROGRAM = "tesselplay";
// A device whose position stands still this long is not playing.
constexpr double STALL_SECONDS = 3.0;


// The timer thread writes these engine fields while the display reads them.
template <class T>
T Peek(T& field)
{
    // Relaxed order makes each single read whole but ties no two reads together: an order and a
    // row read one after the other may belong to different moments, which is good enough for a
    // display.
    return std::atomic_ref<T>(field).load(std::memory_order_relaxed);
}

void Report(FILE* err, const char* text, const char* detail = nullptr)
{
    if (detail)
        std::fprintf(err, "%s:  %s:  %s\n", PROGRAM, text, detail);
    else
        std::fprintf(err, "%s:  %s\n", PROGRAM, text);
}

// Raw, unechoed keys for the length of the playback; restored on the way out.
struct Keyboard {
    // True only once the terminal has really been switched. Read and the destructor both depend on
    // it, so with piped input no keys are read and nothing is restored.
    bool raw = false;
    termios saved{};

    Keyboard()
    {
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved) != 0)
            return;
        termios keys = saved;
        // Without ICANON keys arrive without waiting for Enter, and without ECHO they do not spoil
        // the position line. ISIG is left alone, so Ctrl-C still raises its signal.
        keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        // With both at 0 a read returns at once even when nothing is there; the waiting is done by
        // poll in Read.
        keys.c_cc[VMIN] = 0;
        keys.c_cc[VTIME] = 0;
        raw = tcsetattr(STDIN_FILENO, TCSANOW, &keys) == 0;
    }
    ~Keyboard()
    {
        if (raw)
            tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }

    // The next key: a character, 'L' / 'R' for the arrows, 0 for none.
    int Read(int waitMs) const
    {
        if (!raw)
            return 0;
        pollfd in{STDIN_FILENO, POLLIN, 0};
        if (poll(&in, 1, waitMs) <= 0)
            return 0;
        // An arrow key sends three bytes, ESC [ D or ESC [ C, so several are taken in one read.
        // Other ESC [ sequences give 0, and of several plain keys in one read only the first
        // counts.
        unsigned char bytes[8];
        const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
        if (got <= 0)
            return 0;
        if (got >= 3 && bytes[0] == 0x1B && bytes[1] == '[')
            return bytes[2] == 'D' ? 'L' : bytes[2] == 'C' ? 'R' : 0;
        return bytes[0];
    }
};

bool ParseNumber(const char* text, double low, double high, double* value)
{
    char* end = nullptr;
    const double parsed = std::strtod(text, &end);
    // Refuses empty text, trailing characters as in "40ms", and values out of range; the bounds
    // themselves are allowed. Writing the range test as a negation also refuses NaN, which fails
    // every comparison. On failure *value is left as it was.
    if (end == text || *end != '\0' || !(parsed >= low && parsed <= high))
        return false;
    *value = parsed;
    return true;
}

// Routes the open to the driver asked for; the window only tells the frame to
// try DirectSound.
LiveResult Open(const LiveOptions& options, FILE* err)
{
    static int window;
    void* target = nullptr;
    if (engine.output.directSound == nullptr)
        engine.output.directSound = tessel::platform::LookUpDirectSound("DSOUND.DLL", "DirectSoundCreate");
    switch (options.driver) {
    case LiveDriver::None:
        break;
    case LiveDriver::DirectSound:
        if (engine.output.directSound == nullptr) {
            Report(err, "DirectSound is not available");
            return LiveResult::Failed;
        }
        target = &window;
        break;
    case LiveDriver::Default:
        target = &window;
        break;
    case LiveDriver::Wave:
        break;
    }
    // The device plays what it offers; the open settles on the nearest.
    tessel::SetMixingRate(std::min<uint32_t>(options.rate, 48000));
    tessel::SetWaveMargin(options.latencyMargin ? tessel::WAVE_MARGIN_LATENCY : tessel::WAVE_MARGIN_FIXED);
    const int result = tessel::OpenOutput(target, options.mixOptions, options.latencyMs);
    if (result == tessel::ENGINE_OK)
        return LiveResult::Done;
    char detail[64];
    std::snprintf(detail, sizeof detail, "output open failed with code %d", result);
    if (result != tessel::ERR_DEVICE) {
        Report(err, "cannot start the audio output", detail);
        return LiveResult::Failed;
    }
    const char* library = tessel::platform::AudioLibraryProblem();
    std::string why = library ? library : detail;
    if (options.withoutDevice)
        why += std::string("; ") + options.withoutDevice;
    Report(err, "no audio device", why.c_str());
    return LiveResult::NoDevice;
}

// m:ss, or -:-- for a time the song never reaches.
std::string TimeText(double seconds)
{
    if (seconds < 0)
        return "-:--";
    // Fractions are cut off, not rounded: 125.9 seconds show as 2:05.
    const unsigned whole = static_cast<unsigned>(seconds);
    char text[16];
    std::snprintf(text, sizeof text, "%u:%02u", whole / 60, whole % 60);
    return text;
}

void ShowHeader(const std::string& label, const SongClock& clock)
{
    std::printf("%s\n  %s  (%s, %u channels, %s, %u Hz)\n", label.c_str(), SongTitle().c_str(),
                FileFormat(label).c_str(), static_cast<unsigned>(engine.song.channelCount),
                TimeText(clock.TotalSeconds()).c_str(),
                static_cast<unsigned>(Peek(engine.mixRate)));
    std::fflush(stdout);
}

// Where the song is, in its own time: the row the sequencer plays, not the
// wall clock, so a skip or a pause keeps it right. The order is the one the
// row was read in: on a row holding a jump the current order is already the
// next one.
void ShowPosition(const SongClock& clock, bool paused)
{
    const uint8_t order = Peek(engine.player.playedOrder);
    const uint8_t row = Peek(engine.player.currentRow);
    std::printf("\r  order %3u/%-3u  row %2u  %5s / %s  %s", static_cast<unsigned>(order),
                static_cast<unsigned>(engine.song.lastOrder), static_cast<unsigned>(row),
                TimeText(clock.SecondsAt(order, row)).c_str(), TimeText(clock.TotalSeconds()).c_str(),
                paused ? "[paused]" : "        ");
    std::fflush(stdout);
}

// Engine start, load, play and shut-down around one song; `load` reports its
// own failures and answers 0 on success.
template <class Load>
LiveResult PlaySong(Load load, const std::string& label, const LiveOptions& options, FILE* err)
{
    tessel::InitEngine();
    // Stays Failed if the load does not succeed. After a successful load the music is already
    // started, so StopMusic is needed here even when PlayLive returns early.
    LiveResult result = LiveResult::Failed;
    if (load() == 0) {
        result = PlayLive(options, err, label);
        tessel::StopMusic();
        tessel::ReleaseSong();
    }
    tessel::ShutdownEngine();
    return result;
}

}  // namespace

int SetLiveOption(const std::string& name, const char* value, LiveOptions* options, FILE* err)
{
    double number = 0;
    if (name == "latency") {
        if (!ParseNumber(value, 1, 10000, &number)) {
            Report(err, "bad latency in milliseconds", value);
            return -1;
        }
        options->latencyMs = static_cast<uint32_t>(number);
    } else if (name == "driver") {
        if (std::strcmp(value, "wave") == 0) {
            options->driver = LiveDriver::Wave;
        } else if (std::strcmp(value, "directsound") == 0) {
            options->driver = LiveDriver::DirectSound;
        } else if (std::strcmp(value, "none") == 0) {
            options->driver = LiveDriver::None;
        } else {
            Report(err, "unknown driver (wave, directsound or none)", value);
            return -1;
        }
    } else if (name == "wave-margin") {
        if (std::strcmp(value, "fixed") != 0 && std::strcmp(value, "latency") != 0) {
            Report(err, "unknown wave margin (fixed or latency)", value);
            return -1;
        }
        options->latencyMargin = std::strcmp(value, "latency") == 0;
    } else {
        return 0;
    }
    return 1;
}

LiveResult PlayLive(const LiveOptions& options, FILE* err, const std::string& label)
{
    if (engine.song.channelCount == 0) {
        Report(err, "no song loaded");
        return LiveResult::Failed;
    }
    if (!ChooseSubsong(options.subsong)) {
        Report(err, "the file holds no such sub-song (--info lists them)", label.c_str());
        return LiveResult::Failed;
    }
    tessel::SetMusicControl(2, 0);  // play once
    tessel::SetMixingRate(std::min<uint32_t>(options.rate, 48000));
    SongClock clock;
    clock.Measure();
    // The silent kind: a device that plays nothing keeps the timer's clock.
    const tessel::platform::WaveOutBackend* device = tessel::platform::CurrentWaveOut();
    if (options.driver == LiveDriver::None)
        device = tessel::platform::SetWaveOutBackend(tessel::platform::NullWaveOut());
    const LiveResult opened = Open(options, err);
    if (opened != LiveResult::Done) {
        tessel::platform::SetWaveOutBackend(device);
        return opened;
    }
    tessel::StartMusic();
    // The position line needs a terminal because it overwrites itself; the header is still printed
    // when the output goes to a file or pipe.
    const bool display = options.display && isatty(STDOUT_FILENO);
    if (options.display)
        ShowHeader(label, clock);
    // Made only after the output has opened, so the error returns above never touch the terminal.
    // Its destructor restores the settings on return.
    const Keyboard keyboard;

    bool paused = false;
    double heard = 0;  // seconds of playing time, pauses left out
    double stalled = 0;
    double tail = -1;  // counts down once the sequencer has ended the song
    uint32_t lastCursor = Peek(engine.output.effectsCursor);
    auto last = Clock::now();
    LiveResult result = LiveResult::Done;
    for (;;) {
        const int key = keyboard.Read(display ? 50 : 0);
        // Without raw keys Read returns at once, so this sleep is what paces the loop.
        if (!keyboard.raw)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto now = Clock::now();
        // Measured time, not an assumed 50 ms, feeds the counters below, so slow passes do not
        // make them drift.
        const double step = std::chrono::duration<double>(now - last).count();
        last = now;
        if (key == 'q' || key == 'Q' || tessel::platform::StopRequested()) {
            result = LiveResult::Quit;
            break;
        }
        if (key == 'n' || key == 'N' || key == '>') {
            result = LiveResult::Next;
            break;
        }
        if (key == 'p' || key == 'P' || key == '<') {
            result = LiveResult::Previous;
            break;
        }
        if (key == ' ') {
            paused = !paused;
            paused ? tessel::StopMusic() : tessel::StartMusic();
        } else if (key == 'L' || key == 'R') {
            tessel::SetMusicControl(1, key == 'L' ? 253 : 255);
        }
        if (!paused)
            heard += step;
        // A limit of 0 means none. Reaching it leaves the result at Done, just like the song's
        // natural end.
        if (options.seconds > 0 && heard >= options.seconds)
            break;
        // The sequencer runs up to a second ahead: the end is heard a buffer
        // length and the latency after it has stopped.
        if (tail < 0 && !paused && Peek(engine.playing) == 0)
            tail = 1.0 + options.latencyMs / 1000.0;
        if (tail >= 0 && (tail -= step) < 0)
            break;
        const uint32_t cursor = Peek(engine.output.effectsCursor);
        // Any movement of the cursor sets the count back to 0, so only three unbroken seconds of
        // standing still count as a failure.
        stalled = cursor == lastCursor ? stalled + step : 0;
        lastCursor = cursor;
        if (stalled >= STALL_SECONDS) {
            Report(err, "the audio device does not play");
            result = LiveResult::Failed;
            break;
        }
        if (display)
            ShowPosition(clock, paused);
    }
    if (display)
        std::printf("\n");
    // The output is closed before the backend is put back, so that the silent device is closed by
    // the backend that opened it.
    tessel::CloseOutput();
    tessel::StopMusic();
    tessel::platform::SetWaveOutBackend(device);
    return result;
}

// The failure flag sticks: one bad file makes the exit code 1 even if later files play or the user
// quits. An empty list gives 0.
int PlayFiles(const std::vector<std::string>& files, const LiveOptions& options)
{
    bool failed = false;
    size_t i = 0;
    while (i < files.size()) {
        const LiveResult result = PlaySong([&] { return LoadFile(files[i]); }, files[i], options, stderr);
        if (result == LiveResult::Quit || result == LiveResult::NoDevice)
            return failed || result == LiveResult::NoDevice ? 1 : 0;
        failed = failed || result == LiveResult::Failed;
        // Going back from the first file plays it again. Done, Next and Failed all move forward,
        // so Next on the last file ends the loop.
        if (result == LiveResult::Previous)
            i = i > 0 ? i - 1 : 0;
        else
            ++i;
    }
    return failed ? 1 : 0;
}

LiveResult PlayImage(const std::vector<uint8_t>& image, const std::string& label, const LiveOptions& options)
{
    // The lambda holds references to image and label, which is enough because PlaySong calls it
    // before returning.
    return PlaySong([&] { return LoadImage(image, label); }, label, options, stderr);
}

}  // namespace tesselplay
