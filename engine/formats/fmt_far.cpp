// FAR modules: 16 channels, patterns of 4-byte cells with a break row and a
// tempo each, up to 64 samples announced by presence bits, linear pitch.
#include <cstring>

#include "formats/loader.h"
#include "formats/playback.h"
#include "sequencer/far_commands.h"

namespace tessel {
namespace {

constexpr uint32_t HEADER_SIZE = 98;
constexpr uint32_t ORDER_SECTION_SIZE = 771;
constexpr uint32_t SAMPLE_HEADER_SIZE = 48;
constexpr unsigned CHANNELS = 16;
// The classic profile keeps 64 rows of a pattern; the tracker plays up to 256.
constexpr unsigned CLASSIC_ROWS = 64;
constexpr unsigned MAX_ROWS = 256;
constexpr uint32_t PATTERN_SIZE = 2 + MAX_ROWS * CHANNELS * 4;
constexpr uint32_t WORK_SIZE = HEADER_SIZE + ORDER_SECTION_SIZE + SAMPLE_HEADER_SIZE + PATTERN_SIZE;
constexpr unsigned MAX_SAMPLES = 64;

// Volumes 1..17 stand for 0..64 with their nibbles swapped; 0 is no volume.
int FarVolume(unsigned byte)
{
    if (byte == 0) return -1;
    unsigned v = (byte - 1) & 0xFF;
    unsigned rotated = ((v << 2) | (v >> 6)) & 0xFF;
    return rotated > 64 ? 64 : static_cast<int>(rotated);
}

// Per channel, the last pitch slide amount, which a slide of 0 repeats; and
// the ticks a row lasts here as far as the stored patterns tell (the
// header's tempo, then each tempo command): see FarTicks.
struct SlideMemory {
    uint8_t last[CHANNELS];
    uint8_t rowTicks;
};

// The reference player splits every row into 6 ticks whatever the tempo, where
// this engine gives a row as many ticks as the tempo: x of its ticks, counted
// in ours and rounded, so that retriggers and delays keep their time.
unsigned FarTicks(unsigned x, unsigned rowTicks)
{
    return (x * rowTicks + 3) / 6;
}

// The tone portamento, vibratos and volume slides as commands of their own,
// whose parameter 0 means something (the last speed or amount, no move).
void FarCommand(unsigned command, unsigned x, unsigned* effect, unsigned* param)
{
    switch (command) {
    case 3: *effect = FarTonePortamento, *param = x; break;
    case 5: *effect = FarVibratoDepth, *param = x; break;
    case 6: *effect = FarVibrato, *param = x; break;
    case 7: *effect = FarVolumeSlide, *param = 0x10 | x; break;
    case 8: *effect = FarVolumeSlide, *param = 0x20 | x; break;
    case 9: *effect = FarVibrato, *param = FAR_VIBRATO_SUSTAINED | x; break;
    case 10: *effect = SetVolume, *param = (x + 1) * 4; break;
    default: break;
    }
}

void DecodePattern(PatternWriter* writer, const uint8_t* pattern, unsigned rows, SlideMemory* memory)
{
    const uint8_t* cell = pattern + 2;
    for (unsigned row = 0; row < rows; ++row) {
        for (unsigned c = 0; c < CHANNELS; ++c, cell += 4) {
            unsigned note = 0, instrument = 0;
            if (cell[0]) {
                note = cell[0] + 48u;
                instrument = cell[1] + 1u;
            }
            // The classic profile keeps only the tempo command.
            unsigned effect = 0, param = 0;
            const unsigned command = cell[3] >> 4;
            if (command == 15) {
                effect = SetSpeedTempo;
                param = cell[3] & 15u;
                if (param) memory->rowTicks = static_cast<uint8_t>(param);
            }
            // Pan (x * 4 + 2) as a SetPanning parameter, which halves it.
            if (command == 11 && SongPlays(PLAY_FAR_BALANCE)) {
                effect = SetPanning;
                param = (cell[3] & 15u) * 8 + 3;
            }
            if ((command == 1 || command == 2) && SongPlays(PLAY_FAR_PITCH_SLIDES)) {
                if (cell[3] & 15) memory->last[c] = cell[3] & 15;
                effect = Extended;
                param = (command == 1 ? 0x10u : 0x20u) | memory->last[c];
            }
            if (SongPlays(PLAY_FAR_COMMANDS)) {
                const unsigned value = cell[3] & 15u;
                const unsigned ticks = FarTicks(value, memory->rowTicks);
                if (command == 4 && value) {
                    effect = Extended;
                    param = (Retrigger << 4) | (ticks < 1 ? 1 : ticks > 15 ? 15 : ticks);
                }
                // Note offset: the note starts x of its ticks into the row.
                if (command == 12) effect = Extended, param = (NoteDelay << 4) | (ticks > 15 ? 15 : ticks);
            }
            if (row == 0 && c == 0 && !SongPlays(PLAY_FAR_PATTERNS)) {
                effect = SetSpeedTempo;
                param = pattern[1];
            }
            // A tempo of 0 is no change here, while the engine's 0 would stop the song.
            if (param == 0 || param == 0x10 || param == 0x20 || param == 0x90 || param == 0xD0)
                effect = 0, param = 0;
            if (SongPlays(PLAY_FAR_COMMANDS)) FarCommand(command, cell[3] & 15u, &effect, &param);
            EmitCell(writer, c, effect, param, instrument, note, FarVolume(cell[2]));
        }
        EndRow(writer);
    }
}

// Reads one stored pattern of `size` bytes. Rows beyond those the profile plays
// are skipped.
int ReadPattern(void* stream, uint8_t* pattern, unsigned size, unsigned number, SlideMemory* memory)
{
    unsigned kept = size < PATTERN_SIZE ? size : PATTERN_SIZE;
    std::memset(pattern, 0, PATTERN_SIZE);
    ReadBlock(pattern, kept, stream);
    if (size > kept) SeekStream(stream, static_cast<int32_t>(size - kept), 1);
    unsigned rows = pattern[0] + 2u;
    const unsigned limit = SongPlays(PLAY_FAR_PATTERNS) ? MAX_ROWS : CLASSIC_ROWS;
    if (rows > limit) rows = limit;
    PatternWriter writer;
    if (BeginPattern(&writer, rows) != ENGINE_OK) return ERR_NO_PATTERN_MEMORY;
    DecodePattern(&writer, pattern, rows, memory);
    FinishPattern(&writer, number);
    return ENGINE_OK;
}

int ReadSamples(void* stream, uint8_t* sampleHeader)
{
    uint8_t present[MAX_SAMPLES / 8];
    ReadBlock(present, sizeof present, stream);
    for (unsigned i = 0; i < MAX_SAMPLES; ++i) {
        if (!(present[i / 8] & (1u << (i % 8)))) continue;
        ReadBlock(sampleHeader, SAMPLE_HEADER_SIZE, stream);
        InstrumentRecord* instrument = NewInstrument(i, 1);
        if (!instrument) return ERR_NO_MEMORY;
        std::memcpy(instrument->name, sampleHeader, 28);
        SampleRecord* sample = InstrumentSample(instrument, 0);
        uint32_t bytes = Le32(sampleHeader + 32);
        sample->length = bytes;
        sample->loopStart = Le32(sampleHeader + 38);
        sample->loopEnd = Le32(sampleHeader + 42);
        sample->c5Speed = 8287;
        sample->defaultVolume = 64;
        sample->flags = SAMPLE_MODULE;
        if (sampleHeader[47] & 8) sample->flags |= SAMPLE_LOOP;
        if (sampleHeader[46] & 1) {
            sample->flags |= SAMPLE_16BIT;
            sample->length /= 2;
            sample->loopStart /= 2;
            sample->loopEnd /= 2;
        }
        uint32_t start = TellStream(stream);
        int result = ReadSampleData(sample, stream);
        if (result != ENGINE_OK) return result;
        // The next header follows the stored bytes, an odd one included.
        SeekStream(stream, static_cast<int32_t>(start + bytes), 0);
    }
    return ENGINE_OK;
}

int ReadFar(void* stream, uint8_t* work)
{
    uint8_t* header = work;
    uint8_t* orders = header + HEADER_SIZE;
    uint8_t* sampleHeader = orders + ORDER_SECTION_SIZE;
    uint8_t* pattern = sampleHeader + SAMPLE_HEADER_SIZE;
    SongHeader& song = engine.song;

    uint32_t base = TellStream(stream);
    ReadBlock(header, HEADER_SIZE, stream);
    SetSongName(header + 4, 32);
    for (unsigned c = 0; c < CHANNELS; ++c)
        song.channelPan[c] = static_cast<uint8_t>((header[76 + c] & 15) * 4 + 2);
    if (SeekStream(stream, Le16(header + 96), 1) != 0) return ERR_NO_FORMAT;
    ReadBlock(orders, ORDER_SECTION_SIZE, stream);
    std::memcpy(song.orderList, orders, sizeof song.orderList);
    song.lastOrder = static_cast<uint8_t>(orders[257] - 1);

    if (SeekStream(stream, static_cast<int32_t>(base + Le16(header + 47)), 0) != 0)
        return ERR_NO_FORMAT;
    SlideMemory memory = {};
    memory.rowTicks = header[75] ? header[75] : 1;
    for (unsigned p = 0; p < 256; ++p) {
        unsigned size = Le16(orders + 259 + 2 * p);
        if (size == 0) continue;
        // Pattern 255 cannot be played (255 ends the order list), but its bytes
        // still stand before the samples.
        if (p == 255) {
            SeekStream(stream, static_cast<int32_t>(size), 1);
            continue;
        }
        int result = ReadPattern(stream, pattern, size, p, &memory);
        if (result != ENGINE_OK) return result;
    }

    int result = ReadSamples(stream, sampleHeader);
    if (result != ENGINE_OK) return result;

    SkipMissingPatterns();
    song.initialSpeed = header[75];
    song.initialTempo = 80;
    FinishTrackerSong(SONG_ROW_PATTERNS);
    return ENGINE_OK;
}

}  // namespace

int LoadFar(void* stream)
{
    return LoadWithWork(stream, WORK_SIZE, ReadFar);
}

}  // namespace tessel
