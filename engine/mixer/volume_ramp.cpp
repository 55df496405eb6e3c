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
// Smaller changes, as envelopes and slides make them tick by tick, are
// played at once.
constexpr int RAMP_MIN_CHANGE = 4 * GAIN_STEP;

uint32_t RampFrames(const GainRamp& ramp)
{
    const bool rising = ramp.toLeft + ramp.toRight > ramp.fromLeft + ramp.fromRight;
    return std::max<uint32_t>(1, (engine.mixRate * (rising ? RISE_MICROSECONDS : FALL_MICROSECONDS) + 500000) / 1000000);
}

// Each side's gain a frame moves by, in 16.16: the ramp's frame d (from 0)
// plays from + (to - from) * (d + 1) / length.
int32_t RampStep(uint16_t from, uint16_t to, uint32_t length)
{
    return static_cast<int32_t>((static_cast<int64_t>(to) - from) * 65536 / static_cast<int64_t>(length));
}

// The gain of the ramp's `done`th frame (the last mixed), in 16.16.
uint32_t GainAt(uint16_t from, uint16_t to, uint32_t length, uint32_t done)
{
    return (uint32_t{from} << 16) + static_cast<uint32_t>(RampStep(from, to, length)) * done;
}

// The gains of the ramp's last frame mixed.
void CurrentGains(const GainRamp& ramp, uint16_t& left, uint16_t& right)
{
    const uint32_t length = RampFrames(ramp);
    if (ramp.done >= length) {
        left = ramp.toLeft;
        right = ramp.toRight;
        return;
    }
    left = static_cast<uint16_t>(GainAt(ramp.fromLeft, ramp.toLeft, length, ramp.done) >> 16);
    right = static_cast<uint16_t>(GainAt(ramp.fromRight, ramp.toRight, length, ramp.done) >> 16);
}

// Mixes the ramp on from where it got, up to `frames` frames, through the
// family's ramp routine. Returns the frames mixed: fewer when the ramp or the
// voice ended.
uint32_t MixRamp(VoiceRecord& voice, MixPiece& piece, GainRamp& ramp, uint8_t*& accumulators, uint32_t frames)
{
    const uint32_t length = RampFrames(ramp);
    uint32_t mixed = 0;
    if (ramp.done < length) {
        const uint32_t n = std::min(frames, length - ramp.done);
        piece.rampLeftStep = RampStep(ramp.fromLeft, ramp.toLeft, length);
        piece.rampRightStep = RampStep(ramp.fromRight, ramp.toRight, length);
        piece.rampLeft = GainAt(ramp.fromLeft, ramp.toLeft, length, ramp.done + 1u);
        piece.rampRight = GainAt(ramp.fromRight, ramp.toRight, length, ramp.done + 1u);
        mixed = n - MixSpan(voice, piece, true, accumulators, n, engine.mixFamily->mixRamp);
        ramp.done = static_cast<uint16_t>(ramp.done + mixed);
        piece.rampLeftStep = piece.rampRightStep = 0;
    }
    if (ramp.done >= length) ramp.done = RAMP_DONE;
    return mixed;
}

}  // namespace

uint32_t RampVoice(VoiceRecord& voice, MixPiece& piece, uint8_t*& accumulators, uint32_t frames)
{
    const auto slot = static_cast<size_t>(&voice - engine.voices);
    GainRamp& ramp = engine.trackerVoices[slot].ramp;
    if (piece.left != ramp.toLeft || piece.right != ramp.toRight) {
        uint16_t left, right;
        CurrentGains(ramp, left, right);
        // A music voice through its resonant filter rises at once, as the
        // reference player renders it: the filter's own rise shapes the note's
        // start. (Effect voices have no filter; a song's load resets the
        // filters while they play.)
        const bool rises = piece.left + piece.right > left + right;
        const bool filtered = rises && LoadRelaxed(voice.ownerStamp) == OWNER_MUSIC && engine.voiceFilters[slot].on;
        const bool large = (std::abs(left - piece.left) >= RAMP_MIN_CHANGE ||
                            std::abs(right - piece.right) >= RAMP_MIN_CHANGE) &&
                           !filtered;
        ramp = {large ? left : piece.left, large ? right : piece.right, piece.left, piece.right,
                large ? uint16_t{0} : RAMP_DONE};
    }
    return ramp.done == RAMP_DONE ? 0 : MixRamp(voice, piece, ramp, accumulators, frames);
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
    const uint32_t done = MixRamp(note, piece, ramp, accumulators, frames);
    if (ramp.done == RAMP_DONE) note.active = 0;
    if (write == MIX_WRITE_STORE && done < frames)
        ClearAccumulators(accumulators, (frames - done) * engine.mixFamily->channels);
    return MIX_WRITE_ADD;
}

}  // namespace tessel
