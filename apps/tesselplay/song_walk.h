// What a walk of the sequencer tells about the loaded song: the sub-songs its
// order list holds, and the song time at which each row starts.
#pragma once

#include <cstdint>
#include <vector>

namespace tesselplay {

struct Subsong {
    uint8_t firstOrder;
    uint64_t frames;  // at the engine's mixing rate
};

// The tunes of the loaded, started song: the first starts at order 0; each
// order no earlier tune reaches (and that is no skip or end marker) starts the
// next. Runs the sequencer alone at the engine's mixing rate; the engine's
// state is left as it was.
std::vector<Subsong> FindSubsongs();

// The frame at which each order and row is first reached, from the song's
// current position; rows never reached have none.
class SongClock {
public:
    SongClock() = default;
    // Walks the loaded song at the engine's mixing rate.
    void Measure();
    // Seconds from the start to the row, or below 0 when it is never reached.
    double SecondsAt(uint8_t order, uint8_t row) const;
    double TotalSeconds() const { return rate_ ? static_cast<double>(total_) / rate_ : 0; }

private:
    std::vector<uint32_t> frameOfRow_;
    uint64_t total_ = 0;
    uint32_t rate_ = 0;
};

}  // namespace tesselplay
