// Real modules from Debian packages rendered to WAV: as long as --info says,
// not silent, no runs of clipped samples; damaged files never crash the player.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "run_tool.h"

namespace {

namespace fs = std::filesystem;

// Drives the tesselplay program from outside and checks one mode of it against another: the length
// printed by --info against the frames of a rendered WAV, or the render of a module against the
// render of its saved copy. RunTesselplay gives the exit code and the printed text, InfoLength
// picks the length out of that text, and ReadWav loads the samples. Output goes to fixed names in
// the scratch folder, so each result has to be read before the next module overwrites it. A test
// whose modules are not installed is skipped rather than failed.
const char MOD_DIR[] = "/usr/share/games/circuslinux/data/music";

double InfoLength(const std::string& output)
{
    // The 8 is the length of the label, and stod stops at the first character that is no part of a
    // number, so "length: 7.680" followed by more lines gives 7.68. Without the label the result
    // is -1, which fails the callers' length checks.
    const size_t at = output.find("length: ");
    return at == std::string::npos ? -1 : std::stod(output.substr(at + 8));
}

TEST(TesselplayCorpus, RealModsRenderAsLongAsInfoSaysAndSoundSane)
{
    if (!fs::is_directory(MOD_DIR))
        GTEST_SKIP() << "circuslinux-data is not installed (" << MOD_DIR << ")";
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(MOD_DIR)) {
        const std::string path = entry.path().string();
        const ToolRun info = RunTesselplay("--info " + path);
        ASSERT_EQ(info.exitCode, 0) << info.output;
        const double seconds = InfoLength(info.output);
        ASSERT_GT(seconds, 1.0) << info.output;
        const std::string out = ScratchDir() + "/corpus.wav";
        const ToolRun render = RunTesselplay("--render " + out + " " + path);
        ASSERT_EQ(render.exitCode, 0) << render.output;
        const WavFile wav = ReadWav(out);
        ASSERT_TRUE(wav.valid) << path;
        // An exact match, at the default rate of 44100 Hz: 7.680 s must give 338688 frames.
        EXPECT_EQ(wav.frames, static_cast<uint64_t>(std::llround(seconds * 44100))) << path;

        double energy = 0;
        size_t run = 0, longestRun = 0;
        for (int16_t s : wav.samples) {
            energy += static_cast<double>(s) * s;
            // Counts neighbouring samples at either limit and starts again at the first one below
            // it. The samples of the two channels alternate, so two frames clipped on both sides
            // already make a run of 4, which fails below.
            run = (s >= 32767 || s <= -32768) ? run + 1 : 0;
            longestRun = std::max(longestRun, run);
        }
        // The root mean square, about 1 % of full scale at 300. A WAV without samples divides zero
        // by zero, and the resulting NaN fails the comparison too.
        EXPECT_GT(std::sqrt(energy / wav.samples.size()), 300.0) << path;
        EXPECT_LT(longestRun, 4u) << path;
        fs::remove(out);
        ++checked;
    }
    // A folder that exists but is empty would otherwise pass without testing anything.
    EXPECT_GT(checked, 0);
}

