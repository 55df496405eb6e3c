// Songs of the older formats whose tracker-profile playback reads more of the
// file than the classic profile does play the same from their AM copy.
#include "../engine_loaders2/module_images.h"
#include "am_fixture.h"

using namespace tessel;

namespace {

// The first second of the loaded song at 44,100 Hz, stereo, 16-bit.
std::vector<uint8_t> RenderSecond()
{
    std::vector<uint8_t> out(44100 * 4);
    EXPECT_EQ(StartOfflineRender(MIX_STEREO | MIX_16BIT, 44100), ENGINE_OK);
    EXPECT_EQ(StartMusic(), ENGINE_OK);
    EXPECT_EQ(RenderOffline(out.data(), 44100), ENGINE_OK);
    StopMusic();
    StopOfflineRender();
    return out;
}

// A looped ramp as sample 1 of an STM song: tempo factor in the header and in
// a command, and a jump that waits for the break; saved by version 2.`version`,
// before 2.21 with the tempo bytes in decimal.
std::vector<uint8_t> StmSong(unsigned version = 21)
{
    StmImage image;
    image.version = version;
    image.tempo = 0x2D;
    image.patterns = 2;
    image.orders = {0, 1, 1, 99};
    image.samples[0] = {64, 0, 64, 64, 8363};
    image.SetCell(0, 0, 0, {0x40, 0x09, 0x80, 0x00});
    image.SetCell(0, 1, 1, {0xFF, 0x01, 0x81, 0x3A});
    image.SetCell(0, 2, 1, {0xFF, 0x01, 0x82, 0x02});
    image.SetCell(0, 5, 1, {0xFF, 0x01, 0x83, 0x00});
    image.SetCell(1, 0, 0, {0x47, 0x09, 0x80, 0x00});
    return image.Bytes();
}

// A ULT cell with two commands beside a note: vibrato and a volume slide.
std::vector<uint8_t> UltSong()
{
    UltImage image;
    UltImage::Sample sample;
    sample.dataEnd = 64;
    sample.loopEnd = 64;
    sample.flags = 8;
    image.samples.push_back(sample);
    const Cell note = {37, 1, 0x4A, 0x02, 0x46};
    const Cell rest = {0xFC, 63, 0, 0, 0, 0, 0};
    image.tracks[{0, 0}] = UltImage::Track({note, rest});
    return image.Bytes();
}

TEST_F(AmTest, OlderFormatsRenderTheSameFromTheirAmCopy)
{
    const struct {
        const char* name;
        std::vector<uint8_t> image;
    } cases[] = {{"STM", StmSong()}, {"STM 2.10", StmSong(10)}, {"ULT", UltSong()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SetPlaybackProfile(PROFILE_TRACKER), ENGINE_OK);
        std::vector<uint8_t> module = c.image;
        ASSERT_EQ(Load(module), ENGINE_OK);
        const std::vector<uint8_t> heard = RenderSecond();
        std::vector<uint8_t> copy = Save();
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
        ASSERT_EQ(Load(copy), ENGINE_OK);
        const std::vector<uint8_t> again = RenderSecond();
        ASSERT_EQ(ReleaseSong(), ENGINE_OK);
        bool sound = false;
        for (uint8_t b : heard) sound = sound || b != 0;
        EXPECT_TRUE(sound);
        EXPECT_TRUE(heard == again);
    }
}

}  // namespace
