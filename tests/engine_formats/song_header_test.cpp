// The song header fields every tracker loader fills from its file header: the
// title and the global volume. Each image holds a header and nothing else.
#include <cstring>
#include <string>
#include <vector>

#include "engine_fixture.h"

using namespace tessel;

namespace {

using Bytes = std::vector<uint8_t>;

struct HeaderImage {
    Bytes bytes;
    size_t titleAt;
    size_t titleSize;
    size_t volumeAt;  // 0: the format has no global volume
};

HeaderImage S3m()
{
    Bytes b(96 + 1 + 2, 0);
    b[28] = 0x1A, b[29] = 16, b[32] = 1, b[36] = 1;
    std::memcpy(b.data() + 44, "SCRM", 4);
    b[49] = 6, b[50] = 125;
    for (unsigned c = 0; c < 32; ++c) b[64 + c] = c < 4 ? c : 255;
    return {b, 0, 28, 48};
}

// Pan bytes of no meaning behind the four channels the song plays.
HeaderImage S3mWithPanTable()
{
    HeaderImage image = S3m();
    image.bytes[53] = 0xFC;
    image.bytes.resize(image.bytes.size() + 32, 0xEE);
    return image;
}

HeaderImage Xm()
{
    Bytes b(60 + 276, 0);
    std::memcpy(b.data(), "Extended Module: ", 17);
    b[37] = 0x1A, b[58] = 0x04, b[59] = 0x01;
    b[60] = 20, b[61] = 1;  // header size 276
    b[64] = 1, b[68] = 1, b[76] = 6, b[78] = 125;
    return {b, 17, 20, 0};
}

HeaderImage It()
{
    Bytes b(192 + 2, 0);
    std::memcpy(b.data(), "IMPM", 4);
    b[32] = 2, b[40] = 0x14, b[41] = 0x02, b[42] = 0x14, b[43] = 0x02;
    b[50] = 6, b[51] = 125;
    b[193] = 255;
    return {b, 4, 26, 48};
}

HeaderImage Stm()
{
    Bytes b(1168, 0);
    std::memcpy(b.data() + 20, "!Scream!", 8);
    b[28] = 0x1A, b[29] = 2, b[30] = 2, b[32] = 0x60;
    for (unsigned s = 0; s < 31; ++s) b[48 + 32 * s + 20] = b[48 + 32 * s + 21] = 0xFF;
    std::memset(b.data() + 1041, 99, 127);  // one order: pattern 0
    return {b, 0, 20, 34};
}

int Load(Bytes& bytes)
{
    return LoadModule(bytes.data(), IO_MEMORY, static_cast<uint32_t>(bytes.size()));
}

// The loaded song saved as AM, released and loaded back from that file.
int ReloadThroughAm()
{
    uint32_t size = SaveModule(nullptr, 0, 0);
    Bytes file(size);
    if (size == 0 || SaveModule(file.data(), IO_MEMORY, size) != size) return -1;
    if (ReleaseSong() != ENGINE_OK) return -1;
    return Load(file);
}

class SongHeaderTest : public EngineTest {};

TEST_F(SongHeaderTest, GlobalVolumeComesIntoTheModelsRange)
{
    // The 0..64 scales are doubled; values beyond full scale play at full volume
    // (doubling 130 in a byte would have given 4).
    const struct {
        const char* format;
        HeaderImage (*image)();
        unsigned fileValue;
        unsigned expected;
    } cases[] = {
        {"S3M", S3m, 0, 0},    {"S3M", S3m, 32, 64},   {"S3M", S3m, 64, 128},
        {"S3M", S3m, 80, 128}, {"S3M", S3m, 130, 128}, {"S3M", S3m, 255, 128},
        {"IT", It, 0, 0},      {"IT", It, 100, 100},   {"IT", It, 128, 128},
        {"IT", It, 220, 128},  {"STM", Stm, 32, 64},   {"STM", Stm, 100, 128},
        {"STM", Stm, 200, 128},
    };
    for (const auto& c : cases) {
        std::string what = std::string(c.format) + " " + std::to_string(c.fileValue);
        HeaderImage image = c.image();
        image.bytes[image.volumeAt] = static_cast<uint8_t>(c.fileValue);
        ASSERT_EQ(Load(image.bytes), ENGINE_OK) << what;
        EXPECT_EQ(engine.trackerSong.initialGlobalVolume, c.expected) << what;
        // A song that loads is a song the engine's own format can hold.
        ASSERT_EQ(ReloadThroughAm(), ENGINE_OK) << what;
        EXPECT_EQ(engine.trackerSong.initialGlobalVolume, c.expected) << what;
        ASSERT_EQ(ReleaseSong(), ENGINE_OK) << what;
    }
}

TEST_F(SongHeaderTest, TitleLeavesNothingOfAnEarlierSong)
{
    const struct {
        const char* format;
        HeaderImage (*image)();
    } formats[] = {{"S3M", S3m}, {"XM", Xm}, {"IT", It}, {"STM", Stm}};
    for (const auto& f : formats) {
        HeaderImage image = f.image();
        std::memset(image.bytes.data() + image.titleAt, 'T', image.titleSize);
        // What a 32-byte title of the song before leaves in the header.
        std::memset(engine.song.songName, 'x', sizeof engine.song.songName);
        ASSERT_EQ(Load(image.bytes), ENGINE_OK) << f.format;
        std::string expected(image.titleSize, 'T');
        expected.resize(sizeof engine.song.songName, '\0');
        EXPECT_EQ(std::string(engine.song.songName, sizeof engine.song.songName), expected)
            << f.format;
        ASSERT_EQ(ReleaseSong(), ENGINE_OK) << f.format;
    }
}

TEST_F(SongHeaderTest, ChannelPansStartCentredOnEveryLoad)
{
    // A format sets the pans of the channels it knows of, or none (XM); the
    // rest must not keep an earlier song's values, which need not even be pans.
    const struct {
        const char* format;
        HeaderImage (*image)();
    } formats[] = {{"S3M", S3m}, {"S3M with pans", S3mWithPanTable}, {"XM", Xm}, {"IT", It}, {"STM", Stm}};
    for (const auto& f : formats) {
        HeaderImage image = f.image();
        std::memset(engine.song.channelPan, 0xFF, sizeof engine.song.channelPan);
        ASSERT_EQ(Load(image.bytes), ENGINE_OK) << f.format;
        for (unsigned c = 0; c < 64; ++c) {
            uint8_t pan = engine.song.channelPan[c];
            EXPECT_TRUE(pan <= 64 || pan == CHANNEL_PAN_OFF) << f.format << " channel " << c;
        }
        EXPECT_EQ(engine.song.channelPan[63], 32) << f.format;
        ASSERT_EQ(ReloadThroughAm(), ENGINE_OK) << f.format;
        ASSERT_EQ(ReleaseSong(), ENGINE_OK) << f.format;
    }
}

}  // namespace
