#include "formats/fmt_s3m_common.h"

#include <cstring>

#include "formats/playback.h"

namespace tessel {
namespace {

constexpr uint64_t MAX_STREAM_OFFSET = 0x7FFFFFFF;

MappedEffect Effect(unsigned effect, unsigned param)
{
    return {static_cast<uint8_t>(effect), static_cast<uint8_t>(param)};
}

// D: fine slides carry an F in one nibble; a plain slide keeps one direction,
// down winning when both nibbles are set.
MappedEffect MapVolumeSlide(unsigned p)
{
    unsigned low = p & 15, high = p >> 4;
    if (low == 15 && high != 0) return Effect(Extended, 0xA0 + high);
    if (p >= 0xF1 && p <= 0xFE) return Effect(Extended, 0xB0 + low);
    return Effect(VolumeSlide, low == 0 ? p : low);
}

// E and F: Fx fine, Ex extra fine (a quarter of a fine step; without its own
// command the fine step nearest to it), else a plain slide.
MappedEffect MapPitchSlide(unsigned p, unsigned fineBase, unsigned plainEffect)
{
    if (p >= 0xF0) return Effect(Extended, fineBase + (p & 15));
    if (p >= 0xE0) {
        if (SongPlays(PLAY_EXTRA_FINE_PORTAMENTO)) return Effect(ExtraFinePortamento, fineBase + (p & 15));
        return Effect(Extended, fineBase + ((p & 15) + 2) / 4);
    }
    return Effect(plainEffect, p);
}

// A: speeds above 32 need the wide command.
MappedEffect MapSpeed(unsigned p)
{
    if (p > 32) return SongPlays(PLAY_WIDE_SPEED) ? Effect(SetSpeed, p) : Effect(SetSpeedTempo, 32);
    return Effect(SetSpeedTempo, p);
}

// T: a tempo from 0x20; below it T0x slides down and T1x up where slides play.
// The original command cannot tell tempo 32 from speed 32: only the wide one can.
MappedEffect MapTempo(unsigned p)
{
    if (p > 32) return Effect(SetSpeedTempo, p);
    if (p == 32) return Effect(SongPlays(PLAY_WIDE_SPEED) ? SetTempo : SetSpeedTempo, 32);
    return SongPlays(PLAY_SLIDES) && p != 0 && p != 0x10 ? Effect(TempoSlide, p) : Effect(0, 0);
}

// Q: the interval in the low nibble, the volume change in the high one, and
// the count across rows need the wide command.
MappedEffect MapRetrigger(unsigned p)
{
    if (SongPlays(PLAY_RETRIGGER_VOLUME)) return Effect(RetriggerSlide, p);
    return Effect(Extended, 0x90 + (p & 15));
}

// P (IT): P0x slides right, Px0 left, PFx and PxF once (fine); the fine forms
// need IT's panning.
MappedEffect MapPanningSlide(unsigned p)
{
    unsigned right = p & 15, left = p >> 4;
    if (!SongPlays(PLAY_SLIDES)) return Effect(0, 0);
    if (left == 15 && right != 0 && SongPlays(PLAY_IT_PANNING)) return Effect(FinePanningSlide, right << 4);
    if (right == 15 && left != 0 && SongPlays(PLAY_IT_PANNING)) return Effect(FinePanningSlide, left);
    if (right != 0 && left != 0) return Effect(0, 0);
    return Effect(PanningSlide, right << 4 | left);
}

// S9x: S91 turns surround on, S90 off; without IT's panning any S9x is the
// centre's surround.
MappedEffect MapSurround(unsigned x)
{
    if (!SongPlays(PLAY_IT_PANNING)) return Effect(SetPanning, 0xA4);
    return x <= 1 ? Effect(Surround, x) : Effect(0, 0);
}

MappedEffect MapSpecial(unsigned p)
{
    unsigned x = p & 15;
    switch (p >> 4) {
    case 0x1: return Effect(Extended, 0x30 + x);
    case 0x2: return SongPlays(PLAY_S3M_FINETUNE) ? Effect(FinetuneSpeed, x) : Effect(0, 0);
    case 0x3: return Effect(Extended, 0x40 + x);
    case 0x4: return Effect(Extended, 0x70 + x);
    case 0x5: return SongPlays(PLAY_IT_PANNING) ? Effect(PanbrelloWaveform, x) : Effect(0, 0);
    case 0x6: return SongPlays(PLAY_FINE_PATTERN_DELAY) ? Effect(FinePatternDelay, x) : Effect(0, 0);
    case 0x7: return SongPlays(PLAY_NEW_NOTE_ACTIONS) && x <= 12 ? Effect(PastNotes, x) : Effect(0, 0);
    case 0x9: return MapSurround(x);
    case 0xA: return SongPlays(PLAY_IT_SAMPLE_OFFSET) ? Effect(HighOffset, x) : Effect(0, 0);
    case 0xB: return Effect(Extended, 0x60 + x);
    case 0x0:
    case 0x8:
    case 0xC:
    case 0xD:
    case 0xE:
    case 0xF: return Effect(Extended, p);
    default: return Effect(0, 0);
    }
}

// IT's channel volume and global volume slide, kept where song volumes play.
MappedEffect MapItCommand(unsigned command, unsigned p)
{
    if (!SongPlays(PLAY_SONG_VOLUMES)) return Effect(0, 0);
    switch (command) {
    case 13: return Effect(ChannelVolume, p);
    case 14: return Effect(ChannelVolumeSlide, p);
    case 23: return Effect(GlobalVolumeSlide, p);
    default: return Effect(0, 0);
    }
}

}  // namespace

bool SeekFromBase(void* stream, uint32_t base, uint64_t offset)
{
    uint64_t target = uint64_t{base} + offset;
    if (target > MAX_STREAM_OFFSET) return false;
    return SeekStream(stream, static_cast<int32_t>(target), 0) == 0;
}

uint32_t ReadAt(void* stream, uint32_t base, uint64_t offset, uint8_t* buffer, uint32_t size)
{
    if (!SeekFromBase(stream, base, offset)) {
        std::memset(buffer, 0, size);
        return 0;
    }
    return ReadBlock(buffer, size, stream);
}

MappedEffect MapS3mCommand(unsigned command, unsigned p, bool itRules)
{
    switch (command) {
    // The original command holds speeds up to 32 and tempos from 33 on: without
    // wide speeds a faster speed plays as 32, and tempo 32 reads as speed 32.
    case 1: return MapSpeed(p);
    case 2: return Effect(PositionJump, p);
    case 3: return Effect(PatternBreak, p);
    case 4: return MapVolumeSlide(p);
    case 5: return MapPitchSlide(p, 0x20, PortamentoDown);
    case 6: return MapPitchSlide(p, 0x10, PortamentoUp);
    case 7: return Effect(TonePortamento, p);
    case 8: return Effect(Vibrato, p);
    case 9: return SongPlays(PLAY_TREMOR) ? Effect(Tremor, p) : Effect(0, 0);
    case 10: return Effect(Arpeggio, p);
    case 11: return Effect(VibratoVolumeSlide, p);
    case 12: return Effect(TonePortamentoVolumeSlide, p);
    case 15: return Effect(SampleOffset, p);
    case 16: return MapPanningSlide(p);
    case 17: return MapRetrigger(p);
    case 18: return Effect(Tremolo, p);
    case 19: return MapSpecial(p);
    case 20: return MapTempo(p);
    case 22: return SongPlays(PLAY_SONG_VOLUMES) ? Effect(GlobalVolume, p) : Effect(0, 0);
    case 21:
        // Fine vibrato: IT's at its own depth, else the depth in quarters, rounded.
        if (itRules) return SongPlays(PLAY_IT_VIBRATO) ? Effect(FineVibrato, p) : Effect(0, 0);
        return Effect(Vibrato, (p & 0xF0) + ((p & 15) + 2) / 4);
    case 24: return Effect(SetPanning, p);
    case 25: return itRules && SongPlays(PLAY_IT_PANNING) ? Effect(Panbrello, p) : Effect(0, 0);
    default: return itRules ? MapItCommand(command, p) : Effect(0, 0);
    }
}

}  // namespace tessel
