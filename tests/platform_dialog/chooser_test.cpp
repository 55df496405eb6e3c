// The open-file dialog: its size fits a small screen, its filters read as
// words and patterns, and they list names in any letter case.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dialog/fltk_chooser.h"

namespace tessel::platform {
namespace {

// The label shows at most four patterns in lower case and then an ellipsis: five patterns end in
// one, four do not. An extension in brackets at the end of the description is dropped, since the
// patterns repeat it. The pattern for all files reads as a single star, and empty entries between
// or after semicolons are skipped.
TEST(ChooserLabels, ReadAsTheDescriptionAndLowerCasePatterns)
{
    const struct {
        FileFilter filter;
        const char* label;
    } cases[] = {
        {{"Music files", "*.MOD;*.S3M;*.AM;*.XM;*.STM"}, "Music files (*.mod, *.s3m, *.am, *.xm, \u2026)"},
        {{"Music files", "*.MOD;*.S3M;*.AM;*.XM"}, "Music files (*.mod, *.s3m, *.am, *.xm)"},
        {{"Screamtracker 3 modules (.S3M)", "*.S3M"}, "Screamtracker 3 modules (*.s3m)"},
        {{"Amiga modules (.MOD)", "*.MOD;*.NST"}, "Amiga modules (*.mod, *.nst)"},
        {{"All files", "*.*"}, "All files (*)"},
        {{"Sounds", "*.WAV;;*.AS;"}, "Sounds (*.wav, *.as)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadableFilterLabel(c.filter), c.label);
}

// Gives each test a folder with a subfolder, four music files in mixed letter case and one text
// file that no music filter should list. Without a display the test is skipped before anything is
// created.
class ChooserWindow : public testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display (the suite runs under xvfb-run)";
        // The process id keeps test programs running at the same time out of each other's folders.
        dir_ = std::filesystem::temp_directory_path() / ("tessel-chooser-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_ / "Songs");
        for (const char* name : {"a.MOD", "b.s3m", "c.Xm", "notes.txt", "d.nst"})
            std::ofstream(dir_ / name) << "x";
        // Joining an empty name adds a trailing slash, so the path names the folder itself and not
        // a file in its parent.
        path_ = (dir_ / "").string();
    }
    // This runs after a skipped SetUp as well; dir_ is then still empty and there is nothing to
    // remove.
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // The listed names without the folders, which the chooser marks with a trailing slash. They
    // are sorted so that the comparisons do not depend on the listing order.
    static std::vector<std::string> Files(const FileChooser* chooser)
    {
        std::vector<std::string> names;
        for (const std::string& name : FileChooserListedNames(chooser))
            if (name.back() != '/')
                names.push_back(name);
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path dir_;
    std::string path_;
};

TEST_F(ChooserWindow, FitsASmallScreenAndFiltersWithoutRegardToCase)
{
    const FileFilter filters[] = {
        {"Music files", "*.MOD;*.S3M;*.AM;*.XM;*.STM;*.FAR;*.MTM;*.669;*.NST;*.IT;*.PTM;*.ULT"},
        {"Screamtracker 3 modules (.S3M)", "*.S3M"},
        {"Amiga modules (.MOD)", "*.MOD;*.NST"},
    };
    char file[256];
    // The request's file buffer carries the starting folder into the chooser.
    std::snprintf(file, sizeof file, "%s", path_.c_str());
    const OpenFileRequest request = {nullptr, filters, 3, 0, file, sizeof file, "Load musicfile", OPEN_FILE_MUST_EXIST};
    FileChooser* chooser = CreateFileChooser(&request);
    int width = 0, height = 0;
    FileChooserSize(chooser, &width, &height);
    EXPECT_LE(width, 1024);
    EXPECT_LE(height, 768 - 60);  // room for a panel and the title bar
    const std::vector<std::string> labels = FileChooserFilterLabels(chooser);
    // An assertion, because the lines below index into the list.
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0], "Music files (*.mod, *.s3m, *.am, *.xm, \u2026)");
    EXPECT_EQ(labels[1], "Screamtracker 3 modules (*.s3m)");
    // Before any choice the first filter applies. It matches a.MOD and c.Xm although its patterns
    // are all upper case, and it leaves out notes.txt.
    EXPECT_EQ(Files(chooser), (std::vector<std::string>{"a.MOD", "b.s3m", "c.Xm", "d.nst"}));
    // Folders are listed whatever the filter, so the user can move about.
    const std::vector<std::string> all = FileChooserListedNames(chooser);
    EXPECT_NE(std::find(all.begin(), all.end(), "Songs/"), all.end());
    FileChooserSelectFilter(chooser, 1);
    EXPECT_EQ(Files(chooser), std::vector<std::string>{"b.s3m"});
    FileChooserSelectFilter(chooser, 2);
    // One filter with two patterns lists the files that match either of them.
    EXPECT_EQ(Files(chooser), (std::vector<std::string>{"a.MOD", "d.nst"}));
    DestroyFileChooser(chooser);
}

}  // namespace
}  // namespace tessel::platform
