// The stand-in test library.
//
// It checks what it is given: a bank's length is taken from its content and
// checked against the size of the named file, and every sound must be a WAV
// the bank format accepts; a module is only measured. Playback through the
// engine is not available yet: with TESSEL_AUDIO=none the library plays
// nothing and reports success, otherwise it says that playback is missing and
// fails.
#include "qsx_libraries.h"
#include "sounded/sounded.h"
#include "sounded/wav_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace tessel;

namespace {

struct Registration {
    const unsigned char* data = nullptr;
    const char* fileName = nullptr;
    bool initialised = false;
};
Registration registered;

bool SilentAudio()
{
    const char* audio = std::getenv("TESSEL_AUDIO");
    return audio && std::strcmp(audio, "none") == 0;
}

long FileSize(const char* fileName)
{
    std::FILE* file = std::fopen(fileName, "rb");
    if (!file)
        return -1;
    long size = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
    std::fclose(file);
    return size;
}

bool CheckBank(const unsigned char* data, const char* fileName, long fileSize)
{
    long size = CSoundCheck(data, fileSize);
    if (size == 0) {
        std::fprintf(stderr, "QsxTest:  %s:  not a sound bank, or a damaged one\n", fileName);
        return false;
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
            return false;
        }
        std::printf("QsxTest:  sound %d:  \"%s\", %d-bit, %ld Hz, %d bytes\n", i, sound.name,
                    format.bitsPerSample, format.sampleRate, sound.dataSize);
    }
    return true;
}

// What can be checked without the engine's loaders.
bool CheckInput(const void* data, const char* fileName, int music)
{
    if (!data || !fileName)
        return false;
    long fileSize = FileSize(fileName);
    if (fileSize < 0) {
        std::fprintf(stderr, "QsxTest:  %s:  cannot take the size of the file\n", fileName);
        return false;
    }
    if (music) {
        std::printf("QsxTest:  music module \"%s\", %ld bytes\n", fileName, fileSize);
        return true;
    }
    return CheckBank(static_cast<const unsigned char*>(data), fileName, fileSize);
}

int Play()
{
    if (!SilentAudio()) {
        std::fprintf(stderr, "QsxTest:  playback is not available yet; "
                             "TESSEL_AUDIO=none checks the file without playing it\n");
        return 0;
    }
    std::printf("QsxTest:  TESSEL_AUDIO=none, nothing played\n");
    return 1;
}

}  // namespace

extern "C" int QsxTest(const void* data, const char* fileName, int music)
{
    int result = CheckInput(data, fileName, music) ? Play() : 0;
    std::fflush(stdout);
    return result;
}

extern "C" int QsxTestInit(void)
{
    if (!SilentAudio()) {
        std::fprintf(stderr, "QsxTest:  no audio output is available yet\n");
        return 0;
    }
    registered = Registration{};
    registered.initialised = true;
    return 1;
}

// Without a music flag, a bank is told from a module by its signature.
extern "C" int QsxTestRegister(const void* data, const char* fileName)
{
    if (!registered.initialised || !data || !fileName)
        return 0;
    long fileSize = FileSize(fileName);
    bool bank = fileSize >= 4 && std::memcmp(data, "CSNX", 4) == 0;
    if (!CheckInput(data, fileName, bank ? 0 : 1))
        return 0;
    registered.data = static_cast<const unsigned char*>(data);
    registered.fileName = fileName;
    return 1;
}

extern "C" int QsxTestStart(void)
{
    int result = registered.data ? Play() : 0;
    std::fflush(stdout);
    return result;
}

extern "C" void QsxTestExit(void)
{
    registered = Registration{};
}
