// How long a song plays before it would repeat, found by running the sequencer
// without mixing on the engine's state and putting the state back afterwards.
#include <algorithm>
#include <bitset>
#include <memory>
#include <set>
#include <string>

#include "core/atomics.h"
#include "core/render_gate.h"
#include "formats/playback.h"
#include "mixer/mixer.h"
#include "sequencer/passes.h"

namespace tessel {

namespace {

constexpr uint64_t WALK_LIMIT_SECONDS = 4 * 3600;

// A pattern loop repeating its rows is part of the song, not a repeat of it.
bool PatternLoopRunning()
{
    const unsigned first = engine.effectVoiceCount;
    const unsigned last = std::min<unsigned>(VOICE_COUNT, first + engine.song.channelCount);
    for (unsigned slot = first; slot < last; ++slot)
        if (engine.voices[slot].loopCount > 0)
            return true;
    return false;
}

// The row read, with the channels' loop counts: where loops count on from
// one pattern into the next, the song repeats only when a row comes again with
// every count as it was.
std::string RowWithLoopCounts()
{
    std::string state{static_cast<char>(engine.player.playedOrder), static_cast<char>(engine.player.playedRow)};
    const unsigned first = engine.effectVoiceCount;
    const unsigned last = std::min<unsigned>(VOICE_COUNT, first + engine.song.channelCount);
    for (unsigned slot = first; slot < last; ++slot)
        state.push_back(static_cast<char>(engine.voices[slot].loopCount));
    return state;
}

}  // namespace

uint64_t MeasureSongFrames(uint32_t passes) { return WalkSong(passes, nullptr, nullptr); }

uint64_t WalkSong(uint32_t passes, SongRowVisitor visit, void* context)
{
    // The walk puts the whole state back, under the render that called it.
    if (InsideRender())
        return 0;
    auto saved = std::make_unique<EngineState>(engine);
    auto visited = std::make_unique<std::bitset<65536>>();
    std::set<std::string> visitedStates;
    const bool withLoopCounts = SongPlays(PLAY_REPEAT_WITH_LOOP_COUNTS);
    const bool rowMode = engine.song.songFlags & SONG_ROW_PATTERNS;
    const uint64_t limit = WALK_LIMIT_SECONDS * engine.mixRate;
    uint32_t passesLeft = passes == 0 ? 1 : passes;
    uint64_t frames = engine.samplesToTick + uint64_t{engine.trackerSong.tickRest};
    engine.trackerSong.tickRest = 0;
    engine.repeatSong = 1;
    ticksWithoutSound = true;

    while (LoadRelaxed(engine.playing) == 1 && frames < limit) {
        PlayerState& player = engine.player;
        // The row-mode step reads a row when the row's ticks run out and no
        // pattern delay holds it back.
        const bool rowDue = player.tickCountdown == 1 && static_cast<int8_t>(player.patternDelay - 1) < 0;
        const uint8_t orderBefore = player.currentOrder;
        mixerTick();
        const bool moved = rowMode ? rowDue : player.currentOrder != orderBefore;
        if (moved && LoadRelaxed(engine.playing) == 1) {
            // A row is known by the order it was read in: a jump on it has
            // already moved currentOrder to the order before its target.
            const uint8_t order = rowMode ? player.playedOrder : player.currentOrder;
            const unsigned key = order * 256u + (rowMode ? player.currentRow : 0u);
            const std::string state = withLoopCounts ? RowWithLoopCounts() : std::string();
            const bool again = withLoopCounts ? visitedStates.count(state) != 0
                                              : visited->test(key) && !PatternLoopRunning();
            if (again) {
                if (--passesLeft == 0)
                    break;
                visited->reset();
                visitedStates.clear();
            }
            visited->set(key);
            if (withLoopCounts) visitedStates.insert(state);
            if (visit)
                visit(context, order, player.currentRow, frames);
        }
        frames += (engine.samplesPerTick == 0 ? 1 : engine.samplesPerTick) + uint64_t{engine.trackerSong.tickRest};
        engine.trackerSong.tickRest = 0;
    }
    ticksWithoutSound = false;
    engine = *saved;
    return std::min(frames, limit);
}

}  // namespace tessel
