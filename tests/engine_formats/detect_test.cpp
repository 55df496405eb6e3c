/*
 * Tests how the leading bytes of a file select a module format, and how the loaders answer
 * arguments and data they do not accept. The detection test puts short marks into a zeroed 48-byte
 * head and compares the format name; a head with two marks shows which one wins. The loader tests
 * pass null pointers and zeroed images and check the codes, the null results and the untouched
 * song state.
 */
#include <cstring>
#include <string>

#include "engine_fixture.h"

using namespace tessel;

namespace {

// Each text is copied without its terminator and must end within the 48 bytes: "SCRM" at 44 fills
// the last four.
std::string KindOf(std::initializer_list<std::pair<int, const char*>> fields)
{
    uint8_t head[48] = {};
    for (auto [offset, text] : fields) std::memcpy(head + offset, text, std::strlen(text));
    return ModuleFormatName(head, sizeof head);
}

TEST(Detection, OrderOfTheTable)
{
    EXPECT_EQ(KindOf({{0, "MTM"}, {44, "SCRM"}}), "MTM");
    EXPECT_EQ(KindOf({{0, "FAR\xFE"}}), "FAR");
    EXPECT_EQ(KindOf({{0, "FAR!"}}), "MOD");
    EXPECT_EQ(KindOf({{0, "IMPM"}, {44, "SCRM"}}), "IT");
    EXPECT_EQ(KindOf({{8, "AMFF"}, {44, "SCRM"}}), "AM");
    EXPECT_EQ(KindOf({{44, "SCRM"}, {20, "!Scream!"}}), "S3M");
    EXPECT_EQ(KindOf({{44, "PTMF"}}), "PTM");
    EXPECT_EQ(KindOf({{0, "MAS_UTrack_V00"}}), "ULT");
    EXPECT_EQ(KindOf({{0, "Extended Module: "}}), "XM");
    // Without the final space the 17-character mark is incomplete, and the head falls through to
    // MOD.
    EXPECT_EQ(KindOf({{0, "Extended Module:"}}), "MOD");
    // A MOD whose title starts with "if" is taken for 669.
    EXPECT_EQ(KindOf({{0, "if only"}}), "669");
    EXPECT_EQ(KindOf({{0, "JN"}, {20, "BMOD2STM"}}), "669");
    EXPECT_EQ(KindOf({{20, "BMOD2STM"}}), "STM");
    EXPECT_EQ(KindOf({{20, "!Scream!"}}), "STM");
    EXPECT_EQ(KindOf({}), "MOD");
    // A short head: the missing bytes are zero.
    const uint8_t shortHead[3] = {'M', 'T', 'M'};
    EXPECT_STREQ(ModuleFormatName(shortHead, 3), "MTM");
    EXPECT_STREQ(ModuleFormatName(shortHead, 2), "MOD");
    EXPECT_EQ(ModuleFormatName(nullptr, 0), nullptr);
}

class LoadModuleTest : public EngineTest {};

TEST_F(LoadModuleTest, ArgumentsAndRefusal)
{
    uint8_t image[64] = {};
    EXPECT_EQ(LoadModule(nullptr, IO_MEMORY, 0), ERR_BAD_ARGUMENT);
    // Unknown files are refused.
    EXPECT_EQ(LoadModule(image, IO_MEMORY, sizeof image), ERR_NO_FORMAT);
    EXPECT_EQ(LoadModule(image, IO_MEMORY, 0), ERR_BAD_ARGUMENT);
    // A nonzero channel count is enough to make the engine count a song as loaded.
    engine.song.channelCount = 4;
    engine.song.initialSpeed = 9;
    EXPECT_EQ(LoadModule(image, IO_MEMORY, sizeof image), ERR_REFUSED);
    EXPECT_EQ(engine.song.initialSpeed, 9);  // no reset
    engine.song.channelCount = 0;
}

TEST_F(LoadModuleTest, UnknownSampleFileLeaksNothing)
{
    uint8_t image[100] = {};
    EXPECT_EQ(LoadSampleFile(nullptr, IO_MEMORY, 0), nullptr);
    EXPECT_EQ(LoadSampleFile(image, IO_MEMORY, sizeof image), nullptr);
    EXPECT_EQ(LoadSampleFile(image, IO_MEMORY | SAMPLE_STREAM_BUFFER, 3), nullptr);
}

}  // namespace
