// ULT modules: each pattern is one run-length coded track per channel, each cell
// holds two commands.
#include <cstring>

#include "formats/loader.h"
#include "formats/playback.h"

namespace tessel {
namespace {

constexpr uint32_t HEADER_SIZE = 48;
constexpr uint32_t SONG_SECTION_SIZE = 256 + 2 + 32;  // orders, counts, pans
constexpr uint32_t SAMPLE_HEADER_SIZE = 66;
constexpr unsigned MAX_CHANNELS = 32;
constexpr unsigned ROWS = 64;
constexpr uint32_t EVENT_SIZE = 5;
constexpr uint32_t TRACK_SIZE = ROWS * EVENT_SIZE;
constexpr uint32_t WORK_SIZE = HEADER_SIZE + SONG_SECTION_SIZE + SAMPLE_HEADER_SIZE +
                               MAX_CHANNELS * TRACK_SIZE;
constexpr uint8_t REPEAT = 0xFC;

struct Effect {
    unsigned number;
    unsigned param;
};

// Walks one track from the stream position, filling `rows` (64 events) when it
// is not null. A repeat that runs past the last row is cut there.
void WalkTrack(void* stream, uint8_t* rows)
{
    unsigned row = 0;
    while (row < ROWS) {
        uint8_t event[EVENT_SIZE];
        unsigned count = 1;
        ReadBlock(event, 1, stream);
        if (event[0] == REPEAT) {
            uint8_t repeat;
            ReadBlock(&repeat, 1, stream);
            ReadBlock(event, EVENT_SIZE, stream);
            count = repeat < ROWS - row ? repeat : ROWS - row;
        } else {
            ReadBlock(event + 1, EVENT_SIZE - 1, stream);
        }
        for (unsigned k = 0; k < count; ++k, ++row)
            if (rows) std::memcpy(rows + row * EVENT_SIZE, event, EVENT_SIZE);
    }
}

Effect MapCommand(unsigned command, unsigned param)
{
    switch (command) {
    case 5: return {0, 0};
    case 9: return {SampleOffset, (param * 4) & 0xFF};
    case 11: return {Extended, 0x80 + (param & 15)};
    case 12: return {SetVolume, param / 4};
    case 14:
        if ((param & 0xF0) == 0x80) return {Extended, 0xE0 + (param & 15)};
        return {Extended, param};
    default: return {command, param};
    }
}

constexpr unsigned CMD_VOLUME = 12, CMD_SPEED = 15;

// The speed command as the tracker reads it: 0 the starting speed, up to 0x2F
// a speed, from 0x30 a tempo.
Effect TrackerSpeed(unsigned param)
{
    if (param == 0) return {SetSpeed, 6};
    return param < 0x30 ? Effect{SetSpeed, param} : Effect{SetTempo, param};
}

struct Command {
    unsigned number, param;
};

struct CellEffects {
    Effect effect;
    int volume;     // < 0: none
    Effect second;  // played beside the effect; {0, 0}: none
};

// Of two commands the one with the larger number wins; equal, the second.
const Command& Preferred(const Command& first, const Command& second)
{
    return first.number > second.number ? first : second;
}

CellEffects ClassicCommands(Command first, Command second)
{
    const Command& kept = Preferred(first, second);
    return {MapCommand(kept.number, kept.param), -1, {0, 0}};
}

Effect TrackerEffect(Command command)
{
    return command.number == CMD_SPEED ? TrackerSpeed(command.param) : MapCommand(command.number, command.param);
}

// Both commands play: a volume set travels as the cell's volume beside the
// other command, any other pair as the cell's effect (the second command) with
// the first beside it. Of two speed commands the one that sets a speed plays,
// else the second, as the reference player reads them; of two volume sets the
// second.
CellEffects TrackerCommands(Command first, Command second)
{
    if (first.number == CMD_SPEED && second.number == CMD_SPEED) {
        const bool onlyFirstIsSpeed = second.param >= 0x30 && first.param < 0x30;
        return {TrackerSpeed(onlyFirstIsSpeed ? first.param : second.param), -1, {0, 0}};
    }
    if (first.number == CMD_VOLUME && second.number != CMD_VOLUME)
        return {TrackerEffect(second), static_cast<int>(first.param / 4), {0, 0}};
    if (second.number == CMD_VOLUME && first.number != CMD_VOLUME)
        return {TrackerEffect(first), static_cast<int>(second.param / 4), {0, 0}};
    if (first.number == CMD_VOLUME) return {TrackerEffect(second), -1, {0, 0}};
    const Effect main = TrackerEffect(second), beside = TrackerEffect(first);
    if (main.number == 0 && main.param == 0) return {beside, -1, {0, 0}};
    return {main, -1, beside};
}

void DecodePattern(PatternWriter* writer, const uint8_t* tracks, unsigned channels)
{
    CellEffects (*commands)(Command, Command) =
        SongPlays(PLAY_ULT_BOTH_COMMANDS) ? TrackerCommands : ClassicCommands;
    for (unsigned row = 0; row < ROWS; ++row) {
        for (unsigned c = 0; c < channels; ++c) {
            const uint8_t* event = tracks + c * TRACK_SIZE + row * EVENT_SIZE;
            unsigned note = event[0] >= 1 && event[0] <= 72 ? event[0] + 36u : 0;
            const Command first = {static_cast<unsigned>(event[2] >> 4), event[4]};
            CellEffects cell = commands(first, {event[2] & 15u, event[3]});
            EmitSecondCommand(writer, c, cell.second.number, cell.second.param);
            EmitCell(writer, c, cell.effect.number, cell.effect.param, event[1], note, cell.volume);
        }
        EndRow(writer);
    }
}

void ReadSampleHeader(SampleRecord* sample, InstrumentRecord* instrument, const uint8_t* header,
                      bool version4)
{
    std::memcpy(instrument->name, header, 28);
    uint32_t dataStart = Le32(header + 52), dataEnd = Le32(header + 56);
    sample->length = dataEnd > dataStart ? dataEnd - dataStart : 0;
    sample->loopStart = Le32(header + 44);
    sample->loopEnd = Le32(header + 48);
    sample->defaultVolume = header[60] / 4;
    sample->flags = SAMPLE_MODULE | (header[61] & (SAMPLE_16BIT | SAMPLE_LOOP | SAMPLE_PINGPONG));
    if (sample->flags & SAMPLE_16BIT) {
        sample->loopStart /= 2;
        sample->loopEnd /= 2;
    }
    // Version 4 stores the rate and then a signed finetune; earlier versions
    // store only the finetune, relative to the standard rate.
    int32_t speed = version4 ? Le16(header + 62) + static_cast<int16_t>(Le16(header + 64))
                             : 8363 + static_cast<int16_t>(Le16(header + 62));
    sample->c5Speed = speed > 0 ? static_cast<uint32_t>(speed) : 0;
}

struct Layout {
    unsigned samples;
    unsigned channels;  // in the file
    unsigned played;    // those the song model holds
    unsigned patterns;
};

int ReadPatterns(void* stream, const Layout& layout, uint8_t* tracks)
{
    // First pass: where each track begins (channel by channel, pattern by pattern).
    unsigned count = layout.channels * layout.patterns;
    auto* positions = static_cast<uint32_t*>(engine.hooks.allocate(count * sizeof(uint32_t)));
    if (!positions) return ERR_NO_MEMORY;
    for (unsigned t = 0; t < count; ++t) {
        positions[t] = TellStream(stream);
        WalkTrack(stream, nullptr);
    }
    uint32_t sampleData = TellStream(stream);

    int result = ENGINE_OK;
    for (unsigned p = 0; p < layout.patterns && result == ENGINE_OK; ++p) {
        for (unsigned c = 0; c < layout.played; ++c) {
            SeekStream(stream, static_cast<int32_t>(positions[c * layout.patterns + p]), 0);
            WalkTrack(stream, tracks + c * TRACK_SIZE);
        }
        PatternWriter writer;
        result = BeginPattern(&writer, ROWS);
        if (result != ENGINE_OK) break;
        DecodePattern(&writer, tracks, layout.played);
        FinishPattern(&writer, p);
    }
    engine.hooks.release(positions);
    if (result != ENGINE_OK) return ERR_NO_PATTERN_MEMORY;
    SeekStream(stream, static_cast<int32_t>(sampleData), 0);
    return ENGINE_OK;
}

int ReadUlt(void* stream, uint8_t* work)
{
    uint8_t* header = work;
    uint8_t* section = header + HEADER_SIZE;
    uint8_t* sampleHeader = section + SONG_SECTION_SIZE;
    uint8_t* tracks = sampleHeader + SAMPLE_HEADER_SIZE;
    SongHeader& song = engine.song;

    ReadBlock(header, HEADER_SIZE, stream);
    unsigned version = header[14];
    if (version > '4') return ERR_NO_FORMAT;
    SetSongName(header + 15, 32);
    if (SeekStream(stream, header[47] * 32, 1) != 0) return ERR_NO_FORMAT;

    Layout layout = {};
    uint8_t samples;
    ReadBlock(&samples, 1, stream);
    layout.samples = samples;
    uint32_t headerSize = version >= '4' ? 66 : 64;
    for (unsigned i = 0; i < layout.samples; ++i) {
        ReadBlock(sampleHeader, headerSize, stream);
        // Slots past the instrument table cannot be played.
        if (i >= 128) continue;
        InstrumentRecord* instrument = NewInstrument(i, 1);
        if (!instrument) return ERR_NO_MEMORY;
        ReadSampleHeader(InstrumentSample(instrument, 0), instrument, sampleHeader, version >= '4');
    }

    ReadBlock(section, 258, stream);
    layout.channels = section[256] + 1u;
    layout.patterns = section[257] + 1u;
    // Channels past those the song model holds are read over, not played.
    layout.played = layout.channels < MAX_CHANNELS ? layout.channels : MAX_CHANNELS;
    std::memset(section + 258, 7, MAX_CHANNELS);
    if (version >= '3') {
        ReadBlock(section + 258, layout.played, stream);
        if (SeekStream(stream, static_cast<int32_t>(layout.channels - layout.played), 1) != 0)
            return ERR_NO_FORMAT;
    }
    for (unsigned c = 0; c < layout.played; ++c)
        song.channelPan[c] = static_cast<uint8_t>((section[258 + c] & 15) * 4 + 2);
    std::memcpy(song.orderList, section, sizeof song.orderList);
    SetLastOrder(256);

    int result = ReadPatterns(stream, layout, tracks);
    if (result != ENGINE_OK) return result;

    for (unsigned i = 0; i < layout.samples && i < 128; ++i) {
        result = ReadSampleData(InstrumentSample(song.instrumentTable[i], 0), stream);
        if (result != ENGINE_OK) return result;
    }

    song.initialSpeed = 6;
    song.initialTempo = 125;
    FinishTrackerSong(SONG_AMIGA_PERIODS | SONG_ROW_PATTERNS);
    return ENGINE_OK;
}

}  // namespace

int LoadUlt(void* stream)
{
    return LoadWithWork(stream, WORK_SIZE, ReadUlt);
}

}  // namespace tessel
