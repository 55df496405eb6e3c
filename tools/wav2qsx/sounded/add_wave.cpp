/*
 * Adds a WAV file to a sound bank by building a new, larger block rather than editing the old one.
 * CSoundAddWave checks the arguments, LoadWav reads and checks the file and works out its layout,
 * and FillBank copies the old headers and data around the new sound. The report travels through
 * these steps with the failure reason, the notes on repaired lengths and the bankKept flag. That
 * flag settles who owns the old bank after a failed load or allocation, so a step that sets it
 * must leave the bank untouched.
 */
#include "sounded/bank.h"
#include "sounded/log.h"
#include "sounded/sounded.h"
#include "sounded/wav_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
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
    // strncpy fills the rest of the field with zeros but adds no NUL when the name is cut, so the
    // last byte is set separately.
    std::strncpy(sound->name, name, SSOUND_NAME_SIZE - 1);
    sound->name[SSOUND_NAME_SIZE - 1] = '\0';
}

[[gnu::format(printf, 2, 3)]] void SetReason(CSoundAddReport* report, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(report->reason, sizeof report->reason, format, args);
    va_end(args);
}

[[gnu::format(printf, 2, 3)]] void AddNote(CSoundAddReport* report, const char* format, ...)
{
    // Once the notes array is full, further notes are dropped; writing on would run past its end.
    if (report->noteCount == CSOUND_ADD_NOTES)
        return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(report->notes[report->noteCount++], sizeof report->notes[0], format, args);
    va_end(args);
}

// Checks the header and format of the WAV file held in memory; logs the reason.
bool CheckWavFile(const unsigned char* wav, uint64_t size, const char* path, WavFormat* format,
                  CSoundAddReport* report)
{
    // The size comes first because the checks below are handed header and format bytes at fixed
    // offsets.
    if (size < WAV_HEAD_SIZE + WAV_FORMAT_SIZE) {
        SoundedLog("Failed reading input file:  %s\n", path);
        SetReason(report, "The file ends inside its WAV header");
        return false;
    }
    if (CheckWavHead(wav) != WAV_OK) {
        SoundedLog("Not a valid WAV file:  %s\n", path);
        SetReason(report, "Not a WAV file (RIFF, WAVE and fmt  do not start it)");
        return false;
    }
    switch (CheckWavFormat(wav + WAV_HEAD_SIZE, format)) {
    case WAV_BITS:
        SoundedLog("%d bits per sample not supported:  %d\n", format->bitsPerSample, format->bitsPerSample);
        SetReason(report, "%d bits per sample not supported", format->bitsPerSample);
        return false;
    case WAV_NOT_PCM:
        SoundedLog("WAV format is not PCM; not supported.\n");
        SetReason(report, "WAV format is not PCM; not supported");
        return false;
    case WAV_STEREO:
        SoundedLog("WAV file contains stereo samples; not supported.\n");
        SetReason(report, "WAV file contains stereo samples; not supported");
        return false;
    default:
        return true;
    }
}

// Reads the whole file into a new block; null (logged) on failure. Only a
// regular file has a size to go by.
unsigned char* ReadWavFile(const char* path, uint64_t* size, CSoundAddReport* report)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        SoundedLog("Failed opening input file:  %s\n", path);
        SetReason(report, "%s", std::strerror(errno));
        return nullptr;
    }
    struct stat info {};
    unsigned char* wav = nullptr;
    // Opening a directory for reading can succeed on POSIX systems, so the type is tested before
    // the size is used. The allocation asks for one byte more than the size, so that an empty file
    // does not lead to malloc(0), whose result may be null and would look like lack of memory.
    if (fstat(fileno(file), &info) != 0)
        SetReason(report, "%s", std::strerror(errno));
    else if (S_ISDIR(info.st_mode))
        SetReason(report, "Is a directory");
    else if (!S_ISREG(info.st_mode))
        SetReason(report, "Not a regular file");
    else if (static_cast<uint64_t>(info.st_size) > BANK_SIZE_LIMIT - CSOUND_HEADER_SIZE - SSOUND_HEADER_SIZE) {
        // Like a bank that cannot be made: the caller's bank stays the caller's.
        SoundedLog("WAV file too large:  %s\n", path);
        // The limit is 2,147,483,647 less the 60-byte bank header and one 192-byte sound header,
        // so files above 2,147,483,395 bytes are refused before anything is allocated.
        SetReason(report, "WAV file too large for a bank");
        report->bankKept = true;
    } else if (!(wav = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(info.st_size) + 1)))) {
        SoundedLog("Out of memory!\n");
        SetReason(report, "Out of memory");
        report->bankKept = true;
    } else if (std::fread(wav, 1, static_cast<size_t>(info.st_size), file) != static_cast<size_t>(info.st_size)) {
        SetReason(report, "The file cannot be read whole");
        std::free(wav);
        wav = nullptr;
    }
    std::fclose(file);
    if (!wav && !report->bankKept)
        SoundedLog("Failed reading input file:  %s\n", path);
    if (!wav)
        return nullptr;
    *size = static_cast<uint64_t>(info.st_size);
    SoundedLog("  Size of WAV being added is %ld bytes.\n", static_cast<long>(*size));
    return wav;
}

