// Lists the rows a module plays, in the order the engine plays them, with the time,
// speed and tempo and the row's cells, for finding where a song goes another way
// than a reference player.
//   trace MODULE [SECONDS]
// Each line: time, order, pattern, row, speed and tempo as the row is read, then the
// row's entries as channel: effect number/parameter, instrument byte, note byte and
// volume byte as the pattern block holds them; a cell's second command is
// channel:+effect/parameter.
#include <cstdio>
#include <cstdlib>

#include "sequencer/rows.h"
#include "sequencer/sequencer.h"
#include "tessel/engine.h"

using namespace tessel;

namespace {

const uint8_t* RowStart(const uint8_t* block, unsigned row)
{
    const uint8_t* p = block + 1;
    for (; row > 0; --row)
        for (uint8_t d = *p++; d != 0; d = *p++)
            p += RowEntryDataLength(d);
    return p;
}

void PrintRow(const uint8_t* p)
{
    for (uint8_t d = *p++; d != 0; d = *p++) {
        if (d == ROW_SECOND_COMMAND) {
            std::printf(" %u:+e%X/%02X", p[0], p[2], p[1]);
            p += ROW_SECOND_COMMAND_SIZE - 1;
            continue;
        }
        std::printf(" %u:", d & 31);
        if (d & 0x80) { std::printf("e%X/%02X", p[1], p[0]); p += 2; }
        if (d & 0x40) { std::printf("i%u n%u", p[0], p[1]); p += 2; }
        if (d & 0x20) { std::printf("v%u", p[0]); p += 1; }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: trace MODULE [SECONDS]\n");
        return 1;
    }
    const double limit = argc > 2 ? std::atof(argv[2]) : 600;
    InitEngine();
    std::FILE* in = std::fopen(argv[1], "rb");
    if (in == nullptr) {
        std::fprintf(stderr, "trace:  cannot open:  %s\n", argv[1]);
        return 1;
    }
    const int loaded = LoadModule(in, IO_FILE, 0);
    std::fclose(in);
    if (loaded != ENGINE_OK || SetMixingRate(44100) != ENGINE_OK || StartMusic() != ENGINE_OK) {
        std::fprintf(stderr, "trace:  load failed (%d):  %s\n", loaded, argv[1]);
        return 1;
    }
    // Row mode only: event-mode songs have no rows to list.
    if (!(engine.song.songFlags & SONG_ROW_PATTERNS)) {
        std::fprintf(stderr, "trace:  not a row-pattern song:  %s\n", argv[1]);
        return 1;
    }
    uint64_t frames = 0;
    while (engine.playing == 1 && frames < limit * 44100) {
        // The tick's steps one by one, so the position is taken after the row is
        // read and before its effects move it.
        const PlayerState& p = engine.player;
        const bool rowDue = p.tickCountdown == 1 && static_cast<int8_t>(p.patternDelay - 1) < 0;
        ++engine.tickStamp;
        RunRowStep();
        const bool read = rowDue && engine.playing == 1;
        if (read) {
            const uint8_t order = p.currentOrder, row = p.currentRow;
            const uint8_t pattern = engine.song.orderList[order];
            std::printf("%8.3f o%u p%u r%u s%u t%u |", frames / 44100.0, order, pattern, row, p.speed, p.tempo);
            if (pattern < 254 && engine.song.patternTable[pattern] != nullptr)
                PrintRow(RowStart(engine.song.patternTable[pattern], row));
            std::printf("\n");
        }
        RunTickPasses();
        frames += engine.samplesPerTick + uint64_t{engine.trackerSong.tickRest};
    }
    std::printf("%8.3f end\n", frames / 44100.0);
    ReleaseSong();
    ShutdownEngine();
    return 0;
}
