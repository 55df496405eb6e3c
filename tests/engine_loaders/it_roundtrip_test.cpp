// Random IT songs, saved as AM and loaded again, play sample for sample as the
// module does in both profiles.
#include <algorithm>
#include <random>

#include "it_image.h"
#include "loader_fixture.h"

using namespace tessel;

namespace {

// Draws random songs from one seeded generator and compares two renders of each: one of the built
// IT image, the other of the copy that SaveModule wrote and LoadModule read back. RandomSong makes
// the song, with RandomEnvelope for its envelopes, and RenderFrames plays whichever song is loaded
// from its start. Both renders run under the same profile, set before the first load, and have to
// agree value for value.
class ItRoundTrip : public EngineTest {};

std::vector<int16_t> RenderFrames(uint32_t frames)
{
    std::vector<int16_t> out(2 * size_t{frames});
    EXPECT_EQ(StartOfflineRender(MIX_STEREO | MIX_16BIT | MIX_INTERPOLATE, 22050), ENGINE_OK);
    EXPECT_EQ(StartMusic(), ENGINE_OK);
    EXPECT_EQ(RenderOffline(reinterpret_cast<uint8_t*>(out.data()), frames), ENGINE_OK);
    StopMusic();
    StopOfflineRender();
    return out;
}

// Values fall within low to high, both included. The envelope is switched on; its loop (2) and
// sustain loop (4) are each left to chance.
ItEnvelope RandomEnvelope(std::mt19937& r, int low, int high)
{
    ItEnvelope e;
    const uint8_t points = static_cast<uint8_t>(2 + r() % 5);
    e.flags = static_cast<uint8_t>(1 | (r() & 6));
    e.points = points;
    // Indices of nodes, not ticks. With two points the sustain loop runs from 1 to 1 and holds a
    // single node.
    e.loopEnd = e.sustainEnd = static_cast<uint8_t>(points - 1);
    e.sustainStart = 1;
    unsigned tick = 0;
    for (unsigned k = 0; k < points; ++k) {
        e.nodes.push_back({low + static_cast<int>(r() % (high - low + 1)), tick});
        // At least 1, so that the ticks strictly ascend.
        tick += 1 + r() % 20;
    }
    return e;
}

// The order of the draws decides the song: one draw more or less changes everything after it,
// later songs included.
ItSong RandomSong(std::mt19937& r)
{
    ItSong song;
    song.flags = static_cast<uint16_t>((r() & 1 ? 0x04 : 0) | (r() & 1 ? 0x08 : 0));
    for (unsigned s = 0, count = 1 + r() % 3; s < count; ++s) {
        ItSample smp;
        smp.length = 100 + r() % 2000;
        smp.flags = static_cast<uint8_t>(0x01 | (r() % 3 == 0 ? 0x02 : 0) | (r() % 3 ? 0x10 : 0) |
                                         (r() % 3 == 0 ? 0x40 : 0) | (r() % 4 == 0 ? 0x20 : 0));
        smp.loopStart = r() % 100;
        // Can lie past the end of a short sample: start 90 and 400 more give 492 in a sample of
        // 100 values.
        smp.loopEnd = smp.loopStart + 2 + r() % 500;
        smp.data.resize(smp.length * ((smp.flags & 0x02) ? 2 : 1));
        for (uint8_t& b : smp.data) b = static_cast<uint8_t>(r());
        smp.volume = static_cast<uint8_t>(r() % 65);
        smp.globalVolume = static_cast<uint8_t>(32 + r() % 33);
        smp.pan = static_cast<uint8_t>(r() % 4 == 0 ? 0x80 | (r() % 65) : 0);
        smp.c5Speed = 4000 + r() % 30000;
        song.samples.push_back(smp);
    }
    for (unsigned i = 0, count = 1 + r() % 2; i < count; ++i) {
        ItInstrument ins;
        for (uint8_t& key : ins.keyboard) key = static_cast<uint8_t>(1 + r() % song.samples.size());
        // A third of the instruments play an octave higher. Keys 108 to 119 keep their own note,
        // as 12 more would leave the range of 120.
        if (r() % 3 == 0)
            for (unsigned n = 0; n < 120; ++n) ins.notes.push_back(static_cast<uint8_t>(n + 12 < 120 ? n + 12 : n));
        ins.fadeout = static_cast<uint16_t>(r() % 300);
        ins.newNoteAction = static_cast<uint8_t>(r() % 4);
        ins.duplicateCheck = static_cast<uint8_t>(r() % 4);
        ins.duplicateAction = static_cast<uint8_t>(r() % 3);
        ins.globalVolume = static_cast<uint8_t>(64 + r() % 65);
        if (r() & 1) ins.volume = RandomEnvelope(r, 0, 64);
        if (r() & 1) ins.pan = RandomEnvelope(r, -32, 32);
        song.instruments.push_back(ins);
    }
    ItPattern pattern;
    pattern.rows = 32;
    for (unsigned row = 0; row < pattern.rows; ++row) {
        for (unsigned c = 0; c < 3; ++c) {
            if (r() % 3) continue;
            // The bytes pushed below have to follow the order of the mask's bits, as a reader
            // takes them in that order.
            const uint8_t mask = static_cast<uint8_t>(r() & 0x0F);
            pattern.packed.insert(pattern.packed.end(), {static_cast<uint8_t>(0x81 + c), mask});
            if (mask & 1) {
                const unsigned kind = r() % 10;
                // 254 cuts the note and 255 releases it; the rest are notes 40 to 79.
                pattern.packed.push_back(static_cast<uint8_t>(kind == 0 ? 254 : kind == 1 ? 255 : 40 + r() % 40));
            }
            // May name an instrument or sample that the song lacks, as it can have fewer than
            // three.
            if (mask & 2) pattern.packed.push_back(static_cast<uint8_t>(1 + r() % 3));
            if (mask & 4) pattern.packed.push_back(static_cast<uint8_t>(r() % 213));
            if (mask & 8) pattern.packed.insert(pattern.packed.end(), {static_cast<uint8_t>(1 + r() % 26), static_cast<uint8_t>(r())});
        }
        pattern.packed.push_back(0);
    }
    song.patterns = {pattern, pattern};
    // 254 is a marker the player skips and 255 ends the song. Unless commands change the pace,
    // three seconds hold 54 rows of 1,225 frames, enough to pass the marker after the first 32.
    song.orders = {0, 254, 1, 0, 255};
    for (unsigned c = 0; c < 4; ++c) {
        const unsigned kind = r() % 6;
        // 0 to 64 run from left to right, 100 means surround, and 128 and above switch the channel
        // off.
        song.pans[c] = static_cast<uint8_t>(kind == 0 ? 100 : kind == 1 ? 128 + r() % 64 : r() % 65);
        song.channelVolumes[c] = static_cast<uint8_t>(r() % 65);
    }
    return song;
}

}  // namespace

