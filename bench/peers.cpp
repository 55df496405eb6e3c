/*
 * Renders a song held in memory through libopenmpt, libxmp or libmikmod, each behind the same
 * function signature so that a caller can walk the table from Peers(). A renderer loads the song,
 * sets the player up, then starts the clock and pulls audio until the song ends. The amount of
 * audio pulled gives the song length. A failed load returns the zeroed result. Only libmikmod
 * keeps state from one song to the next, which ClosePeers() releases.
 */
#include "peers.h"

#include <chrono>

#include <libopenmpt/libopenmpt.h>
#include <mikmod.h>
#include <xmp.h>

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int RATE = 44100;

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

PeerResult RenderOpenmpt(const std::vector<uint8_t>& image)
{
    PeerResult result;
    openmpt_module* mod = openmpt_module_create_from_memory2(image.data(), image.size(), nullptr, nullptr,
                                                             nullptr, nullptr, nullptr, nullptr, nullptr);
    if (mod == nullptr)
        return result;
    // A filter length of 2 is linear interpolation. The repeat count stays at its default of none,
    // so the read loop ends when a read returns 0 frames.
    openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 2);
    std::vector<int16_t> buffer(2 * 4096);
    size_t frames = 0;
    const auto start = Clock::now();
    for (size_t got; (got = openmpt_module_read_interleaved_stereo(mod, RATE, 4096, buffer.data())) > 0;)
        frames += got;
    result.renderSeconds = Since(start);
    result.songSeconds = static_cast<double>(frames) / RATE;
    openmpt_module_destroy(mod);
    return result;
}

PeerResult RenderXmp(const std::vector<uint8_t>& image)
{
    PeerResult result;
    xmp_context context = xmp_create_context();
    if (xmp_load_module_from_memory(context, image.data(), static_cast<long>(image.size())) != 0) {
        xmp_free_context(context);
        return result;
    }
    xmp_start_player(context, RATE, 0);
    // Must follow xmp_start_player: libxmp rejects this setting while no player is running.
    xmp_set_player(context, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
    xmp_frame_info info;
    size_t bytes = 0;
    const auto start = Clock::now();
    while (xmp_play_frame(context) == 0) {
        xmp_get_frame_info(context, &info);
        // libxmp goes on round the song, so the first frame of a second pass ends the loop, before
        // its bytes are counted.
        if (info.loop_count > 0)
            break;
        bytes += static_cast<size_t>(info.buffer_size);
    }
    result.renderSeconds = Since(start);
    // Four bytes make a stereo 16-bit frame, so 176,400 bytes are one second.
    result.songSeconds = static_cast<double>(bytes) / 4 / RATE;
    xmp_end_player(context);
    xmp_release_module(context);
    xmp_free_context(context);
    return result;
}

// True while libmikmod is initialised; a failed start leaves it false, so the next song tries
// again.
bool mikmodReady = false;

PeerResult RenderMikmod(const std::vector<uint8_t>& image)
{
    PeerResult result;
    if (!mikmodReady) {
        MikMod_RegisterDriver(&drv_nos);
        MikMod_RegisterAllLoaders();
        // Rate and mode are globals that MikMod_Init reads, so they are set before it.
        md_mixfreq = RATE;
        md_mode = DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC | DMODE_INTERP;
        mikmodReady = MikMod_Init("") == 0;
        if (!mikmodReady)
            return result;
    }
    MODULE* module = Player_LoadMem(reinterpret_cast<const char*>(image.data()), static_cast<int>(image.size()),
                                    64, 0);
    if (module == nullptr)
        return result;
    // With looping and wrapping off, a song that jumps back or restarts still ends, and with it
    // the Player_Active loop below.
    module->loop = 0;
    module->wrap = 0;
    Player_Start(module);
    std::vector<SBYTE> buffer(4 * 4096);
    size_t bytes = 0;
    const auto start = Clock::now();
    while (Player_Active())
        bytes += VC_WriteBytes(buffer.data(), static_cast<ULONG>(buffer.size()));
    result.renderSeconds = Since(start);
    result.songSeconds = static_cast<double>(bytes) / 4 / RATE;
    Player_Stop();
    Player_Free(module);
    return result;
}

}  // namespace

const std::vector<Peer>& Peers()
{
    static const std::vector<Peer> peers = {
        {"libopenmpt", RenderOpenmpt}, {"libxmp", RenderXmp}, {"libmikmod", RenderMikmod}};
    return peers;
}

void ClosePeers()
{
    if (mikmodReady)
        MikMod_Exit();
    // Cleared so that a second call does nothing and a later render initialises the library again.
    mikmodReady = false;
}

}  // namespace bench
