// The saved output format and the file association, in a private XDG home.
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "demo_fixture.h"
#include "settings/registry.h"

namespace tessel::demo::testing {
namespace {

using namespace platform;

// A missing file is no error here: nothing is copied from the unopened stream and the result is an
// empty string, so a file that was not written shows up as a failed find in the caller.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The key is opened through the create call, so this also works before anything was stored. `size`
// goes in as the room in `bytes` and is then used as the stored length. A failed query gives an
// empty vector, so an absent value and one of zero length look the same to the caller.
std::vector<uint8_t> Stored(const char* name)
{
    RegistryKey* key = nullptr;
    bool created = false;
    EXPECT_EQ(CreateRegistryKey(SETTINGS_KEY, &key, &created), REG_OK);
    uint8_t bytes[16];
    uint32_t size = sizeof bytes;
    int result = QueryBinaryValue(key, name, bytes, &size);
    CloseRegistryKey(key);
    return result == REG_OK ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>();
}

// ASSERT_EQ needs a function that returns void, and on failure it leaves only this helper, not the
// test that called it.
void Store(const char* name, std::vector<uint8_t> bytes)
{
    RegistryKey* key = nullptr;
    bool created = false;
    ASSERT_EQ(CreateRegistryKey(SETTINGS_KEY, &key, &created), REG_OK);
    SetBinaryValue(key, name, bytes.data(), static_cast<uint32_t>(bytes.size()));
    CloseRegistryKey(key);
}

TEST_F(DemoTest, FirstRunWritesTheDefaults)
{
    SyncSettings(0);
    // The rate is stored as two bytes, low byte first: 0x44 + 0xAC * 256 = 68 + 44032 = 44100.
    EXPECT_EQ(Stored(RATE_VALUE), (std::vector<uint8_t>{0x44, 0xAC}));  // 44100
    EXPECT_EQ(Stored(OPTIONS_VALUE), (std::vector<uint8_t>{7}));
    EXPECT_EQ(demoSettings.mixingRate, 44100u);
    EXPECT_EQ(demoSettings.mixingOptions, 7);
}

TEST_F(DemoTest, StoredValuesReadBackAndValuesOfTheWrongSizeKeepTheDefaults)
{
    Store(RATE_VALUE, {0x22, 0x56});  // 22050
    Store(OPTIONS_VALUE, {5});
    SyncSettings(0);
    EXPECT_EQ(demoSettings.mixingRate, 22050u);
    EXPECT_EQ(demoSettings.mixingOptions, 5);

    // Without the reset, the 22050 and 5 read above would still be in demoSettings, and the checks
    // for the defaults below would fail.
    ResetDemoState();
    // The number itself would be valid, 0x11 + 0x2B * 256 = 11025; it is the length of 4 instead
    // of 2 that makes the load pass it over. The options below have 2 bytes instead of 1 for the
    // same reason.
    Store(RATE_VALUE, {0x11, 0x2B, 0, 0});  // 11025 as another program's 4 bytes
    Store(OPTIONS_VALUE, {1, 0});
    SyncSettings(0);
    EXPECT_EQ(demoSettings.mixingRate, 44100u);
    EXPECT_EQ(demoSettings.mixingOptions, 7);
    // Load mode leaves what it could not read as it was.
    EXPECT_EQ(Stored(RATE_VALUE).size(), 4u);
}

TEST_F(DemoTest, ARunWithMonoAnd8BitStoresOptions4)
{
    SyncSettings(0);
    Command(ID_MONO);
    Command(ID_8BIT);
    Command(ID_RATE_22050);
    // Mode 1 writes demoSettings out, where mode 0 above read it in. The three commands in between
    // changed only what is in memory until this call.
    SyncSettings(1);
    // The default 7 loses the stereo and 16-bit flags, which together make 3, and 4 remains.
    EXPECT_EQ(Stored(OPTIONS_VALUE), (std::vector<uint8_t>{4}));
    EXPECT_EQ(Stored(RATE_VALUE), (std::vector<uint8_t>{0x22, 0x56}));
}

TEST_F(DemoTest, TheAssociationNamesThisProgramForTheModuleTypes)
{
    SyncSettings(0);
    std::string entry = ReadText(home.File("data/applications/tessel-music.desktop"));
    EXPECT_NE(entry.find("Name=Tessel Music System\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("[Desktop Action play]\nName=Play\n"), std::string::npos) << entry;
    char self[4096];
    // readlink writes no terminator, so one byte of the buffer is held back and the zero is put in
    // at `length` below.
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    EXPECT_NE(entry.find(self), std::string::npos) << entry;
    // The semicolon that closes each list item is part of the search, so a longer type that merely
    // starts with one of these names does not match.
    for (const char* type : {"audio/x-mod;", "audio/x-s3m;", "audio/x-xm;", "audio/x-it;",
                             "audio/x-stm;", "audio/x-tessel-am;", "audio/x-tessel-far;",
                             "audio/x-tessel-ptm;"})
        EXPECT_NE(entry.find(type), std::string::npos) << type;
    std::string defaults = ReadText(home.File("config/mimeapps.list"));
    EXPECT_NE(defaults.find("audio/x-s3m=tessel-music.desktop"), std::string::npos) << defaults;
    std::string package = ReadText(home.File("data/mime/packages/tessel-music.xml"));
    EXPECT_NE(package.find("<glob pattern=\"*.am\"/>"), std::string::npos) << package;
}

}  // namespace
}  // namespace tessel::demo::testing
