// Envelopes and fade of instruments with extras: levels interpolated at the
// envelope's tick, sustain loops held while the key is down, loops after.
#include <algorithm>
#include <cmath>

#include "core/atomics.h"
#include "formats/playback.h"
#include "sequencer/new_note_actions.h"
#include "sequencer/sequencer.h"
#include "sequencer/tracker_instruments.h"
#include "sequencer/tracker_filters.h"

namespace tessel {
namespace {

constexpr unsigned FULL_LEVEL = 64 * 256;
constexpr unsigned CENTRE_LEVEL = 32 * 256;

// The tick after `tick`, and whether the envelope has ended (stands at its last
// point with no loop to take it back).
uint16_t NextTick(const ExtraEnvelope& envelope, unsigned tick, bool keyedOff, bool* ended)
{
    const EnvelopePoint* points = envelope.points;
    unsigned next = tick + 1;
    *ended = false;
    if ((envelope.flags & XENV_SUSTAIN) && !keyedOff &&
        next > points[envelope.sustainEnd].tick)
        return points[envelope.sustainStart].tick;
    const unsigned loopEnd = points[envelope.loopEnd].tick;
    const bool atEnd = next == loopEnd && SongPlays(PLAY_LOOP_AT_END_POINT);
    if ((envelope.flags & XENV_LOOP) && (next > loopEnd || atEnd))
        return points[envelope.loopStart].tick;
    unsigned last = points[envelope.count - 1].tick;
    if (next > last) {
        *ended = true;
        return static_cast<uint16_t>(tick > last ? last : tick);
    }
    return static_cast<uint16_t>(next);
}

// Evaluates the envelope at the tick in `tick` and moves it on; *ended as NextTick.
unsigned StepEnvelope(const ExtraEnvelope& envelope, uint16_t& tick, bool keyedOff, bool* ended)
{
    const uint16_t at = LoadRelaxed(tick);
    unsigned level = EnvelopeLevel(envelope, at);
    StoreRelaxed(tick, NextTick(envelope, at, keyedOff, ended));
    return level;
}

uint32_t Step(const VoiceRecord* voice)
{
    return (uint32_t{LoadRelaxed(voice->stepInteger)} << 16) | LoadRelaxed(voice->stepFraction);
}

// The pitch envelope and the auto-vibrato act on the step the note and its
// effects set, which they leave as it is: a step other than the one they made
// last is a new base.
void ApplyPitch(VoiceRecord* voice, TrackerVoice* state, int offset)
{
    const uint32_t step = Step(voice);
    if (step != LoadRelaxed(state->producedStep)) StoreRelaxed(state->baseStep, step);
    uint32_t made = LoadRelaxed(state->baseStep);
    if (offset != 0) {
        const double scaled = std::round(made * std::exp2(offset / 768.0));
        made = scaled > 0xFFFFFF ? 0xFFFFFF : static_cast<uint32_t>(scaled);
    }
    StoreRelaxed(state->producedStep, made);
    if (made == step) return;
    StoreRelaxed(voice->stepInteger, static_cast<uint8_t>(made >> 16));
    StoreRelaxed(voice->stepFraction, static_cast<uint16_t>(made));
}

}  // namespace

unsigned EnvelopeLevel(const ExtraEnvelope& envelope, unsigned tick)
{
    const EnvelopePoint* points = envelope.points;
    for (unsigned k = 0; k + 1 < envelope.count; ++k) {
        const EnvelopePoint& from = points[k];
        const EnvelopePoint& to = points[k + 1];
        if (tick >= to.tick) continue;
        if (tick <= from.tick) return from.value * 256u;
        const int rise = (int{to.value} - int{from.value}) * 256;
        const int into = static_cast<int>(tick - from.tick);
        const int span = static_cast<int>(to.tick - from.tick);
        return static_cast<unsigned>(from.value * 256 + rise * into / span);
    }
    return points[envelope.count ? envelope.count - 1 : 0].value * 256u;
}

void ResetTrackerVoice(unsigned slot, const InstrumentExtras* extras)
{
    VoiceRecord* voice = &engine.voices[slot];
    TrackerVoice* state = &engine.trackerVoices[slot];
    // The note calls of the application's thread restart effect voices while
    // the timer thread's pass reads these.
    StoreRelaxed(state->autoVibratoPosition, uint8_t{0});
    StoreRelaxed(state->autoVibratoTicks, uint16_t{0});
    StoreRelaxed(state->autoVibratoDepth, uint16_t{0});
    StoreRelaxed(state->baseStep, 0u);
    StoreRelaxed(state->producedStep, 0u);
    // A carried envelope goes on from where the last note left it.
    if (!(extras->volume.flags & XENV_CARRY)) StoreRelaxed(voice->volumeEnvelopeTick, 0);
    if (!(extras->pan.flags & XENV_CARRY)) StoreRelaxed(voice->panEnvelopeTick, 0);
    if (!(extras->pitch.flags & XENV_CARRY)) StoreRelaxed(state->pitchEnvelopeTick, uint16_t{0});
    StoreRelaxed(state->noteFade, uint8_t{0});
    StoreRelaxed(state->envelopeSwitches, uint8_t{0});
    StoreRelaxed(state->volumeSwing, int8_t{0});
    StoreRelaxed(state->panSwing, int8_t{0});
}

void RunTrackerEnvelopes(unsigned slot, InstrumentExtras* extras)
{
    VoiceRecord* voice = &engine.voices[slot];
    TrackerVoice* state = &engine.trackerVoices[slot];
    const bool keyedOff = LoadRelaxed(voice->note) == KEY_OFF;
    const unsigned index = LoadRelaxed(voice->sampleIndex);
    const SampleExtras* sample = index < extras->sampleCount ? ExtrasSample(extras, index) : nullptr;

    bool volumeEnded = false, ended = false;
    const uint8_t switches = LoadRelaxed(state->envelopeSwitches);
    const bool volumeOn = NoteEnvelopeOn(switches, extras->volume, NOTE_ENVELOPE_VOLUME);
    uint64_t level = volumeOn ? StepEnvelope(extras->volume, voice->volumeEnvelopeTick, keyedOff,
                                             &volumeEnded)
                              : FULL_LEVEL;
    // A volume envelope that has ended at 0 has silenced the note for good.
    const bool envelopeSilent = volumeEnded && level == 0;
    level = level * extras->globalVolume / 128;
    if (sample) level = level * sample->globalVolume / 64;
    if (const int swing = LoadRelaxed(state->volumeSwing))
        level = std::min<uint64_t>(level * static_cast<unsigned>(100 + swing) / 100, FULL_LEVEL);
    if (keyedOff && !volumeOn && extras->fadeRule == FADE_AT_KEY_OFF) level = 0;
    StoreRelaxed(voice->volumeEnvelope, static_cast<uint16_t>(level));

    // A pan envelope switched off leaves the note at the centre; the note's
    // random pan moves it from there.
    const bool panOn = NoteEnvelopeOn(switches, extras->pan, NOTE_ENVELOPE_PAN);
    const int panSwing = LoadRelaxed(state->panSwing);
    if (panOn || panSwing != 0 || (switches & NOTE_ENVELOPE_PAN)) {
        const int pan = (panOn ? static_cast<int>(StepEnvelope(extras->pan, voice->panEnvelopeTick, keyedOff, &ended))
                               : static_cast<int>(CENTRE_LEVEL)) +
                        panSwing * 256;
        StoreRelaxed(voice->panEnvelope, static_cast<uint16_t>(std::clamp(pan, 0, static_cast<int>(FULL_LEVEL))));
    }

    int offset = 0;
    // Pitch envelope values span 16 semitones either way of the centre.
    // A filter envelope scales the filter's cutoff instead, from 0 up to all of it.
    const bool pitchOn = NoteEnvelopeOn(switches, extras->pitch, NOTE_ENVELOPE_PITCH);
    if (extras->pitch.flags & XENV_FILTER)
        SetFilterEnvelope(slot, pitchOn ? StepEnvelope(extras->pitch, state->pitchEnvelopeTick, keyedOff, &ended)
                                        : FULL_LEVEL);
    else if (pitchOn)
        offset = (static_cast<int>(StepEnvelope(extras->pitch, state->pitchEnvelopeTick,
                                                keyedOff, &ended)) -
                  static_cast<int>(CENTRE_LEVEL)) / 8;
    if (sample) offset += StepAutoVibrato(state, *sample);
    ApplyPitch(voice, state, offset);

    if (keyedOff) ReleaseSustainLoop(voice, extras);
    // One format fades every released note; the other only once the volume
    // envelope can no longer bring the note to its end. A note told to fade
    // fades whether released or not.
    // Not for a carried envelope: one that has ended would fade every later note
    // from its start, where the reference player starts the envelope again at
    // times not yet known.
    const bool endFades = SongPlays(PLAY_FADE_AT_ENVELOPE_END) && !(extras->volume.flags & XENV_CARRY);
    const bool fading = LoadRelaxed(state->noteFade) != 0 ||
                        (keyedOff && (extras->fadeRule == FADE_AT_KEY_OFF || !volumeOn ||
                                      (extras->volume.flags & XENV_LOOP) || (volumeEnded && !endFades)));
    // The end of the envelope tells the note to fade, from the next tick on.
    if (endFades && volumeEnded) StoreRelaxed(state->noteFade, uint8_t{1});
    uint16_t fade = LoadRelaxed(voice->fadeVolume);
    if (fading) {
        fade = static_cast<uint16_t>(fade > extras->fadeout ? fade - extras->fadeout : 0);
        StoreRelaxed(voice->fadeVolume, fade);
    }
    // A note its channel has left ends once nothing can make it heard again.
    if (slot >= PastVoicesStart() && (fade == 0 || envelopeSilent || LoadRelaxed(voice->volume) == 0))
        StoreRelease(voice->active, 0);
}

}  // namespace tessel
