// Inside the mixer: the routine families, the tables they read, and the pieces
// the two render passes and the echo share.
#pragma once

#include "tessel/engine.h"

namespace tessel {

// How a piece's frames reach the accumulators. The first voice a pass mixes
// stores them over whatever the buffer held, which spares the pass clearing it
// first; every later voice adds. A pass that no voice stored into is cleared.
enum MixWrite : uint8_t { MIX_WRITE_ADD = 0, MIX_WRITE_STORE = 1 };

// A volume step of the per-side gains.
constexpr uint32_t GAIN_STEP = 512;

// One piece of one voice as the per-voice routine sees it.
struct MixPiece {
    const void* data;
    uint32_t position;
    uint16_t fraction;  // 16-bit position fraction
    uint32_t step;      // 16.16 frames; the interpolation weights use bits 8..15
    // Per-side gains in 512ths of a volume step (0..32768, 512 * 64 at full):
    // the classic rules give whole steps, the tracker profile the fractions
    // in between.
    uint16_t left;
    uint16_t right;
    bool sixteenBit;
    bool interpolate;
    bool surround;
    MixWrite write;
    // Over a ramp (MixFamily::mixRamp): each side's gain at the first frame in
    // 16.16, and what it moves by a frame.
    uint32_t rampLeft, rampRight;
    int32_t rampLeftStep, rampRightStep;
};

// Adds (or stores, as the piece says) `frames` frames of the piece at
// `accumulators`; returns the address after them.
using MixVoiceRoutine = uint8_t* (*)(const MixPiece& piece, uint8_t* accumulators, uint32_t frames);
// Converts `samples` accumulators to output samples.
using ConvertRoutine = void (*)(const uint8_t* mix, uint8_t* out, uint32_t samples);
// Stores `samples` output samples (pre-rendered music) as accumulators.
using ReadBackRoutine = void (*)(const uint8_t* in, uint8_t* mix, uint32_t samples);
struct MixFamily {
    MixVoiceRoutine mixVoice;
    ConvertRoutine convert[2];    // by output width: 8-bit, 16-bit
    ReadBackRoutine readBack[2];
    uint32_t accumulatorBytes;  // 4 wide, 2 packed (already the 16-bit output samples)
    uint32_t channels;
    int32_t silence;            // accumulator value of silence
    // mixVoice with the gains of the piece's ramp, moving frame by frame.
    MixVoiceRoutine mixRamp;
};

// Row gains of the volume tables: 1024 per step, the top row just short of 65536.
constexpr int32_t RowGain(unsigned row) { return row >= 64 ? 65408 : static_cast<int32_t>(row) * 1024; }

// Byte offsets of the tables in the table buffer.
constexpr uint32_t SIGNED_TABLE_OFFSET = 0;
constexpr uint32_t UNSIGNED_TABLE_OFFSET = 65 * 256 * 4;
constexpr uint32_t CLIP_TABLE_OFFSET = UNSIGNED_TABLE_OFFSET + 65 * 256 * 4;
constexpr uint32_t CLIP_TABLE_SIZE = 8192;
constexpr uint32_t COSINE_TABLE_OFFSET = CLIP_TABLE_OFFSET + CLIP_TABLE_SIZE;
static_assert(COSINE_TABLE_OFFSET + 16 * 256 * 2 <= TABLE_BUFFER_SIZE, "table buffer layout");

inline const int32_t* SignedVolumeRow(unsigned row)
{
    return reinterpret_cast<const int32_t*>(engine.tables + SIGNED_TABLE_OFFSET) + row * 256;
}
inline const int32_t* UnsignedVolumeRow(unsigned row)
{
    return reinterpret_cast<const int32_t*>(engine.tables + UNSIGNED_TABLE_OFFSET) + row * 256;
}
inline const uint8_t* ClipTable() { return engine.tables + CLIP_TABLE_OFFSET; }
inline const uint8_t* CosineRow(unsigned row) { return engine.tables + COSINE_TABLE_OFFSET + row * 512; }

// The scale function of the volume and pan arithmetic: byte 2 of the signed
// table entry, floor(b * g(a) / 65536).
inline int ScaleByRow(unsigned row, unsigned value)
{
    return static_cast<int>((static_cast<int64_t>(value) * RowGain(row)) >> 16);
}

// A 16-bit value times a gain row through the two volume tables: about 4 * q * v.
inline int32_t TableMultiply(unsigned row, int16_t value)
{
    const auto bits = static_cast<uint16_t>(value);
    return SignedVolumeRow(row)[bits >> 8] + UnsignedVolumeRow(row)[bits & 0xFF];
}

inline int16_t Saturate16(int64_t value)
{
    if (value > 32767)
        return 32767;
    if (value < -32768)
        return -32768;
    return static_cast<int16_t>(value);
}

void BuildMixTables(bool unsigned8);

// StartMixer for a render that writes into a buffer of its own: the ring is
// left as it is, not filled with silence.
int StartMixerWithoutRing(uint32_t options);

// The left and right gains and the routine flags of a voice's next piece; in
// the tracker profile the voice is one of the engine's, whose tracker record
// holds its fine group volume.
void PieceVolumes(const VoiceRecord& voice, MixPiece& piece);
// The routine flags alone, of any voice record.
void PieceFlags(const VoiceRecord& voice, MixPiece& piece);

// The voice's step in 16.16 frames, as the song's pitch takes it.
uint32_t VoiceStep(const VoiceRecord& voice);

// Mixes `frames` frames of the voice through the routine (none unless
// `audible`) from `accumulators` on, piece by piece up to each sample end, and
// advances the voice, the pointer and a ramp's gains; returns the frames left
// when the voice ended before them.
uint32_t MixSpan(VoiceRecord& voice, MixPiece& piece, bool audible, uint8_t*& accumulators, uint32_t frames,
                 MixVoiceRoutine routine);

// The volume ramps of the songs that play them (mixer/volume_ramp.cpp). A
// voice whose piece's gains differ from those it was last mixed with moves
// to them over a short ramp: RampVoice mixes its frames (of `frames`, with the
// piece's write and flags), advances the voice and the pointer, and returns
// how many it mixed; 0 when the gains have not moved.
uint32_t RampVoice(VoiceRecord& voice, MixPiece& piece, uint8_t*& accumulators, uint32_t frames);
// The voice's next frames rise from silence: it ended, or starts a new note.
void RampFromSilence(const VoiceRecord& voice);
// A music voice's row note is about to start in place of the one it plays:
// that one goes on beside it, falling to silence over a ramp, and the new one
// rises from silence.
void FadeOutNote(unsigned slot);
// Mixes what is left of the slot's falling note; returns how the pass's next
// voice writes.
MixWrite MixFadingNote(unsigned slot, uint8_t* accumulators, uint32_t frames, MixWrite write);

// Mixes `frames` frames of one voice into the accumulators and advances it
// through its sample, its loop or its end. A voice told to store writes every
// one of the frames, silence after its end; one that is not heard writes none.
// Returns how the pass's next voice writes: MIX_WRITE_ADD once this one wrote.
MixWrite MixVoice(VoiceRecord& voice, uint8_t* accumulators, uint32_t frames, MixWrite write = MIX_WRITE_ADD);

// MixVoice for a voice that plays through its resonant filter
// (mixer/voice_filter.cpp): its frames are filtered before they reach the
// accumulators, and it always writes them.
MixWrite MixFilteredVoice(VoiceRecord& voice, VoiceFilter& filter, uint8_t* accumulators, uint32_t frames,
                          MixWrite write);

// The filter's coefficients for its cutoff, resonance and envelope at `rate`.
void MakeFilterCoefficients(VoiceFilter& filter, uint32_t rate);

// Fills `samples` accumulators with silence.
void ClearAccumulators(uint8_t* at, uint32_t samples);
// Ends a pass of `frames` frames at `accumulators`: clears it when no voice stored into it.
void FinishPass(MixWrite write, uint8_t* accumulators, uint32_t frames);

extern const MixFamily monoFamily;
extern const MixFamily stereoFamily;
extern const MixFamily packedFamily;  // the 16-bit saturating stereo family
// The same family with the same arithmetic, for processors with SSSE3: a
// piece's values are gathered with byte shuffles.
extern const MixFamily packedShuffleFamily;

// Runs the echo over one effects piece when one is configured.
void RunEcho(uint8_t* dry, const uint8_t* send, uint32_t frames);
void ResetEcho();

// Music rendering starts again at the effects cursor: the music count takes the
// effects count and a song end marked ahead is forgotten.
void RestartMusicCount();

// The tick the music pass runs; the sequencer's unless a test drives its own.
extern void (*mixerTick)();

}  // namespace tessel
