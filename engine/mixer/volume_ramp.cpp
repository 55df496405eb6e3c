// Volume ramps: a voice's gains move to new ones over a short span instead of
// jumping, and a note that a new one replaces falls to silence beside it, so
// that cuts, new notes and large volume changes do not click. A ramp goes on
// across render calls from where it got, so a render does not depend on how
// it is cut into calls.
#include <algorithm>
#include <cstdlib>

#include "core/atomics.h"
#include "formats/playback.h"
#include "mixer/mixer.h"

namespace tessel {
namespace {

// The spans at 44,100 Hz: 16 frames rising, 42 falling.
constexpr uint32_t RISE_MICROSECONDS = 363;
constexpr uint32_t FALL_MICROSECONDS = 952;
// Each stair of a ramp holds its gains for this many frames: the routines
// mix it as a piece of its own.
constexpr uint32_t STAIR_FRAMES = 4;
// Smaller changes, as envelopes and slides make them tick by tick, are
// played at once: a ramp costs about a dozen pieces.
constexpr int RAMP_MIN_CHANGE = 4 * GAIN_STEP;

uint32_t RampFrames(const GainRamp& ramp)
{
    const bool rising = ramp.toLeft + ramp.toRight > ramp.fromLeft + ramp.fromRight;
    return (engine.mixRate * (rising ? RISE_MICROSECONDS : FALL_MICROSECONDS) + 500000) / 1000000;
}

uint32_t Stairs(uint32_t length) { return std::max<uint32_t>(1, (length + STAIR_FRAMES - 1) / STAIR_FRAMES); }

inline uint16_t Between(uint16_t from, uint16_t to, uint32_t stair, uint32_t stairs)
{
    return static_cast<uint16_t>(from + (static_cast<int32_t>(to) - from) * static_cast<int32_t>(stair) /
                                            static_cast<int32_t>(stairs));
}

// The gains of the ramp's last frame mixed.
void CurrentGains(const GainRamp& ramp, uint16_t& left, uint16_t& right)
{
    const uint32_t length = RampFrames(ramp);
    if (ramp.done == 0 || ramp.done >= length) {
        left = ramp.done == 0 ? ramp.fromLeft : ramp.toLeft;
        right = ramp.done == 0 ? ramp.fromRight : ramp.toRight;
        return;
    }
    const uint32_t stair = (ramp.done - 1u) / STAIR_FRAMES + 1, stairs = Stairs(length);
    left = Between(ramp.fromLeft, ramp.toLeft, stair, stairs);
    right = Between(ramp.fromRight, ramp.toRight, stair, stairs);
}

// Mixes the ramp on from where it got, up to `frames` frames, one stair a
// piece; the piece keeps its own gains. Returns the frames mixed: fewer when
// the ramp or the voice ended.
uint32_t MixStairs(VoiceRecord& voice, MixPiece& piece, GainRamp& ramp, uint8_t*& accumulators, uint32_t frames)
{
    const uint16_t left = piece.left, right = piece.right;
    const uint32_t length = RampFrames(ramp), stairs = Stairs(length);
    uint32_t mixed = 0;
    while (ramp.done < length && mixed < frames && LoadRelaxed(voice.active) != 0) {
        const uint32_t stair = ramp.done / STAIR_FRAMES + 1;
        const uint32_t n = std::min({STAIR_FRAMES - ramp.done % STAIR_FRAMES, length - ramp.done, frames - mixed});
        piece.left = Between(ramp.fromLeft, ramp.toLeft, stair, stairs);
        piece.right = Between(ramp.fromRight, ramp.toRight, stair, stairs);
        const uint32_t got = n - MixSpan(voice, piece, true, accumulators, n);
        mixed += got;
        ramp.done = static_cast<uint16_t>(ramp.done + got);
    }
    if (ramp.done >= length) ramp.done = RAMP_DONE;
    piece.left = left;
    piece.right = right;
    return mixed;
}

}  // namespace

uint32_t RampVoice(VoiceRecord& voice, MixPiece& piece, uint8_t*& accumulators, uint32_t frames)
{
    GainRamp& ramp = engine.trackerVoices[&voice - engine.voices].ramp;
    if (piece.left != ramp.toLeft || piece.right != ramp.toRight) {
        uint16_t left, right;
        CurrentGains(ramp, left, right);
        const bool large = std::abs(left - piece.left) >= RAMP_MIN_CHANGE ||
                           std::abs(right - piece.right) >= RAMP_MIN_CHANGE;
        ramp = {large ? left : piece.left, large ? right : piece.right, piece.left, piece.right,
                large ? uint16_t{0} : RAMP_DONE};
    }
    return ramp.done == RAMP_DONE ? 0 : MixStairs(voice, piece, ramp, accumulators, frames);
}

void RampFromSilence(const VoiceRecord& voice)
{
    engine.trackerVoices[&voice - engine.voices].ramp = GainRamp{0, 0, 0, 0, RAMP_DONE};
}

void FadeOutNote(unsigned slot)
{
    if (!SongPlays(PLAY_VOLUME_RAMP)) return;
    const VoiceRecord& voice = engine.voices[slot];
    TrackerVoice& tracker = engine.trackerVoices[slot];
    VoiceRecord& note = engine.fadingNotes[slot];
    uint16_t left, right;
    CurrentGains(tracker.ramp, left, right);
    RampFromSilence(voice);
    note.active = 0;
    if (LoadRelaxed(voice.active) == 0 || voice.data == nullptr || (left | right) == 0) return;
    // What the mixer reads of it; the bytes the application's thread writes
    // (enabled) are not needed once the gains are taken.
    note = VoiceRecord{};
    note.data = voice.data;
    note.loopStart = voice.loopStart;
    note.sampleEnd = voice.sampleEnd;
    note.position = voice.position;
    note.positionFraction = voice.positionFraction;
    note.sampleFlags = voice.sampleFlags;
    note.stepInteger = LoadRelaxed(voice.stepInteger);
    note.stepFraction = LoadRelaxed(voice.stepFraction);
    note.pan = LoadRelaxed(voice.pan);
    tracker.fading = GainRamp{left, right, 0, 0, 0};
    note.active = 0xFF;
}

MixWrite MixFadingNote(unsigned slot, uint8_t* accumulators, uint32_t frames, MixWrite write)
{
    VoiceRecord& note = engine.fadingNotes[slot];
    if (note.active == 0) return write;
    if (LoadAcquire(engine.voices[slot].active) == 0) {
        note.active = 0;
        return write;
    }
    GainRamp& ramp = engine.trackerVoices[slot].fading;
    MixPiece piece{};
    piece.data = note.data;
    PieceFlags(note, piece);
    piece.step = VoiceStep(note);
    piece.write = write;
    const uint32_t done = MixStairs(note, piece, ramp, accumulators, frames);
    if (ramp.done == RAMP_DONE) note.active = 0;
    if (write == MIX_WRITE_STORE && done < frames)
        ClearAccumulators(accumulators, (frames - done) * engine.mixFamily->channels);
    return MIX_WRITE_ADD;
}

}  // namespace tessel