TEST_F(ItRoundTrip, RandomSongsPlayAlikeFromTheirAmCopies)
{
    // The fixed seed repeats the same songs on each run, so the song number in a failure can be
    // found again.
    std::mt19937 r(7);
    constexpr uint32_t FRAMES = 22050 * 3;
    constexpr int count = 200;
    int sounding = 0;
    for (int n = 0; n < count; ++n) {
        Image im = BuildIt(RandomSong(r));
        for (uint8_t profile : {PROFILE_CLASSIC, PROFILE_TRACKER}) {
            ASSERT_EQ(SetPlaybackProfile(profile), ENGINE_OK);
            ASSERT_EQ(LoadImage(im), ENGINE_OK);
            const std::vector<int16_t> original = RenderFrames(FRAMES);
            // Without a buffer SaveModule returns the size it needs; the second call has to write
            // exactly that many bytes.
            std::vector<uint8_t> file(SaveModule(nullptr, 0, 0));
            ASSERT_EQ(SaveModule(file.data(), IO_MEMORY, static_cast<uint32_t>(file.size())), file.size());
            ASSERT_EQ(ReleaseSong(), ENGINE_OK);
            ASSERT_EQ(LoadModule(file.data(), IO_MEMORY, static_cast<uint32_t>(file.size())), ENGINE_OK);
            const std::vector<int16_t> copy = RenderFrames(FRAMES);
            ASSERT_EQ(ReleaseSong(), ENGINE_OK);
            // Counted per song and profile, up to 400 in all, so the check at the end asks for
            // sound in more than half of the renders.
            sounding += std::any_of(original.begin(), original.end(), [](int16_t v) { return v != 0; });
            // Stops at the first value that differs; two values make a frame, hence k / 2 in the
            // message.
            size_t k = 0;
            while (k < copy.size() && copy[k] == original[k]) ++k;
            EXPECT_EQ(k, copy.size()) << "song " << n << ", profile " << +profile << ": frame " << k / 2;
        }
    }
    // Silent renders would compare alike and show nothing.
    EXPECT_GT(sounding, count);
}
