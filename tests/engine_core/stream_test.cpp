#include <cstdio>
#include <cstring>

#include "core/stream.h"
#include "engine_fixture.h"

using namespace tessel;

namespace {

class StreamTest : public EngineTest {};

// The length of a memory stream cannot be left out of a call.
template <class... Arguments>
concept LoadsWith = requires(Arguments... arguments) { LoadModule(arguments...); };
template <class... Arguments>
concept LoadsSampleWith = requires(Arguments... arguments) { LoadSampleFile(arguments...); };
template <class... Arguments>
concept SavesWith = requires(Arguments... arguments) { SaveModule(arguments...); };
template <class... Arguments>
concept SavesSampleWith = requires(Arguments... arguments) { SaveSampleFile(arguments...); };
static_assert(!LoadsWith<void*, uint32_t> && LoadsWith<void*, uint32_t, uint32_t>);
static_assert(!LoadsSampleWith<void*, uint32_t> && LoadsSampleWith<void*, uint32_t, uint32_t>);
static_assert(!SavesWith<void*, uint32_t> && SavesWith<void*, uint32_t, uint32_t>);
static_assert(!SavesSampleWith<SampleRecord*, void*, uint32_t> &&
              SavesSampleWith<SampleRecord*, void*, uint32_t, uint32_t>);

// A memory stream given without its length is the caller's error: each load
// and save call refuses it before it installs the memory set.
TEST_F(StreamTest, AMemoryStreamWithoutALengthIsRefusedBeforeAnythingChanges)
{
    // What would be read as a WAV file or an S3M, and a sample that could be saved.
    static uint8_t image[128] = {};
    std::memcpy(image + 8, "WAVE", 4);
    std::memcpy(image + 44, "SCRM", 4);
    static int8_t values[16] = {};
    static SampleRecord sample = {};
    std::memcpy(sample.magic, "SAMP", 4);
    sample.length = sizeof values;
    sample.data = values;
    // A song of one empty channel, so that the module writer has something to save.
    engine.song.channelCount = 1;
    const struct {
        const char* what;
        bool (*refused)();
    } calls[] = {
        {"LoadModule", [] { return LoadModule(image, IO_MEMORY, 0) == ERR_BAD_ARGUMENT; }},
        {"LoadSampleFile", [] { return LoadSampleFile(image, IO_MEMORY, 0) == nullptr; }},
        {"SaveModule", [] { return SaveModule(image, IO_MEMORY | IO_FILE, 0) == 0; }},
        {"SaveSampleFile", [] { return SaveSampleFile(&sample, image, IO_MEMORY, 0) == 0; }},
    };
    for (const auto& call : calls) {
        SelectStream(nullptr, IO_FILE, 0);
        const StreamHooks before = engine.hooks;
        engine.memoryStream = {};
        EXPECT_TRUE(call.refused()) << call.what;
        EXPECT_EQ(engine.hooks.read, before.read) << call.what;
        EXPECT_EQ(engine.hooks.write, before.write) << call.what;
        EXPECT_EQ(engine.memoryStream.base, nullptr) << call.what;
    }
    engine.song.channelCount = 0;
}

TEST_F(StreamTest, MemorySeeksAndTells)
{
    uint8_t block[16];
    for (int i = 0; i < 16; ++i) block[i] = static_cast<uint8_t>(i);
    void* stream = SelectStream(block + 3, IO_MEMORY, 10);
    ASSERT_EQ(stream, &engine.memoryStream);
    EXPECT_EQ(engine.hooks.tell(stream), 0u);
    EXPECT_EQ(engine.hooks.seek(stream, 4, 0), 0);
    EXPECT_EQ(engine.hooks.seek(stream, 2, 1), 0);
    EXPECT_EQ(engine.hooks.tell(stream), 6u);
    EXPECT_EQ(engine.hooks.seek(stream, -1, 2), 1);
    EXPECT_EQ(engine.hooks.seek(stream, -7, 1), 1);
    EXPECT_EQ(engine.hooks.tell(stream), 6u);
    // Past the end, as on a file: the position holds, nothing can be read there.
    uint8_t none = 0x55;
    EXPECT_EQ(engine.hooks.seek(stream, 11, 0), 0);
    EXPECT_EQ(engine.hooks.tell(stream), 11u);
    EXPECT_EQ(engine.hooks.read(&none, 1, 1, stream), 0u);
    EXPECT_EQ(none, 0x55);
    EXPECT_EQ(engine.hooks.seek(stream, -5, 1), 0);
    EXPECT_EQ(engine.hooks.tell(stream), 6u);

    // Reads stop at the end of the block, in whole items.
    uint8_t out[8] = {};
    EXPECT_EQ(engine.hooks.read(out, 3, 2, stream), 1u);
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(out[2], 11);
    EXPECT_EQ(engine.hooks.read(out, 1, 8, stream), 1u);
    EXPECT_EQ(out[0], 12);
    EXPECT_EQ(engine.hooks.read(out, 1, 8, stream), 0u);
    EXPECT_EQ(engine.hooks.seek(stream, 10, 0), 0);

    const uint8_t in[4] = {0xA0, 0xA1, 0xA2, 0xA3};
    EXPECT_EQ(engine.hooks.seek(stream, 8, 0), 0);
    EXPECT_EQ(engine.hooks.write(in, 1, 4, stream), 2u);
    EXPECT_EQ(block[11], 0xA0);
    EXPECT_EQ(block[12], 0xA1);
    EXPECT_EQ(block[13], 13);  // past the block: untouched
}

TEST_F(StreamTest, ModeBitsChooseTheSet)
{
    uint8_t block[4] = {1, 2, 3, 4};
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fputs("file", file);
    std::rewind(file);

    // Both bits: memory wins.
    void* stream = SelectStream(block, IO_FILE | IO_MEMORY, 4);
    EXPECT_EQ(stream, &engine.memoryStream);

    // No bit: the memory set stays, and the stream passes unchanged.
    MemoryStream own = {block + 1, block + 1, 3, 0};
    stream = SelectStream(&own, 0, 0);
    EXPECT_EQ(stream, &own);
    uint8_t byte = 0;
    EXPECT_EQ(engine.hooks.read(&byte, 1, 1, stream), 1u);
    EXPECT_EQ(byte, 2);

    stream = SelectStream(file, IO_FILE, 0);
    EXPECT_EQ(stream, file);
    char text[5] = {};
    EXPECT_EQ(engine.hooks.read(text, 1, 4, stream), 4u);
    EXPECT_STREQ(text, "file");
    EXPECT_EQ(engine.hooks.tell(stream), 4u);
    EXPECT_EQ(engine.hooks.seek(stream, -1, 2), 0);
    EXPECT_EQ(engine.hooks.tell(stream), 3u);
    std::fclose(file);
}

}  // namespace
