// Reads an AM module: the song model almost byte for byte, chunk by chunk.
// Every size a chunk declares must agree with what its fields describe; a file
// that disagrees, or whose values do not fit the model, is refused.
#include <cstring>

#include "formats/am_blocks.h"
#include "formats/extras.h"
#include "core/atomics.h"
#include "formats/loader.h"
#include "formats/playback.h"
#include "formats/samplefile_common.h"

namespace tessel {
namespace {

constexpr uint32_t MAIN_FIXED_SIZE = 73;
constexpr uint32_t INSTRUMENT_BODY_SIZE = INSTRUMENT_HEADER_SIZE - 8;
constexpr uint32_t SAMPLE_BODY_SIZE = SAMPLE_RECORD_SIZE - 8;
constexpr uint8_t KIND_NONE = 0, KIND_ROWS = 1, KIND_EVENTS = 2;

struct AmReader {
    void* stream;
    bool haveMain;
    uint8_t channels;
    uint8_t patternKind[256];
};

bool ReadExactly(void* buffer, uint32_t size, void* stream)
{
    return ReadBlock(buffer, size, stream) == size;
}

int ReadMain(AmReader* r, uint32_t size)
{
    uint8_t fields[MAIN_FIXED_SIZE];
    if (size < MAIN_FIXED_SIZE || !ReadExactly(fields, MAIN_FIXED_SIZE, r->stream))
        return ERR_NO_FORMAT;
    uint8_t channels = fields[65];
    // The pan table holds 64 channels. As with every loader, the effect voices
    // reserved leave the music the voices that remain; the song still loads.
    if (channels == 0 || channels > sizeof engine.song.channelPan ||
        size != MAIN_FIXED_SIZE + channels || fields[72] > 128)
        return ERR_NO_FORMAT;
    uint8_t pans[64];
    if (!ReadExactly(pans, channels, r->stream)) return ERR_NO_FORMAT;
    for (unsigned c = 0; c < channels; ++c) {
        if ((pans[c] & 0x7F) > 64) return ERR_NO_FORMAT;
    }
    SongHeader& song = engine.song;
    std::memcpy(song.songName, fields, 32);
    std::memcpy(song.songExtraText, fields + 32, 32);
    song.songFlags = fields[64];
    song.initialSpeed = fields[66];
    song.initialTempo = fields[67];
    song.minPeriod = Le16(fields + 68);
    song.maxPeriod = Le16(fields + 70);
    SetGlobalVolume(fields[72], 128);
    std::memcpy(song.channelPan, pans, channels);
    r->channels = channels;
    r->haveMain = true;
    return ENGINE_OK;
}

int ReadOrders(AmReader* r, uint32_t size)
{
    uint8_t last;
    if (size < 2 || !ReadExactly(&last, 1, r->stream) || size != last + 2u) return ERR_NO_FORMAT;
    uint8_t orders[256];
    if (!ReadExactly(orders, last + 1u, r->stream)) return ERR_NO_FORMAT;
    engine.song.lastOrder = last;
    std::memcpy(engine.song.orderList, orders, last + 1u);
    return ENGINE_OK;
}

// "PATT" stores the block's length minus one, "NOTE" the length itself.
int ReadPattern(AmReader* r, uint32_t size, bool rows)
{
    uint8_t fields[5];
    if (size < 5 || !ReadExactly(fields, 5, r->stream)) return ERR_NO_FORMAT;
    uint64_t length = Le32(fields + 1) + (rows ? 1ull : 0ull);
    if (length + 5 != size || length == 0) return ERR_NO_FORMAT;
    auto* block = static_cast<uint8_t*>(engine.hooks.allocate(static_cast<uint32_t>(length)));
    if (!block) return ERR_NO_PATTERN_MEMORY;
    uint32_t bytes = static_cast<uint32_t>(length);
    bool whole = ReadExactly(block, bytes, r->stream);
    uint32_t walked = rows ? WalkRowBlock(block, bytes, 64, nullptr, true)
                           : WalkEventBlock(block, bytes, 64, nullptr);
    if (!whole || walked != bytes) {
        engine.hooks.release(block);
        return ERR_NO_FORMAT;
    }
    uint8_t number = fields[0];
    engine.hooks.release(engine.song.patternTable[number]);
    engine.song.patternTable[number] = block;
    r->patternKind[number] = rows ? KIND_ROWS : KIND_EVENTS;
    return ENGINE_OK;
}

// One sample record of an instrument and the data behind it; `room` is what
// is left of the chunk.
int ReadInstrumentSample(AmReader* r, SampleRecord* sample, uint32_t* room)
{
    if (*room < SAMPLE_RECORD_SIZE || !ReadExactly(sample, SAMPLE_RECORD_SIZE, r->stream))
        return ERR_NO_FORMAT;
    sample->data = nullptr;
    bool wide = (sample->flags & SAMPLE_16BIT) != 0;
    // The sample reader reads a whole ring for a stream buffer, else the length.
    uint32_t values = (sample->loadFlags & LOAD_STREAM_BUFFER) ? 65536 : sample->length;
    uint64_t bytes = static_cast<uint64_t>(values) * (wide ? 2 : 1);
    if (bytes > *room - SAMPLE_RECORD_SIZE || !SampleDataFits(values, wide) ||
        (bytes && sample->chunkSize != SAMPLE_BODY_SIZE + bytes))
        return ERR_NO_FORMAT;
    int result = ReadSampleData(sample, r->stream);
    if (result != ENGINE_OK) return result;
    *room -= SAMPLE_RECORD_SIZE + static_cast<uint32_t>(bytes);
    return ENGINE_OK;
}

int ReadInstrument(AmReader* r, uint32_t size)
{
    uint8_t body[INSTRUMENT_BODY_SIZE];
    if (size < INSTRUMENT_BODY_SIZE || !ReadExactly(body, INSTRUMENT_BODY_SIZE, r->stream))
        return ERR_NO_FORMAT;
    unsigned slot = body[1];
    unsigned count = body[offsetof(InstrumentRecord, sampleCount) - 8];
    if (slot > 127) return ERR_NO_FORMAT;
    InstrumentRecord* instrument = NewInstrument(slot, count);
    if (!instrument) return ERR_NO_MEMORY;
    // The new record keeps its own magic and size; the rest is the file's.
    std::memcpy(reinterpret_cast<uint8_t*>(instrument) + 8, body, INSTRUMENT_BODY_SIZE);
    uint32_t room = size - INSTRUMENT_BODY_SIZE;
    for (unsigned k = 0; k < count; ++k) {
        int result = ReadInstrumentSample(r, InstrumentSample(instrument, k), &room);
        if (result != ENGINE_OK) return result;
    }
    return room == 0 ? ENGINE_OK : ERR_NO_FORMAT;
}

int SkipChunk(void* stream, uint32_t size)
{
    if (size > 0x7FFFFFFF) return ERR_NO_FORMAT;
    return size == 0 || SeekStream(stream, static_cast<int32_t>(size), 1) == 0 ? ENGINE_OK
                                                                              : ERR_NO_FORMAT;
}

// "PLAY": the profile and the kind of file the song came from; bytes after
// them are for later fields and passed over.
int ReadPlayback(AmReader* r, uint32_t size)
{
    uint8_t fields[AM_PLAYBACK_SIZE];
    if (size < AM_PLAYBACK_SIZE || !ReadExactly(fields, AM_PLAYBACK_SIZE, r->stream) ||
        fields[0] > PROFILE_TRACKER)
        return ERR_NO_FORMAT;
    SetSongPlayback(fields[0], fields[1]);
    return SkipChunk(r->stream, size - AM_PLAYBACK_SIZE);
}

// "TRKI": the tracker extras of an instrument read before it, with as many
// samples. A song that does not play from extras passes them over.
int ReadInstrumentExtras(AmReader* r, uint32_t size)
{
    if (!SongPlays(PLAY_INSTRUMENT_EXTRAS)) return SkipChunk(r->stream, size);
    uint8_t head[2];
    if (size < EXTRAS_CHUNK_HEADER_SIZE || !ReadExactly(head, 2, r->stream)) return ERR_NO_FORMAT;
    const unsigned slot = head[0], count = head[1];
    InstrumentRecord* instrument = slot < 128 ? engine.song.instrumentTable[slot] : nullptr;
    if (!instrument || instrument->sampleCount != count || size != ExtrasChunkSize(count))
        return ERR_NO_FORMAT;
    InstrumentExtras* extras = NewInstrumentExtras(slot, count);
    if (!extras) return ERR_NO_MEMORY;
    if (!ReadExactly(reinterpret_cast<uint8_t*>(extras) + 2, EXTRAS_CHUNK_HEADER_SIZE - 2, r->stream) ||
        !ReadExactly(reinterpret_cast<uint8_t*>(ExtrasSample(extras, 0)), SAMPLE_EXTRAS_SIZE * count,
                     r->stream))
        return ERR_NO_FORMAT;
    ClampExtras(extras);
    for (unsigned k = 0; k < count; ++k) {
        int result = AddSustainCopy(InstrumentSample(instrument, k), ExtrasSample(extras, k));
        if (result != ENGINE_OK) return result;
    }
    return ENGINE_OK;
}

// "TRKN": the note actions of an instrument whose extras came before; fields
// this reader does not know are passed over, and those a file lacks stay off.
int ReadInstrumentNotes(AmReader* r, uint32_t size)
{
    if (!SongPlays(PLAY_INSTRUMENT_EXTRAS)) return SkipChunk(r->stream, size);
    uint8_t slot;
    if (size < 1 || !ReadExactly(&slot, 1, r->stream)) return ERR_NO_FORMAT;
    InstrumentExtras* extras = slot < 128 ? engine.instrumentExtras[slot] : nullptr;
    if (!extras) return ERR_NO_FORMAT;
    const uint32_t known = size - 1 < INSTRUMENT_NOTES_SIZE ? size - 1 : INSTRUMENT_NOTES_SIZE;
    if (!ReadExactly(reinterpret_cast<uint8_t*>(&extras->notes), known, r->stream)) return ERR_NO_FORMAT;
    ClampExtras(extras);
    return SkipChunk(r->stream, size - 1 - known);
}

int ReadTrackerSongValues(AmReader* r, uint32_t size)
{
    uint8_t values[AM_SONG_VALUES_MAX];
    if (!r->haveMain || size > sizeof values || !ReadExactly(values, size, r->stream)) return ERR_NO_FORMAT;
    return ReadSongValues(values, size, r->channels);
}

// "TRKF": a song that does not play filters passes them over.
int ReadTrackerFilterValues(AmReader* r, uint32_t size)
{
    if (!SongPlays(PLAY_RESONANT_FILTERS)) return SkipChunk(r->stream, size);
    uint8_t values[AM_FILTER_VALUES_MAX];
    if (size > sizeof values || !ReadExactly(values, size, r->stream)) return ERR_NO_FORMAT;
    return ReadFilterValues(values, size);
}

int ReadChunk(AmReader* r, const uint8_t* id, uint32_t size)
{
    if (std::memcmp(id, "MAIN", 4) == 0) return ReadMain(r, size);
    if (std::memcmp(id, "ORDR", 4) == 0) return ReadOrders(r, size);
    if (std::memcmp(id, "PATT", 4) == 0) return ReadPattern(r, size, true);
    if (std::memcmp(id, "NOTE", 4) == 0) return ReadPattern(r, size, false);
    if (std::memcmp(id, "INST", 4) == 0) return ReadInstrument(r, size);
    if (std::memcmp(id, "PLAY", 4) == 0) return ReadPlayback(r, size);
    if (std::memcmp(id, "TRKI", 4) == 0) return ReadInstrumentExtras(r, size);
    if (std::memcmp(id, "TRKS", 4) == 0) return ReadTrackerSongValues(r, size);
    if (std::memcmp(id, "TRKF", 4) == 0) return ReadTrackerFilterValues(r, size);
    if (std::memcmp(id, "TRKN", 4) == 0) return ReadInstrumentNotes(r, size);
    return SkipChunk(r->stream, size);
}

// The blocks are played by the encoding the song flags name, on the channels
// the song has: a block of the other kind or naming another channel is refused,
// and so is a second command in a song that plays classic.
bool PatternsFitSong(const AmReader* r)
{
    bool rowPacked = (engine.song.songFlags & SONG_ROW_PATTERNS) != 0;
    for (unsigned number = 0; number < 256; ++number) {
        uint8_t kind = r->patternKind[number];
        if (kind == KIND_NONE) continue;
        if (kind != (rowPacked ? KIND_ROWS : KIND_EVENTS)) return false;
        const uint8_t* block = engine.song.patternTable[number];
        const bool tracker = engine.playback.profile == PROFILE_TRACKER;
        uint32_t length = rowPacked ? WalkRowBlock(block, 0xFFFFFFFFu, r->channels, nullptr, tracker)
                                    : WalkEventBlock(block, 0xFFFFFFFFu, r->channels, nullptr);
        if (length == 0) return false;
    }
    return true;
}

}  // namespace

int LoadAm(void* stream)
{
    uint8_t header[12];
    if (!ReadExactly(header, 12, stream) || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "AMFF", 4) != 0)
        return ERR_NO_FORMAT;
    uint32_t size = Le32(header + 4);
    if (size < 4) return ERR_NO_FORMAT;
    uint32_t left = size - 4;
    AmReader r{};
    r.stream = stream;
    while (left >= 8) {
        uint8_t chunk[8];
        // A file cut at a chunk boundary keeps what came before the cut.
        if (!ReadExactly(chunk, 8, stream)) break;
        uint32_t chunkSize = Le32(chunk + 4);
        left -= 8;
        if (chunkSize > left || chunkSize > StreamBytesLeft(stream)) return ERR_NO_FORMAT;
        int result = ReadChunk(&r, chunk, chunkSize);
        if (result != ENGINE_OK) return result;
        left -= chunkSize;
    }
    // Without "MAIN" there is no song to play, and nothing could release the rest.
    if (!r.haveMain || !PatternsFitSong(&r)) return ERR_NO_FORMAT;
    StoreRelease(engine.song.channelCount, r.channels);
    return ENGINE_OK;
}

}  // namespace tessel
