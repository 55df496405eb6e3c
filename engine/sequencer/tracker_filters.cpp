// IT's filters as its default MIDI macros drive them: the channel keeps a
// cutoff and a resonance, a note's instrument may set either, Zxx changes them
// on the row's first tick, and an instrument's filter envelope scales the cutoff.
#include "sequencer/tracker_filters.h"

#include <cstring>

#include "core/atomics.h"
#include "formats/playback.h"
#include "sequencer/sequencer.h"

namespace tessel {
namespace {

constexpr uint8_t OPEN_CUTOFF = 127;
constexpr uint16_t FULL_ENVELOPE = 16384;

// A cutoff of 127 without resonance or envelope is no filter at all.
void UpdateOn(VoiceFilter& filter)
{
    filter.on = filter.enveloped || filter.cutoff < OPEN_CUTOFF || filter.resonance > 0;
}

VoiceFilter& FilterOf(const VoiceRecord* voice)
{
    return engine.voiceFilters[voice - engine.voices];
}

}  // namespace

void ResetVoiceFilters()
{
    for (VoiceFilter& filter : engine.voiceFilters) {
        filter = VoiceFilter{};
        filter.cutoff = OPEN_CUTOFF;
        filter.envelope = FULL_ENVELOPE;
    }
    std::memset(engine.trackerSong.filterCutoff, 0, sizeof engine.trackerSong.filterCutoff);
    std::memset(engine.trackerSong.filterResonance, 0, sizeof engine.trackerSong.filterResonance);
}

void StartVoiceFilter(unsigned slot, const InstrumentExtras* extras)
{
    // Effect notes, started from the application's thread, play unfiltered.
    const VoiceRecord& voice = engine.voices[slot];
    if (!SongPlays(PLAY_RESONANT_FILTERS) || LoadRelaxed(voice.ownerStamp) != OWNER_MUSIC) return;
    VoiceFilter& filter = engine.voiceFilters[slot];
    const uint8_t instrument = voice.instrument;
    if (instrument < 128) {
        const uint8_t cutoff = engine.trackerSong.filterCutoff[instrument];
        const uint8_t resonance = engine.trackerSong.filterResonance[instrument];
        if (cutoff & 0x80) filter.cutoff = cutoff & 0x7F;
        if (resonance & 0x80) filter.resonance = resonance & 0x7F;
    }
    filter.enveloped = extras && (extras->pitch.flags & (XENV_ON | XENV_FILTER)) == (XENV_ON | XENV_FILTER);
    filter.envelope = FULL_ENVELOPE;
    std::memset(filter.history, 0, sizeof filter.history);
    UpdateOn(filter);
}

void SetFilterEnvelope(unsigned slot, unsigned level)
{
    engine.voiceFilters[slot].envelope = static_cast<uint16_t>(level < FULL_ENVELOPE ? level : FULL_ENVELOPE);
}

// Z00..Z7F run the parametered macro SFx chose; of the default set only SF0
// means anything, the cutoff. Z80..Z8F are the fixed macros that set the
// resonance; the default set leaves the rest empty.
void FilterMacroHandler(VoiceRecord* voice)
{
    if (RowTick() != 0) return;
    VoiceFilter& filter = FilterOf(voice);
    const uint8_t param = voice->effectParam;
    if (param < 0x80) {
        if (filter.macro == 0) filter.cutoff = param;
    } else if (param < 0x90) {
        filter.resonance = static_cast<uint8_t>((param & 15) * 8);
    }
    UpdateOn(filter);
}

void FilterMacroSelectHandler(VoiceRecord* voice)
{
    FilterOf(voice).macro = voice->effectParam & 15;
}

}  // namespace tessel
