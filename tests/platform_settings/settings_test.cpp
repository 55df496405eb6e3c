#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "settings/association.h"
#include "settings/registry.h"

using namespace tessel::platform;

namespace {

// A file that cannot be opened reads as empty text, so a check that some text is absent passes for
// a missing file as well.
std::string ReadFile(const std::string& path)
{
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        // An int, so that a 0xFF byte is not taken for EOF.
        int c;
        while ((c = std::fgetc(f)) != EOF)
            text += static_cast<char>(c);
        std::fclose(f);
    }
    return text;
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // A failed ASSERT leaves only this helper; the calling test goes on with the file unwritten.
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

// Every test gets empty XDG directories of its own.
class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tessel-settings-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // The final 1 replaces any value already set, including the one from the previous test.
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    }
    void TearDown() override
    {
        std::string command = "rm -rf '" + root + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    std::string root;
};

const char* const keyPath = "Software\\Maker\\Product\\4.0";

TEST_F(Settings, KeyIsCreatedOnceAndBinaryValuesKeepTheirBytes)
{
    RegistryKey* key = nullptr;
    bool created = false;
    ASSERT_EQ(CreateRegistryKey(keyPath, &key, &created), REG_OK);
    EXPECT_TRUE(created);
    const uint8_t rate[2] = {0x22, 0x56};
    const uint8_t options = 4;
    // The quotes in the name check that value names survive storing, not just the bytes of the
    // value.
    EXPECT_EQ(SetBinaryValue(key, "Mixing \"rate\"", rate, 2), REG_OK);
    EXPECT_EQ(SetBinaryValue(key, "Mixing options", &options, 1), REG_OK);
    ASSERT_EQ(CloseRegistryKey(key), REG_OK);

    // The same path in lower case must open the existing key, so created comes back false.
    ASSERT_EQ(CreateRegistryKey("software\\maker\\product\\4.0", &key, &created), REG_OK);
    EXPECT_FALSE(created);
    uint8_t back[2] = {0, 0};
    // The size goes in as the room in the buffer and comes out as the length of the value, so it
    // is set again before each query.
    uint32_t size = 2;
    ASSERT_EQ(QueryBinaryValue(key, "Mixing \"rate\"", back, &size), REG_OK);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(back[0], 0x22);
    EXPECT_EQ(back[1], 0x56);
    uint8_t one = 0;
    size = 1;
    ASSERT_EQ(QueryBinaryValue(key, "mixing options", &one, &size), REG_OK);
    EXPECT_EQ(one, 4);
    size = 1;
    EXPECT_EQ(QueryBinaryValue(key, "absent", &one, &size), REG_ERR_NOT_FOUND);
    EXPECT_EQ(CloseRegistryKey(key), REG_OK);
}