// Tunes after an end marker in the order list are sub-songs in the tracker
// profile, as long as the reference players measure them; the classic
// profile cuts the list at the marker. The ULT's second tune is its list's
// last entry, order 255.
TEST(TesselplayCorpus, TunesPastTheEndMarkerAreSubsongs)
{
    const std::string pachi = "/usr/share/pachi/music/";
    const struct {
        std::string file;
        double first, second;  // seconds
    } cases[] = {
        {pachi + "credits.s3m", 131.98, 7.68},
        {pachi + "stage1.s3m", 46.64, 5.12},
        {pachi + "stage4.s3m", 143.36, 5.12},
        {SharedDir() + "/modules/cybocult.ult", 185.40, 0.48},
    };
    int checked = 0;
    for (const auto& c : cases) {
        // pachi-data may be missing where the shared modules are not.
        if (!fs::exists(c.file))
            continue;
        ++checked;
        const ToolRun tracker = RunTesselplay("--info " + c.file);
        ASSERT_EQ(tracker.exitCode, 0) << tracker.output;
        EXPECT_NE(tracker.output.find("subsongs: 2"), std::string::npos) << c.file << tracker.output;
        EXPECT_NEAR(InfoLength(tracker.output), c.first, 0.01) << c.file;
        const size_t second = tracker.output.find("subsong 2: order ");
        ASSERT_NE(second, std::string::npos) << c.file;
        // The length follows the order number: in "subsong 2: order 1, 1.920 s" the text two
        // characters after the comma starts at 1.920.
        const size_t comma = tracker.output.find(", ", second);
        EXPECT_NEAR(std::stod(tracker.output.substr(comma + 2)), c.second, 0.01) << c.file;

        const std::string out = ScratchDir() + "/subsong.wav";
        const ToolRun render = RunTesselplay("--subsong 2 --render " + out + " " + c.file);
        ASSERT_EQ(render.exitCode, 0) << render.output;
        const WavFile wav = ReadWav(out);
        ASSERT_TRUE(wav.valid) << c.file;
        // 0.48 s is 21168 frames, and two frames either way are allowed.
        EXPECT_NEAR(static_cast<double>(wav.frames), c.second * 44100, 2) << c.file;
        fs::remove(out);

        const ToolRun classic = RunTesselplay("--profile classic --info " + c.file);
        EXPECT_NE(classic.output.find("subsongs: 1"), std::string::npos) << c.file << classic.output;
    }
    if (checked == 0)
        GTEST_SKIP() << "neither pachi-data nor the shared modules are there";
}

TEST(TesselplayCorpus, DamagedFilesGiveAnErrorOrPlayHarmlessly)
{
    const fs::path dir = fs::path(SharedDir()) / "bad-input";
    if (!fs::is_directory(dir))
        GTEST_SKIP() << "no damaged test files at " << dir;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string path = entry.path().string();
        const ToolRun info = RunTesselplay("--info '" + path + "'");
        // Either 0 for a file that plays or 1 for one refused with an error will do. A crash shows
        // as 128 plus the signal, such as 139 for a segmentation fault.
        EXPECT_LE(info.exitCode, 1) << path << "\n" << info.output;
        // The two-second limit keeps the render short whatever length the damaged data leads to.
        const ToolRun render = RunTesselplay("--render " + ScratchDir() + "/bad.wav --seconds 2 '" + path + "'");
        EXPECT_LE(render.exitCode, 1) << path << "\n" << render.output;
    }
}

// A module saved as AM renders exactly as the original: the first files of each
// package's folder, 15 seconds each.
TEST(TesselplayCorpus, SavedAmRendersAsTheOriginal)
{
    const char* const dirs[] = {MOD_DIR, "/usr/share/pachi/music", "/usr/share/games/heroes/mod",
                                "/usr/share/games/pingus/data/music"};
    int checked = 0;
    for (const char* dir : dirs) {
        if (!fs::is_directory(dir))
            continue;
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(dir))
            files.push_back(entry.path().string());
        // Directory iteration has no defined order, so sorting makes the two files taken from each
        // folder the same on every run.
        std::sort(files.begin(), files.end());
        for (size_t i = 0; i < files.size() && i < 2; ++i) {
            const std::string am = ScratchDir() + "/round.am";
            const ToolRun save = RunTesselplay("--save-am " + am + " " + files[i]);
            ASSERT_EQ(save.exitCode, 0) << save.output;
            const std::string a = ScratchDir() + "/original.wav", b = ScratchDir() + "/am.wav";
            ASSERT_EQ(RunTesselplay("--seconds 15 --render " + a + " " + files[i]).exitCode, 0);
            ASSERT_EQ(RunTesselplay("--seconds 15 --render " + b + " " + am).exitCode, 0);
            const WavFile original = ReadWav(a), saved = ReadWav(b);
            ASSERT_TRUE(original.valid && saved.valid) << files[i];
            // Compared inside EXPECT_TRUE so that a mismatch names the file instead of printing
            // the samples, up to 1323000 for 15 seconds of stereo.
            EXPECT_TRUE(original.samples == saved.samples) << files[i];
            ++checked;
        }
    }
    if (checked == 0)
        GTEST_SKIP() << "none of the module packages of the corpus is installed";
}

}  // namespace
