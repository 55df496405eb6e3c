// What every module loader shares: the stream helpers, the instrument and pattern
// builders, the cell emitter and the sample reader. Loaders reach memory and bytes
// only through engine.hooks.
#pragma once

#include "tessel/engine.h"

namespace tessel {

// One entry per format: reads the module at the stream's current position into
// the song model. Returns a result code.
using ModuleLoader = int (*)(void* stream);

int LoadMtm(void* stream);
int LoadFar(void* stream);
int LoadIt(void* stream);
int LoadAm(void* stream);
int LoadS3m(void* stream);
int LoadPtm(void* stream);
int LoadUlt(void* stream);
int LoadXm(void* stream);
int Load669(void* stream);
int LoadStm(void* stream);
int LoadMod(void* stream);

// The MOD family's speed command: below 0x20 a speed, from 0x20 a tempo. The
// original engine takes 0x20 as speed 32; with wide speeds it is tempo 32.
unsigned ModSpeedEffect(unsigned effect, unsigned param);

// Little-endian and big-endian field readers over a byte buffer.
inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// Reads up to `size` bytes; the bytes not read are zeroed. Returns the bytes read.
uint32_t ReadBlock(void* buffer, uint32_t size, void* stream);
// Seeks through the hooks; 0 on success.
int SeekStream(void* stream, int32_t offset, int origin);
uint32_t TellStream(void* stream);

// Allocates an instrument record for `sampleCount` samples, zeroes it, writes
// magic, size and slot, and places it in instrumentTable[slot]. Null when the
// allocation fails (the loader returns ERR_NO_MEMORY).
InstrumentRecord* NewInstrument(unsigned slot, unsigned sampleCount);

// A pattern being built in a block of the largest size for its rows.
struct PatternWriter {
    uint8_t* block;
    uint32_t used;
    uint32_t capacity;
    unsigned channelLimit;  // entries for channels at or above it are dropped
    unsigned rowsLeft;      // rows not yet ended; their terminators are kept free
};

// Allocates the block and writes rows - 1. ERR_NO_PATTERN_MEMORY on failure,
// ERR_NO_FORMAT for a row count outside 1..256. The writer always leaves a
// well-formed block: an entry that would crowd out the terminators of the rows
// still to come is dropped, surplus rows are ignored, and FinishPattern ends the
// rows a loader left open.
int BeginPattern(PatternWriter* writer, unsigned rows, unsigned channelLimit = 32);
// The cell emitter. `volume` < 0 means no volume.
void EmitCell(PatternWriter* writer, unsigned channel, unsigned effect, unsigned param,
              unsigned instrument, unsigned note, int volume);
// A cell's second command: its effect plays beside the cell's own on the same
// ticks (a volume-column command beside an effect, a format's two commands per
// cell). Call it before the cell's EmitCell; the row reader takes it before the
// cell's note. Written only in songs of the tracker profile.
void EmitSecondCommand(PatternWriter* writer, unsigned channel, unsigned effect, unsigned param);
void EndRow(PatternWriter* writer);
// Shrinks the block to its length and stores it as pattern `number`.
void FinishPattern(PatternWriter* writer, unsigned number);
// Frees a pattern that is not finished (a loader bailing out).
void DiscardPattern(PatternWriter* writer);

// What one load gathers while its loader runs, for the steps that finish the
// song: LoadModule clears it before each loader, so nothing of an earlier load
// carries over into the next.
struct LoadRecord {
    int highestChannel;  // the highest channel that received an entry, or -1
    bool levelGiven;     // the loader gave the song's mix level
};
// The record of the load under way (formats/loader_frame.cpp).
LoadRecord& CurrentLoad();
// Clears it; LoadModule does it before it runs a loader.
void StartLoadRecord();

// The highest channel that received an entry since the load began, or -1.
int HighestChannel();

// Runs a loader's reading with one work block of `size` bytes from the hooks,
// released whatever the result. ERR_NO_MEMORY when the block cannot be had.
int LoadWithWork(void* stream, uint32_t size, int (*read)(void* stream, uint8_t* work));

// The song title from a format's title field of `size` bytes: at most 32 are
// kept and the rest of the field is cleared, so nothing of an earlier song's
// title stays behind.
void SetSongName(const uint8_t* title, uint32_t size);

// A format's global volume on its own scale 0..`fullScale`, brought into the
// model's 0..128. Values beyond the format's full scale play at full volume, as
// they do in the format's trackers.
void SetGlobalVolume(unsigned value, unsigned fullScale);

// The mixing volume a file stores, on the model's 0..64 (formats/mix_level.cpp):
// a song whose loader gives none plays at its format's own level.
void SetMixLevel(unsigned level);
// The level of a MOD of `channels` channels.
unsigned ChannelShareLevel(unsigned channels);
// After a load: the level of a song whose loader gave none. An AM file keeps
// the level it stores, or plays at full level as it did before it stored one.
void FinishMixLevel(uint8_t loadedFrom);

// Where the song plays PLAY_SKIP_MISSING_PATTERNS, makes each order up to the
// last that names a pattern the file does not store a skip marker.
void SkipMissingPatterns();

// The song's last order from the first `count` entries of its list: the one
// before the first end marker, or where the song plays PLAY_ORDERS_PAST_END the
// last that is no end marker, so that the tunes after a marker stay reachable
// (the song from its start still ends at the marker). 255 for an empty list.
void SetLastOrder(unsigned count);

// The closing fields of a song read from a tracker format: its flags, the period
// limits of the Amiga range, and the channel count from the entries written.
void FinishTrackerSong(uint8_t songFlags);

// The values behind a sample's last one that the mixer may read, and their
// filling: the loop continued (backwards first for ping-pong), or silence.
uint32_t TailValues(const SampleRecord* sample);
void FillTail(uint8_t* data, const SampleRecord* sample, uint32_t tail, unsigned width);

// Reads and converts the data of a sample whose header fields are filled in;
// the stream stands at the first byte of the data. ENGINE_OK or ERR_NO_SAMPLE_MEMORY.
int ReadSampleData(SampleRecord* sample, void* stream);

}  // namespace tessel
