// Row mode: reading one row of a row-packed pattern block into the music voices.
#include "core/atomics.h"
#include "formats/playback.h"
#include "mixer/mixer.h"
#include "sequencer/new_note_actions.h"
#include "sequencer/rows.h"
#include "sequencer/sequencer.h"
#include "sequencer/slide_memory.h"
#include "sequencer/tracker_effects.h"

namespace tessel {

namespace {

const uint8_t* SkipRow(const uint8_t* p)
{
    for (uint8_t descriptor = *p++; descriptor != 0; descriptor = *p++)
        p += RowEntryDataLength(descriptor);
    return p;
}

bool IsDelayedNote(const VoiceRecord* voice)
{
    return (voice->effectCommand & 15) == Extended && (voice->effectParam >> 4) == NoteDelay;
}

// The parts of a cell kept for its note delay (TrackerVoice::delayedParts).
constexpr uint8_t DELAYED_NOTE = 1, DELAYED_VOLUME = 2;

// With delayed cells, the note delay holds back the cell's note, instrument and volume.
bool DelaysCell(const VoiceRecord* voice)
{
    return IsDelayedNote(voice) && SongPlays(PLAY_DELAYED_CELLS);
}

bool IsTonePortamento(uint8_t command)
{
    return command == TonePortamento || command == TonePortamentoVolumeSlide;
}

// A note the channel slides to, by its effect or by the cell's second command.
// A FAR portamento carried on from an earlier row (a second command) gives way
// to a note of a cell without one.
bool IsPortamentoNote(const VoiceRecord* voice)
{
    return IsTonePortamento(voice->effectCommand) || voice->effectCommand == FarTonePortamento ||
           IsTonePortamento(TrackerOf(voice).secondCommand);
}

void DecodeNote(VoiceRecord* voice, uint8_t instrument, uint8_t note)
{
    // Before the instrument byte restarts the envelopes of the note playing.
    if (note >= 1 && note <= 120 && !IsPortamentoNote(voice) && SongPlays(PLAY_NEW_NOTE_ACTIONS))
        RunNewNoteActions(voice, instrument, note);
    if (instrument >= 1 && instrument <= 128) {
        voice->instrument = static_cast<uint8_t>(instrument - 1);
        ResetEnvelopes(voice);
    }
    if (note >= 1 && note <= 120 && instrument != 0 && SongPlays(PLAY_ABSENT_INSTRUMENT_CUTS) &&
        (instrument > 128 || !engine.song.instrumentTable[instrument - 1])) {
        FadeOutNote(static_cast<unsigned>(voice - engine.voices));
        StoreRelease(voice->active, 0);
        return;
    }
    if ((note >= 1 && note <= 120) || note == NOTE_KEY_OFF) {
        voice->note = static_cast<uint8_t>(note - 1);
        if (voice->note != KEY_OFF) {
            uint16_t period = NoteToPeriod(voice, voice->note);
            if (IsPortamentoNote(voice)) {
                // A tone-portamento note only sets the slide's target.
                voice->portaTarget = period;
            } else {
                voice->period = period;
                voice->basePeriod = period;
                TrackerOf(voice).periodHigh = 0;
                if (!IsDelayedNote(voice)) TriggerSample(voice, TRIGGER_ROW);
            }
        }
    }
    if (instrument != 0) {
        unsigned index;
        if (const SampleRecord* sample = FindNoteSample(voice, &index)) {
            voice->volume = sample->defaultVolume;
            voice->baseVolume = sample->defaultVolume;
        }
    }
}

void DecodeVolume(VoiceRecord* voice, uint8_t value)
{
    if (value >= VOLUME_COLUMN_PAN && value <= VOLUME_COLUMN_PAN + 64 && SongPlays(PLAY_VOLUME_COLUMN_PAN)) {
        StoreRelaxed(voice->pan, value - VOLUME_COLUMN_PAN);
    } else {
        voice->volume = value;
        voice->baseVolume = value;
    }
}

const uint8_t* DecodeRow(const uint8_t* p, unsigned channels)
{
    for (uint8_t descriptor = *p++; descriptor != 0; descriptor = *p++) {
        if (descriptor == ROW_SECOND_COMMAND) {
            if (p[0] < channels) {
                TrackerVoice& tracker = TrackerOf(MusicVoice(p[0]));
                tracker.secondParam = p[1];
                tracker.secondCommand = p[2];
                // The XM volume column's slides set the memories of their kinds.
                if (SongPlays(PLAY_XM_SLIDE_MEMORY))
                    RecallSlideParam(tracker.slideMemory, tracker.secondCommand, &tracker.secondParam);
            }
            p += ROW_SECOND_COMMAND_SIZE - 1;
            continue;
        }
        unsigned channel = descriptor & 31u;
        if (channel >= channels) {
            // Outside the song's channels: passed over, no voice touched.
            p += RowEntryDataLength(descriptor);
            continue;
        }
        VoiceRecord* voice = MusicVoice(channel);
        if (descriptor & ROW_EFFECT) {
            voice->effectParam = p[0];
            voice->effectCommand = p[1];
            if (SongPlays(PLAY_XM_SLIDE_MEMORY))
                RecallSlideParam(TrackerOf(voice).slideMemory, voice->effectCommand, &voice->effectParam);
            p += 2;
        }
        TrackerVoice& tracker = TrackerOf(voice);
        if (descriptor & ROW_NOTE) {
            if (DelaysCell(voice)) {
                tracker.delayedParts |= DELAYED_NOTE;
                tracker.delayedInstrument = p[0];
                tracker.delayedNote = p[1];
            } else {
                DecodeNote(voice, p[0], p[1]);
            }
            p += 2;
        }
        if (descriptor & ROW_VOLUME) {
            if (DelaysCell(voice)) {
                tracker.delayedParts |= DELAYED_VOLUME;
                tracker.delayedVolume = *p;
            } else {
                DecodeVolume(voice, *p);
            }
            p += 1;
        }
    }
    return p;
}

}  // namespace

void ReadDelayedCell(VoiceRecord* voice)
{
    TrackerVoice& tracker = TrackerOf(voice);
    const uint8_t parts = tracker.delayedParts;
    tracker.delayedParts = 0;
    if (parts & DELAYED_NOTE) DecodeNote(voice, tracker.delayedInstrument, tracker.delayedNote);
    if (parts & DELAYED_VOLUME) DecodeVolume(voice, tracker.delayedVolume);
}

void ReadRow()
{
    PlayerState& player = engine.player;
    unsigned channels = MusicChannelCount();
    // A jump on this row moves currentOrder at once; the row still belongs here.
    StoreRelaxed(player.playedOrder, LoadRelaxed(player.currentOrder));
    engine.trackerSong.rowLoopedBack = 0;

    // The previous row's effects end; vibrato and arpeggio offsets go (the
    // trackers' vibrato takes its back below when the row goes on with it).
    uint16_t periods[VOICE_COUNT], bases[VOICE_COUNT];
    for (unsigned c = 0; c < channels; ++c) {
        VoiceRecord* voice = MusicVoice(c);
        ClearEffect(voice);
        TrackerOf(voice).secondCommand = 0;
        TrackerOf(voice).secondParam = 0;
        // A delay the last row's ticks never reached drops its cell.
        TrackerOf(voice).delayedParts = 0;
        StartTrackerRow(voice);
        periods[c] = voice->period;
        bases[c] = voice->basePeriod;
        voice->period = voice->basePeriod;
        UpdateStep(voice, voice->period);
    }

    // Rows left in the block after the one read last (currentRow 255: none read yet).
    // A break or loop target past them plays the block's last row, so the skip never
    // leaves the block.
    unsigned remaining = player.currentRow == 255      ? player.lastRow + 1u
                         : player.currentRow < player.lastRow ? unsigned(player.lastRow - player.currentRow)
                                                              : 0u;
    unsigned skip = static_cast<uint8_t>(player.nextStartRow - 1);
    if (skip >= remaining) skip = remaining > 0 ? remaining - 1 : 0;
    player.currentRow = static_cast<uint8_t>(player.currentRow + skip + 1);
    player.playedRow = player.currentRow;

    if (player.readPosition != nullptr && remaining > 0) {
        const uint8_t* p = player.readPosition;
        for (; skip > 0; --skip) p = SkipRow(p);
        player.readPosition = DecodeRow(p, channels);
    }
    // With the trackers' waves a tremolo's or vibrato's offset lasts while rows go
    // on with it (through their first ticks too) and goes with the first row that
    // does not.
    if (SongPlays(PLAY_TRACKER_WAVES)) {
        for (unsigned c = 0; c < channels; ++c) {
            VoiceRecord* voice = MusicVoice(c);
            const uint8_t second = TrackerOf(voice).secondCommand;
            if (TremorKeepsSilence(voice))
                voice->volume = 0;
            else if (voice->effectCommand != Tremolo && second != Tremolo)
                voice->volume = voice->baseVolume;
            const bool vibrato = voice->effectCommand == Vibrato || voice->effectCommand == VibratoVolumeSlide ||
                                 voice->effectCommand == FineVibrato || second == Vibrato;
            if (vibrato && voice->basePeriod == bases[c] && voice->period != periods[c]) {
                voice->period = periods[c];
                UpdateStep(voice, voice->period);
            }
        }
    }
    player.nextStartRow = 1;
}

}  // namespace tessel
