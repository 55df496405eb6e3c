#include "playback.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "sounded/sounded.h"
#include "tessel/engine.h"

using namespace tessel;

namespace qsxtest {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t MIX_RATE = 44100;
constexpr uint32_t LATENCY_MS = 40;
// A module that never ends (or one whose end the sequencer cannot see) stops here.
constexpr double MUSIC_LIMIT_SECONDS = 180;
// A one-shot sound gets this long beyond its own length to end on its voice.
constexpr double SOUND_GRACE_SECONDS = 1;
// A device whose position stands still this long is not playing.
constexpr double STALL_SECONDS = 3;
constexpr auto POLL_PERIOD = std::chrono::milliseconds(10);
constexpr uint32_t SILENT_FRAMES = MIX_RATE / 100;

// The timer thread writes these engine fields while this thread reads them.
template <class T>
T Peek(T& field)
{
    return std::atomic_ref<T>(field).load(std::memory_order_acquire);
}

void Fail(const char* fileName, const char* text)
{
    std::fprintf(stderr, "QsxTest:  %s:  %s\n", fileName, text);
}

// Where the rendered sound goes. `pass` lets a little sound go by and says how
// much; false when the output has stopped playing. `ahead` is how long sound
// that the music or the effects pass has rendered takes to be heard.
struct Sink {
    int (*open)();
    bool (*pass)(double* seconds);
    void (*close)();
    double (*ahead)(bool music);
};

// The audio device, fed by the engine's output timer.
struct LiveClock {
    Clock::time_point last;
    uint32_t lastCursor;
    double stalled;
};
LiveClock live;

int OpenLive()
{
    // The wave output: the library has no window to hand the other driver.
    int result = ProbeOutputDriver(DRIVER_WAVEOUT);
    if (result == ENGINE_OK)
        result = SetMixingRate(MIX_RATE);
    if (result == ENGINE_OK)
        result = OpenOutput(nullptr, engine.mixOptions & (MIX_STEREO | MIX_16BIT), LATENCY_MS);
    if (result != ENGINE_OK) {
        std::fprintf(stderr,
                     "QsxTest:  no audio device answers (the output open failed with code %d); "
                     "TESSEL_AUDIO=none renders silently\n",
                     result);
        return 0;
    }
    live.last = Clock::now();
    live.lastCursor = Peek(engine.output.effectsCursor);
    live.stalled = 0;
    return 1;
}

bool PassLive(double* seconds)
{
    std::this_thread::sleep_for(POLL_PERIOD);
    const Clock::time_point now = Clock::now();
    *seconds = std::chrono::duration<double>(now - live.last).count();
    live.last = now;
    const uint32_t cursor = Peek(engine.output.effectsCursor);
    live.stalled = cursor == live.lastCursor ? live.stalled + *seconds : 0;
    live.lastCursor = cursor;
    if (live.stalled >= STALL_SECONDS) {
        std::fprintf(stderr, "QsxTest:  the audio device does not play\n");
        return false;
    }
    return true;
}

void CloseLive() { CloseOutput(); }

// The wave driver renders the music up to a ring ahead of the device, and the
// effects a margin of 2048 frames at 11,025 Hz and the latency ahead; either
// may be a timer period (half the latency) further on.
double AheadLive(bool music)
{
    const double period = LATENCY_MS / 2000.0;
    if (music) {
        const uint32_t rate = engine.output.outputFormat.avgBytesPerSec;
        return (rate ? static_cast<double>(engine.output.bufferLength) / rate : 1.0) + period;
    }
    return 2048.0 / 11025 + LATENCY_MS / 1000.0 + period;
}

// Nowhere: the mixer renders here, block after block, as fast as it goes.
uint8_t silentBlock[SILENT_FRAMES * 4];

int OpenSilent()
{
    const int result = StartOfflineRender(MIX_STEREO | MIX_16BIT, MIX_RATE);
    if (result != ENGINE_OK) {
        std::fprintf(stderr, "QsxTest:  the mixer cannot start (code %d)\n", result);
        return 0;
    }
    return 1;
}

bool PassSilent(double* seconds)
{
    RenderOffline(silentBlock, SILENT_FRAMES);
    *seconds = static_cast<double>(SILENT_FRAMES) / engine.mixRate;
    return true;
}

void CloseSilent() { StopOfflineRender(); }

// What is rendered here has gone by.
double AheadSilent(bool) { return 0; }

const Sink liveSink = {OpenLive, PassLive, CloseLive, AheadLive};
const Sink silentSink = {OpenSilent, PassSilent, CloseSilent, AheadSilent};

enum WaitEnd { WAIT_DONE, WAIT_LIMIT, WAIT_STALLED };

// Lets sound go by until `done` holds and what was rendered before it has been
// heard, or until `limit` seconds have gone by; `heard` counts them.
template <class Done>
WaitEnd WaitFor(const Sink& sink, Done done, double limit, double ahead, double* heard)
{
    *heard = 0;
    bool finished = false;
    double left = 0;
    for (;;) {
        if (!finished && done()) {
            finished = true;
            left = ahead;
        }
        if (finished && left <= 0)
            return WAIT_DONE;
        if (*heard >= limit)
            return WAIT_LIMIT;
        double step = 0;
        if (!sink.pass(&step))
            return WAIT_STALLED;
        *heard += step;
        if (finished)
            left -= step;
    }
}

bool StartEngine(const char* fileName)
{
    if (InitEngine() == ENGINE_OK)
        return true;
    Fail(fileName, "the engine cannot start");
    return false;
}

// Plays one sound on the one effect voice; false when playback must stop. The
// loaded sample joins `loaded`, to be freed once the output is closed: the
// mixer may still be reading it until then.
bool PlaySound(const Sink& sink, unsigned char* bank, int index, const char* fileName,
               std::vector<SampleRecord*>* loaded)
{
    SSound sound;
    ReadSSound(SSoundOf(bank, index), &sound);
    SampleRecord* sample = LoadSampleFile(SDataOf(bank, index), IO_MEMORY,
                                          static_cast<uint32_t>(sound.dataSize));
    if (!sample) {
        std::fprintf(stderr, "QsxTest:  %s:  sound %d (\"%s\") cannot be loaded\n", fileName, index,
                     sound.name);
        return false;
    }
    loaded->push_back(sample);
    VoiceRecord* voice =
        PlayEffectSample(1, sample, RATE_DEFAULT, VALUE_DEFAULT, VALUE_DEFAULT, 0);
    if (!voice) {
        std::fprintf(stderr, "QsxTest:  %s:  sound %d (\"%s\") does not start\n", fileName, index,
                     sound.name);
        return false;
    }
    // A looped sound would never end by itself: it is heard once through its loop end.
    const bool loops = (sample->flags & SAMPLE_LOOP) != 0;
    const double pass = sample->c5Speed ? static_cast<double>(sample->length) / sample->c5Speed : 0;
    double limit = pass + sink.ahead(false) + (loops ? 0 : SOUND_GRACE_SECONDS);
    if (limit > MUSIC_LIMIT_SECONDS)
        limit = MUSIC_LIMIT_SECONDS;
    double heard = 0;
    const WaitEnd end = WaitFor(sink, [voice] { return Peek(voice->active) == 0; }, limit,
                                sink.ahead(false), &heard);
    StopEffect(voice);
    if (end == WAIT_STALLED)
        return false;
    std::printf("QsxTest:  sound %d %s (%.2f s)\n", index,
                end == WAIT_DONE ? "played to its end"
                : loops          ? "played once through its loop"
                                 : "stopped at its time limit",
                heard);
    return true;
}

}  // namespace

