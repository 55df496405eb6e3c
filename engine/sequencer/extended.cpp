// The sub-commands of the Extended effect, chosen by the parameter's high nibble;
// the low nibble is their argument.
#include "core/atomics.h"
#include "formats/playback.h"
#include "sequencer/effects_common.h"
#include "sequencer/sequencer.h"

namespace tessel {

namespace {

uint8_t Argument(const VoiceRecord* voice) { return voice->effectParam & 15; }

void NoAction(VoiceRecord*) {}

void FinePortamentoUpHandler(VoiceRecord* voice)
{
    if (RowTick() != 0) return;
    if (SongPlays(PLAY_FAR_PITCH_SLIDES) && !(engine.song.songFlags & SONG_AMIGA_PERIODS)) {
        SetSlidPeriod(voice, AmigaSlidLinearPeriod(voice, -static_cast<int>(Argument(voice))));
        return;
    }
    SetSlidPeriod(voice, PitchRaised(voice, Argument(voice) * 16u));
}

void FinePortamentoDownHandler(VoiceRecord* voice)
{
    if (RowTick() != 0) return;
    if (SongPlays(PLAY_FAR_PITCH_SLIDES) && !(engine.song.songFlags & SONG_AMIGA_PERIODS)) {
        SetSlidPeriod(voice, AmigaSlidLinearPeriod(voice, static_cast<int>(Argument(voice))));
        return;
    }
    SetSlidPeriod(voice, PitchLowered(voice, Argument(voice) * 16u));
}

void GlissandoControlHandler(VoiceRecord* voice) { ClearEffect(voice); }

// Bit 2 keeps the waveform position across new notes; without it each note restarts it.
uint8_t ResetMask(uint8_t argument) { return (argument & 4) ? 0xFF : 0; }

void VibratoWaveformHandler(VoiceRecord* voice)
{
    voice->vibratoWaveform = Argument(voice) & 3;
    voice->vibratoResetMask = ResetMask(Argument(voice));
    ClearEffect(voice);
}

void TremoloWaveformHandler(VoiceRecord* voice)
{
    voice->tremoloWaveform = Argument(voice) & 3;
    // S3M's tracker restarts the tremolo with every note, whatever the bit says.
    voice->tremoloResetMask = SongPlays(PLAY_S3M_TREMOLO) ? 0 : ResetMask(Argument(voice));
    ClearEffect(voice);
}

void SetFinetuneHandler(VoiceRecord* voice)
{
    voice->c4Speed = 8363u * finetuneRatio[Argument(voice)] / 32768u;
    ClearEffect(voice);
}

void PatternLoopHandler(VoiceRecord* voice)
{
    PlayerState& player = engine.player;
    uint8_t repetitions = Argument(voice);
    if (repetitions == 0) {
        voice->loopRow = player.currentRow;
        return;
    }
    const bool afterEnd = SongPlays(PLAY_LOOP_START_AFTER_END);
    voice->loopCount = static_cast<int8_t>(voice->loopCount - 1);
    if (voice->loopCount == 0) {
        // The loop has played its repetitions.
        if (afterEnd && player.currentRow < player.lastRow) voice->loopRow = static_cast<uint8_t>(player.currentRow + 1);
        ClearEffect(voice);
        return;
    }
    if (voice->loopCount < 0) voice->loopCount = static_cast<int8_t>(repetitions);
    player.nextStartRow = static_cast<uint8_t>(voice->loopRow + 1);
    uint8_t endMask = LoadRelaxed(player.rowEndMask);
    if (SongPlays(PLAY_LOOP_OVER_BREAK)) {
        // Back in the order the row was read in, whatever jump or break came
        // before it on the row. A row is read only in an order that plays: 255
        // there is the list's last entry.
        const uint8_t played = LoadRelaxed(player.playedOrder);
        StoreRelaxed(engine.trackerSong.lastEntryPlaying, static_cast<uint8_t>(played == 255));
        StoreRelaxed(player.currentOrder, played);
        endMask = 255;
        StoreRelaxed(player.rowEndMask, endMask);
        engine.trackerSong.rowLoopedBack = 1;
    }
    if (endMask != 0 && SongPlays(PLAY_LOOP_IN_ORDER)) {
        // Back within the order: going round through the order before it would
        // restart the song from the first order, speed and tempo included.
        ReenterPattern();
        ClearEffect(voice);
        return;
    }
    // One order back, so the next row time re-enters this order; unchanged when a
    // jump of the same row already cleared the mask.
    StoreRelaxed(player.currentOrder, static_cast<uint8_t>(LoadRelaxed(player.currentOrder) + endMask));
    StoreRelaxed(player.rowEndMask, 0);
    ClearEffect(voice);
}

}  // namespace

bool BreakHeldByLoop() { return SongPlays(PLAY_LOOP_OVER_BREAK) && engine.trackerSong.rowLoopedBack; }

void JumpOverRowLoop()
{
    if (!BreakHeldByLoop()) return;
    // The loop went back into its own pattern; the jump's pattern starts at its top.
    engine.player.nextStartRow = 1;
    engine.trackerSong.rowLoopedBack = 0;
}

namespace {

void SetPanningCoarseHandler(VoiceRecord* voice)
{
    StoreRelaxed(voice->pan, Argument(voice) * 4 + 2);
}

void RetriggerHandler(VoiceRecord* voice)
{
    uint8_t interval = Argument(voice);
    if (interval == 0 || RowTick() % interval != 0) return;
    voice->position = voice->sampleStart;
    voice->positionFraction = 0;
    voice->restarted = 1;
}

void FineVolumeUpHandler(VoiceRecord* voice)
{
    if (RowTick() != 0) return;
    unsigned volume = voice->volume + Argument(voice);
    voice->volume = static_cast<uint8_t>(volume > 64 ? 64 : volume);
    voice->baseVolume = voice->volume;
}

void FineVolumeDownHandler(VoiceRecord* voice)
{
    if (RowTick() != 0) return;
    unsigned volume = static_cast<uint8_t>(voice->volume - Argument(voice));
    voice->volume = static_cast<uint8_t>(volume > 64 ? 0 : volume);
    voice->baseVolume = voice->volume;
}

void NoteCutHandler(VoiceRecord* voice)
{
    // The trackers cut on the tick named; the original engine one tick later.
    const unsigned first = SongPlays(PLAY_NOTE_CUT_ON_TICK) ? Argument(voice) : Argument(voice) + 1u;
    if (RowTick() < first) return;
    voice->volume = 0;
    voice->baseVolume = 0;
}

void NoteDelayHandler(VoiceRecord* voice)
{
    if (RowTick() < Argument(voice)) return;
    if (SongPlays(PLAY_DELAYED_CELLS)) {
        // Cleared first: the cell's note then starts as a row's note does.
        ClearEffect(voice);
        ReadDelayedCell(voice);
        return;
    }
    TriggerSample(voice, TRIGGER_DELAYED);
    ClearEffect(voice);
}

void PatternDelayHandler(VoiceRecord* voice)
{
    engine.player.patternDelay = Argument(voice);
    ClearEffect(voice);
}

}  // namespace

const EffectHandler extendedHandlers[16] = {
    NoAction,
    FinePortamentoUpHandler,
    FinePortamentoDownHandler,
    GlissandoControlHandler,
    VibratoWaveformHandler,
    SetFinetuneHandler,
    PatternLoopHandler,
    TremoloWaveformHandler,
    SetPanningCoarseHandler,
    RetriggerHandler,
    FineVolumeUpHandler,
    FineVolumeDownHandler,
    NoteCutHandler,
    NoteDelayHandler,
    PatternDelayHandler,
    NoAction,
};

}  // namespace tessel
