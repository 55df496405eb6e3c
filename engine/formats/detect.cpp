// LoadModule and the detection table of module kinds.
#include "formats/detect.h"
#include "formats/extras.h"
#include "core/atomics.h"
#include "core/render_gate.h"

#include <cstring>

#include "core/stream.h"
#include "formats/playback.h"
#include "formats/song.h"

namespace tessel {
namespace {

struct DetectRow {
    uint32_t offset;
    const char* signature;  // compared for strlen bytes; a second one may follow
    const char* alternative;
    uint32_t length;
    ModuleFormat format;
};

// In the order the tests are made: the first match wins.
const DetectRow detectTable[] = {
    {0, "MTM", nullptr, 3, {"MTM", LoadMtm, SOURCE_MTM}},
    {0, "FAR\xFE", nullptr, 4, {"FAR", LoadFar, SOURCE_FAR}},
    {0, "IMPM", nullptr, 4, {"IT", LoadIt, SOURCE_IT}},
    {8, "AMFF", nullptr, 4, {"AM", LoadAm, SOURCE_AM}},
    {44, "SCRM", nullptr, 4, {"S3M", LoadS3m, SOURCE_S3M}},
    {44, "PTMF", nullptr, 4, {"PTM", LoadPtm, SOURCE_PTM}},
    {0, "MAS_UTrack_V00", nullptr, 14, {"ULT", LoadUlt, SOURCE_ULT}},
    {0, "Extended Module: ", nullptr, 17, {"XM", LoadXm, SOURCE_XM}},
    {0, "if", "JN", 2, {"669", Load669, SOURCE_669}},
    {20, "!Scream!", "BMOD2STM", 8, {"STM", LoadStm, SOURCE_STM}},
};

const ModuleFormat modFormat = {"MOD", LoadMod, SOURCE_MOD};

}  // namespace

const ModuleFormat* DetectModuleFormat(const uint8_t* head, uint32_t length)
{
    uint8_t bytes[MODULE_HEAD_SIZE] = {};
    std::memcpy(bytes, head, length < MODULE_HEAD_SIZE ? length : MODULE_HEAD_SIZE);
    for (const DetectRow& row : detectTable) {
        const uint8_t* at = bytes + row.offset;
        if (std::memcmp(at, row.signature, row.length) == 0 ||
            (row.alternative && std::memcmp(at, row.alternative, row.length) == 0))
            return &row.format;
    }
    return &modFormat;
}

const char* ModuleFormatName(const uint8_t* head, uint32_t length)
{
    if (!head) return nullptr;
    return DetectModuleFormat(head, length)->name;
}

int LoadModule(void* stream, uint32_t flags, uint32_t memoryLength)
{
    if (!stream || MemoryWithoutLength(flags, memoryLength)) return ERR_BAD_ARGUMENT;
    // Loading shares the one memory stream with the application's calls and
    // fills the model the callback's render is reading.
    if (InsideRender()) return ERR_BUSY;
    if (engine.song.channelCount != 0) return ERR_REFUSED;
    int reset = ResetSong();
    if (reset != ENGINE_OK) return reset;
    stream = SelectStream(stream, flags, memoryLength);

    // Peek, then step back by what was read, so the loader starts where the
    // stream stood.
    uint8_t head[MODULE_HEAD_SIZE];
    uint32_t got = ReadBlock(head, MODULE_HEAD_SIZE, stream);
    if (got) SeekStream(stream, -static_cast<int32_t>(got), 1);

    StartLoadRecord();
    const ModuleFormat* format = DetectModuleFormat(head, MODULE_HEAD_SIZE);
    // The switches are known before the loader runs: some decide how it writes
    // the commands. An AM file names its own profile, or plays classic.
    SetSongPlayback(format->source == SOURCE_AM ? uint8_t{PROFILE_CLASSIC} : engine.playbackProfile,
                    format->source);
    // Loaders set the pans of the channels their format knows of; the others
    // start centred, never with an earlier song's values.
    std::memset(engine.song.channelPan, 32, sizeof engine.song.channelPan);
    // Extras left beside a table an engine reset cleared belong to no song.
    DetachedExtras stale{};
    DetachExtras(&stale);
    FreeDetachedExtras(&stale);
    int result = format->load(stream);
    FinishMixLevel(format->source);
    if (result != ENGINE_OK) {
        // Nothing of a failed load stays behind: no call could free it later.
        FreeSongTables();
        StoreRelease(engine.song.channelCount, 0);
        return result;
    }
    // A song without a single pattern entry still holds its instruments: it
    // counts as loaded (one silent channel) so that ReleaseSong frees it.
    if (engine.song.channelCount == 0) StoreRelease(engine.song.channelCount, 1);
    return ENGINE_OK;
}

}  // namespace tessel
