/*
 * Checks the DOS-style layer: file calls that report errors as negative numbers, printing of
 * strings that end at a dollar sign, and the table of functions that can be swapped. The file test
 * works on real files in a folder of its own; the table test installs a capturing copy and then
 * puts the default back.
 */
#include "dos/dos.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace tessel::platform;

namespace {

// Makes a fresh folder for each test and removes it with all its contents afterwards.
class DosFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // chose.
        char pattern[] = "/tmp/tessel_dos_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        std::string command = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string Path(const char* name) const { return dir_ + "/" + name; }
    std::string dir_;
};

TEST_F(DosFiles, OpenReadClose)
{
    std::string a = Path("a.bin");
    std::FILE* file = std::fopen(a.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("hello", file);
    std::fclose(file);

    EXPECT_LT(DosOpen(Path("missing.bin").c_str(), DOS_OPEN_READ), 0);
    int in = DosOpen(a.c_str(), DOS_OPEN_READWRITE);
    ASSERT_GE(in, 0);
    char buffer[16] = {};
    // A read past the end gives what there is, then nothing.
    EXPECT_EQ(DosRead(in, buffer, sizeof buffer), 5);
    // The buffer started out all zero and 5 of its 16 bytes were filled, so the text is
    // terminated.
    EXPECT_EQ(std::string(buffer), "hello");
    EXPECT_EQ(DosRead(in, buffer, sizeof buffer), 0);
    EXPECT_EQ(DosClose(in), 0);
    EXPECT_EQ(DosRead(-1, buffer, 1), -1);

    // A directory opens, but its read is an error, not an empty file.
    int dir = DosOpen(dir_.c_str(), DOS_OPEN_READ);
    ASSERT_GE(dir, 0);
    EXPECT_EQ(DosRead(dir, buffer, sizeof buffer), -1);
    EXPECT_EQ(DosClose(dir), 0);
}

// The dollar sign itself is not printed, and a string without one ends at its closing zero.
TEST(DosPrint, StopsAtDollar)
{
    testing::internal::CaptureStdout();
    DosPrintString("one\n\r$two");
    DosPrintString("no dollar");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "one\n\rno dollar");
}

std::string printed;
void CapturePrint(const char* text)
{
    printed += text;
}

TEST(DosBackendTable, ReplacesAndRestores)
{
    DosBackend capture = *DosDefaultBackend();
    capture.printString = CapturePrint;
    // The table is kept by address, as the restore below shows by returning &capture, so it must
    // live for as long as it is installed.
    const DosBackend* previous = SetDosBackend(&capture);
    EXPECT_EQ(previous, DosDefaultBackend());
    DosPrintString("x$");
    EXPECT_EQ(SetDosBackend(nullptr), &capture);
    // The replacement receives the text with its dollar sign; cutting the string there is the work
    // of the default print function.
    EXPECT_EQ(printed, "x$");
    // Null has brought the default table back, so allocation works through it again.
    void* block = DosAllocateBlock(1000);
    ASSERT_NE(block, nullptr);
    DosReleaseBlock(block);
}

}  // namespace
