// 669 modules: 8 channels, patterns of up to 64 rows with a break row and a
// tempo each, unsigned samples, linear pitch.
#include <cstring>

#include "formats/loader.h"
#include "formats/playback.h"

namespace tessel {
namespace {

// Turns a module stream into the engine's song. Load669 passes Read669 to LoadWithWork with a work
// size covering one file header, one sample header and one pattern side by side, so each sample
// header and pattern read replaces the one before it. The stream is read strictly forward: file
// header, sample headers, patterns, then sample data. DecodePattern feeds each pattern to a
// PatternWriter cell by cell, with MapCommand translating the effects.
constexpr uint32_t HEADER_SIZE = 497;
constexpr uint32_t SAMPLE_HEADER_SIZE = 25;
constexpr uint32_t PATTERN_SIZE = 64 * 8 * 3;
constexpr uint32_t WORK_SIZE = HEADER_SIZE + SAMPLE_HEADER_SIZE + PATTERN_SIZE;
constexpr unsigned ORDER_COUNT = 128;
// Compared with the loop end as stored; any other value, 0 included, turns looping on.
constexpr uint32_t NO_LOOP = 0xFFFFF;

struct Effect {
    unsigned number;
    unsigned param;
};

// Takes the two nibbles of the effect byte. 0x35 becomes Extended with 0x15, and 0x43 becomes
// Vibrato with 0x31; commands 6 to 15 yield no effect.
Effect MapCommand(unsigned command, unsigned value)
{
    switch (command) {
    case 0: return {PortamentoUp, value};
    case 1: return {PortamentoDown, value};
    case 2: return {TonePortamento, value};
    case 3: return {Extended, 0x10u + value};
    case 4: return {Vibrato, value * 16 + 1};
    case 5: return {SetSpeedTempo, value};  // 0 is dropped by the caller
    default: return {0, 0};
    }
}

void DecodePattern(PatternWriter* writer, const uint8_t* cells, unsigned lastRow, unsigned tempo)
{
    for (unsigned row = 0; row <= lastRow; ++row) {
        for (unsigned c = 0; c < 8; ++c, cells += 3) {
            unsigned note = 0, instrument = 0;
            int volume = -1;
            // 0xFE and 0xFF hold no note; 0xFE still sets the volume, while 0xFF leaves it at -1.
            if (cells[0] < 0xFE) {
                note = (cells[0] >> 2) + 37u;
                // The sample number straddles two bytes: 0x31 0x2C gives note 12 + 37 = 49,
                // instrument 18 + 1 = 19 and volume 12 * 4 = 48.
                instrument = (((cells[0] & 3u) << 4) | (cells[1] >> 4)) + 1;
            }
            if (cells[0] != 0xFF) volume = (cells[1] & 15) * 4;
            Effect effect = {0, 0};
            if (cells[2] != 0xFF) effect = MapCommand(cells[2] >> 4, cells[2] & 15u);
            // Each pattern carries its own speed, set on its first row.
            if (row == 0 && c == 0) effect = {SetSpeedTempo, tempo};
            // A speed of 0 means no change here; the engine's 0 would stop the song.
            if (effect.number == SetSpeedTempo && effect.param == 0) effect = {0, 0};
            EmitCell(writer, c, effect.number, effect.param, instrument, note, volume);
        }
        EndRow(writer);
    }
}

int Read669(void* stream, uint8_t* work)
{
    uint8_t* header = work;
    uint8_t* sampleHeader = header + HEADER_SIZE;
    uint8_t* pattern = sampleHeader + SAMPLE_HEADER_SIZE;
    SongHeader& song = engine.song;

    ReadBlock(header, HEADER_SIZE, stream);
    SetSongName(header + 2, 32);
    unsigned samples = header[110];
    unsigned patterns = header[111];
    // Three 128-byte tables lie back to back: orders at 113, tempos at 241 and breaks at 369,
    // ending at HEADER_SIZE.
    const uint8_t* tempos = header + 241;
    const uint8_t* breaks = header + 369;
    // The tempo and break tables hold 128 patterns; a break row past the 64
    // stored rows cannot be played.
    if (samples > 128 || patterns > 128) return ERR_NO_FORMAT;
    for (unsigned p = 0; p < patterns; ++p)
        if (breaks[p] > 63) return ERR_NO_FORMAT;

    std::memcpy(song.orderList, header + 113, ORDER_COUNT);
    unsigned length = 0;
    while (length < ORDER_COUNT && song.orderList[length] != 255) ++length;
    // Overwrites whatever the file stores after its first 255, so no stray order remains.
    std::memset(song.orderList + length, 255, sizeof song.orderList - length);
    song.lastOrder = static_cast<uint8_t>(length - 1);

    for (unsigned s = 0; s < samples; ++s) {
        ReadBlock(sampleHeader, SAMPLE_HEADER_SIZE, stream);
        InstrumentRecord* instrument = NewInstrument(s, 1);
        if (!instrument) return ERR_NO_MEMORY;
        std::memcpy(instrument->name, sampleHeader, 13);
        SampleRecord* sample = InstrumentSample(instrument, 0);
        sample->length = Le32(sampleHeader + 13);
        sample->loopStart = Le32(sampleHeader + 17);
        sample->loopEnd = Le32(sampleHeader + 21);
        sample->c5Speed = 8448;
        sample->defaultVolume = 60;
        sample->flags = SAMPLE_UNSIGNED;
        if (sample->loopEnd != NO_LOOP) sample->flags |= SAMPLE_LOOP | SAMPLE_MODULE;
    }

    for (unsigned p = 0; p < patterns; ++p) {
        PatternWriter writer;
        // The break row counts from 0, so 63 gives 64 rows.
        if (BeginPattern(&writer, breaks[p] + 1u) != ENGINE_OK) return ERR_NO_PATTERN_MEMORY;
        // All 64 stored rows are read even when the break comes earlier; otherwise the next
        // pattern would start at the wrong byte.
        ReadBlock(pattern, PATTERN_SIZE, stream);
        DecodePattern(&writer, pattern, breaks[p], tempos[p]);
        FinishPattern(&writer, p);
    }

    // Needs a second pass because sample data follows the last pattern, in the order of the sample
    // headers.
    for (unsigned s = 0; s < samples; ++s) {
        int result = ReadSampleData(InstrumentSample(song.instrumentTable[s], 0), stream);
        if (result != ENGINE_OK) return result;
    }

    static const uint8_t pans[8] = {13, 51, 13, 51, 13, 51, 13, 51};
    std::memcpy(song.channelPan, pans, sizeof pans);
    song.initialSpeed = 3;
    song.initialTempo = SongPlays(PLAY_669_TEMPO) ? 78 : 80;
    FinishTrackerSong(SONG_ROW_PATTERNS);
    return ENGINE_OK;
}

}  // namespace

int Load669(void* stream)
{
    return LoadWithWork(stream, WORK_SIZE, Read669);
}

}  // namespace tessel
