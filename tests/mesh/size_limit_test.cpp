// The tools as programs under a file size limit: the write fails with its
// reason instead of the program dying of the signal, the exit code says so, and
// the old outputs stay as they were with no temporary file beside them.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "mesh_test_util.h"

using namespace meshtest;

namespace {

using SizeLimit = MeshDir;

struct ProgramRun {
    int code;
    std::string output;
};

// Runs the program in the current directory with at most 512 bytes to a file.
ProgramRun UnderLimit(const char* program)
{
    const std::string command = std::string("ulimit -f 1 && ") + program + " 2>&1";
    ProgramRun run{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[256];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, got);
    const int status = pclose(pipe);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

TEST_F(SizeLimit, EveryToolReportsItAndKeepsTheOldFiles)
{
    const std::vector<uint8_t> old = {'o', 'l', 'd'};
    std::vector<DxfFace> faces(40, Face("0.0", "0.0", "0.0", "1.0", "0.0", "0.0", "0.0", "1.0", "0.0"));
    WriteFile("data.dxf", DxfFile(faces));
    for (const char* name : {"Raw3d.3d", "Datav_.3d", "Datap_.3d", "detailer.txt"})
        WriteFile(name, old);
    std::vector<uint8_t> polygons(600, 0);
    polygons[2] = 4;
    WriteFile("DataP001.3d", polygons);
    WriteFile("data.3d", std::vector<uint8_t>(48, 0));
    WriteFile("aniv.3d", std::vector<uint8_t>(4, 0));
    WriteFile("header.out", std::string(700, 'h'));
    const int files = Files();

    const struct {
        const char* program;
        const char* message;
    } cases[] = {
        {DXF2MESH_PROGRAM, "Cannot write Raw3d.3d: File too large"},
        {MESHSHADE_PROGRAM, "Couldnt write DATAP001.3d: File too large"},
        {MESHDUMP_PROGRAM, "Cannot write detailer.txt: File too large"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = UnderLimit(c.program);
        EXPECT_EQ(run.code, 1) << c.program << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
    for (const char* name : {"Raw3d.3d", "Datav_.3d", "Datap_.3d", "detailer.txt"})
        EXPECT_EQ(ReadFile(name), old) << name;
    EXPECT_EQ(ReadFile("DataP001.3d"), polygons);
    EXPECT_EQ(Files(), files);
}

}  // namespace
