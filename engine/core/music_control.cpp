// The control calls an application drives the music with: rate, effect voices,
// start, pause, position and repeat, song reset.
#include <cstddef>
#include <cstring>

#include "core/atomics.h"
#include "core/render_gate.h"
#include "core/timing.h"
#include "formats/playback.h"
#include "sequencer/tracker_effects.h"
#include "tessel/engine.h"

namespace tessel {

uint16_t TickLength(uint32_t rate, uint32_t tempo, uint32_t speed, bool rowPatterns)
{
    uint64_t dividend = rowPatterns ? uint64_t{rate} * 5 : uint64_t{rate} * 60;
    uint64_t divisor = rowPatterns ? uint64_t{tempo} * 2 : uint64_t{tempo} * speed;
    if (divisor == 0) return 0xFFFF;
    uint64_t frames = dividend / divisor;
    if (frames > 0xFFFF) return 0xFFFF;
    return frames == 0 ? 1 : static_cast<uint16_t>(frames);
}

void UpdateTickLength()
{
    bool rowPatterns = (engine.song.songFlags & SONG_ROW_PATTERNS) != 0;
    engine.samplesPerTick =
        TickLength(engine.mixRate, engine.player.tempo, engine.player.speed, rowPatterns);
}

int SetMixingRate(uint32_t rate)
{
    if (LoadRelaxed(engine.outputRunning)) return ERR_BUSY;
    if (rate < 4000 || rate > 48000) return ERR_BAD_ARGUMENT;
    engine.mixRate = rate;
    UpdateTickLength();
    return ENGINE_OK;
}

// Answers 1 when a non-zero count was set; 0 for everything else, refusals included.
int SetEffectVoiceCount(uint32_t count)
{
    count &= 0xFF;
    if (LoadRelaxed(engine.outputRunning)) return 0;
    if (count + engine.song.channelCount > VOICE_COUNT) return 0;
    engine.effectVoiceCount = static_cast<uint8_t>(count);
    if (count == 0) return 0;
    for (uint32_t i = 0; i < count; ++i) StoreRelaxed(engine.voices[i].enabled, 0xFF);
    return 1;
}

namespace {

// The slots past the channels, which play the notes the channels have left in
// songs with new-note actions: paused and resumed with the channels.
unsigned PastSlotsFrom(unsigned channels)
{
    return SongPlays(PLAY_NEW_NOTE_ACTIONS) ? engine.effectVoiceCount + channels : VOICE_COUNT;
}

}  // namespace

int StartMusic()
{
    unsigned channels = engine.song.channelCount;
    if (channels == 0) return ERR_NO_SONG;
    // The channel pans are in place before playing turns 1: the first tick
    // may already start a sample with its own pan, which must stay.
    for (unsigned i = 0; i < channels && engine.effectVoiceCount + i < VOICE_COUNT; ++i) {
        VoiceRecord& voice = engine.voices[engine.effectVoiceCount + i];
        StoreRelaxed(voice.pan, engine.song.channelPan[i]);
        StoreRelaxed(voice.enabled, 0xFF);
    }
    for (unsigned slot = PastSlotsFrom(channels); slot < VOICE_COUNT; ++slot)
        StoreRelaxed(engine.voices[slot].enabled, 0xFF);
    // The song model, the position and the pans reach the timer thread before
    // it plays.
    PublishToRenders();
    StoreRelaxed(engine.mixer.musicPaused, 0);
    StoreRelaxed(engine.musicSynced, 0);
    StoreRelease(engine.playing, 1);
    return ENGINE_OK;
}

int StopMusic()
{
    unsigned channels = engine.song.channelCount;
    if (channels == 0) return ERR_NO_SONG;
    // Before playing turns 0: the effects pass that sees the pause sees it is
    // the application's, not the song's end.
    StoreRelaxed(engine.mixer.musicPaused, 1);
    StoreRelease(engine.playing, 0);
    for (unsigned i = 0; i < channels && engine.effectVoiceCount + i < VOICE_COUNT; ++i)
        StoreRelaxed(engine.voices[engine.effectVoiceCount + i].enabled, 0);
    for (unsigned slot = PastSlotsFrom(channels); slot < VOICE_COUNT; ++slot)
        StoreRelaxed(engine.voices[slot].enabled, 0);
    return ENGINE_OK;
}

int SetMusicControl(uint32_t kind, uint32_t value)
{
    kind &= 0xFF;
    value &= 0xFF;
    if (kind == 2) {
        StoreRelaxed(engine.repeatSong, value);
        return ENGINE_OK;
    }
    if (kind != 1) return ERR_BAD_ARGUMENT;
    uint8_t current = LoadRelaxed(engine.player.currentOrder);
    // 253, 254 and 255 are the previous, the same and the next order.
    uint32_t order = value >= 253 ? (value + 2 + current) & 0xFF : value;
    if (order > engine.song.lastOrder) return ERR_BAD_ARGUMENT;
    StoreRelaxed(engine.player.rowEndMask, 0);
    StoreRelaxed(engine.trackerSong.lastEntryPlaying, uint8_t{0});
    StoreRelaxed(engine.player.currentOrder, (order - 1) & 0xFF);
    StoreRelaxed(engine.musicSynced, 0);
    return ENGINE_OK;
}

namespace {

// The timer thread keeps ticking and mixing while a song loads: the fade step
// sets the group volume of each slot the mixer may take by its owner, and the
// mixer tests the active byte of each slot it may mix. Those fields are
// written as they are read.
// The rest is read there only for the channels of a loaded song, which
// StartMusic hands over.
void ClearMusicVoice(VoiceRecord& voice)
{
    auto* bytes = reinterpret_cast<uint8_t*>(&voice);
    constexpr size_t group = offsetof(VoiceRecord, groupVolume);
    constexpr size_t active = offsetof(VoiceRecord, active);
    constexpr size_t owner = offsetof(VoiceRecord, ownerStamp);
    static_assert(group < active && active < owner, "voice record layout");
    std::memset(bytes, 0, group);
    std::memset(bytes + group + 1, 0, active - group - 1);
    std::memset(bytes + active + 1, 0, owner - active - 1);
    StoreRelaxed(voice.groupVolume, 0);
    StoreRelaxed(engine.trackerVoices[&voice - engine.voices].groupGain, uint16_t{0});
    StoreRelaxed(voice.active, 0);
    StoreRelaxed(voice.ownerStamp, OWNER_MUSIC);
    voice.instrument = NO_INSTRUMENT;
    voice.note = KEY_OFF;
}

}  // namespace

// A loaded song is refused: its patterns are in the encoding its flags name,
// and the reset would also cut its order list and timing. With no song loaded
// no render reads the music voices or the player, so nothing needs waiting out.
int ResetSong()
{
    if (LoadRelaxed(engine.playing)) return ERR_MUSIC_PLAYING;
    if (LoadAcquire(engine.song.channelCount) != 0) return ERR_REFUSED;
    for (unsigned slot = engine.effectVoiceCount; slot < VOICE_COUNT; ++slot)
        ClearMusicVoice(engine.voices[slot]);
    SongHeader& song = engine.song;
    PlayerState& player = engine.player;
    StoreRelaxed(song.globalVolume, 128);
    ResetTrackerSong();
    player.currentRow = 0xFF;
    player.rowEndMask = 0;
    player.currentOrder = 0xFF;
    song.initialSpeed = 6;
    song.initialTempo = 125;
    player.speed = 6;
    player.tempo = 125;
    player.tickCountdown = 1;
    player.nextStartRow = 1;
    // A song stopped inside a pattern delay must not hold back the next one's first row.
    player.patternDelay = 0;
    player.extraTicks = player.extraTicksAsked = 0;
    song.minPeriod = 1814;
    song.maxPeriod = 13696;
    song.lastOrder = 0;
    engine.repeatSong = 1;
    song.songFlags = 0;
    player.lastRow = 0;
    player.readPosition = nullptr;
    return ENGINE_OK;
}

}  // namespace tessel
