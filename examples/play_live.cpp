// Plays a module through the sound device and plays one of its instruments as
// a sound effect over the music when a key is pressed.
//
//   play_live MODULE
//
// Keys: e plays the effect, o switches its echo on and off, q quits. From a
// terminal the keys act at once; from a pipe or file they are taken one every
// 200 ms, so `printf 'eoeq' | play_live song.xm` plays without anyone there.
#include <tessel/engine.h>

#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

// The first instrument that has a sample with data behind its middle C.
static int EffectInstrument()
{
    for (int i = 0; i < 128; ++i) {
        tessel::InstrumentRecord* instrument = tessel::engine.song.instrumentTable[i];
        if (instrument && instrument->sampleMap[60] < instrument->sampleCount &&
            tessel::InstrumentSample(instrument, instrument->sampleMap[60])->data)
            return i;
    }
    return -1;
}

static int ReadKey(bool terminal)
{
    if (!terminal)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    unsigned char key;
    return read(STDIN_FILENO, &key, 1) == 1 ? key : 'q';
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: play_live MODULE\n");
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "rb");
    if (!file) {
        std::fprintf(stderr, "play_live: cannot open %s\n", argv[1]);
        return 1;
    }
    tessel::InitEngine();
    // Effect voices are set aside before the song and the output take theirs.
    tessel::SetEffectVoiceCount(4);
    int result = tessel::LoadModule(file, tessel::IO_FILE, 0);
    std::fclose(file);
    if (result == tessel::ENGINE_OK)
        result = tessel::SetMixingRate(44100);
    // Effects are heard a quarter of the latency after it, not 186 ms more.
    tessel::SetWaveMargin(tessel::WAVE_MARGIN_LATENCY);
    if (result == tessel::ENGINE_OK)
        result = tessel::OpenOutput(nullptr, tessel::MIX_STEREO | tessel::MIX_16BIT | tessel::MIX_INTERPOLATE,
                                    100 /* ms of latency */);
    if (result != tessel::ENGINE_OK) {
        std::fprintf(stderr, "play_live: %s: %s (engine result %d)\n", argv[1], tessel::ResultText(result), result);
        tessel::ReleaseSong();
        tessel::ShutdownEngine();
        return 1;
    }
    tessel::StartMusic();
    const int instrument = EffectInstrument();

    // Keys without Enter and without echo while the music plays.
    termios saved{};
    const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios keys = saved;
        keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        tcsetattr(STDIN_FILENO, TCSANOW, &keys);
    }
    // Two taps a quarter and half a second behind, a little feedback, dulled above 4 kHz.
    tessel::EchoParams echo{0, 0, 20, 4000, {{250, 50}, {500, 25}}};
    bool echoOn = false;
    int status = 0;
    for (int key = ReadKey(terminal); key != 'q'; key = ReadKey(terminal)) {
        if (key == 'e') {
            tessel::VoiceRecord* voice =
                instrument < 0 ? nullptr
                               : tessel::PlayEffectNote(0, instrument, 60, 0, tessel::VALUE_DEFAULT, 32, 0);
            std::printf(voice ? "effect: instrument %d on voice %d\n" : "effect: none started\n",
                        instrument + 1, voice ? static_cast<int>(voice - tessel::engine.voices) : 0);
            status = voice ? status : 1;
        } else if (key == 'o') {
            echoOn = !echoOn;
            tessel::SetEcho(echoOn ? &echo : nullptr);
            std::printf("echo: %s\n", echoOn ? "on" : "off");
        }
        std::fflush(stdout);
    }
    if (terminal)
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    tessel::CloseOutput();
    tessel::StopMusic();
    tessel::ReleaseSong();
    tessel::ShutdownEngine();
    return status;
}
