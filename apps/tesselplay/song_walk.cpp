#include "song_walk.h"

#include <limits>
#include <memory>

#include "tesselplay.h"

namespace tesselplay {

namespace {

constexpr uint32_t NEVER = std::numeric_limits<uint32_t>::max();
// Order list entries that are markers, not patterns.
constexpr uint8_t SKIP_ORDER = 254;
// Orders SetMusicControl cannot name: 253..255 mean the previous, the same and the next.
constexpr unsigned FIRST_RELATIVE_ORDER = 253;

void MarkOrder(void* context, uint8_t order, uint8_t, uint64_t)
{
    static_cast<std::vector<bool>*>(context)->at(order) = true;
}

void MarkRow(void* context, uint8_t order, uint8_t row, uint64_t frame)
{
    uint32_t& first = static_cast<std::vector<uint32_t>*>(context)->at(order * 256u + row);
    // The first visit counts, so loops do not move a row's time. Times too large for the table
    // become NEVER - 1, which still reads as reached.
    if (first == NEVER)
        first = frame < NEVER ? static_cast<uint32_t>(frame) : NEVER - 1;
}

// A tune past the first starts as the song does, at its initial speed and
// tempo, not at those the engine holds before the song's first tick.
bool StartAtOrder(uint8_t order)
{
    using tessel::engine;
    // The call names no order from 253 on: it takes those for moves from the
    // current one. Such an order is reached from the one before it, where the
    // call leaves the position for the highest order it names.
    const bool named = order < FIRST_RELATIVE_ORDER;
    if (tessel::SetMusicControl(1, named ? order : FIRST_RELATIVE_ORDER - 1) != tessel::ENGINE_OK)
        return false;
    if (!named)
        engine.player.currentOrder = static_cast<uint8_t>(order - 1);
    engine.player.speed = engine.song.initialSpeed;
    engine.player.tempo = engine.song.initialTempo;
    return true;
}

}  // namespace

std::vector<Subsong> FindSubsongs()
{
    using tessel::engine;
    std::vector<Subsong> found;
    std::vector<bool> reached(256, false);
    const unsigned last = engine.song.lastOrder;
    for (unsigned start = 0; start <= last; ++start) {
        if (reached[start] || engine.song.orderList[start] >= SKIP_ORDER)
            continue;
        // The jump changes the position the walk starts from; the copy puts it back.
        const auto saved = std::make_unique<tessel::EngineState>(engine);
        if (start != 0)
            StartAtOrder(static_cast<uint8_t>(start));
        reached[start] = true;
        const uint64_t frames = tessel::WalkSong(1, MarkOrder, &reached);
        engine = *saved;
        found.push_back({static_cast<uint8_t>(start), frames});
    }
    return found;
}

bool ChooseSubsong(uint32_t number)
{
    if (number == 1)
        return true;
    const std::vector<Subsong> subsongs = FindSubsongs();
    if (number == 0 || number > subsongs.size())
        return false;
    return StartAtOrder(subsongs[number - 1].firstOrder);
}

void SongClock::Measure()
{
    // One entry for each of 256 orders with 256 rows: order 2, row 10 is at 2 * 256 + 10 = 522.
    frameOfRow_.assign(65536, NEVER);
    rate_ = tessel::engine.mixRate;
    total_ = tessel::WalkSong(1, MarkRow, &frameOfRow_);
}

double SongClock::SecondsAt(uint8_t order, uint8_t row) const
{
    if (frameOfRow_.empty() || rate_ == 0)
        return -1;
    const uint32_t frame = frameOfRow_[order * 256u + row];
    return frame == NEVER ? -1 : static_cast<double>(frame) / rate_;
}

}  // namespace tesselplay
