// --profile: the playback profile of the loaded song, kept by --save-am.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "../engine_formats/mod_builder.h"
#include "run_tool.h"

namespace {

std::string WriteSmallMod()
{
    ModImage mod;
    mod.samples[0].lengthWords = 16;
    mod.SetCell(0, 0, 0, 428, 1, 0, 0);
    const std::vector<uint8_t> bytes = mod.Bytes();
    const std::string path = ScratchDir() + "/profile.mod";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    if (file) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    return path;
}

// Looks for the chunk's name anywhere in the file instead of walking the chunks. The size check
// matters because a file that can't be opened reads as empty, which would look just like the
// missing chunk expected for the classic profile.
bool HoldsPlaybackChunk(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_GT(bytes.size(), 12u) << path;
    return bytes.find("PLAY") != std::string::npos;
}

TEST(TesselplayProfile, SavedAmKeepsTheProfileChosen)
{
    const std::string mod = WriteSmallMod();
    struct Case {
        std::string option;
        bool tracker;
    };
    // With no option the result must match the tracker profile, which makes that the default. The
    // options end in a space because they are joined directly to the next argument.
    const Case cases[] = {{"", true}, {"--profile tracker ", true}, {"--profile classic ", false}};
    for (const Case& c : cases) {
        const std::string out = ScratchDir() + "/profile.am";
        // All cases save under one name, so the old file goes first and can't answer for a save
        // that wrote nothing.
        std::remove(out.c_str());
        const ToolRun run = RunTesselplay(c.option + "--save-am " + out + " " + mod);
        ASSERT_EQ(run.exitCode, 0) << c.option << run.output;
        EXPECT_EQ(HoldsPlaybackChunk(out), c.tracker) << c.option;
    }
}

TEST(TesselplayProfile, UnknownProfileIsAnError)
{
    // The module itself is valid, so the error can only come from the profile's name.
    const ToolRun run = RunTesselplay("--profile loud " + WriteSmallMod());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("the profile must be tracker or classic:  loud"), std::string::npos)
        << run.output;
}

}  // namespace
