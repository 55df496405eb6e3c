// What the tracker profile reads of an XM or IT instrument beyond the song
// model's instrument record: whole envelopes, a pitch envelope, the fade as the
// format means it, global volumes, and per sample its global volume, sustain
// loop and auto-vibrato. The records are packed little-endian, so the AM
// writer stores them as they are.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tessel/engine.h"

namespace tessel {

constexpr unsigned EXTRA_ENVELOPE_POINTS = 25;

// ExtraEnvelope::flags
constexpr uint8_t XENV_ON = 0x01;
constexpr uint8_t XENV_LOOP = 0x02;
constexpr uint8_t XENV_SUSTAIN = 0x04;
constexpr uint8_t XENV_CARRY = 0x08;
// The pitch envelope of an IT instrument that moves its filter's cutoff instead.
constexpr uint8_t XENV_FILTER = 0x10;

// InstrumentExtras::fadeRule: when a released note starts to fade.
constexpr uint8_t FADE_AT_KEY_OFF = 0;      // and is silent at once without a volume envelope
constexpr uint8_t FADE_AFTER_ENVELOPE = 1;  // at key-off only with no envelope or a looping one

// SampleExtras::sustainFlags
constexpr uint8_t SUSTAIN_LOOP = 0x01;
constexpr uint8_t SUSTAIN_PINGPONG = 0x02;

// SampleExtras::vibratoWaveform
enum AutoVibratoWave : uint8_t {
    WAVE_SINE = 0,
    WAVE_SQUARE = 1,
    WAVE_RAMP_DOWN = 2,
    WAVE_RAMP_UP = 3,
    WAVE_RANDOM = 4,
};
// SampleExtras::vibratoSweepKind: how the depth grows after a note starts.
constexpr uint8_t SWEEP_TICKS = 0;  // reaches the depth after `sweep` ticks
constexpr uint8_t SWEEP_RATE = 1;   // grows by sweep / 256 of a depth unit per tick

// InstrumentNotes::newNoteAction: what becomes of a channel's note when the
// channel starts another (the IT values).
constexpr uint8_t NNA_CUT = 0;
constexpr uint8_t NNA_CONTINUE = 1;
constexpr uint8_t NNA_NOTE_OFF = 2;
constexpr uint8_t NNA_NOTE_FADE = 3;
// InstrumentNotes::duplicateCheck: which of the channel's notes count as the
// new note's duplicates; duplicateAction: what they do then.
constexpr uint8_t DUPLICATE_OFF = 0;
constexpr uint8_t DUPLICATE_NOTE = 1;
constexpr uint8_t DUPLICATE_SAMPLE = 2;
constexpr uint8_t DUPLICATE_INSTRUMENT = 3;
constexpr uint8_t DUPLICATE_CUT = 0;
constexpr uint8_t DUPLICATE_NOTE_OFF = 1;
constexpr uint8_t DUPLICATE_NOTE_FADE = 2;

#pragma pack(push, 1)

struct ExtraEnvelope {
    uint8_t flags;
    uint8_t count;  // points used, 0..25
    uint8_t loopStart, loopEnd, sustainStart, sustainEnd;
    EnvelopePoint points[EXTRA_ENVELOPE_POINTS];  // values 0..64; pan and pitch 32 at centre
};

struct SampleExtras {
    uint8_t globalVolume;  // 0..64
    uint8_t sustainFlags;
    uint32_t sustainStart, sustainEnd;  // values, end exclusive
    uint8_t vibratoWaveform, vibratoSweepKind, vibratoSweep, vibratoDepth, vibratoRate;
};

// What an instrument's notes do when others start: saved in a chunk of its
// own, whose readers take the fields they know and zeros (cut, no check) for
// the rest, so fields are added at the end.
struct InstrumentNotes {
    uint8_t newNoteAction;    // NNA_*
    uint8_t duplicateCheck;   // DUPLICATE_OFF .. DUPLICATE_INSTRUMENT
    uint8_t duplicateAction;  // DUPLICATE_CUT .. DUPLICATE_NOTE_FADE
    uint8_t pan;              // NOTE_PAN_ON | 0..64: the pan each note sets
    int8_t pitchPanSeparation;  // -32..32: pan moves by (note - centre) * this / 8
    uint8_t pitchPanCentre;   // note 0..119
    uint8_t randomVolume;     // 0..100: each note's volume varies by up to this percentage
    uint8_t randomPan;        // 0..64: and its pan by up to this much
};
constexpr uint8_t NOTE_PAN_ON = 0x80;

struct InstrumentExtras {
    uint8_t slot;
    uint8_t sampleCount;   // as the instrument record's
    uint8_t globalVolume;  // 0..128
    uint8_t fadeRule;
    uint32_t fadeout;      // per tick against 16384
    ExtraEnvelope volume, pan, pitch;
    InstrumentNotes notes;  // not in the TRKI chunk's header
    // followed by sampleCount SampleExtras
};

#pragma pack(pop)

constexpr uint32_t INSTRUMENT_EXTRAS_SIZE = sizeof(InstrumentExtras);
constexpr uint32_t SAMPLE_EXTRAS_SIZE = sizeof(SampleExtras);
constexpr uint32_t INSTRUMENT_NOTES_SIZE = sizeof(InstrumentNotes);
// The header as the "TRKI" chunk stores it: everything before the notes.
constexpr uint32_t EXTRAS_CHUNK_HEADER_SIZE = offsetof(InstrumentExtras, notes);
static_assert(EXTRAS_CHUNK_HEADER_SIZE == 8 + 3 * 81 && SAMPLE_EXTRAS_SIZE == 15 &&
                  INSTRUMENT_NOTES_SIZE == 8,
              "extras records are file layouts");

inline SampleExtras* ExtrasSample(InstrumentExtras* extras, unsigned index)
{
    return reinterpret_cast<SampleExtras*>(reinterpret_cast<uint8_t*>(extras) +
                                           INSTRUMENT_EXTRAS_SIZE) + index;
}

inline uint32_t ExtrasSize(unsigned sampleCount)
{
    return INSTRUMENT_EXTRAS_SIZE + SAMPLE_EXTRAS_SIZE * sampleCount;
}

// Bytes of the "TRKI" chunk of an instrument with this many samples.
inline uint32_t ExtrasChunkSize(unsigned sampleCount)
{
    return EXTRAS_CHUNK_HEADER_SIZE + SAMPLE_EXTRAS_SIZE * sampleCount;
}

// Whether the notes are other than those of an instrument that sets none
// (cut, no duplicate check): only then does an AM file carry them.
bool HasNoteActions(const InstrumentNotes& notes);

// Allocates zeroed extras for the instrument in `slot` (full global volumes),
// replacing and freeing any the slot had. Null when the allocation fails.
InstrumentExtras* NewInstrumentExtras(unsigned slot, unsigned sampleCount);

// Brings every count, point index and value into range, so the passes that
// read them never index past a table; an envelope without points is off.
void ClampExtras(InstrumentExtras* extras);

// A sample with a sustain loop keeps, behind its values and their tail, a copy
// of its values up to the sustain loop's end with that loop's own tail: a held
// note plays the copy, a released one goes on in the sample itself.
// AddSustainCopy makes it (or clears a sustain loop that does not fit the
// values); ENGINE_OK or ERR_NO_SAMPLE_MEMORY.
int AddSustainCopy(SampleRecord* sample, SampleExtras* extras);
// Where the copy starts, in values from the sample's data.
uint32_t SustainCopyOffset(const SampleRecord* sample);
// The sample as the copy plays it: looping over the sustain loop.
SampleRecord SustainView(const SampleRecord* sample, const SampleExtras* extras);

// Detaches the extras of one slot (or of all, for -1); once no render can read
// them (the caller waits for that), FreeDetachedExtras releases them.
struct DetachedExtras {
    InstrumentExtras* records[128];
    unsigned count;
};
void DetachExtras(DetachedExtras* detached, int slot = -1);
void FreeDetachedExtras(DetachedExtras* detached);

}  // namespace tessel