// Tells what was read differently from what the file's lengths say.
void NoteRepairs(const WavLayout& layout, CSoundAddReport* report)
{
    if (layout.repairs & WAV_RIFF_TO_END)
        AddNote(report, "RIFF length %u read as to the end of the file", layout.riffLength);
    if (layout.repairs & WAV_DATA_TO_END)
        AddNote(report, "Data length %u read as to the end of the file (%llu bytes)", layout.dataStored,
                static_cast<unsigned long long>(layout.dataLength));
    if (layout.repairs & WAV_DATA_CUT)
        AddNote(report, "Data chunk cut short: %llu of its %u bytes taken",
                static_cast<unsigned long long>(layout.dataLength), layout.dataStored);
}

// Lays out the new bank around the WAV image.
void FillBank(unsigned char* bank, const unsigned char* old, const unsigned char* wav, const WavLayout& layout,
              const char* path, int index)
{
    // The caller must have sized the new block for the old bank plus one sound header plus
    // layout.end bytes, and index must lie between 0 and the old count.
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
            // This fits 32 bits because CSoundAddWave has already held the whole bank to
            // BANK_SIZE_LIMIT.
            sound.dataSize = static_cast<int32_t>(layout.end);
            SetSoundName(&sound, path);
            WriteSSound(sound, at);
        } else {
            // Sounds after the insertion point move up by one: inserting at index 1 into a bank of
            // two gives old 0, new, old 1, so slot 2 reads from old 1.
            int from = i < index ? i : i - 1;
            std::memcpy(at, oldHeaders + int64_t{SSOUND_HEADER_SIZE} * from, SSOUND_HEADER_SIZE);
        }
    }

    // Data starts after the enlarged header table and must follow the table's order, as offsets
    // are found by adding up the sizes of earlier sounds.
    unsigned char* data = headers + int64_t{SSOUND_HEADER_SIZE} * count;
    for (int i = 0; i < count; ++i) {
        if (i == index) {
            StoreWavImage(wav, layout, data);
            data += layout.end;
        } else {
            int from = i < index ? i : i - 1;
            int32_t size = BankDataSize(old, from);
            std::memcpy(data, old + BankDataOffset(old, from), static_cast<size_t>(size));
            data += size;
        }
    }
}

// Reads and checks the WAV file; null (logged, reason given) when it cannot be added.
unsigned char* LoadWav(const char* path, WavLayout* layout, CSoundAddReport* report)
{
    uint64_t size = 0;
    unsigned char* wav = ReadWavFile(path, &size, report);
    if (!wav)
        return nullptr;
    // From here on this function owns the WAV block and frees it on each failure before returning
    // null.
    WavFormat format{};
    if (!CheckWavFile(wav, size, path, &format, report)) {
        std::free(wav);
        return nullptr;
    }
    if (ReadWavLayout(wav, size, format.blockAlign, layout) != WAV_OK) {
        SoundedLog("Not a valid WAV file:  %s\n", path);
        SetReason(report, "Not a valid WAV file (a chunk runs past the end of the file)");
        std::free(wav);
        return nullptr;
    }
    NoteRepairs(*layout, report);
    return wav;
}

}  // namespace

// On success the old bank is freed and the returned block replaces it, so pointers into the old
// one are dead. On null, bankKept set means the caller still owns the bank; after a failed load
// without it, the bank has been freed. Two cases differ: a block that is not a bank is left alone,
// and a missing file name returns the bank unchanged.
unsigned char* CSoundAddWave(unsigned char* bank, const char* wavPath, int index, CSoundAddReport* report)
{
    CSoundAddReport ignored;
    if (!report)
        report = &ignored;
    *report = CSoundAddReport{};
    SoundedLog("sounded:  Entering CSoundAddWave\n");
    SoundedLog("  wavfn==\"%s\"  index==%d\n", wavPath ? wavPath : "", index);
    if (!CSoundValid(bank)) {
        SoundedLog("Bad CSound arg!\n");
        SetReason(report, "Not a sound bank");
        return nullptr;
    }
    if (!wavPath || !*wavPath) {
        SoundedLog("Bad filename arg!\n");
        SetReason(report, "No file name");
        return bank;
    }
    int32_t count = BankSoundCount(bank);
    // An index equal to the count is valid and appends; with three sounds, -1 or 7 becomes 3.
    if (index < 0 || index > count) {
        SoundedLog("Warning: bad index arg, clipping to valid range.\n");
        index = count;
    }

    WavLayout layout{};
    unsigned char* wav = LoadWav(wavPath, &layout, report);
    if (!wav) {
        if (!report->bankKept)
            CSoundDiscard(bank);
        return nullptr;
    }

    long oldSize = CSoundSize(bank);
    // Adding a 1,000-byte image to an empty 60-byte bank gives 60 + 1,000 + 192 = 1,252 bytes. The
    // 64-bit sum is compared with the limit before it is narrowed for malloc.
    int64_t newSize = int64_t{oldSize} + static_cast<int64_t>(layout.end) + SSOUND_HEADER_SIZE;
    SoundedLog("  Size before modifying CSound is %ld bytes.\n", oldSize);
    SoundedLog("  Size of modified CSound will be %ld bytes.\n", static_cast<long>(newSize));
    unsigned char* grown = nullptr;
    if (newSize > BANK_SIZE_LIMIT) {
        SoundedLog("WAV file too large:  %s\n", wavPath);
        SetReason(report, "WAV file too large for a bank");
    } else if (!(grown = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(newSize))))) {
        SoundedLog("Out of memory!\n");
        SetReason(report, "Out of memory");
    }
    if (!grown) {
        std::free(wav);
        report->bankKept = true;
        return nullptr;
    }
    // Both source blocks are read here, so they can be freed only afterwards.
    FillBank(grown, bank, wav, layout, wavPath, index);
    std::free(wav);
    CSoundDiscard(bank);
    return grown;
}

}  // namespace tessel
