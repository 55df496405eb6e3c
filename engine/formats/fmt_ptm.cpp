// PTM modules: packed patterns in the style of S3M, delta-coded samples.
#include <cstring>

#include "formats/loader.h"

namespace tessel {
namespace {

constexpr uint32_t HEADER_SIZE = 608;
constexpr uint32_t INSTRUMENT_SIZE = 80;
// The largest packed pattern: 64 rows of 32 entries with 6 bytes each (flag, note, instrument,
// command, parameter, volume) and a closing zero, 64 * 193 = 12352.
constexpr uint32_t PATTERN_SIZE = 12352;
constexpr uint32_t WORK_SIZE = HEADER_SIZE + INSTRUMENT_SIZE + PATTERN_SIZE;
constexpr unsigned MAX_PATTERNS = 128;  // the header's position table
constexpr unsigned MAX_CHANNELS = 32;
constexpr unsigned VERSION = 0x0203;

struct Effect {
    unsigned number;
    unsigned param;
};

// The parameter memory shared by the slides, one per channel.
struct SlideMemory {
    // Indexed by the low five bits of an entry's flag byte, so the index stays below MAX_CHANNELS.
    uint8_t last[MAX_CHANNELS];
};

// Parameters from 0xE0 up are fine slides, folded into an extended effect whose high nibble is
// `fineBase`. 0xF5 with base 0x20 becomes 0x25. The 0xE0 range moves in quarter steps, rounded to
// the nearest: 0xE6 gives (6 + 2) / 4 = 2, so 0x22, and 0xE1 rounds down to no movement.
Effect MapPortamento(unsigned param, unsigned fineBase, unsigned effect)
{
    if (param >= 0xF0) return {Extended, fineBase + (param & 15)};
    if (param >= 0xE0) return {Extended, fineBase + ((param & 15) + 2) / 4};
    return {effect, param};
}

Effect MapCommand(unsigned command, unsigned param, unsigned channel, SlideMemory* memory)
{
    // A zero parameter repeats the channel's last one, whichever of the three commands set it:
    // command 2 with 0x05, then command 10 with 0, slides the volume by 5. The raw parameter is
    // remembered, before any mapping, so a repeated fine slide is still recognised as fine.
    if (command == 1 || command == 2 || command == 10) {
        if (param == 0) param = memory->last[channel];
        memory->last[channel] = static_cast<uint8_t>(param);
    }
    switch (command) {
    case 1: return MapPortamento(param, 0x20, PortamentoDown);
    case 2: return MapPortamento(param, 0x10, PortamentoUp);
    case 10:
        // A low nibble of 15 marks a fine slide up: 0x3F becomes 0xA3. This test must come first,
        // as it also claims 0xFF; the next one takes 0xF1 to 0xFE as fine slides down, 0xF4
        // becoming 0xB4.
        if ((param & 15) == 15 && (param >> 4) != 0) return {Extended, 0xA0 + (param >> 4)};
        if (param >= 0xF1 && param <= 0xFE) return {Extended, 0xB0 + (param & 15)};
        // When both nibbles are set the low one wins: 0x35 becomes 0x05, while 0x30 passes
        // unchanged.
        return {VolumeSlide, (param & 15) ? (param & 15) : param};
    case 14: {
        // Fine slides up and down trade places.
        unsigned sub = param >> 4;
        // 3 - sub swaps 1 and 2: 0x14 becomes 0x24 and 0x23 becomes 0x13.
        if (sub == 1 || sub == 2) param = ((3 - sub) << 4) | (param & 15);
        return {Extended, param};
    }
    default: return {command, param};
    }
}

// Decodes 64 rows from `size` packed bytes; an entry cut off by the end of the
// data ends the pattern there.
void DecodePattern(PatternWriter* writer, const uint8_t* data, uint32_t size, SlideMemory* memory)
{
    uint32_t at = 0;
    for (unsigned row = 0; row < 64; ++row) {
        // A zero flag byte closes the row. Once the data is used up this loop no longer runs, yet
        // the outer loop still ends all 64 rows, so the remaining ones come out empty.
        while (at < size) {
            unsigned flag = data[at++];
            if (flag == 0) break;
            // The flag's upper bits tell which fields follow. 0xE3 is channel 3 with all of them,
            // 5 bytes. Checking the sum once here lets the reads below go without bounds checks; a
            // new field must be added to it.
            uint32_t need = ((flag & 0x20) ? 2 : 0) + ((flag & 0x40) ? 2 : 0) + ((flag & 0x80) ? 1 : 0);
            if (size - at < need) {
                at = size;
                break;
            }
            unsigned c = flag & 31;
            unsigned note = 0, instrument = 0;
            int volume = -1;
            bool keyOff = false;
            Effect effect = {0, 0};
            if (flag & 0x20) {
                unsigned n = data[at++];
                instrument = data[at++];
                keyOff = n == 254;
                // Notes up to 96 are shifted by 12, so 49 becomes 61; 254 is a key off, and the
                // other values above 96 give no note.
                note = keyOff ? NOTE_KEY_OFF : (n <= 96 ? n + 12 : 0);
            }
            if (flag & 0x40) {
                unsigned command = data[at++];
                unsigned param = data[at++];
                // A command above 15 is dropped, but its two bytes are already consumed, which
                // keeps the volume byte in step.
                if (command <= 15) effect = MapCommand(command, param, c, memory);
            }
            if (flag & 0x80) {
                volume = data[at] > 64 ? 64 : data[at];
                ++at;
            }
            // A key off silences the cell even if it brings its own volume, so this has to follow
            // the volume field.
            if (keyOff) volume = 0;
            EmitCell(writer, c, effect.number, effect.param, instrument, note, volume);
        }
        EndRow(writer);
    }
}

// Reads the instruments and their samples; *patternEnd receives the position
// (in 16-byte units) of the first sample data, which ends the last pattern.
int ReadInstruments(void* stream, uint32_t base, unsigned count, uint8_t* header,
                    uint32_t* patternEnd)
{
    for (unsigned i = 0; i < count; ++i) {
        ReadBlock(header, INSTRUMENT_SIZE, stream);
        // A slot without a sample still gets its instrument and name.
        bool hasSample = header[0] & 1;
        InstrumentRecord* instrument = NewInstrument(i, hasSample ? 1 : 0);
        if (!instrument) return ERR_NO_MEMORY;
        std::memcpy(instrument->name, header + 48, 28);
        if (!hasSample) continue;
        SampleRecord* sample = InstrumentSample(instrument, 0);
        std::memcpy(sample->name, header + 48, 28);
        sample->defaultVolume = header[13];
        sample->c5Speed = Le16(header + 14);
        uint32_t dataPosition = Le32(header + 18);
        sample->length = Le32(header + 22);
        sample->loopStart = Le32(header + 26);
        sample->loopEnd = Le32(header + 30);
        sample->flags = SAMPLE_DELTA | SAMPLE_MODULE;
        if (header[0] & 4) sample->flags |= SAMPLE_LOOP;
        if (header[0] & 8) sample->flags |= SAMPLE_PINGPONG;
        // Lengths and loop points are stored in bytes; 16-bit samples count values, so all three
        // are halved together.
        if (header[0] & 16) {
            sample->flags |= SAMPLE_16BIT;
            sample->length /= 2;
            sample->loopStart /= 2;
            sample->loopEnd /= 2;
        }
        // Only the first sample with a length sets this, in the 16-byte units of the pattern
        // positions: data at 0x5000 gives 0x500.
        if (sample->length && *patternEnd == 0) *patternEnd = dataPosition / 16;
        // Sample data is read between two headers, so the stream must return to the next header
        // afterwards.
        uint32_t resume = TellStream(stream);
        if (SeekStream(stream, static_cast<int32_t>(base + dataPosition), 0) != 0) sample->length = 0;
        int result = ReadSampleData(sample, stream);
        if (result != ENGINE_OK) return result;
        SeekStream(stream, static_cast<int32_t>(resume), 0);
    }
    return ENGINE_OK;
}

// Loads only patterns the order list names, each once and in order of first appearance. The slide
// memory lives across the whole loop, so a zero parameter can pick up a value from a pattern
// loaded earlier; changing the loading order would change the effects.
int ReadPatterns(void* stream, uint32_t base, const uint8_t* header, unsigned patterns,
                 uint32_t patternEnd, uint8_t* buffer)
{
    SongHeader& song = engine.song;
    SlideMemory memory = {};
    bool loaded[MAX_PATTERNS] = {};
    for (unsigned j = 0; j <= song.lastOrder; ++j) {
        unsigned p = song.orderList[j];
        // Also keeps the index inside `loaded`, since the caller rejects more than MAX_PATTERNS
        // patterns.
        if (p >= patterns || loaded[p]) continue;
        loaded[p] = true;
        uint32_t start = Le16(header + 352 + 2 * p);
        // Each pattern ends where the next begins, the last where the first
        // sample data begins. Without sample data its end is unknown: it is read
        // to the buffer's end, and its 64 rows end it.
        bool last = p + 1 == patterns;
        uint32_t end = last ? patternEnd : Le16(header + 354 + 2 * p);
        uint32_t size = PATTERN_SIZE;
        if (!last || patternEnd != 0) {
            // Must come before the subtraction, which would wrap to a huge unsigned size.
            // Positions 0x40 and 0x52 give 18 * 16 = 288 bytes; anything larger than the buffer is
            // cut to it.
            if (end < start) return ERR_NO_FORMAT;
            if ((end - start) * 16 < size) size = (end - start) * 16;
        }
        std::memset(buffer, 0, PATTERN_SIZE);
        if (SeekStream(stream, static_cast<int32_t>(base + start * 16), 0) == 0)
            size = ReadBlock(buffer, size, stream);
        else
            size = 0;
        PatternWriter writer;
        if (BeginPattern(&writer, 64) != ENGINE_OK) return ERR_NO_PATTERN_MEMORY;
        DecodePattern(&writer, buffer, size, &memory);
        FinishPattern(&writer, p);
    }
    return ENGINE_OK;
}

int ReadPtm(void* stream, uint8_t* work)
{
    uint8_t* header = work;
    uint8_t* instrumentHeader = header + HEADER_SIZE;
    uint8_t* pattern = instrumentHeader + INSTRUMENT_SIZE;
    SongHeader& song = engine.song;

    uint32_t base = TellStream(stream);
    ReadBlock(header, HEADER_SIZE, stream);
    // This and the pattern count are checked before the song is touched.
    if (Le16(header + 29) != VERSION) return ERR_NO_FORMAT;
    unsigned instruments = Le16(header + 34);
    unsigned patterns = Le16(header + 36);
    unsigned channels = Le16(header + 38);
    if (patterns > MAX_PATTERNS) return ERR_NO_FORMAT;
    // Slots past the instrument table cannot be played: their headers are not read.
    if (instruments > 128) instruments = 128;
    if (channels > MAX_CHANNELS) channels = MAX_CHANNELS;

    SetSongName(header, 28);
    song.lastOrder = static_cast<uint8_t>(header[32] - 1);
    // 256 orders fill the header from 96 to 352, where the pattern positions begin; 128 of those,
    // 2 bytes each, end it at 608.
    std::memcpy(song.orderList, header + 96, sizeof song.orderList);
    for (unsigned c = 0; c < channels; ++c)
        song.channelPan[c] = static_cast<uint8_t>((header[64 + c] & 15) * 4 + 2);

    uint32_t patternEnd = 0;
    // Has to run before the patterns: the instrument headers follow the file header directly, and
    // the end of the last pattern is known only from the first sample's position.
    int result = ReadInstruments(stream, base, instruments, instrumentHeader, &patternEnd);
    if (result != ENGINE_OK) return result;
    result = ReadPatterns(stream, base, header, patterns, patternEnd, pattern);
    if (result != ENGINE_OK) return result;

    FinishTrackerSong(SONG_AMIGA_PERIODS | SONG_ROW_PATTERNS);
    return ENGINE_OK;
}

}  // namespace

int LoadPtm(void* stream)
{
    return LoadWithWork(stream, WORK_SIZE, ReadPtm);
}

}  // namespace tessel