int PlayBankSounds(unsigned char* bank, const char* fileName, bool silent)
{
    const Sink& sink = silent ? silentSink : liveSink;
    if (!StartEngine(fileName))
        return 0;
    int done = 0;
    if (SetEffectVoiceCount(1) == 1 && sink.open()) {
        CSound header;
        ReadCSound(bank, &header);
        std::vector<SampleRecord*> loaded;
        done = 1;
        for (int i = 0; i < header.nSounds && done; ++i)
            done = PlaySound(sink, bank, i, fileName, &loaded) ? 1 : 0;
        sink.close();
        for (SampleRecord* sample : loaded)
            FreeSampleFile(sample);
    }
    ShutdownEngine();
    return done;
}

int PlayMusicModule(const unsigned char* data, long length, const char* fileName, bool silent)
{
    const Sink& sink = silent ? silentSink : liveSink;
    if (length < 0 || length > static_cast<long>(UINT32_MAX)) {
        Fail(fileName, "the module is too large");
        return 0;
    }
    if (!StartEngine(fileName))
        return 0;
    // The memory stream reads only; it never writes into the image.
    const int loaded =
        LoadModule(const_cast<unsigned char*>(data), IO_MEMORY, static_cast<uint32_t>(length));
    if (loaded != ENGINE_OK) {
        std::fprintf(stderr, "QsxTest:  %s:  not a module the engine plays (load result %d)\n",
                     fileName, loaded);
        ShutdownEngine();
        return 0;
    }
    SetMusicControl(2, 0);  // once through: the song's end ends the test
    int done = 0;
    if (sink.open()) {
        StartMusic();
        double heard = 0;
        const WaitEnd end = WaitFor(sink, [] { return Peek(engine.playing) == 0; },
                                    MUSIC_LIMIT_SECONDS, sink.ahead(true), &heard);
        sink.close();
        if (end != WAIT_STALLED) {
            std::printf("QsxTest:  \"%.32s\":  %s (%.1f s)\n", engine.song.songName,
                        end == WAIT_DONE ? "played to its end" : "stopped at the time limit",
                        heard);
            done = 1;
        }
    }
    StopMusic();
    ReleaseSong();
    ShutdownEngine();
    return done;
}

int CheckAudioDevice()
{
    // The mixer starts only with a voice to mix.
    if (InitEngine() != ENGINE_OK || SetEffectVoiceCount(1) != 1)
        return 0;
    const int opened = OpenLive();
    if (opened)
        CloseLive();
    ShutdownEngine();
    return opened;
}

}  // namespace qsxtest
