/*
 * Checks wildcard matching, directory searches, file deletion and the path of the running program.
 * The search tests share a fixture that gives each one a new directory under /tmp, fills it with
 * empty files through Touch and removes it afterwards. OpenFileSearch already delivers the first
 * match, so Search stores that one before it asks NextFileMatch for more, and closes the search
 * when none is left.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/files.h"

using namespace tessel::platform;

namespace {

TEST(FilePattern, MatchesWildcardsWithoutRegardToCase)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // A pattern must cover the whole name: "a*b*c" rejects "aXXbYYcZ" because the Z is left over
    // after the last c. A question mark takes exactly one character, while a star may take none,
    // so "**x" still matches "x".
    const Case cases[] = {
        {"*.wav", "boom.wav", true},
        {"*.wav", "BOOM.WAV", true},
        {"*.WAV", "boom.wav", true},
        {"*.wav", "boom.wave", false},
        {"*.wav", "boom.wav.bak", false},
        {"b??m.wav", "boom.wav", true},
        {"b??m.wav", "bom.wav", false},
        {"*", "anything", true},
        {"a*b*c", "aXXbYYbZc", true},
        {"a*b*c", "aXXbYYcZ", false},
        {"boom", "boom", true},
        {"boom", "boo", false},
        {"?", "", false},
        {"**x", "x", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesFilePattern(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
}

class FileSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char pattern[] = "/tmp/tessel-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        std::string command = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    void Touch(const std::string& name)
    {
        std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    std::vector<std::string> Search(const std::string& pattern)
    {
        std::vector<std::string> names;
        FileMatch match;
        FileSearch* search = OpenFileSearch(pattern.c_str(), &match);
        // A null search means no match at all, so there is nothing to close and the list stays
        // empty.
        if (!search)
            return names;
        do
            names.push_back(match.name);
        while (NextFileMatch(search, &match));
        CloseFileSearch(search);
        return names;
    }
    std::string dir;
};

TEST_F(FileSearchTest, FindsMatchesInTheDirectoryPartInNameOrder)
{
    Touch("b.WAV");
    Touch("a.wav");
    Touch("c.txt");
    Touch(".hidden.wav");
    ASSERT_EQ(mkdir((dir + "/d.wav").c_str(), 0755), 0);
    // Hidden files and directories count as matches too; the dot sorts before the letters, and
    // c.txt is left out.
    std::vector<std::string> expected = {".hidden.wav", "a.wav", "b.WAV", "d.wav"};
    EXPECT_EQ(Search(dir + "/*.wav"), expected);

    FileMatch match;
    // A pattern without wildcards is matched in the same way, so D.WAV finds the directory d.wav.
    FileSearch* search = OpenFileSearch((dir + "/D.WAV").c_str(), &match);
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(match.isDirectory);
    EXPECT_FALSE(NextFileMatch(search, &match));
    CloseFileSearch(search);
}

TEST_F(FileSearchTest, SearchesTheCurrentDirectoryWithoutADirectoryPart)
{
    Touch("x.wav");
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    std::vector<std::string> found = Search("X.*");
    // The working directory belongs to the whole process, so it is put back before the result is
    // checked.
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(found, std::vector<std::string>{"x.wav"});
}

TEST_F(FileSearchTest, NothingMatchesGivesNoSearch)
{
    Touch("a.wav");
    FileMatch match;
    // Three ways to get null: no name fits, the directory does not exist, or nothing follows the
    // last slash.
    EXPECT_EQ(OpenFileSearch((dir + "/*.qsx").c_str(), &match), nullptr);
    EXPECT_EQ(OpenFileSearch((dir + "/missing/*").c_str(), &match), nullptr);
    EXPECT_EQ(OpenFileSearch((dir + "/").c_str(), &match), nullptr);
}

TEST_F(FileSearchTest, DeletesFilesButNotDirectories)
{
    Touch("gone.qsx");
    ASSERT_EQ(mkdir((dir + "/kept").c_str(), 0755), 0);
    EXPECT_TRUE(DeleteNamedFile((dir + "/gone.qsx").c_str()));
    EXPECT_FALSE(DeleteNamedFile((dir + "/gone.qsx").c_str()));
    EXPECT_FALSE(DeleteNamedFile((dir + "/kept").c_str()));
    struct stat info;
    EXPECT_EQ(stat((dir + "/kept").c_str(), &info), 0);
}

TEST(ModuleFilePath, NamesTheRunningProgram)
{
    char path[4096];
    size_t length = GetModuleFilePath(path, sizeof path);
    ASSERT_GT(length, 0u);
    std::string name(path, length);
    EXPECT_EQ(name.front(), '/');
    EXPECT_NE(name.find("platform_files_tests"), std::string::npos);
    char tiny[4];
    // A path that does not fit gives length 0, not a shortened path.
    EXPECT_EQ(GetModuleFilePath(tiny, sizeof tiny), 0u);
}

}  // namespace
