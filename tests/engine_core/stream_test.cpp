#include <cstdio>
#include <cstring>

#include "core/stream.h"
#include "engine_fixture.h"

using namespace tessel;

namespace {

class StreamTest : public EngineTest {};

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
