// STM modules: 31 samples, 4 channels, 64-row patterns of 4-byte cells.
#include <cstring>

#include "formats/loader.h"
#include "formats/playback.h"

namespace tessel {
namespace {

constexpr uint32_t HEADER_SIZE = 48;
constexpr uint32_t SAMPLE_HEADER_SIZE = 32;
constexpr uint32_t PATTERN_SIZE = 64 * 4 * 4;
constexpr uint32_t WORK_SIZE = HEADER_SIZE + SAMPLE_HEADER_SIZE + PATTERN_SIZE;
constexpr unsigned SAMPLE_COUNT = 31;
constexpr unsigned ORDER_COUNT = 128;
constexpr uint8_t ORDER_END = 99;

struct Effect {
    unsigned number;
    unsigned param;
};

// Trackers before version 2.21 wrote the tempo byte as a decimal number, its
// tens the speed and its units the factor: 96 for speed 9, factor 6.
bool DecimalTempo(const uint8_t* header)
{
    return header[30] < 2 || (header[30] == 2 && header[31] < 21);
}

unsigned TempoByte(unsigned stored, bool decimal)
{
    return decimal ? ((stored / 10) * 16 + stored % 10) & 0xFFu : stored;
}

// Commands are letters A (1) to O (15). G, H and L mean what the same letters
// mean in the later tracker that grew out of this format: tone portamento,
// vibrato, tone portamento with volume slide.
Effect MapCommand(unsigned command, unsigned param, bool decimalTempo)
{
    switch (command) {
    // The speed sits in the high nibble. A speed of 0 is no change here, while
    // the engine's 0 would stop the song.
    // The tracker profile keeps the whole byte: with its factor it times the ticks.
    case 1:
        if (SongPlays(PLAY_ST2_TEMPO)) {
            const unsigned tempo = TempoByte(param, decimalTempo);
            return tempo ? Effect{SetTempo, tempo} : Effect{0, 0};
        }
        return (param >> 4) ? Effect{SetSpeedTempo, param >> 4} : Effect{0, 0};
    case 2: return {PositionJump, param};
    case 3: return {PatternBreak, param};
    case 4: return {VolumeSlide, param};
    case 5: return {PortamentoDown, param};
    case 6: return {PortamentoUp, param};
    case 7: return {TonePortamento, param};
    case 8: return {Vibrato, param};
    case 10: return {Arpeggio, param};
    case 12: return {TonePortamentoVolumeSlide, param};
    default: return {0, 0};
    }
}

void DecodePattern(PatternWriter* writer, const uint8_t* cells, bool decimalTempo)
{
    for (unsigned row = 0; row < 64; ++row) {
        for (unsigned c = 0; c < 4; ++c, cells += 4) {
            unsigned fileNote = cells[0];
            unsigned note = fileNote ? ((fileNote >> 4) * 12 + (fileNote & 15) + 37) & 0xFF : 0;
            unsigned volume = (cells[1] & 7u) | ((cells[2] >> 1) & 0x78u);
            Effect effect = MapCommand(cells[2] & 15u, cells[3], decimalTempo);
            EmitCell(writer, c, effect.number, effect.param, cells[1] >> 3, note,
                     volume <= 64 ? static_cast<int>(volume) : -1);
        }
        EndRow(writer);
    }
}

int ReadStm(void* stream, uint8_t* work)
{
    uint8_t* header = work;
    uint8_t* sampleHeader = header + HEADER_SIZE;
    uint8_t* pattern = sampleHeader + SAMPLE_HEADER_SIZE;
    SongHeader& song = engine.song;

    uint32_t base = TellStream(stream);
    ReadBlock(header, HEADER_SIZE, stream);
    SetSongName(header, 20);
    SetGlobalVolume(header[34], 64);
    unsigned patterns = header[33];

    uint16_t dataPosition[SAMPLE_COUNT];
    for (unsigned s = 0; s < SAMPLE_COUNT; ++s) {
        ReadBlock(sampleHeader, SAMPLE_HEADER_SIZE, stream);
        InstrumentRecord* instrument = NewInstrument(s, 1);
        if (!instrument) return ERR_NO_MEMORY;
        std::memcpy(instrument->name, sampleHeader, 12);
        SampleRecord* sample = InstrumentSample(instrument, 0);
        dataPosition[s] = Le16(sampleHeader + 14);
        sample->length = Le16(sampleHeader + 16);
        sample->loopStart = Le16(sampleHeader + 18);
        sample->loopEnd = Le16(sampleHeader + 20);
        sample->defaultVolume = sampleHeader[22];
        sample->c5Speed = Le16(sampleHeader + 24);
        sample->flags = sample->loopEnd == 0xFFFF ? 0 : SAMPLE_LOOP | SAMPLE_MODULE;
    }

    ReadBlock(song.orderList, ORDER_COUNT, stream);
    // The song ends at the first end marker, or after the whole list.
    unsigned length = 0;
    while (length < ORDER_COUNT && song.orderList[length] != ORDER_END) ++length;
    std::memset(song.orderList + length, 255, sizeof song.orderList - length);
    song.lastOrder = static_cast<uint8_t>(length - 1);

    for (unsigned p = 0; p < patterns; ++p) {
        PatternWriter writer;
        if (BeginPattern(&writer, 64) != ENGINE_OK) return ERR_NO_PATTERN_MEMORY;
        ReadBlock(pattern, PATTERN_SIZE, stream);
        DecodePattern(&writer, pattern, SongPlays(PLAY_ST2_TEMPO) && DecimalTempo(header));
        FinishPattern(&writer, p);
    }

    for (unsigned s = 0; s < SAMPLE_COUNT; ++s) {
        SampleRecord* sample = InstrumentSample(song.instrumentTable[s], 0);
        // Data the file does not reach is absent, not read from elsewhere.
        if (SeekStream(stream, static_cast<int32_t>(base + dataPosition[s] * 16u), 0) != 0)
            sample->length = 0;
        int result = ReadSampleData(sample, stream);
        if (result != ENGINE_OK) return result;
    }

    for (unsigned c = 0; c < 4; ++c) song.channelPan[c] = 32;
    const unsigned tempo = TempoByte(header[32], DecimalTempo(header));
    if (SongPlays(PLAY_ST2_TEMPO) && tempo != 0) {
        song.initialSpeed = static_cast<uint8_t>((tempo >> 4) ? tempo >> 4 : 6);
        song.initialTempo = static_cast<uint8_t>(tempo);
    }
    SkipMissingPatterns();
    FinishTrackerSong(SONG_AMIGA_PERIODS | SONG_ROW_PATTERNS);
    return ENGINE_OK;
}

}  // namespace

int LoadStm(void* stream)
{
    return LoadWithWork(stream, WORK_SIZE, ReadStm);
}

}  // namespace tessel
