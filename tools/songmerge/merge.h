// Joining song images: instruments pooled (identical samples stored once), patterns
// placed one after the other, order lists appended with their pattern numbers shifted.
#pragma once

#include <cstdio>

#include "song_image.h"

namespace tessel::songmerge {

constexpr int kMaxSongs = 16;
constexpr int kMergedInstrumentLimit = 99;
constexpr int kMergedPatternLimit = 253;
constexpr int kMergedOrderLimit = 253;
constexpr int kUnmapped = 256;  // instrumentMap entry of an instrument that has no merged copy
constexpr uint8_t kCommandPositionJump = 2;  // command B; its info is an order index
constexpr uint8_t kJumpPastEnd = 255;        // beyond any merged order list

struct MergeRun {
    SongImage* songs[kMaxSongs];
    int songCount;
    SongImage* merged;  // cleared to the new-song state before the merge

    int blankOrders;    // 0 .. 253
    int blankPatterns;  // 0 .. 253

    int instrumentCount;  // instruments placed in merged so far
    int patternBase;      // next free pattern of merged
    int orderBase;        // next free order entry of merged
    int silentInstrument;  // merged instrument for notes without a sample; -1 until needed
    int instrumentMap[kMaxSongs][kMaxInstruments];
};

// Fills run->merged from run->songs, printing progress and any failure to `out`.
// False when a limit of the format is exceeded or memory runs out.
bool MergeSongs(MergeRun* run, FILE* out);

}  // namespace tessel::songmerge
