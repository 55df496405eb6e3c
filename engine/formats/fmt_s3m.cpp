// S3M modules: parapointers in 16-byte units from the module's start, one sample
// per instrument, 64-row packed patterns, command letters mapped to effects.
#include <algorithm>
#include <cstring>

#include "formats/fmt_s3m_common.h"
#include "formats/playback.h"
#include "sequencer/rows.h"
#include "core/atomics.h"

namespace tessel {
namespace {

constexpr uint32_t HEADER_SIZE = 96;
constexpr uint32_t INSTRUMENT_SIZE = 80;
// The length field and 64 rows of 32 entries of 6 bytes, each row with its end.
constexpr uint32_t PATTERN_BUFFER_SIZE = 2 + 64 * (32 * 6 + 1);
// Files may name as many instruments and patterns as the song model holds: the
// format's own tracker stops at 100, but merged songs go beyond it.
constexpr unsigned MAX_INSTRUMENTS = 128;
constexpr unsigned MAX_PATTERNS = 256;
constexpr unsigned ROWS = 64;
constexpr unsigned HIGHEST_NOTE = 120;  // B-8, the pattern note byte of the model's last note

struct Work {
    uint8_t header[HEADER_SIZE];
    uint8_t instrument[INSTRUMENT_SIZE];
    uint8_t pans[32];
    uint8_t parapointers[2 * (MAX_INSTRUMENTS + MAX_PATTERNS)];
    uint8_t pattern[PATTERN_BUFFER_SIZE];
};

// What each channel remembers across cells and patterns.
struct ChannelMemory {
    uint8_t instrument;
    uint8_t volume;
    uint8_t command;
    uint8_t param;  // shared by D, E, F, K and L, and by I and Q where they play
};

struct S3mSong {
    void* stream;
    uint32_t base;
    unsigned instruments;
    unsigned patterns;
    unsigned enabledChannels;  // leading channels not switched off
    bool unsignedSamples;
    const uint8_t* instrumentPointers;
    const uint8_t* patternPointers;
    ChannelMemory memory[32];
};

bool UsesSharedMemory(unsigned command)
{
    if (command == CMD_Q) return SongPlays(PLAY_RETRIGGER_VOLUME);
    if (command == CMD_I) return SongPlays(PLAY_TREMOR);
    return command == CMD_D || command == CMD_E || command == CMD_F || command == CMD_K ||
           command == CMD_L;
}

void SetChannelPans(const uint8_t* header, const uint8_t* pans, bool panTable,
                    unsigned enabled)
{
    bool stereo = (header[51] & 0x80) != 0;
    for (unsigned c = 0; c < enabled; ++c) {
        uint8_t pan;
        if (!stereo)
            pan = 32;
        else if (panTable && (pans[c] & 0x20))
            pan = static_cast<uint8_t>((pans[c] & 15) * 4 + 2);
        else
            pan = header[64 + c] > 7 ? 51 : 13;
        engine.song.channelPan[c] = pan;
    }
}

int LoadInstrument(S3mSong* song, Work* work, unsigned slot)
{
    uint8_t* h = work->instrument;
    ReadAt(song->stream, song->base, uint64_t{Le16(song->instrumentPointers + 2 * slot)} * 16, h,
           INSTRUMENT_SIZE);
    bool sampled = std::memcmp(h + 76, "SCRS", 4) == 0;
    InstrumentRecord* instrument = NewInstrument(slot, sampled ? 1 : 0);
    if (!instrument) return ERR_NO_MEMORY;
    std::memcpy(instrument->name, h + 48, 28);
    if (!sampled) return ENGINE_OK;

    SampleRecord* sample = InstrumentSample(instrument, 0);
    std::memcpy(sample->name, h + 48, 28);
    sample->length = Le32(h + 16);
    sample->loopStart = Le32(h + 20);
    sample->loopEnd = Le32(h + 24);
    sample->defaultVolume = h[28];
    sample->c5Speed = Le32(h + 32);
    sample->flags = SAMPLE_MODULE;
    if (song->unsignedSamples) sample->flags |= SAMPLE_UNSIGNED;
    if (h[31] & 4) sample->flags |= SAMPLE_16BIT;
    if (h[31] & 1) sample->flags |= SAMPLE_LOOP;
    // The data parapointer has a high byte in front of its low word.
    uint32_t dataPointer = (uint32_t{h[13]} << 16) | Le16(h + 14);
    if (!SeekFromBase(song->stream, song->base, uint64_t{dataPointer} * 16)) {
        sample->length = 0;  // the data lies outside the file
        return ENGINE_OK;
    }
    return ReadSampleData(sample, song->stream);
}

void DecodeEntry(S3mSong* song, ByteCursor* cursor, uint8_t flag, PatternWriter* writer)
{
    unsigned channel = flag & 31;
    ChannelMemory* memory = &song->memory[channel];
    unsigned note = 0, instrument = 0;
    int volume = -1;
    bool keyOff = false;
    MappedEffect effect = {0, 0};

    if (flag & 0x20) {
        unsigned n = NextByte(cursor);
        unsigned i = NextByte(cursor);
        if (n == 254) {
            note = NOTE_KEY_OFF;
            volume = 0;
            keyOff = true;
        } else {
            // Octave 8 fits the song model, whose notes end at B-8; octave 9 plays as that.
            const unsigned last = SongPlays(PLAY_S3M_HIGH_NOTES) ? 0x9B : 123;
            if (n <= last) note = std::min((n >> 4) * 12 + (n & 15) + 13, HIGHEST_NOTE);
            if (i == 255) i = memory->instrument;
            memory->instrument = static_cast<uint8_t>(i);
            instrument = InstrumentByte(i);
        }
    }
    if (flag & 0x40) {
        unsigned v = NextByte(cursor);
        if (v == 255) v = memory->volume;
        memory->volume = static_cast<uint8_t>(v);
        // 128..192 pan the channel in files of later trackers.
        const bool pans = v >= VOLUME_COLUMN_PAN && v <= VOLUME_COLUMN_PAN + 64u &&
                          SongPlays(PLAY_VOLUME_COLUMN_PAN);
        volume = keyOff ? 0 : static_cast<int>(v < 64 || pans ? v : 64);
    }
    if (flag & 0x80) {
        unsigned command = NextByte(cursor);
        unsigned param = NextByte(cursor);
        if (command == 255) command = memory->command;
        memory->command = static_cast<uint8_t>(command);
        if (UsesSharedMemory(command)) {
            if (param == 0) param = memory->param;
            memory->param = static_cast<uint8_t>(param);
        }
        effect = MapS3mCommand(command, param, false);
    }
    EmitCell(writer, channel, effect.effect, effect.param, instrument, note, volume);
}

int LoadPattern(S3mSong* song, Work* work, unsigned number)
{
    uint32_t pointer = Le16(song->patternPointers + 2 * number);
    // A parapointer of 0 names no pattern: it plays as empty rows.
    if (pointer == 0) return ENGINE_OK;
    // The packed length in front of the rows is not trusted: trackers have
    // written it too short, and the 64 row ends say where the pattern stops. The
    // end of the file or of the buffer (the largest pattern there can be) cuts
    // the rows short.
    uint32_t got = ReadAt(song->stream, song->base, uint64_t{pointer} * 16, work->pattern,
                          PATTERN_BUFFER_SIZE);
    ByteCursor cursor = {work->pattern, got, 2};

    PatternWriter writer;
    int result = BeginPattern(&writer, ROWS, song->enabledChannels);
    if (result != ENGINE_OK) return result;
    for (unsigned row = 0; row < ROWS; ++row) {
        for (uint8_t flag = NextByte(&cursor); flag != 0; flag = NextByte(&cursor))
            DecodeEntry(song, &cursor, flag, &writer);
        EndRow(&writer);
    }
    FinishPattern(&writer, number);
    return ENGINE_OK;
}

int LoadBody(S3mSong* song, Work* work)
{
    const uint8_t* h = work->header;
    if (h[29] != 16) return ERR_NO_FORMAT;
    unsigned orders = h[32];
    // Instruments and patterns past the song model's tables could never be
    // played: their parapointers are passed over and the rest loads.
    unsigned instruments = Le16(h + 34), patterns = Le16(h + 36);
    song->instruments = instruments < MAX_INSTRUMENTS ? instruments : MAX_INSTRUMENTS;
    song->patterns = patterns < MAX_PATTERNS ? patterns : MAX_PATTERNS;
    song->unsignedSamples = (Le16(h + 42) & 2) != 0;

    SetSongName(h, 28);
    SetGlobalVolume(h[48], 64);
    // The master volume's low bits: its trackers take 0 for their default and
    // play nothing below 16.
    const unsigned master = h[51] & 0x7F;
    SetMixLevel(master == 0 ? 48 : master < 16 ? 16 : master);
    engine.song.initialSpeed = h[49];
    engine.song.initialTempo = h[50];

    void* stream = song->stream;
    std::memset(engine.song.orderList, 255, sizeof engine.song.orderList);
    ReadBlock(engine.song.orderList, orders, stream);
    uint64_t pointers = HEADER_SIZE + orders;
    song->instrumentPointers = work->parapointers;
    song->patternPointers = work->parapointers + 2 * song->instruments;
    ReadAt(stream, song->base, pointers, work->parapointers, 2 * song->instruments);
    ReadAt(stream, song->base, pointers + 2 * instruments, work->parapointers + 2 * song->instruments,
           2 * song->patterns);
    bool panTable = h[53] == 0xFC;
    if (panTable)
        ReadAt(stream, song->base, pointers + 2 * (instruments + patterns), work->pans, 32);

    unsigned enabled = 0;
    while (enabled < 32 && h[64 + enabled] != 255) ++enabled;
    song->enabledChannels = enabled;
    SetChannelPans(h, work->pans, panTable, enabled);
    SetLastOrder(orders);

    for (unsigned i = 0; i < song->instruments; ++i) {
        int result = LoadInstrument(song, work, i);
        if (result != ENGINE_OK) return result;
    }
    bool loaded[MAX_PATTERNS] = {};
    for (unsigned j = 0; j <= engine.song.lastOrder; ++j) {
        unsigned p = engine.song.orderList[j];
        if (p >= song->patterns || loaded[p]) continue;
        loaded[p] = true;
        int result = LoadPattern(song, work, p);
        if (result != ENGINE_OK) return result;
    }

    engine.song.songFlags = SONG_AMIGA_PERIODS | SONG_ROW_PATTERNS;
    StoreRelease(engine.song.channelCount, static_cast<uint8_t>(HighestChannel() + 1));
    if (Le16(h + 38) & 0x10) {
        engine.song.minPeriod = 1814;
        engine.song.maxPeriod = 13696;
    } else {
        engine.song.minPeriod = 0xFFFF;
        engine.song.maxPeriod = 65280;
    }
    return ENGINE_OK;
}

int ReadS3m(void* stream, uint8_t* block)
{
    auto* work = reinterpret_cast<Work*>(block);
    S3mSong song = {};
    song.stream = stream;
    song.base = TellStream(stream);
    ReadBlock(work->header, HEADER_SIZE, stream);
    return LoadBody(&song, work);
}

}  // namespace

int LoadS3m(void* stream)
{
    return LoadWithWork(stream, sizeof(Work), ReadS3m);
}

}  // namespace tessel
