// The pieces every module loader shares: stream helpers, instrument records and
// the row-packed pattern writer with its cell emitter.
#include <cstring>

#include "formats/loader.h"
#include "core/atomics.h"
#include "formats/playback.h"
#include "formats/song.h"
#include "sequencer/rows.h"

namespace tessel {
namespace {

// Turns what a module loader reads into instrument records and packed pattern blocks, keeping both
// well-formed when the file is short or a row is overfull. A loader calls BeginPattern, emits each
// row's cells and closes it with EndRow, then calls FinishPattern, which hands the block to the
// song's pattern table. Both emitters raise the highest channel in this shared record, from which
// FinishTrackerSong takes the channel count, so it must run after the patterns are written.
LoadRecord currentLoad = {-1, false};

// Descriptor, parameter, effect, instrument, note and volume, one byte each.
constexpr unsigned MAX_ENTRY_SIZE = 6;

}  // namespace

uint32_t ReadBlock(void* buffer, uint32_t size, void* stream)
{
    uint32_t got = size ? engine.hooks.read(buffer, 1, size, stream) : 0;
    // Capped so that the subtraction in the next step cannot wrap round.
    if (got > size) got = size;
    std::memset(static_cast<uint8_t*>(buffer) + got, 0, size - got);
    return got;
}

int SeekStream(void* stream, int32_t offset, int origin)
{
    return engine.hooks.seek(stream, offset, origin);
}

uint32_t TellStream(void* stream)
{
    return engine.hooks.tell(stream);
}

InstrumentRecord* NewInstrument(unsigned slot, unsigned sampleCount)
{
    // The sample count is stored in one byte, hence the limit of 255.
    if (slot >= 128 || sampleCount > 255) return nullptr;
    uint32_t size = INSTRUMENT_HEADER_SIZE + SAMPLE_RECORD_SIZE * sampleCount;
    auto* instrument = static_cast<InstrumentRecord*>(engine.hooks.allocate(size));
    if (!instrument) return nullptr;
    std::memset(static_cast<void*>(instrument), 0, size);
    std::memcpy(instrument->magic, "INST", 4);
    instrument->recordSize = size - 8;
    instrument->slot = static_cast<uint8_t>(slot);
    instrument->sampleCount = static_cast<uint8_t>(sampleCount);
    // A file that names a slot twice must not leak the first record.
    InstrumentRecord*& entry = engine.song.instrumentTable[slot];
    // The new record is already allocated here, so a failed allocation leaves the old one in
    // place. An entry without the magic is overwritten but not freed.
    if (entry && std::memcmp(entry->magic, "INST", 4) == 0) FreeInstrument(entry);
    entry = instrument;
    return instrument;
}

int BeginPattern(PatternWriter* writer, unsigned rows, unsigned channelLimit)
{
    // Set before the checks, so that after a failed start the null block makes the emitters,
    // EndRow and FinishPattern do nothing.
    writer->block = nullptr;
    writer->used = 0;
    writer->capacity = 0;
    writer->rowsLeft = 0;
    writer->channelLimit = channelLimit < 32 ? channelLimit : 32;
    if (rows < 1 || rows > 256) return ERR_NO_FORMAT;
    uint32_t capacity = PatternBlockMaxSize(rows);
    writer->block = static_cast<uint8_t*>(engine.hooks.allocate(capacity));
    if (!writer->block) return ERR_NO_PATTERN_MEMORY;
    writer->capacity = capacity;
    // Stored less one so that 256 rows fit a byte, as 255.
    writer->block[0] = static_cast<uint8_t>(rows - 1);
    writer->used = 1;
    writer->rowsLeft = rows;
    return ENGINE_OK;
}

void EmitCell(PatternWriter* writer, unsigned channel, unsigned effect, unsigned param,
              unsigned instrument, unsigned note, int volume)
{
    if (!writer->block || writer->rowsLeft == 0) return;
    // Room is tested for the largest entry plus one terminator per open row, before the real size
    // is known. With capacity 100, 90 used and 5 rows left, 90 + 6 + 5 = 101 drops the cell.
    if (writer->used + MAX_ENTRY_SIZE + writer->rowsLeft > writer->capacity) return;
    uint8_t* entry = writer->block + writer->used;
    // The low five bits hold the channel, the top three tell which fields follow. Channel 3 with
    // instrument 5, note 60, volume 64 and no effect becomes 0x63, 5, 60, 64.
    uint8_t descriptor = static_cast<uint8_t>(channel & 0x1F);
    unsigned size = 1;
    if (effect != 0 || param != 0) {
        entry[size++] = static_cast<uint8_t>(param);
        entry[size++] = static_cast<uint8_t>(effect);
        descriptor |= 0x80;
    }
    if (instrument != 0 || note != 0) {
        entry[size++] = static_cast<uint8_t>(instrument);
        entry[size++] = static_cast<uint8_t>(note);
        descriptor |= 0x40;
    }
    if (volume >= 0) {
        entry[size++] = static_cast<uint8_t>(volume);
        descriptor |= 0x20;
    }
    entry[0] = descriptor;
    // Nothing counts until `used` advances, so the next entry overwrites a dropped one. An empty
    // cell must go: on channel 0 its descriptor would be 0, the row terminator.
    if ((descriptor & 0xE0) == 0 || channel >= writer->channelLimit) return;
    writer->used += size;
    if (static_cast<int>(channel) > currentLoad.highestChannel) currentLoad.highestChannel = static_cast<int>(channel);
}

void EmitSecondCommand(PatternWriter* writer, unsigned channel, unsigned effect, unsigned param)
{
    if (!writer->block || writer->rowsLeft == 0 || (effect == 0 && param == 0)) return;
    if (engine.playback.profile != PROFILE_TRACKER || channel >= writer->channelLimit) return;
    if (writer->used + ROW_SECOND_COMMAND_SIZE + writer->rowsLeft > writer->capacity) return;
    uint8_t* entry = writer->block + writer->used;
    entry[0] = ROW_SECOND_COMMAND;
    entry[1] = static_cast<uint8_t>(channel);
    entry[2] = static_cast<uint8_t>(param);
    entry[3] = static_cast<uint8_t>(effect);
    writer->used += ROW_SECOND_COMMAND_SIZE;
    // Counted here too, since the cell itself may turn out empty and be dropped by EmitCell.
    if (static_cast<int>(channel) > currentLoad.highestChannel) currentLoad.highestChannel = static_cast<int>(channel);
}

void EndRow(PatternWriter* writer)
{
    if (!writer->block || writer->rowsLeft == 0) return;
    // Needs no room check, because the emitters keep this byte free.
    writer->block[writer->used++] = 0;
    --writer->rowsLeft;
}

void FinishPattern(PatternWriter* writer, unsigned number)
{
    if (!writer->block) return;
    while (writer->rowsLeft) EndRow(writer);
    if (number > 255) {
        DiscardPattern(writer);
        return;
    }
    auto* shrunk = static_cast<uint8_t*>(engine.hooks.resize(writer->block, writer->used));
    // A shrink that fails leaves the larger block valid.
    uint8_t* block = shrunk ? shrunk : writer->block;
    uint8_t*& entry = engine.song.patternTable[number];
    // A pattern number used twice keeps the later block.
    engine.hooks.release(entry);
    entry = block;
    // The table owns the block now; later calls on this writer must not touch it.
    writer->block = nullptr;
}

void DiscardPattern(PatternWriter* writer)
{
    engine.hooks.release(writer->block);
    writer->block = nullptr;
}

unsigned ModSpeedEffect(unsigned effect, unsigned param)
{
    return effect == SetSpeedTempo && param == 0x20 && SongPlays(PLAY_WIDE_SPEED) ? unsigned{SetTempo} : effect;
}

LoadRecord& CurrentLoad()
{
    return currentLoad;
}

void StartLoadRecord()
{
    currentLoad = {-1, false};
}

int HighestChannel()
{
    return currentLoad.highestChannel;
}

int LoadWithWork(void* stream, uint32_t size, int (*read)(void* stream, uint8_t* work))
{
    auto* work = static_cast<uint8_t*>(engine.hooks.allocate(size));
    if (!work) return ERR_NO_MEMORY;
    int result = read(stream, work);
    engine.hooks.release(work);
    return result;
}

void SetSongName(const uint8_t* title, uint32_t size)
{
    char* name = engine.song.songName;
    uint32_t kept = size < sizeof engine.song.songName ? size : sizeof engine.song.songName;
    std::memset(name, 0, sizeof engine.song.songName);
    std::memcpy(name, title, kept);
}

void SetGlobalVolume(unsigned value, unsigned fullScale)
{
    unsigned clamped = value < fullScale ? value : fullScale;
    // Played apart from the music volume, which stays the application's.
    if (SongPlays(PLAY_SONG_VOLUMES)) {
        // Multiplied first to keep precision: 48 of 64 gives 48 * 128 / 64 = 96. The full scale
        // must not be 0.
        engine.trackerSong.initialGlobalVolume = static_cast<uint8_t>(clamped * 128 / fullScale);
        return;
    }
    // Through the volume call: the tick's fade step reads and writes the field,
    // and a fade left under way would carry the song's volume off.
    SetMusicVolume(clamped * 128 / fullScale, 0);
}

void SkipMissingPatterns()
{
    if (!SongPlays(PLAY_SKIP_MISSING_PATTERNS)) return;
    SongHeader& song = engine.song;
    // Needs the last order set and the patterns stored beforehand. Entries of 254 and 255 are
    // markers and stay as they are.
    for (unsigned o = 0; o <= song.lastOrder; ++o)
        if (song.orderList[o] < 254 && song.patternTable[song.orderList[o]] == nullptr) song.orderList[o] = 254;
}

void SetLastOrder(unsigned count)
{
    SongHeader& song = engine.song;
    if (count > 256) count = 256;
    unsigned length = 0;
    if (SongPlays(PLAY_ORDERS_PAST_END)) {
        // For the list 0, 1, 255, 2, 255 this gives length 4 and last order 3; the other branch
        // stops at the first 255, with length 2 and last order 1.
        for (unsigned o = 0; o < count; ++o)
            if (song.orderList[o] != 255) length = o + 1;
    } else {
        while (length < count && song.orderList[length] != 255) ++length;
    }
    // Length 0 wraps to 255 in the cast.
    song.lastOrder = static_cast<uint8_t>(length - 1);
}

void FinishTrackerSong(uint8_t songFlags)
{
    engine.song.songFlags = songFlags;
    engine.song.minPeriod = 1814;
    engine.song.maxPeriod = 13696;
    // Stored last with release order, so a thread that acquires the count also sees the flags and
    // limits above. Highest channel 7 gives 8, and -1 gives 0.
    StoreRelease(engine.song.channelCount, static_cast<uint8_t>(HighestChannel() + 1));
}

}  // namespace tessel