TEST_F(Settings, ALongerValueDoesNotFitAndLeavesTheBufferAlone)
{
    RegistryKey* key = nullptr;
    ASSERT_EQ(CreateRegistryKey(keyPath, &key, nullptr), REG_OK);
    const uint8_t four[4] = {0x44, 0xAC, 0, 0};
    SetBinaryValue(key, "rate", four, 4);
    ASSERT_EQ(CloseRegistryKey(key), REG_OK);
    ASSERT_EQ(CreateRegistryKey(keyPath, &key, nullptr), REG_OK);
    // Filled with a pattern so that even a partial copy would show: four bytes do not fit in two,
    // the size reports the 4 needed, and both bytes stay 0x11.
    uint8_t two[2] = {0x11, 0x11};
    uint32_t size = 2;
    EXPECT_EQ(QueryBinaryValue(key, "rate", two, &size), REG_ERR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(two[0], 0x11);
    EXPECT_EQ(two[1], 0x11);
    CloseRegistryKey(key);
}

TEST_F(Settings, AssociationQuotesThePathAndKeepsOtherDefaults)
{
    std::string config = root + "/config";
    ASSERT_EQ(std::system(("mkdir -p '" + config + "'").c_str()), 0);
    // The user already has a default for audio/x-mod but none for audio/x-s3m; the text and image
    // lines are unrelated and must survive.
    WriteFile(config + "/mimeapps.list",
              "[Added Associations]\ntext/plain=editor.desktop;\n"
              "[Default Applications]\naudio/x-mod=old.desktop\nimage/png=viewer.desktop\n");
    const char* const extensions[] = {".mod", ".s3m", ".am", ".mtm"};
    // The count must agree with the array. "Tessel.Music" turns into the file name stem
    // tessel-music in everything written below.
    FileAssociation association{extensions, 4, "Tessel.Music", "Tessel Music System", "Play",
                                "/opt/my $music/tesseldemo"};
    EXPECT_EQ(RegisterAssociation(association), 0);

    std::string entry = ReadFile(root + "/data/applications/tessel-music.desktop");
    // Four backslashes in this literal are two in the file. Reading the entry's string value makes
    // them one, and the quoting rules of Exec then turn backslash-dollar into a plain dollar sign.
    EXPECT_NE(entry.find("Exec=\"/opt/my \\\\$music/tesseldemo\" %f\n"), std::string::npos) << entry;
    // .mod and .s3m use common type names, while .am and .mtm get types with a tessel prefix.
    EXPECT_NE(entry.find("MimeType=audio/x-mod;audio/x-s3m;audio/x-tessel-am;audio/x-tessel-mtm;\n"),
              std::string::npos)
        << entry;
    std::string package = ReadFile(root + "/data/mime/packages/tessel-music.xml");
    EXPECT_NE(package.find("<glob pattern=\"*.am\"/>"), std::string::npos);
    EXPECT_EQ(package.find("*.mod"), std::string::npos);  // the shared database knows it

    std::string mimeapps = ReadFile(config + "/mimeapps.list");
    EXPECT_NE(mimeapps.find("text/plain=editor.desktop;"), std::string::npos);
    EXPECT_NE(mimeapps.find("image/png=viewer.desktop"), std::string::npos);
    // The user's default stays; we are added as a handler and become the
    // default only where there was none.
    EXPECT_NE(mimeapps.find("[Default Applications]\naudio/x-mod=old.desktop\n"), std::string::npos) << mimeapps;
    EXPECT_NE(mimeapps.find("audio/x-s3m=tessel-music.desktop\n"), std::string::npos) << mimeapps;
    // The semicolon at the end tells a handler list from a default line, which has none; so
    // audio/x-mod gains a handler although its default is still old.desktop.
    EXPECT_NE(mimeapps.find("audio/x-mod=tessel-music.desktop;"), std::string::npos) << mimeapps;
    // Registering again changes nothing.
    EXPECT_EQ(RegisterAssociation(association), 0);
    // The whole text is compared, so a handler added twice or a reordered line would fail here.
    EXPECT_EQ(ReadFile(config + "/mimeapps.list"), mimeapps);
}

// How the handler and default lines come out against what the user has.
TEST_F(Settings, AssociationAddsAHandlerAndFillsOnlyMissingDefaults)
{
    const std::string config = root + "/config";
    ASSERT_EQ(std::system(("mkdir -p '" + config + "'").c_str()), 0);
    const char* const extensions[] = {".mod", ".it"};
    const FileAssociation association{extensions, 2, "Tessel.Music", "Tessel Music System", "Play", "/bin/tp"};
    struct Case {
        // The contents of mimeapps.list before registering, then the pieces of text it must and
        // must not contain afterwards.
        const char* before;
        std::vector<const char*> present, absent;
    };
    // Line ends matter in these strings: "audio/x-mod=tessel-music.desktop" followed directly by a
    // newline can only be a default, since handler lists end in a semicolon. That is how the
    // second case rules out a new default although the same handler is added. A new handler goes
    // after the existing ones, as in "vlc.desktop;tessel-music.desktop;", and one already listed
    // keeps its place.
    const Case cases[] = {
        {"", {"[Added Associations]\naudio/x-mod=tessel-music.desktop;\naudio/x-it=tessel-music.desktop;\n",
              "[Default Applications]\naudio/x-mod=tessel-music.desktop\naudio/x-it=tessel-music.desktop\n"}, {}},
        {"[Default Applications]\naudio/x-mod=vlc.desktop\n",
         {"audio/x-mod=vlc.desktop\n", "audio/x-it=tessel-music.desktop\n"}, {"audio/x-mod=tessel-music.desktop\n"}},
        {"[Added Associations]\naudio/x-mod=vlc.desktop\n",
         {"audio/x-mod=vlc.desktop;tessel-music.desktop;\n"}, {}},
        {"[Added Associations]\naudio/x-mod=tessel-music.desktop;other.desktop;\n",
         {"audio/x-mod=tessel-music.desktop;other.desktop;\n"}, {"other.desktop;tessel-music.desktop"}},
        // An empty default is no choice; a removal by the user is respected.
        {"[Default Applications]\naudio/x-it=\n", {"audio/x-it=tessel-music.desktop\n"}, {"audio/x-it=\n"}},
        {"[Removed Associations]\naudio/x-it=tessel-music.desktop;\n",
         {"[Removed Associations]\naudio/x-it=tessel-music.desktop;\n"}, {"audio/x-it=tessel-music.desktop\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        // Rewrites the list, so no case sees the lines added by the one before.
        WriteFile(config + "/mimeapps.list", c.before);
        EXPECT_EQ(RegisterAssociation(association), 0);
        const std::string after = ReadFile(config + "/mimeapps.list");
        for (const char* text : c.present)
            EXPECT_NE(after.find(text), std::string::npos) << text << "\nin\n" << after;
        for (const char* text : c.absent)
            EXPECT_EQ(after.find(text), std::string::npos) << text << "\nin\n" << after;
    }
    // A default set in the desktop's own list counts as the user's choice.
    WriteFile(config + "/mimeapps.list", "");
    // The desktop name XFCE, in lower case, selects this file. Its default for audio/x-it keeps
    // one from being written to mimeapps.list, while audio/x-mod, which has none in either file,
    // still gets its own.
    WriteFile(config + "/xfce-mimeapps.list", "[Default Applications]\naudio/x-it=player.desktop\n");
    setenv("XDG_CURRENT_DESKTOP", "XFCE", 1);
    EXPECT_EQ(RegisterAssociation(association), 0);
    // Cleared so that later tests in this process do not run as XFCE.
    unsetenv("XDG_CURRENT_DESKTOP");
    const std::string after = ReadFile(config + "/mimeapps.list");
    EXPECT_EQ(after.find("audio/x-it=tessel-music.desktop\n"), std::string::npos) << after;
    EXPECT_NE(after.find("audio/x-mod=tessel-music.desktop\n"), std::string::npos) << after;
}

// The MIME package gives .mtm, .ult and .669 types of their own, and the MIME
// cache is rebuilt when the package changes, by the tool found on the PATH.
TEST_F(Settings, AssociationDeclaresNarrowTypesAndRebuildsTheMimeCache)
{
    const std::string bin = root + "/bin";
    ASSERT_EQ(std::system(("mkdir -p '" + bin + "'").c_str()), 0);
    const std::string log = root + "/updates";
    // Each run of this script appends one line with its arguments, so the log shows both how often
    // the tool ran and on which directory. It creates no cache.
    WriteFile(bin + "/update-mime-database", "#!/bin/sh\necho \"$@\" >> '" + log + "'\n");
    ASSERT_EQ(std::system(("chmod +x '" + bin + "/update-mime-database'").c_str()), 0);
    // Copied into a string because setenv may invalidate the pointer from getenv; an unset PATH
    // becomes empty text.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // The script's directory comes first, so it is found ahead of an installed tool of the same
    // name.
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    const char* const extensions[] = {".mod", ".mtm", ".ult", ".669", ".far"};
    FileAssociation association{extensions, 5, "Tessel.Music", "Tessel Music System", "Play", "/bin/tp"};
    EXPECT_EQ(RegisterAssociation(association), 0);
    const std::string package = ReadFile(root + "/data/mime/packages/tessel-music.xml");
    for (const char* ext : {"mtm", "ult", "669"}) {
        EXPECT_NE(package.find(std::string("<mime-type type=\"audio/x-tessel-") + ext + "\">"), std::string::npos)
            << package;
        // Globs weigh 50 unless told otherwise, so 60 lets these types win over another type that
        // claims the same extension.
        EXPECT_NE(package.find(std::string("<glob pattern=\"*.") + ext + "\" weight=\"60\"/>"), std::string::npos);
    }
    EXPECT_EQ(ReadFile(log), root + "/data/mime\n");
    // The cache the fake tool never made counts as missing; once there, an
    // unchanged package runs nothing.
    EXPECT_EQ(RegisterAssociation(association), 0);
    // The package is unchanged this time, but without mime.cache the tool runs again, which gives
    // the second line.
    EXPECT_EQ(ReadFile(log), root + "/data/mime\n" + root + "/data/mime\n");
    // An empty file is enough to count as a cache, so the next registration leaves the log at two
    // lines.
    WriteFile(root + "/data/mime/mime.cache", "");
    EXPECT_EQ(RegisterAssociation(association), 0);
    EXPECT_EQ(ReadFile(log), root + "/data/mime\n" + root + "/data/mime\n");
    // The environment outlives the test, and this PATH names a directory that TearDown deletes.
    setenv("PATH", oldPath.c_str(), 1);
}

}  // namespace
