// The sequencer tick: the song step of the current mode, then the per-tick passes.
#include <algorithm>

#include "core/atomics.h"
#include "core/timing.h"
#include "formats/playback.h"
#include "sequencer/new_note_actions.h"
#include "sequencer/passes.h"
#include "sequencer/sequencer.h"
#include "sequencer/tracker_effects.h"

namespace tessel {

unsigned MusicChannelCount()
{
    unsigned room = VOICE_COUNT - (engine.effectVoiceCount < VOICE_COUNT ? engine.effectVoiceCount
                                                                         : VOICE_COUNT);
    // Read once: a song's release drops the count while ticks run. Acquire: a
    // load publishes its song and the voices it cleared with its count.
    const unsigned channels = LoadAcquire(engine.song.channelCount);
    return channels < room ? channels : room;
}

namespace {

// Only ever reached while playing: the tick never turns playback on, so a
// StopMusic made while it ran stays made.
void RestartSong()
{
    PlayerState& player = engine.player;
    player.speed = engine.song.initialSpeed;
    player.tickCountdown = engine.song.initialSpeed;
    player.tempo = engine.song.initialTempo;
    UpdateTickLength();
    engine.tickFraction = 0;
    StartTrackerVolumes();
    RestartNoteVariations();
}

}  // namespace

uint64_t St2TickLength(uint8_t tempo)
{
    // The tracker counts a tick in frames of its highest mixing rate: the rate
    // divided by 50 less the factor, which the speed scales. From 50 on the
    // tracker's count runs its full 65,536 frames.
    static const uint8_t scale[16] = {140, 50, 25, 15, 10, 7, 6, 4, 3, 3, 2, 2, 2, 2, 1, 1};
    constexpr int64_t TRACKER_RATE = 23863;
    const int64_t divisor = 50 - ((scale[tempo >> 4] * (tempo & 15)) >> 4);
    const int64_t frames = divisor > 0 ? TRACKER_RATE / divisor : 65536;
    const uint64_t scaled = uint64_t{engine.mixRate} * static_cast<uint64_t>(frames);
    return ((scaled / TRACKER_RATE) << 32) + ((scaled % TRACKER_RATE) << 32) / TRACKER_RATE;
}

namespace {

// Tracker timing: a tick of rate * 5 / (2 * tempo) frames, or as long as an STM
// tempo byte says, whose fraction of a frame is carried on with exact ticks, so
// that no tempo drifts, and dropped without. A tick of at least one frame; what
// passes 16 bits waits in tickRest.
void TimeTrackerTick()
{
    const uint32_t tempo = engine.player.tempo;
    if (tempo == 0 && !SongPlays(PLAY_ST2_TEMPO)) return;
    const uint64_t length = SongPlays(PLAY_ST2_TEMPO) ? St2TickLength(static_cast<uint8_t>(tempo))
                                                      : (uint64_t{engine.mixRate} * 5 << 32) / (2 * tempo);
    if (!SongPlays(PLAY_EXACT_TICKS)) engine.tickFraction = 0;
    const uint64_t total = length + engine.tickFraction;
    const uint64_t frames = total >> 32;
    engine.tickFraction = static_cast<uint32_t>(total);
    const uint64_t whole = frames == 0 ? 1 : std::min<uint64_t>(frames, 0xFFFFFFFFull);
    engine.samplesPerTick = static_cast<uint16_t>(std::min<uint64_t>(whole, 0xFFFF));
    engine.trackerSong.tickRest = static_cast<uint32_t>(whole - engine.samplesPerTick);
}

// The position byte's 255 is the place before the first order, unless the list
// plays on past its end marker and its last entry is playing.
bool BeforeFirstOrder(uint8_t order)
{
    return order == 255 && !(SongPlays(PLAY_ORDERS_PAST_END) && LoadRelaxed(engine.trackerSong.lastEntryPlaying));
}

// Where the tune that ended at `order` begins again: after the end marker
// before it (the order before the tune's first), or from the list's top (255).
uint8_t TuneStart(uint8_t order)
{
    if (BeforeFirstOrder(order)) return 255;
    for (unsigned o = order; o-- > 0;)
        if (engine.song.orderList[o] == 255) return static_cast<uint8_t>(o);
    return 255;
}

void LoadPattern(uint8_t pattern)
{
    PlayerState& player = engine.player;
    const uint8_t* block = engine.song.patternTable[pattern];
    player.readPosition = nullptr;
    player.lastRow = 63;
    if (block == nullptr) return;
    if (engine.song.songFlags & SONG_ROW_PATTERNS) {
        player.lastRow = block[0];
        player.readPosition = block + 1;
    } else {
        player.readPosition = block;
    }
}

}  // namespace

void ReenterPattern()
{
    LoadPattern(engine.song.orderList[LoadRelaxed(engine.player.currentOrder)]);
    engine.player.currentRow = 255;
}

bool NextOrder()
{
    PlayerState& player = engine.player;
    const SongHeader& song = engine.song;
    enum { CHECK, END, RESTART, ADVANCE } step = CHECK;
    uint8_t order = LoadRelaxed(player.currentOrder);
    // One restart per call: a second one means no entry of the list is playable, and
    // the walk stops the song instead of going round for ever.
    bool restarted = false;
    for (;;) {
        switch (step) {
        case CHECK:
            step = BeforeFirstOrder(order) ? RESTART : order < song.lastOrder ? ADVANCE : END;
            break;
        case END:
            if (LoadRelaxed(engine.repeatSong) != 1) {
                StoreRelaxed(engine.playing, 0);
                return false;
            }
            step = RESTART;
            break;
        case RESTART:
            if (restarted) {
                StoreRelaxed(engine.playing, 0);
                return false;
            }
            restarted = true;
            RestartSong();
            order = SongPlays(PLAY_ORDERS_PAST_END) ? TuneStart(order) : 255;
            step = ADVANCE;
            break;
        case ADVANCE: {
            order = static_cast<uint8_t>(order + 1);
            StoreRelaxed(engine.trackerSong.lastEntryPlaying, static_cast<uint8_t>(order == 255));
            StoreRelaxed(player.currentOrder, order);
            uint8_t pattern = song.orderList[order];
            if (pattern == 254) {
                step = CHECK;
            } else if (pattern == 255) {
                step = END;
            } else {
                LoadPattern(pattern);
                return true;
            }
            break;
        }
        }
    }
}

void ExtendRow()
{
    PlayerState& player = engine.player;
    if (player.extraTicksAsked == 0) return;
    // The countdown and the row's tick stay within their byte.
    const unsigned extra = std::min<unsigned>(player.extraTicksAsked, 255u - player.tickCountdown);
    player.tickCountdown = static_cast<uint8_t>(player.tickCountdown + extra);
    player.extraTicks = static_cast<uint8_t>(player.extraTicks + extra);
    player.extraTicksAsked = 0;
}

void RunRowStep()
{
    PlayerState& player = engine.player;
    if (--player.tickCountdown != 0) return;
    player.tickCountdown = player.speed;
    player.extraTicks = 0;

    // A pattern delay holds the row back for whole row times.
    player.patternDelay = static_cast<uint8_t>(player.patternDelay - 1);
    if (static_cast<int8_t>(player.patternDelay) >= 0) return;
    player.patternDelay = 0;

    uint8_t endMask = LoadRelaxed(player.rowEndMask);
    if (static_cast<uint8_t>((player.currentRow - player.lastRow) & endMask) != 0) {
        ReadRow();
        return;
    }
    player.currentRow = 255;
    StoreRelaxed(player.rowEndMask, 255);
    if (!NextOrder()) {
        // The position is past the last pattern's end: should the music be started
        // again, its first row time must look for an order, not read on.
        StoreRelaxed(player.rowEndMask, 0);
        return;
    }
    ReadRow();
}

namespace {

// Set while this thread runs a tick: a tick asked for from the stream
// callback, inside one, does nothing.
thread_local bool tickingHere = false;

}  // namespace

thread_local bool ticksWithoutSound = false;

void RunTickPasses()
{
    RunEffects();
    // Only a playing song's rows grow; a stopped one may be reset meanwhile.
    if (LoadAcquire(engine.playing) == 1) ExtendRow();
    // The length of the tick just run, once its effects have set the tempo.
    if (LoadRelaxed(engine.playing) == 1 && (engine.song.songFlags & SONG_ROW_PATTERNS) &&
        SongPlays(PLAY_EXACT_TICKS | PLAY_ST2_TEMPO))
        TimeTrackerTick();
    if (ticksWithoutSound) {
        StepVolumeFades();
    } else {
        RunEnvelopes();
        RunFadeStep();
    }
    RefillStreams();
}

void SequencerTick()
{
    if (tickingHere) return;
    tickingHere = true;
    StoreRelaxed(engine.tickStamp, LoadRelaxed(engine.tickStamp) + 1);
    // Acquire: StartMusic publishes the pans it wrote with playing. A song
    // being released has no channels left before its tables go, so a tick that
    // finds playing set against a release still reads nothing of it.
    if (LoadAcquire(engine.playing) == 1 && MusicChannelCount() != 0) {
        if (engine.song.songFlags & SONG_ROW_PATTERNS)
            RunRowStep();
        else
            RunEventStep();
    }
    RunTickPasses();
    tickingHere = false;
}

}  // namespace tessel
