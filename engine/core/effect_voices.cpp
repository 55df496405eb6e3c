// Sound effects on the effect voices: starting stand-alone samples and instrument
// notes, and changing or stopping them through their handles.
//
// The mixer may be playing any of these voices on the timer thread. A start
// clears `active` first and publishes it with a release store only after every
// field the mixer reads is in place.
#include <cstring>

#include "core/atomics.h"
#include "core/render_gate.h"
#include "sequencer/sequencer.h"
#include "tessel/engine.h"

namespace tessel {
namespace {

constexpr uint32_t NO_SLOT = 0xFFFFFFFFu;

// The pan rule of the effect calls: 0..64 as given, 65..127 limited to 64,
// surround values 128..254 kept.
uint8_t LimitPan(uint32_t pan)
{
    pan &= 0xFF;
    return static_cast<uint8_t>(pan > 64 && pan < 128 ? 64 : pan);
}

uint8_t LimitVolume(uint32_t volume)
{
    volume &= 0xFF;
    return static_cast<uint8_t>(volume > 64 ? 64 : volume);
}

// Free slot first, else the oldest ordinary effect (lowest slot among equals).
// `skip` keeps the left channel of a stereo start from being taken by its right.
uint32_t ChooseSlot(uint32_t skip)
{
    uint32_t count = engine.effectVoiceCount;
    for (uint32_t slot = 0; slot < count; ++slot) {
        if (slot != skip && LoadAcquire(engine.voices[slot].active) == 0) return slot;
    }
    uint32_t best = NO_SLOT;
    uint32_t bestStamp = OWNER_PROTECTED;
    for (uint32_t slot = 0; slot < count; ++slot) {
        uint32_t stamp = LoadRelaxed(engine.voices[slot].ownerStamp);
        if (slot != skip && stamp < bestStamp) {
            best = slot;
            bestStamp = stamp;
        }
    }
    return best;
}

// Voice number 0 chooses; n selects slot n - 1 when that is an effect slot.
uint32_t SlotFor(uint32_t voice, uint32_t skip)
{
    if (voice == 0) return ChooseSlot(skip);
    return voice <= engine.effectVoiceCount ? voice - 1 : NO_SLOT;
}

// An effect's age for stealing. Stamp 0 marks a music voice, so an effect
// started before the first tick is counted as started at tick 1.
uint32_t EffectStamp()
{
    uint32_t stamp = LoadRelaxed(engine.tickStamp);
    return stamp == OWNER_MUSIC ? 1 : stamp;
}

// Envelopes at their start, the fade at full level, as a fresh note.
void Restart(VoiceRecord* voice)
{
    voice->restarted = 1;
    ResetEnvelopes(voice);
}

// The step of a rate in Hz: 8 integer and 16 fraction bits.
void SetEffectRate(VoiceRecord* voice, uint32_t rate)
{
    uint32_t mixRate = engine.mixRate;
    StoreRelaxed(voice->c4Speed, rate);
    uint32_t whole = mixRate ? rate / mixRate : 0;
    uint32_t fraction =
        mixRate ? static_cast<uint32_t>((static_cast<uint64_t>(rate % mixRate) << 16) / mixRate)
                : 0;
    // A rate of 256 times the mixing rate or more plays at the fastest step there is.
    if (whole > 255) {
        whole = 255;
        fraction = 0xFFFF;
    }
    StoreRelaxed(voice->stepInteger, whole);
    StoreRelaxed(voice->stepFraction, fraction);
}

// Negative bends stop at the shortest period rather than wrapping.
uint32_t OffsetPeriod(uint32_t period, int16_t offset)
{
    int64_t bent = static_cast<int64_t>(period) + offset;
    return bent < 1 ? 1 : static_cast<uint32_t>(bent);
}

// One channel of a stand-alone sample; `right` is the second voice of a stereo one.
void StartSampleVoice(VoiceRecord* voice, SampleRecord* sample, uint32_t rate, uint32_t volume,
                      uint32_t pan, uint32_t protect, bool right)
{
    StoreRelease(voice->active, 0);
    PublishToRenders();
    bool streamed = (sample->loadFlags & LOAD_STREAM_BUFFER) != 0;
    bool stereo = (sample->flags & SAMPLE_STEREO) != 0;
    uint32_t stamp = streamed ? OWNER_STREAMED : (protect & 0xFF) == 1 ? OWNER_PROTECTED
                                                                       : EffectStamp();
    uint32_t length = stereo ? sample->length / 2 : sample->length;
    uint32_t loopStart = stereo ? sample->loopStart / 2 : sample->loopStart;
    uint32_t d = 0;
    uint8_t voicePan = LimitPan((pan & 0xFF) == VALUE_DEFAULT ? sample->defaultPan : pan);
    if (stereo) {
        voicePan &= PAN_SURROUND;
        if (right) {
            stamp = OWNER_PROTECTED;
            d = length;
            voicePan = static_cast<uint8_t>(voicePan + 64);
        }
    }
    StoreRelaxed(voice->ownerStamp, stamp);
    voice->sample = sample;
    voice->data = sample->data;
    SetEffectRate(voice, rate == RATE_DEFAULT ? sample->c5Speed : rate);
    // Played at a rate, not a note: no period for a bend to start from, also
    // when the slot last played a note.
    StoreRelaxed(voice->period, 0);
    voice->basePeriod = 0;
    uint8_t level = LimitVolume((volume & 0xFF) == VALUE_DEFAULT ? sample->defaultVolume : volume);
    StoreRelaxed(voice->volume, level);
    voice->baseVolume = level;
    StoreRelaxed(voice->pan, voicePan);
    voice->sampleFlags = sample->flags;
    // A stream counts its second half as handed out, so the first request is
    // for the first half once playback has moved on into the second.
    voice->sampleStart = streamed ? d + length / 2 : d;
    voice->loopStart = d + loopStart;
    voice->sampleEnd = d + length;
    voice->position = d;
    voice->positionFraction = 0;
    StoreRelaxed(voice->instrument, NO_INSTRUMENT);
    StoreRelaxed(voice->note, 60);
    Restart(voice);
    StoreRelease(voice->active, 0xFF);
}

bool IsVoiceHandle(const VoiceRecord* handle)
{
    return handle >= engine.voices && handle < engine.voices + VOICE_COUNT;
}

}  // namespace

VoiceRecord* PlayEffectSample(uint32_t voice, SampleRecord* sample, uint32_t rate,
                              uint32_t volume, uint32_t pan, uint32_t protect)
{
    if (!sample || std::memcmp(sample->magic, "SAMP", 4) != 0 || !sample->data ||
        engine.effectVoiceCount == 0)
        return nullptr;
    if (!(sample->flags & SAMPLE_STEREO)) {
        uint32_t slot = SlotFor(voice, NO_SLOT);
        if (slot == NO_SLOT) return nullptr;
        StartSampleVoice(&engine.voices[slot], sample, rate, volume, pan, protect, false);
        return &engine.voices[slot];
    }
    // Both channels or neither: a left channel without its right one would play
    // on with no handle to stop it. An explicit voice number takes that slot and
    // the next one.
    uint32_t left = SlotFor(voice, NO_SLOT);
    if (left == NO_SLOT) return nullptr;
    uint32_t right = voice == 0 ? ChooseSlot(left) : SlotFor(voice + 1, NO_SLOT);
    if (right == NO_SLOT) return nullptr;
    StartSampleVoice(&engine.voices[left], sample, rate, volume, pan, protect, false);
    StartSampleVoice(&engine.voices[right], sample, rate, volume, pan, protect, true);
    return &engine.voices[right];
}

VoiceRecord* PlayEffectNote(uint32_t voice, uint32_t instrument, uint32_t note,
                            int16_t periodOffset, uint32_t volume, uint32_t pan,
                            uint32_t protect)
{
    instrument &= 0xFF;
    note &= 0xFF;
    if (instrument >= 128 || note >= 120 || engine.effectVoiceCount == 0) return nullptr;
    // From the stream callback a song without channels is one the application's
    // thread is loading or releasing: its records are not to be read.
    if (InsideRender() && LoadAcquire(engine.song.channelCount) == 0) return nullptr;
    InstrumentRecord* record = LoadAcquire(engine.song.instrumentTable[instrument]);
    if (!record || std::memcmp(record->magic, "INST", 4) != 0) return nullptr;
    uint8_t sampleIndex = record->sampleMap[note];
    if (sampleIndex >= record->sampleCount) return nullptr;
    uint32_t slot = SlotFor(voice, NO_SLOT);
    if (slot == NO_SLOT) return nullptr;

    VoiceRecord* v = &engine.voices[slot];
    SampleRecord* sample = InstrumentSample(record, sampleIndex);
    StoreRelease(v->active, 0);
    PublishToRenders();
    StoreRelaxed(v->ownerStamp, (protect & 0xFF) != 0 ? OWNER_PROTECTED : EffectStamp());
    StoreRelaxed(v->instrument, instrument);
    StoreRelaxed(v->note, note);
    StoreRelaxed(v->sampleIndex, sampleIndex);  // the envelope pass reads it for the sample's extras
    v->sample = sample;
    if (!sample->data) return nullptr;
    v->data = sample->data;
    v->sampleStart = 0;
    v->position = 0;
    v->sampleEnd = sample->length;
    v->loopStart = sample->loopStart;
    v->positionFraction = 0;
    v->c4Speed = sample->c5Speed;
    v->sampleFlags = sample->flags;
    if (sample->flags & SAMPLE_PANNED)
        StoreRelaxed(v->pan, LimitPan((pan & 0xFF) == VALUE_DEFAULT ? sample->defaultPan : pan));
    uint8_t level = LimitVolume((volume & 0xFF) == VALUE_DEFAULT ? sample->defaultVolume : volume);
    StoreRelaxed(v->volume, level);
    v->baseVolume = level;
    v->vibratoPosition &= v->vibratoResetMask;
    v->tremoloPosition &= v->tremoloResetMask;
    Restart(v);
    // The pitch is in place before the voice is published.
    uint16_t period = NoteToPeriod(v, note);
    StoreRelaxed(v->period, period);
    v->basePeriod = period;
    UpdateStep(v, OffsetPeriod(period, periodOffset));
    StoreRelease(v->active, 0xFF);
    return v;
}

int SetEffectParams(VoiceRecord* handle, uint32_t rate, uint32_t volume, uint32_t pan)
{
    if (!IsVoiceHandle(handle)) return ERR_BAD_ARGUMENT;
    if (rate != RATE_DEFAULT) SetEffectRate(handle, rate);
    if ((volume & 0xFF) != VALUE_DEFAULT) {
        StoreRelaxed(handle->volume, LimitVolume(volume));
        StoreRelaxed(handle->baseVolume, LimitVolume(volume));
    }
    if ((pan & 0xFF) != VALUE_DEFAULT) StoreRelaxed(handle->pan, LimitPan(pan));
    return ENGINE_OK;
}

int BendEffectNote(VoiceRecord* handle, int16_t periodOffset, uint32_t volume, uint32_t pan)
{
    if (!IsVoiceHandle(handle)) return ERR_BAD_ARGUMENT;
    // From the note's own period, so successive bends do not add up. A voice
    // started at a rate has no period and keeps its step.
    uint16_t period = LoadRelaxed(handle->period);
    if (period != 0) UpdateStep(handle, OffsetPeriod(period, periodOffset));
    if ((volume & 0xFF) != VALUE_DEFAULT) {
        StoreRelaxed(handle->volume, LimitVolume(volume));
        StoreRelaxed(handle->baseVolume, LimitVolume(volume));
    }
    if ((pan & 0xFF) != VALUE_DEFAULT) StoreRelaxed(handle->pan, LimitPan(pan));
    return ENGINE_OK;
}

int ReleaseEffectNote(VoiceRecord* handle)
{
    if (!IsVoiceHandle(handle)) return ERR_BAD_ARGUMENT;
    StoreRelaxed(handle->note, KEY_OFF);
    return ENGINE_OK;
}

int StopEffect(VoiceRecord* handle)
{
    if (!IsVoiceHandle(handle)) return ERR_BAD_ARGUMENT;
    StoreRelease(handle->active, 0);
    return ENGINE_OK;
}

int SetVoiceEnabled(VoiceRecord* handle, uint32_t mode)
{
    if (!IsVoiceHandle(handle)) return ERR_BAD_ARGUMENT;
    mode &= 0xFF;
    uint8_t enabled = mode == 0 ? 0 : mode == 1 ? 0xFF
                                                : static_cast<uint8_t>(~LoadRelaxed(handle->enabled));
    StoreRelaxed(handle->enabled, enabled);
    return ENGINE_OK;
}

}  // namespace tessel
