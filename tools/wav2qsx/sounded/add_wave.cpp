#include "sounded/bank.h"
#include "sounded/log.h"
#include "sounded/sounded.h"
#include "sounded/wav_check.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tessel {
namespace {

// The largest bank whose sizes still fit the 32-bit fields of the file.
constexpr int64_t BANK_SIZE_LIMIT = INT32_MAX;

// The file's name for the Name field: what follows the last backslash, cut to
// fit with its NUL. Forward slashes are kept, as the banks' readers expect.
void SetSoundName(SSound* sound, const char* path)
{
    const char* name = std::strrchr(path, '\\');
    name = name ? name + 1 : path;
    std::strncpy(sound->name, name, SSOUND_NAME_SIZE - 1);
    sound->name[SSOUND_NAME_SIZE - 1] = '\0';
}

// Reads the header and format of the WAV file and checks them; logs the reason.
bool CheckWavFile(std::FILE* file, const char* path)
{
    unsigned char head[WAV_HEAD_SIZE];
    unsigned char formatChunk[WAV_FORMAT_SIZE];
    if (std::fread(head, 1, sizeof head, file) != sizeof head) {
        SoundedLog("Failed reading input file:  %s\n", path);
        return false;
    }
    if (CheckWavHead(head) != WAV_OK) {
        SoundedLog("Not a valid WAV file:  %s\n", path);
        return false;
    }
    if (std::fread(formatChunk, 1, sizeof formatChunk, file) != sizeof formatChunk) {
        SoundedLog("Failed reading input file:  %s\n", path);
        return false;
    }
    WavFormat format;
    switch (CheckWavFormat(formatChunk, &format)) {
    case WAV_BITS:
        SoundedLog("%d bits per sample not supported:  %d\n", format.bitsPerSample,
                   format.bitsPerSample);
        return false;
    case WAV_NOT_PCM:
        SoundedLog("WAV format is not PCM; not supported.\n");
        return false;
    case WAV_STEREO:
        SoundedLog("WAV file contains stereo samples; not supported.\n");
        return false;
    default:
        return true;
    }
}

// Opens the file and takes its size from its end; null (logged) on failure.
std::FILE* OpenWavFile(const char* path, long* size)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        SoundedLog("Failed opening input file:  %s\n", path);
        return nullptr;
    }
    if (std::fseek(file, 0, SEEK_END) != 0 || (*size = std::ftell(file)) < 0 ||
        std::fseek(file, 0, SEEK_SET) != 0) {
        SoundedLog("Failed reading input file:  %s\n", path);
        std::fclose(file);
        return nullptr;
    }
    SoundedLog("  Size of WAV being added is %ld bytes.\n", *size);
    return file;
}

// Lays out the new bank around the freshly read WAV; false (logged) when the
// file cannot be read whole or its chunks do not fit it.
bool FillBank(unsigned char* bank, const unsigned char* old, std::FILE* file, const char* path,
              long wavSize, int index)
{
    int32_t count = BankSoundCount(old) + 1;
    std::memcpy(bank, old, CSOUND_HEADER_SIZE);
    CSound header;
    ReadCSound(bank, &header);
    header.nSounds = count;
    WriteCSound(header, bank);

    const unsigned char* oldHeaders = old + CSOUND_HEADER_SIZE;
    unsigned char* headers = bank + CSOUND_HEADER_SIZE;
    for (int i = 0; i < count; ++i) {
        unsigned char* at = headers + int64_t{SSOUND_HEADER_SIZE} * i;
        if (i == index) {
            SSound sound{};
            sound.hdrSize = SSOUND_HEADER_SIZE;
            sound.dataSize = static_cast<int32_t>(wavSize);
            SetSoundName(&sound, path);
            WriteSSound(sound, at);
        } else {
            int from = i < index ? i : i - 1;
            std::memcpy(at, oldHeaders + int64_t{SSOUND_HEADER_SIZE} * from, SSOUND_HEADER_SIZE);
        }
    }

    unsigned char* data = headers + int64_t{SSOUND_HEADER_SIZE} * count;
    for (int i = 0; i < count; ++i) {
        if (i == index) {
            if (std::fread(data, 1, static_cast<size_t>(wavSize), file) != static_cast<size_t>(wavSize)) {
                SoundedLog("Failed reading data from WAV file!\n");
                return false;
            }
            if (CheckWavChunks(data, wavSize) != WAV_OK) {
                SoundedLog("Not a valid WAV file:  %s\n", path);
                return false;
            }
            data += wavSize;
        } else {
            int from = i < index ? i : i - 1;
            int32_t size = BankDataSize(old, from);
            std::memcpy(data, old + BankDataOffset(old, from), static_cast<size_t>(size));
            data += size;
        }
    }
    return true;
}

}  // namespace

unsigned char* CSoundAddWave(unsigned char* bank, const char* wavPath, int index, bool* bankKept)
{
    if (bankKept)
        *bankKept = false;
    SoundedLog("sounded:  Entering CSoundAddWave\n");
    SoundedLog("  wavfn==\"%s\"  index==%d\n", wavPath ? wavPath : "", index);
    if (!CSoundValid(bank)) {
        SoundedLog("Bad CSound arg!\n");
        return nullptr;
    }
    if (!wavPath || !*wavPath) {
        SoundedLog("Bad filename arg!\n");
        return bank;
    }
    int32_t count = BankSoundCount(bank);
    if (index < 0 || index > count) {
        SoundedLog("Warning: bad index arg, clipping to valid range.\n");
        index = count;
    }

    long wavSize = 0;
    std::FILE* file = OpenWavFile(wavPath, &wavSize);
    if (!file || !CheckWavFile(file, wavPath) || std::fseek(file, 0, SEEK_SET) != 0) {
        if (file)
            std::fclose(file);
        CSoundDiscard(bank);
        return nullptr;
    }

    long oldSize = CSoundSize(bank);
    int64_t newSize = int64_t{oldSize} + wavSize + SSOUND_HEADER_SIZE;
    SoundedLog("  Size before modifying CSound is %ld bytes.\n", oldSize);
    SoundedLog("  Size of modified CSound will be %ld bytes.\n", static_cast<long>(newSize));
    unsigned char* grown = nullptr;
    if (newSize > BANK_SIZE_LIMIT)
        SoundedLog("WAV file too large:  %s\n", wavPath);
    else if (!(grown = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(newSize)))))
        SoundedLog("Out of memory!\n");
    if (!grown) {
        std::fclose(file);
        if (bankKept)
            *bankKept = true;
        return nullptr;
    }

    bool filled = FillBank(grown, bank, file, wavPath, wavSize, index);
    std::fclose(file);
    if (!filled) {
        std::free(grown);
        CSoundDiscard(bank);
        return nullptr;
    }
    CSoundDiscard(bank);
    return grown;
}

}  // namespace tessel
