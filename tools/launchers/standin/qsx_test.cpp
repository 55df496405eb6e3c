// The stand-in test library: plays a bank's sounds one after the other, or a
// music module, through the engine on the audio device; with TESSEL_AUDIO=none
// the engine renders the same playback into nothing.
//
// It checks what it is given first: a bank's length is taken from its content
// and must lie within the length the call gives, and every sound of a bank
// must be a WAV the bank format accepts.
#include "playback.h"
#include "qsx_libraries.h"
#include "sounded/sounded.h"
#include "sounded/wav_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace tessel;

namespace {

struct Registration {
    const void* data = nullptr;
    const char* fileName = nullptr;
    long length = 0;
    int music = 0;
    bool initialised = false;
};
Registration registered;

bool SilentAudio()
{
    const char* audio = std::getenv("TESSEL_AUDIO");
    return audio && std::strcmp(audio, "none") == 0;
}

// The bank's size, or 0 after saying what is wrong with it.
long CheckBank(const unsigned char* data, const char* fileName, long available)
{
    long size = CSoundCheck(data, available);
    if (size == 0) {
        std::fprintf(stderr, "QsxTest:  %s:  not a sound bank, or a damaged one\n", fileName);
        return 0;
    }
    auto* bank = const_cast<unsigned char*>(data);
    CSound header;
    ReadCSound(bank, &header);
    std::printf("QsxTest:  sound bank \"%s\", %d sounds, %ld bytes\n", fileName, header.nSounds, size);
    for (int i = 0; i < header.nSounds; ++i) {
        SSound sound;
        ReadSSound(SSoundOf(bank, i), &sound);
        WavFormat format{};
        if (CheckWavImage(SDataOf(bank, i), sound.dataSize, &format) != WAV_OK) {
            std::fprintf(stderr, "QsxTest:  %s:  sound %d (\"%s\") is not a mono 8- or 16-bit PCM WAV\n",
                         fileName, i, sound.name);
            return 0;
        }
        std::printf("QsxTest:  sound %d:  \"%s\", %d-bit, %ld Hz, %d bytes\n", i, sound.name,
                    format.bitsPerSample, format.sampleRate, sound.dataSize);
    }
    return size;
}

// The length of the data to play, or 0 after saying why there is none.
long CheckInput(const void* data, const char* fileName, long available, int music)
{
    if (available <= 0) {
        std::fprintf(stderr, "QsxTest:  %s:  nothing to play\n", fileName);
        return 0;
    }
    if (music) {
        std::printf("QsxTest:  music module \"%s\", %ld bytes\n", fileName, available);
        return available;
    }
    return CheckBank(static_cast<const unsigned char*>(data), fileName, available);
}

int Play(const void* data, long length, const char* fileName, int music)
{
    bool silent = SilentAudio();
    if (silent)
        std::printf("QsxTest:  TESSEL_AUDIO=none, rendering silently\n");
    std::fflush(stdout);
    auto* bytes = static_cast<unsigned char*>(const_cast<void*>(data));
    return music ? qsxtest::PlayMusicModule(bytes, length, fileName, silent)
                 : qsxtest::PlayBankSounds(bytes, fileName, silent);
}

}  // namespace

extern "C" int QsxTest(const void* data, long available, const char* fileName, int music)
{
    if (!data || !fileName)
        return 0;
    long length = CheckInput(data, fileName, available, music);
    int result = length > 0 ? Play(data, length, fileName, music) : 0;
    std::fflush(stdout);
    return result;
}

// Initialising finds out whether the audio device answers.
extern "C" int QsxTestInit(void)
{
    if (!SilentAudio() && !qsxtest::CheckAudioDevice())
        return 0;
    registered = Registration{};
    registered.initialised = true;
    return 1;
}

// Without a music flag, a bank is told from a module by its signature.
extern "C" int QsxTestRegister(const void* data, long available, const char* fileName)
{
    if (!registered.initialised || !data || !fileName)
        return 0;
    int music = available >= 4 && std::memcmp(data, "CSNX", 4) == 0 ? 0 : 1;
    long length = CheckInput(data, fileName, available, music);
    if (length <= 0)
        return 0;
    registered.data = data;
    registered.fileName = fileName;
    registered.length = length;
    registered.music = music;
    return 1;
}

extern "C" int QsxTestStart(void)
{
    int result = registered.data ? Play(registered.data, registered.length, registered.fileName,
                                        registered.music)
                                 : 0;
    std::fflush(stdout);
    return result;
}

extern "C" void QsxTestExit(void)
{
    registered = Registration{};
}
