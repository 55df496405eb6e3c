// The tracker profile's commands beyond the original sixteen: global and channel
// volumes, what the music voices' group volume makes of them, and the commands
// with counters and memories of their own.
#pragma once

#include "core/atomics.h"
#include "tessel/engine.h"

namespace tessel {

inline TrackerVoice& TrackerOf(const VoiceRecord* voice)
{
    return engine.trackerVoices[voice - engine.voices];
}

void SetGlobalVolumeHandler(VoiceRecord* voice);
void GlobalVolumeSlideHandler(VoiceRecord* voice);
void SetChannelVolumeHandler(VoiceRecord* voice);
void ChannelVolumeSlideHandler(VoiceRecord* voice);

// A command's parameter, or the memory's when it is 0 (a nonzero one is remembered).
uint8_t Remembered(uint8_t* memory, uint8_t param);
// The value brought into 0..top.
uint8_t Clamped(int value, int top);

// The change a volume slide's parameter makes on this tick of its row.
int VolumeSlideChange(uint8_t param, uint8_t tick);

// Full volumes and no memories: the values of a song that sets none.
void ResetTrackerSong();
// The song's start: the global volume and each channel's volume as the file gives them.
void StartTrackerVolumes();

// A music voice's group volume (0..64) under a music volume of 0..128: half
// of it, or where the song plays volumes of its own, it times the song's
// global volume, its mix level and the channel's volume. The tick's fade step
// reads what is the same for every voice once for its 64 voices.
struct MusicVolume {
    bool songVolumes;
    uint8_t half;      // half the music volume
    uint32_t global;   // the music volume times the song's global volume and mix level
};
MusicVolume TickMusicVolume(unsigned musicVolume);
inline uint8_t MusicGroupVolume(const MusicVolume& music, unsigned slot)
{
    if (!music.songVolumes)
        return music.half;
    return static_cast<uint8_t>((music.global * LoadRelaxed(engine.trackerVoices[slot].channelVolume) + (1u << 19)) >> 20);
}
// The same in 256ths of a step (0..16384).
inline uint16_t MusicGroupGain(const MusicVolume& music, unsigned slot)
{
    if (!music.songVolumes)
        return static_cast<uint16_t>(music.half * 256u);
    return static_cast<uint16_t>((music.global * LoadRelaxed(engine.trackerVoices[slot].channelVolume) + (1u << 11)) >> 12);
}

// Commands with counters and memories of their own (tracker_commands.cpp).
void RetriggerSlideHandler(VoiceRecord* voice);
void TremorHandler(VoiceRecord* voice);
void ExtraFinePortamentoHandler(VoiceRecord* voice);
void EnvelopePositionHandler(VoiceRecord* voice);
void WidePanningSlideHandler(VoiceRecord* voice);
void ColumnPanningSlideHandler(VoiceRecord* voice);
void FinePanningSlideHandler(VoiceRecord* voice);
void PanbrelloHandler(VoiceRecord* voice);
void PanbrelloWaveformHandler(VoiceRecord* voice);
void SurroundHandler(VoiceRecord* voice);
void FinePatternDelayHandler(VoiceRecord* voice);
void HighOffsetHandler(VoiceRecord* voice);
void FinetuneSpeedHandler(VoiceRecord* voice);
// A row is read: the row's note is yet to come.
void StartTrackerRow(VoiceRecord* voice);
// XM: a voice the tremor left silent stays so, through the rows after it and
// their volumes, until a note or the tremor makes it heard again.
bool TremorKeepsSilence(const VoiceRecord* voice);
// A note starts on the voice: the retrigger counts from it.
void StartTrackerNote(VoiceRecord* voice);
// No counter running and no memory: a song's start.
void ResetTrackerCommands(TrackerVoice& tracker);

}  // namespace tessel
