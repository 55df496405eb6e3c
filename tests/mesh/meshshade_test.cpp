/*
 * Runs the mesh tools in-process on small synthetic files and checks what they leave behind. Most
 * tests follow one path: build a polygon file with a known vertex count, write it as DataP001.3d
 * through the fixture, run the tool, then compare the bytes, the exit code, the text gathered in
 * console and the number of files. The remaining tests cover the command line check and the
 * start-up frame that hands a tool its memory block. That last one passes its findings through
 * file-level variables, because the tool is a plain function pointer.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "arguments.h"
#include "dos/dos.h"
#include "dos_frame.h"
#include "mesh_file.h"
#include "mesh_test_util.h"

using namespace meshtest;
using namespace tessel::mesh;

namespace {

using MeshShade = MeshDir;

// Fills the file with a repeating byte pattern, so a shifted or damaged copy shows up in a
// comparison. The size must be at least 4, as the count takes bytes 2 and 3.
std::vector<uint8_t> PolygonBytes(size_t size, uint16_t vertexCount)
{
    std::vector<uint8_t> file(size);
    for (size_t i = 0; i < size; ++i)
        file[i] = static_cast<uint8_t>(i * 7 + 1);
    PutU16(file.data() + 2, vertexCount);
    return file;
}

TEST_F(MeshShade, AppendsOneZeroBytePerVertex)
{
    const std::vector<uint8_t> original = PolygonBytes(80, 4);
    WriteFile("DataP001.3d", original);
    EXPECT_EQ(RunMeshShade(), 0);
    std::vector<uint8_t> once = ReadFile("DataP001.3d");
    ASSERT_EQ(once.size(), 84u);
    EXPECT_TRUE(std::equal(original.begin(), original.end(), once.begin()));
    // The OR of the four bytes is zero only if each of them is.
    EXPECT_EQ(once[80] | once[81] | once[82] | once[83], 0);

    // Shading is not idempotent: the count at offset 2 still says 4 after the first run, so a
    // second run adds four more bytes, 80 + 4 + 4 = 88.
    RunMeshShade();
    EXPECT_EQ(ReadFile("DataP001.3d").size(), 88u);
    EXPECT_EQ(console, "");
    EXPECT_EQ(Files(), 1);
}

TEST_F(MeshShade, NoVerticesLeavesTheFileAsItWas)
{
    const std::vector<uint8_t> original = PolygonBytes(48, 0);
    WriteFile("DataP001.3d", original);
    RunMeshShade();
    EXPECT_EQ(ReadFile("DataP001.3d"), original);
}

// A file beyond the old 60,000-byte read keeps its end.
TEST_F(MeshShade, LongFileIsReadWhole)
{
    // 300 does not fit in one byte, so both bytes of the count matter: a tool that used just the
    // low byte would add 44 zeros instead of 300.
    const std::vector<uint8_t> original = PolygonBytes(70000, 300);
    WriteFile("DataP001.3d", original);
    RunMeshShade();
    std::vector<uint8_t> shaded = ReadFile("DataP001.3d");
    ASSERT_EQ(shaded.size(), 70300u);
    EXPECT_TRUE(std::equal(original.begin(), original.end(), shaded.begin()));
    EXPECT_EQ(std::count(shaded.begin() + 70000, shaded.end(), 0), 300);
}

// A file that cannot be read or written is reported and left as it was; a
// user's file of another name is never touched.
TEST_F(MeshShade, FailuresAreReportedAndChangeNothing)
{
    EXPECT_EQ(RunMeshShade(), 1);
    EXPECT_EQ(console, "Couldnt open DATAP001.3d");
    EXPECT_EQ(Files(), 0);

    console.clear();
    // A directory of that name gets past the open and fails later, hence a different message from
    // the missing file above.
    std::filesystem::create_directory("DataP001.3d");
    EXPECT_EQ(RunMeshShade(), 1);
    EXPECT_EQ(console, "Couldnt find DATAP001.3d");
    std::filesystem::remove("DataP001.3d");

    console.clear();
    // Three bytes end in the middle of the 16-bit count at offset 2, so no count can be read.
    WriteFile("DataP001.3d", std::vector<uint8_t>{1, 2, 3});
    EXPECT_EQ(RunMeshShade(), 1);
    EXPECT_EQ(console, "DATAP001.3d is too short to hold a vertex count");
    EXPECT_EQ(ReadFile("DataP001.3d").size(), 3u);

    console.clear();
    const std::vector<uint8_t> mine = {'m', 'i', 'n', 'e'};
    WriteFile("DataP001.tmp", mine);
    WriteFile("DataP001.3d", PolygonBytes(80, 4));
    EXPECT_EQ(RunMeshShade(), 0);
    EXPECT_EQ(ReadFile("DataP001.tmp"), mine);
    EXPECT_EQ(ReadFile("DataP001.3d").size(), 84u);
    // The user's file and the shaded result; a leftover temporary file would make it three.
    EXPECT_EQ(Files(), 2);
}

// The four tools take no arguments: the usage on request, anything else refused.
TEST(MeshTools, ArgumentsAreRefusedOrAskForTheUsage)
{
    // The expected code is -1 when the tool may go on, 0 when the usage was printed to standard
    // output, and 1 when a complaint went to standard error. The last case shows that a help
    // switch followed by another argument is refused too.
    const struct {
        std::vector<const char*> args;
        int code;
    } cases[] = {{{"tool"}, -1},           {{"tool", "-?"}, 0},      {{"tool", "/?"}, 0},
                 {{"tool", "-h"}, 0},      {{"tool", "--help"}, 0},  {{"tool", "data.dxf"}, 1},
                 {{"tool", "-x"}, 1},      {{"tool", "-h", "x"}, 1}};
    for (const auto& c : cases) {
        // No null pointer closes this array, so the count passed along is its only bound.
        std::vector<char*> argv;
        for (const char* a : c.args)
            argv.push_back(const_cast<char*>(a));
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int code = CheckToolArguments(static_cast<int>(argv.size()), argv.data(), "usage text\n");
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, c.code) << c.args.back();
        EXPECT_EQ(out, c.code == 0 ? "usage text\n" : "") << c.args.back();
        EXPECT_EQ(err.empty(), c.code != 1) << c.args.back();
        if (c.code == 1) {
            EXPECT_NE(err.find(c.args[1]), std::string::npos) << err;
        }
    }
}

TEST_F(MeshShade, LinePackTouchesNoFile)
{
    WriteFile("DataP001.3d", PolygonBytes(80, 4));
    EXPECT_EQ(RunLinePack(), 0);
    EXPECT_EQ(Files(), 1);
    EXPECT_EQ(ReadFile("DataP001.3d").size(), 80u);
    EXPECT_EQ(console, "");
}

// NoteBlock has no user argument to carry results, so it leaves them here for the test to read.
uint8_t* seenBlock = nullptr;
uint32_t seenSize = 0;
// Returns 7, which differs from both success and the frame's own failure code 1, so a 7 from
// RunDosTool must have come from the tool.
int NoteBlock(uint8_t* block, uint32_t size)
{
    seenBlock = block;
    seenSize = size;
    return 7;
}

void* NoBlock(uint32_t)
{
    return nullptr;
}

// The tool gets the block from its first 64 KB boundary on and its answer is the
// exit code; without a block it does not run and the exit code is 1.
TEST_F(MeshShade, StartUpFrameAlignsOrRefuses)
{
    EXPECT_EQ(RunDosTool(BLOCK_5_MEGS, "none$", NoteBlock), 7);
    ASSERT_NE(seenBlock, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(seenBlock) % 65536, 0u);
    // Moving up to the 64 KB boundary can use up part of the allocation, so the size is checked as
    // a range and not as one value.
    EXPECT_GE(seenSize, AlignedMinimum(BLOCK_5_MEGS));
    EXPECT_LE(seenSize, BLOCK_5_MEGS);

    tessel::platform::DosBackend failing = *tessel::platform::DosDefaultBackend();
    failing.allocateBlock = NoBlock;
    // SetDosBackend returns the table that was in use until now. Taking over its printString keeps
    // the failure message flowing into console while allocation fails.
    failing.printString = tessel::platform::SetDosBackend(&failing)->printString;
    // The successful run above left a block here; without the reset the check below could not tell
    // whether the tool ran.
    seenBlock = nullptr;
    EXPECT_EQ(RunDosTool(BLOCK_10_MEGS, "Unable to allocate 10 megs of memory.\n$", NoteBlock), 1);
    EXPECT_EQ(seenBlock, nullptr);
    EXPECT_EQ(console, "Unable to allocate 10 megs of memory.\n");
}

}  // namespace
