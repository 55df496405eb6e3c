// Writes the loaded song as an AM module: "MAIN", "ORDR", "PLAY" unless the song
// plays classic, one pattern chunk per pattern, one "INST" per instrument the
// patterns use, then a "TRKI" for each of those with tracker extras (and a
// "TRKN" after it where its notes have actions). With no
// stream the same walk only counts the bytes.
#include <cstring>

#include "core/render_gate.h"
#include "core/stream.h"
#include "formats/am_blocks.h"
#include "formats/extras.h"
#include "formats/loader.h"

namespace tessel {
namespace {

constexpr unsigned LAST_SAVED_PATTERN = 253;  // 254 and 255 are order-list markers
constexpr uint32_t INSTRUMENT_BODY_SIZE = INSTRUMENT_HEADER_SIZE - 8;

struct AmWriter {
    void* stream;  // null: count only
    uint64_t total;
    bool ok;
};

void Put(AmWriter* w, const void* bytes, uint32_t size)
{
    if (w->stream && size && engine.hooks.write(bytes, 1, size, w->stream) != size) w->ok = false;
    w->total += size;
}

void PutByte(AmWriter* w, uint8_t value)
{
    Put(w, &value, 1);
}

void PutLe16(AmWriter* w, uint16_t value)
{
    uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    Put(w, bytes, 2);
}

void PutLe32(AmWriter* w, uint32_t value)
{
    uint8_t bytes[4];
    for (int k = 0; k < 4; ++k) bytes[k] = static_cast<uint8_t>(value >> (8 * k));
    Put(w, bytes, 4);
}

void PutChunkHeader(AmWriter* w, const char* id, uint32_t size)
{
    Put(w, id, 4);
    PutLe32(w, size);
}

void PutMain(AmWriter* w)
{
    const SongHeader& song = engine.song;
    uint8_t channels = song.channelCount;
    PutChunkHeader(w, "MAIN", 73u + channels);
    Put(w, song.songName, 32);
    Put(w, song.songExtraText, 32);
    PutByte(w, song.songFlags);
    PutByte(w, channels);
    PutByte(w, song.initialSpeed);
    PutByte(w, song.initialTempo);
    PutLe16(w, song.minPeriod);
    PutLe16(w, song.maxPeriod);
    PutByte(w, song.globalVolume);
    Put(w, song.channelPan, channels);
}

void PutOrders(AmWriter* w)
{
    const SongHeader& song = engine.song;
    PutChunkHeader(w, "ORDR", song.lastOrder + 2u);
    PutByte(w, song.lastOrder);
    Put(w, song.orderList, song.lastOrder + 1u);
}

void PutPlayback(AmWriter* w)
{
    if (engine.playback.profile == PROFILE_CLASSIC) return;
    PutChunkHeader(w, "PLAY", AM_PLAYBACK_SIZE);
    PutByte(w, engine.playback.profile);
    PutByte(w, engine.playback.sourceFormat);
    if (const uint32_t size = SongValuesSize()) {
        uint8_t values[AM_SONG_VALUES_MAX];
        SongValuesBytes(values);
        PutChunkHeader(w, "TRKS", size);
        Put(w, values, size);
    }
    if (const uint32_t size = FilterValuesSize()) {
        uint8_t values[AM_FILTER_VALUES_MAX];
        FilterValuesBytes(values);
        PutChunkHeader(w, "TRKF", size);
        Put(w, values, size);
    }
}

void PutPatterns(AmWriter* w, uint8_t* used)
{
    bool rowPacked = (engine.song.songFlags & SONG_ROW_PATTERNS) != 0;
    for (unsigned number = 0; number <= LAST_SAVED_PATTERN; ++number) {
        const uint8_t* block = engine.song.patternTable[number];
        if (!block) continue;
        // Blocks in the model are well formed: the walks need no size bound.
        uint32_t length = rowPacked ? WalkRowBlock(block, 0xFFFFFFFFu, 64, used, true)
                                    : WalkEventBlock(block, 0xFFFFFFFFu, 64, used);
        PutChunkHeader(w, rowPacked ? "PATT" : "NOTE", length + 5);
        PutByte(w, static_cast<uint8_t>(number));
        // A row-packed chunk stores its length minus one, an event chunk the length.
        PutLe32(w, rowPacked ? length - 1 : length);
        Put(w, block, length);
    }
}

uint32_t SampleDataBytes(const SampleRecord* sample)
{
    if (sample->length == 0 || !sample->data) return 0;
    return sample->length * ((sample->flags & SAMPLE_16BIT) ? 2u : 1u);
}

void PutInstrument(AmWriter* w, InstrumentRecord* instrument)
{
    unsigned count = instrument->sampleCount;
    uint32_t dataBytes = 0;
    for (unsigned k = 0; k < count; ++k) dataBytes += SampleDataBytes(InstrumentSample(instrument, k));
    uint8_t header[INSTRUMENT_HEADER_SIZE];
    std::memcpy(header, instrument, sizeof header);
    // The chunk's size is the record's size field grown by the data it carries.
    uint32_t body = INSTRUMENT_BODY_SIZE + SAMPLE_RECORD_SIZE * count + dataBytes;
    std::memcpy(header + 4, &body, 4);
    Put(w, header, sizeof header);
    for (unsigned k = 0; k < count; ++k) {
        const SampleRecord* sample = InstrumentSample(instrument, k);
        uint32_t bytes = SampleDataBytes(sample);
        uint8_t record[SAMPLE_RECORD_SIZE];
        std::memcpy(record, sample, sizeof record);
        uint32_t size = sample->chunkSize + bytes;
        std::memcpy(record + 4, &size, 4);
        std::memset(record + 56, 0, 8);  // the data pointer means nothing in a file
        Put(w, record, sizeof record);
        if (bytes) Put(w, sample->data, bytes);
    }
}

}  // namespace

uint32_t SaveModule(void* stream, uint32_t flags, uint32_t memoryLength)
{
    if (engine.song.channelCount == 0) return 0;  // no song, nothing to save
    AmWriter w{nullptr, 0, true};
    uint32_t start = 0;
    if (stream) {
        // The stream hooks are the application's thread's.
        if (InsideRender() || MemoryWithoutLength(flags, memoryLength)) return 0;
        w.stream = SelectStream(stream, flags, memoryLength);
        start = TellStream(w.stream);
    }
    Put(&w, "RIFF", 4);
    PutLe32(&w, 0);  // patched below
    Put(&w, "AMFF", 4);
    PutMain(&w);
    PutOrders(&w);
    PutPlayback(&w);
    uint8_t used[128] = {};
    PutPatterns(&w, used);
    for (unsigned slot = 0; slot < 128; ++slot) {
        InstrumentRecord* instrument = engine.song.instrumentTable[slot];
        if (used[slot] && instrument && std::memcmp(instrument->magic, "INST", 4) == 0)
            PutInstrument(&w, instrument);
    }
    // After the instruments, so the reader finds the record each belongs to.
    for (unsigned slot = 0; slot < 128; ++slot) {
        const InstrumentRecord* instrument = engine.song.instrumentTable[slot];
        InstrumentExtras* extras = engine.instrumentExtras[slot];
        if (!used[slot] || !instrument || !extras || std::memcmp(instrument->magic, "INST", 4) != 0)
            continue;
        PutChunkHeader(&w, "TRKI", ExtrasChunkSize(extras->sampleCount));
        Put(&w, extras, EXTRAS_CHUNK_HEADER_SIZE);
        Put(&w, ExtrasSample(extras, 0), SAMPLE_EXTRAS_SIZE * extras->sampleCount);
        if (!HasNoteActions(extras->notes)) continue;
        PutChunkHeader(&w, "TRKN", 1 + INSTRUMENT_NOTES_SIZE);
        PutByte(&w, static_cast<uint8_t>(slot));
        Put(&w, &extras->notes, INSTRUMENT_NOTES_SIZE);
    }
    if (w.total > 0xFFFFFFFFu) return 0;
    uint32_t total = static_cast<uint32_t>(w.total);
    if (w.stream) {
        AmWriter patch{w.stream, 0, true};
        if (SeekStream(w.stream, static_cast<int32_t>(start + 4), 0) != 0) return 0;
        PutLe32(&patch, total - 8);
        if (SeekStream(w.stream, static_cast<int32_t>(start + total), 0) != 0 || !patch.ok)
            return 0;
    }
    return w.ok ? total : 0;
}

}  // namespace tessel
