// New-note actions, the duplicate check and the past-note commands. The voices
// a channel has left its notes on are plain music voices in the slots past the
// song's channels: the envelope pass steps them and ends them once silent,
// and the mixer mixes them with the channels.
#include "sequencer/new_note_actions.h"

#include <cstddef>
#include <cstring>

#include "core/atomics.h"
#include "formats/playback.h"
#include "sequencer/sequencer.h"
#include "sequencer/tracker_effects.h"
#include "sequencer/tracker_instruments.h"

namespace tessel {
namespace {

constexpr uint32_t NOTE_RANDOM_SEED = 0x2545F491u;
constexpr uint32_t WAVE_RANDOM_SEED = 0x9E3779B9u;
constexpr uint8_t PAST_CUT = 0, PAST_NOTE_OFF = 1, PAST_NOTE_FADE = 2;
constexpr uint8_t FIRST_NOTE_ACTION = 3, FIRST_ENVELOPE_SWITCH = 7, LAST_ENVELOPE_SWITCH = 12;

bool IsPastVoiceOf(unsigned slot, unsigned channel)
{
    return LoadRelaxed(engine.voices[slot].active) != 0 &&
           engine.trackerVoices[slot].pastChannel == channel + 1;
}

// What a note-off, a fade or a cut does to a note, from the duplicate check,
// the new-note action or a past-note command.
void KeyOff(VoiceRecord* voice) { StoreRelaxed(voice->note, KEY_OFF); }
void Fade(VoiceRecord* voice) { StoreRelaxed(TrackerOf(voice).noteFade, uint8_t{1}); }
void Cut(VoiceRecord* voice) { StoreRelease(voice->active, 0); }

// How loud the voice is now, for choosing which voice to give up.
uint64_t Loudness(const VoiceRecord& voice)
{
    return uint64_t{LoadRelaxed(voice.volume)} * LoadRelaxed(voice.volumeEnvelope) * LoadRelaxed(voice.fadeVolume);
}

// A free slot past the channels; with none, the quietest of the voices there
// (the oldest of equally quiet ones) gives up its note, being the least
// missed. VOICE_COUNT when the song leaves no slot past its channels.
unsigned PastSlot()
{
    const unsigned first = PastVoicesStart();
    unsigned chosen = VOICE_COUNT;
    uint64_t quietest = 0;
    uint32_t oldest = 0;
    const uint32_t now = LoadRelaxed(engine.tickStamp);
    for (unsigned slot = first; slot < VOICE_COUNT; ++slot) {
        const VoiceRecord& voice = engine.voices[slot];
        if (LoadRelaxed(voice.active) == 0) return slot;
        const uint64_t loudness = Loudness(voice);
        const uint32_t age = now - engine.trackerVoices[slot].pastSince;
        if (chosen == VOICE_COUNT || loudness < quietest || (loudness == quietest && age > oldest)) {
            chosen = slot;
            quietest = loudness;
            oldest = age;
        }
    }
    return chosen;
}

// The voice record and its tracker state go over whole; the bytes the
// application's thread may write (pan, active, enabled) one by one, and active
// last, once the copy is complete.
void CopyVoice(unsigned to, unsigned from)
{
    VoiceRecord& target = engine.voices[to];
    VoiceRecord& source = engine.voices[from];
    auto* out = reinterpret_cast<uint8_t*>(&target);
    const auto* in = reinterpret_cast<const uint8_t*>(&source);
    constexpr size_t pan = offsetof(VoiceRecord, pan);
    constexpr size_t active = offsetof(VoiceRecord, active);
    constexpr size_t restarted = offsetof(VoiceRecord, restarted);
    static_assert(pan < active && offsetof(VoiceRecord, enabled) > active &&
                      offsetof(VoiceRecord, enabled) < restarted,
                  "voice record layout");
    StoreRelease(target.active, 0);
    std::memcpy(out, in, pan);
    StoreRelaxed(target.pan, LoadRelaxed(source.pan));
    std::memcpy(out + pan + 1, in + pan + 1, active - pan - 1);
    std::memcpy(out + restarted, in + restarted, sizeof(VoiceRecord) - restarted);
    StoreRelaxed(target.enabled, LoadRelaxed(source.enabled));
    engine.trackerVoices[to] = engine.trackerVoices[from];
    engine.voiceFilters[to] = engine.voiceFilters[from];
}

// The channel's note moves to a voice of its own, which plays it on as the
// action says; the channel's voice is then free for the new note.
void LeaveNote(VoiceRecord* voice, unsigned channel, uint8_t action)
{
    const unsigned from = static_cast<unsigned>(voice - engine.voices);
    const unsigned to = PastSlot();
    if (to >= VOICE_COUNT) return;
    CopyVoice(to, from);
    VoiceRecord* past = &engine.voices[to];
    TrackerVoice& state = engine.trackerVoices[to];
    ClearEffect(past);
    state.secondCommand = 0;
    state.secondParam = 0;
    state.pastChannel = static_cast<uint8_t>(channel + 1);
    state.pastSince = LoadRelaxed(engine.tickStamp);
    if (action == NNA_NOTE_OFF) KeyOff(past);
    if (action == NNA_NOTE_FADE) Fade(past);
    StoreRelease(past->active, 0xFF);
    Cut(voice);
}

// The sample number `instrument` plays `note` with, or -1.
int NoteSampleIndex(unsigned instrument, unsigned note)
{
    const InstrumentRecord* record = instrument < 128 ? engine.song.instrumentTable[instrument] : nullptr;
    if (!record || note > 119 || record->sampleMap[note] >= record->sampleCount) return -1;
    return record->sampleMap[note];
}

// A note of the channel (its own voice's or a past one) that the new note
// duplicates, by the rule of the instrument both play, does its duplicate action.
void CheckDuplicate(VoiceRecord* voice, unsigned instrument, unsigned note, int sampleIndex)
{
    if (LoadRelaxed(voice->active) == 0 || LoadRelaxed(voice->instrument) != instrument) return;
    const InstrumentExtras* extras = VoiceExtras(voice);
    if (!extras) return;
    bool duplicate = false;
    switch (extras->notes.duplicateCheck) {
    case DUPLICATE_NOTE: duplicate = TrackerOf(voice).playedNote == note; break;
    case DUPLICATE_SAMPLE: duplicate = sampleIndex >= 0 && voice->sampleIndex == sampleIndex; break;
    case DUPLICATE_INSTRUMENT: duplicate = true; break;
    default: break;
    }
    if (!duplicate) return;
    switch (extras->notes.duplicateAction) {
    case DUPLICATE_NOTE_OFF: KeyOff(voice); break;
    case DUPLICATE_NOTE_FADE: Fade(voice); break;
    default: Cut(voice); break;
    }
}

int NextVariation(unsigned range)
{
    return range == 0 ? 0 : NextRandom(&engine.trackerSong.noteRandom, range);
}

}  // namespace

unsigned PastVoicesStart()
{
    return engine.effectVoiceCount + MusicChannelCount();
}

unsigned SongVoiceSlots()
{
    if (SongPlays(PLAY_NEW_NOTE_ACTIONS)) return VOICE_COUNT;
    const unsigned slots = engine.effectVoiceCount + MusicChannelCount();
    return slots < VOICE_COUNT ? slots : VOICE_COUNT;
}

void RunNewNoteActions(VoiceRecord* voice, uint8_t instrumentByte, uint8_t noteByte)
{
    const unsigned channel = static_cast<unsigned>(voice - MusicVoice(0));
    // Without an instrument byte the note plays the channel's instrument.
    const unsigned instrument =
        instrumentByte >= 1 && instrumentByte <= 128 ? instrumentByte - 1u : LoadRelaxed(voice->instrument);
    const unsigned note = noteByte - 1u;
    const int sampleIndex = NoteSampleIndex(instrument, note);
    CheckDuplicate(voice, instrument, note, sampleIndex);
    for (unsigned slot = PastVoicesStart(); slot < VOICE_COUNT; ++slot)
        if (IsPastVoiceOf(slot, channel)) CheckDuplicate(&engine.voices[slot], instrument, note, sampleIndex);

    // A note that no longer sounds is not worth a voice.
    const uint8_t action = TrackerOf(voice).newNoteAction;
    if (action == NNA_CUT || !VoiceExtras(voice) || LoadRelaxed(voice->active) == 0 || voice->volume == 0 ||
        LoadRelaxed(voice->fadeVolume) == 0)
        return;
    LeaveNote(voice, channel, action);
}

void StartNoteActions(VoiceRecord* voice, const InstrumentExtras* extras)
{
    TrackerVoice& state = TrackerOf(voice);
    StoreRelaxed(state.newNoteAction, extras->notes.newNoteAction);
    StoreRelaxed(state.playedNote, voice->note);
}

void RestartNoteVariations()
{
    engine.trackerSong.noteRandom = NOTE_RANDOM_SEED;
    engine.trackerSong.waveRandom = WAVE_RANDOM_SEED;
}

// Xorshift: a zero state would stay zero, so it starts from a seed instead.
int NextRandom(uint32_t* state, unsigned range)
{
    uint32_t x = *state != 0 ? *state : WAVE_RANDOM_SEED;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    *state = x;
    return static_cast<int>(x % (2 * range + 1)) - static_cast<int>(range);
}

void StartNotePan(VoiceRecord* voice, const InstrumentExtras* extras, const SampleRecord* sample)
{
    const InstrumentNotes& notes = extras->notes;
    TrackerVoice& state = TrackerOf(voice);
    uint8_t pan = LoadRelaxed(voice->pan);
    // Unchanged since the last note set it: the channel's own lies beneath.
    if (state.notePan != NO_NOTE_PAN && pan == state.notePan) pan = state.channelPan;
    state.channelPan = pan;
    if (notes.pan & NOTE_PAN_ON) pan = notes.pan & ~NOTE_PAN_ON;
    if (sample->flags & SAMPLE_PANNED) pan = sample->defaultPan;
    if (notes.pitchPanSeparation != 0 && !(pan & PAN_SURROUND)) {
        const int moved = pan + (static_cast<int>(voice->note) - notes.pitchPanCentre) * notes.pitchPanSeparation / 8;
        pan = static_cast<uint8_t>(moved < 0 ? 0 : moved > 64 ? 64 : moved);
    }
    state.notePan = pan;
    StoreRelaxed(voice->pan, pan);
}

void StartNoteVariations(VoiceRecord* voice, const InstrumentExtras* extras)
{
    TrackerVoice& state = TrackerOf(voice);
    StoreRelaxed(state.volumeSwing, NextVariation(extras->notes.randomVolume));
    StoreRelaxed(state.panSwing, NextVariation(extras->notes.randomPan));
}

// On the row's first tick, for the channel of the voice: S70..S72 on the
// notes it has left, S73..S76 the action of its note, S77..S7C its envelopes.
void PastNotesHandler(VoiceRecord* voice)
{
    const uint8_t what = voice->effectParam;
    ClearEffect(voice);
    const unsigned slot = static_cast<unsigned>(voice - engine.voices);
    if (slot < engine.effectVoiceCount) return;
    TrackerVoice& state = TrackerOf(voice);
    if (what < FIRST_NOTE_ACTION) {
        const unsigned channel = slot - engine.effectVoiceCount;
        for (unsigned past = PastVoicesStart(); past < VOICE_COUNT; ++past) {
            if (!IsPastVoiceOf(past, channel)) continue;
            VoiceRecord* v = &engine.voices[past];
            if (what == PAST_CUT) Cut(v);
            if (what == PAST_NOTE_OFF) KeyOff(v);
            if (what == PAST_NOTE_FADE) Fade(v);
        }
    } else if (what < FIRST_ENVELOPE_SWITCH) {
        StoreRelaxed(state.newNoteAction, what - FIRST_NOTE_ACTION);
    } else if (what <= LAST_ENVELOPE_SWITCH) {
        // Off and on by turns: volume, pan, pitch.
        const uint8_t which = static_cast<uint8_t>(1u << ((what - FIRST_ENVELOPE_SWITCH) / 2));
        const bool on = (what - FIRST_ENVELOPE_SWITCH) % 2 != 0;
        uint8_t switches = LoadRelaxed(state.envelopeSwitches) & static_cast<uint8_t>(~(which | which << 4));
        StoreRelaxed(state.envelopeSwitches, switches | (on ? which << 4 : which));
    }
}

}  // namespace tessel
