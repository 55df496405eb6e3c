/*
 * Merges loaded songs into one image in two passes over the same MergeRun. The first pools
 * instruments song by song and records in instrumentMap where each one went. The second copies
 * patterns and orders, rewriting instrument numbers through that map and shifting pattern numbers
 * and jump targets by patternBase and orderBase. These running bases start after the blank lead-in
 * and advance song by song, so songs must be placed in order. A limit or a failed allocation stops
 * the merge with a message and leaves merged partly filled.
 */
#include "merge.h"

#include <cstdlib>
#include <cstring>

#include "messages.h"

namespace tessel::songmerge {

namespace {

// Cheap header fields are compared first and the sample bytes last. Fields left out of the test,
// such as the sample name, don't keep two instruments apart.
bool SameSample(const SongImage* a, int i, const SongImage* b, int j) {
    const uint8_t* x = a->instruments[i];
    const uint8_t* y = b->instruments[j];
    if (x[INS_TYPE] != y[INS_TYPE] || x[INS_VOLUME] != y[INS_VOLUME] || x[INS_PACKING] != y[INS_PACKING] ||
        x[INS_FLAGS] != y[INS_FLAGS])
        return false;
    const int words[] = {INS_LENGTH, INS_LOOP_START, INS_LOOP_END, INS_C2_SPEED};
    for (int offset : words)
        if (GetLe32(x + offset) != GetLe32(y + offset)) return false;
    // Length, packing and flags agree by now, so the size taken from x serves for both blocks.
    return memcmp(a->sampleData[i], b->sampleData[j], SampleDataSize(x)) == 0;
}

bool PoolInstruments(MergeRun* run, int s, FILE* out) {
    const SongImage* song = run->songs[s];
    SongImage* merged = run->merged;
    int* map = run->instrumentMap[s];
    PrintMessage(out, "Processing instrument samples in song", s);
    // The whole table is reset, not just the song's count, so a note naming an instrument beyond
    // that count also finds kUnmapped.
    for (int k = 0; k < kMaxInstruments; ++k) map[k] = kUnmapped;

    const int count = GetLe16(song->header + HDR_INSTRUMENT_COUNT);
    for (int k = 0; k < count && k < kMaxInstruments; ++k) {
        if (!HasSampleData(song, k)) continue;
        int twin = -1;
        // The search also covers instruments this song has already added, so duplicates within one
        // song are pooled too.
        for (int j = 0; j < run->instrumentCount && twin < 0; ++j)
            if (SameSample(song, k, merged, j)) twin = j;
        if (twin >= 0) {
            PrintMessage(out, "Duplicate sample removed", k);
            map[k] = twin;
            continue;
        }
        // Tested only after the twin search: with 99 instruments pooled, a duplicate is still
        // accepted.
        if (run->instrumentCount == kMergedInstrumentLimit) {
            PrintMessage(out, "Total number of samples exceeds S3M limit of 99");
            return false;
        }
        const int target = run->instrumentCount;
        const size_t size = SampleDataSize(song->instruments[k]);
        auto* block = static_cast<uint8_t*>(malloc(size));
        if (!block) {
            PrintMessage(out, "Out of memory");
            return false;
        }
        // merged gets its own copy of the data, so its block doesn't depend on the source song's.
        memcpy(block, song->sampleData[k], size);
        memcpy(merged->instruments[target], song->instruments[k], kInstrumentSize);
        merged->sampleData[target] = block;
        map[k] = target;
        ++run->instrumentCount;
    }
    return true;
}

// The instrument notes without a merged sample point to: one with no sample
// data, so they stay as silent as in their song. Number 0 would not do, as it
// replays the channel's previous sample. Made once, when first needed.
bool SilentInstrument(MergeRun* run, FILE* out, uint8_t* number) {
    if (run->silentInstrument < 0) {
        // The silent instrument takes a slot like any other, so 99 pooled instruments fit only
        // while no note needs it.
        if (run->instrumentCount == kMergedInstrumentLimit) {
            PrintMessage(out, "Total number of samples exceeds S3M limit of 99 with the silent instrument "
                              "for notes that have no sample");
            return false;
        }
        uint8_t* header = run->merged->instruments[run->instrumentCount];
        memset(header, 0, kInstrumentSize);
        header[INS_TYPE] = 1;
        memcpy(header + 48, "silent", 6);  // the sample name
        PutLe32(header + INS_C2_SPEED, 8363);
        memcpy(header + 76, "SCRS", 4);
        run->silentInstrument = run->instrumentCount++;
    }
    *number = static_cast<uint8_t>(run->silentInstrument + 1);
    return true;
}

// The song's order entries up to its first 255, within its order count.
int UsedOrders(const SongImage* song) {
    const int orderCount = GetLe16(song->header + HDR_ORDER_COUNT);
    int used = 0;
    while (used < orderCount && used < kMaxOrders && song->orders[used] != kOrderEnd) ++used;
    return used;
}

// Renumbers one copied cell: its instrument to the pooled one, and a position
// jump to the same order in the song's place of the merged order list.
bool RenumberCell(MergeRun* run, int s, int usedOrders, uint8_t* cell, FILE* out) {
    uint8_t* instrument = cell + CELL_INSTRUMENT;
    // Cell numbers count from 1 and the map from 0: with map[4] = 2, instrument 5 becomes 3.
    // Values 0, 254 and 255 stay as they are.
    if (*instrument >= 1 && *instrument <= 253) {
        const int mapped = run->instrumentMap[s][*instrument - 1];
        if (mapped != kUnmapped)
            *instrument = static_cast<uint8_t>(mapped + 1);
        else if (!SilentInstrument(run, out, instrument))
            return false;
    }
    if (cell[CELL_COMMAND] == kCommandPositionJump && cell[CELL_INFO] != kNothing) {
        // A jump past its song's end stays past the end of the merged song.
        const int target = cell[CELL_INFO];
        // With orderBase 12 and 10 used orders, a jump to 3 becomes 15 and a jump to 10 becomes
        // 255. A sum too large for the byte can't reach a finished merge, because PlacePatterns
        // refuses that many orders.
        cell[CELL_INFO] = target < usedOrders ? static_cast<uint8_t>(run->orderBase + target) : kJumpPastEnd;
    }
    return true;
}

bool PlacePatterns(MergeRun* run, int s, FILE* out) {
    SongImage* song = run->songs[s];
    SongImage* merged = run->merged;
    PrintMessage(out, "Processing pattern data in song", s + 1);
    const int usedOrders = UsedOrders(song);

    const int patternCount = GetLe16(song->header + HDR_PATTERN_COUNT);
    for (int k = 0; k < patternCount && k < kMaxPatterns; ++k) {
        const int target = run->patternBase + k;
        if (target >= kMergedPatternLimit) {
            PrintMessage(out, "Total number of patterns exceeds S3M limit of 253");
            return false;
        }
        // Renumbering works on this copy, so the source song keeps its own numbers.
        memcpy(merged->patterns[target], song->patterns[k], kPatternSize);
        for (int c = 0; c < kChannels; ++c)
            for (int r = 0; r < kRows; ++r)
                if (!RenumberCell(run, s, usedOrders, PatternCell(merged, target, c, r), out)) return false;
    }

    for (int j = 0; j < usedOrders; ++j) {
        const int target = run->orderBase + j;
        if (target >= kMergedOrderLimit) {
            PrintMessage(out, "Total number of orders exceeds S3M limit of 253");
            return false;
        }
        const uint8_t entry = song->orders[j];
        // With patternBase 20, entry 3 becomes 23; markers name no pattern and are not shifted.
        merged->orders[target] = entry == kOrderMarker ? entry : static_cast<uint8_t>(entry + run->patternBase);
    }
    // Advanced only now, since both loops above need the bases where this song starts.
    run->patternBase += patternCount;
    run->orderBase += usedOrders;
    return true;
}

}  // namespace

bool MergeSongs(MergeRun* run, FILE* out) {
    SongImage* merged = run->merged;
    for (int j = 0; j < run->blankOrders; ++j) merged->orders[j] = kOrderMarker;
    run->orderBase = run->blankOrders;
    run->patternBase = run->blankPatterns;
    run->instrumentCount = 0;
    run->silentInstrument = -1;

    // Channels 0-7 on the left, 8-15 on the right, all of them on: a setting
    // with bit 7 set would mute its channel.
    for (int c = 0; c < 16; ++c) {
        merged->header[HDR_CHANNELS + c] = static_cast<uint8_t>(c);
        merged->channelPans[c] = 0x27;
    }

    // Pooling finishes for all songs before any pattern is placed, so the silent instrument, which
    // has no sample data, is never among those SameSample compares.
    for (int s = 0; s < run->songCount; ++s)
        if (!PoolInstruments(run, s, out)) return false;
    for (int s = 0; s < run->songCount; ++s)
        if (!PlacePatterns(run, s, out)) return false;
    return true;
}

}  // namespace tessel::songmerge
