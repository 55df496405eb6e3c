// New-note actions (tracker profile, IT): a channel's note that its instrument
// lets sound on when the channel starts another moves to a voice past the
// song's channels, and plays out there with its envelopes, fade and
// auto-vibrato until it is silent. Also what else an IT instrument gives each
// note it starts: its pan and random variations.
#pragma once

#include "formats/extras.h"
#include "tessel/engine.h"

namespace tessel {

// TrackerVoice::envelopeSwitches: the note's envelope switched off (these bits)
// or on (these bits shifted up by 4) whatever its instrument says.
constexpr uint8_t NOTE_ENVELOPE_VOLUME = 0x01;
constexpr uint8_t NOTE_ENVELOPE_PAN = 0x02;
constexpr uint8_t NOTE_ENVELOPE_PITCH = 0x04;

// The first slot past the song's channels: from it on, voices hold the notes
// their channels have left.
unsigned PastVoicesStart();

// The voice slots the passes and the mixer visit: the effect voices and the
// song's channels, and in songs with new-note actions every slot.
unsigned SongVoiceSlots();

// A note (pattern note byte 1..120) is about to start on the channel's voice,
// with the row's instrument byte: the duplicate check, then the new-note action
// of the note the voice plays.
void RunNewNoteActions(VoiceRecord* voice, uint8_t instrumentByte, uint8_t noteByte);

// A note has started on the voice: it takes its instrument's new-note action.
void StartNoteActions(VoiceRecord* voice, const InstrumentExtras* extras);

// The song starts: the notes' random variations and the random waves start
// their sequences again, so that every playing of it sounds the same.
void RestartNoteVariations();
// A value in -range..range, the next of the sequence kept in *state.
int NextRandom(uint32_t* state, unsigned range);
// A note starts on the voice from `sample`: its pan is the sample's, else its
// instrument's, else the channel's own (what its commands set last), moved by
// the pitch-pan separation; the next note starts from the channel's pan again.
void StartNotePan(VoiceRecord* voice, const InstrumentExtras* extras, const SampleRecord* sample);
// A note starts on the voice: it takes its random variations of volume and pan.
void StartNoteVariations(VoiceRecord* voice, const InstrumentExtras* extras);

// Whether the note plays its envelope: as its instrument says, unless switched.
inline bool NoteEnvelopeOn(uint8_t switches, const ExtraEnvelope& envelope, uint8_t which)
{
    if (switches & which) return false;
    if (switches & (which << 4)) return envelope.count != 0;
    return envelope.flags & XENV_ON;
}

// Handler of PastNotes.
void PastNotesHandler(VoiceRecord* voice);

}  // namespace tessel
