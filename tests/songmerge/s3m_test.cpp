// The S3M reader and writer on songs built in code.
#include <gtest/gtest.h>

#include <cstring>

#include "fixture.h"

namespace tessel::songmerge::test {
namespace {

// Cells of every kind the format can carry: note with instrument, volume only,
// command with info, and all at once, over several channels and rows.
void FillPatterns(SongImage* song, int patterns, uint32_t seed) {
    for (int p = 0; p < patterns; ++p)
        for (int c = 0; c < kChannels; ++c)
            for (int r = 0; r < kRows; ++r) {
                seed = seed * 1103515245u + 12345u;
                const uint32_t v = seed >> 8;
                if (v % 3 == 0) continue;
                const bool note = v & 1, volume = v & 2, command = v & 4;
                SetCell(song, p, c, r, note ? static_cast<uint8_t>(v >> 4) % 254 : 255,
                        note ? static_cast<uint8_t>(v >> 12) % 100 : 255, volume ? (v >> 16) % 65 : 255,
                        command ? static_cast<uint8_t>(v >> 20) % 27 : 255, command ? static_cast<uint8_t>(v >> 3) : 255);
            }
}

uint16_t FileWord(const std::vector<uint8_t>& file, size_t offset) { return GetLe16(file.data() + offset); }

TEST(S3mImage, RoundTripKeepsCellsSamplesAndOrders) {
    ScratchDir dir;
    SongPtr song = NewSong();
    AddSample(song.get(), 0, 1000, 1);
    AddSample(song.get(), 2, 333, 2, INS_FLAG_16BIT | INS_FLAG_STEREO);
    FillPatterns(song.get(), 3, 7);
    SetOrders(song.get(), {0, 1, 254, 2});
    const std::string first = SaveSong(dir, "a.s3m", song.get());

    SongPtr loaded = NewSong();
    ASSERT_TRUE(LoadS3M(first.c_str(), loaded.get()));
    EXPECT_EQ(GetLe16(loaded->header + HDR_ORDER_COUNT), 4);
    EXPECT_EQ(GetLe16(loaded->header + HDR_INSTRUMENT_COUNT), 3);
    EXPECT_EQ(GetLe16(loaded->header + HDR_PATTERN_COUNT), 3);
    EXPECT_EQ(0, memcmp(loaded->header, song->header, kHeaderSize));
    EXPECT_EQ(0, memcmp(loaded->orders, song->orders, kMaxOrders));
    EXPECT_EQ(0, memcmp(loaded->channelPans, song->channelPans, kPanTableSize));
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(0, memcmp(loaded->patterns[p], song->patterns[p], kPatternSize)) << "pattern " << p;
    EXPECT_EQ(0, memcmp(loaded->instruments, song->instruments, 3 * kInstrumentSize));
    EXPECT_EQ(loaded->sampleData[1], nullptr);
    ASSERT_NE(loaded->sampleData[2], nullptr);
    EXPECT_EQ(0, memcmp(loaded->sampleData[0], song->sampleData[0], 1000));
    EXPECT_EQ(0, memcmp(loaded->sampleData[2], song->sampleData[2], 333 * 4));

    // A second save of the reloaded song gives the same bytes.
    const std::string second = SaveSong(dir, "b.s3m", loaded.get());
    EXPECT_EQ(ReadBytes(first), ReadBytes(second));
}

TEST(S3mImage, WriterLayout) {
    ScratchDir dir;
    SongPtr song = NewSong();
    AddSample(song.get(), 0, 100, 1);
    // Instrument 1 announces data it does not have: written, position kept.
    AddSample(song.get(), 1, 50, 2);
    free(song->sampleData[1]);
    song->sampleData[1] = nullptr;
    SetSamplePosition(song->instruments[1], 0x012345);
    AddSample(song.get(), 2, 10, 3);
    // Instrument 3: data-less at the end, so not counted.
    AddSample(song.get(), 3, 10, 4);
    free(song->sampleData[3]);
    song->sampleData[3] = nullptr;

    SetCell(song.get(), 1, 0, 0, 60, 255);      // a note without instrument is lost
    SetCell(song.get(), 1, 3, 5, 255, 255, 255, 255, 9);  // info alone is not looked at
    SetCell(song.get(), 2, 31, 63, 61, 1, 40, 1, 6);
    SetOrders(song.get(), {2, 1, 0});
    const std::string path = SaveSong(dir, "a.s3m", song.get());
    const std::vector<uint8_t> file = ReadBytes(path);

    ASSERT_GE(file.size(), 96u);
    EXPECT_EQ(FileWord(file, HDR_ORDER_COUNT), 4);  // 3 used entries, padded to even with 255
    EXPECT_EQ(FileWord(file, HDR_INSTRUMENT_COUNT), 3);
    EXPECT_EQ(FileWord(file, HDR_PATTERN_COUNT), 3);
    EXPECT_EQ(file[96 + 3], 255);

    const size_t tables = 96 + 4;
    // The headers in the file carry the positions where their data really lies.
    for (int i : {0, 2}) {
        const uint8_t* header = file.data() + FileWord(file, tables + 2 * i) * 16u;
        const size_t start = GetSamplePosition(header) * 16u;
        ASSERT_LE(start + GetLe32(header + INS_LENGTH), file.size());
        EXPECT_EQ(0, memcmp(file.data() + start, song->sampleData[i], GetLe32(header + INS_LENGTH))) << i;
    }
    const size_t pattern0 = FileWord(file, tables + 6) * 16u;
    const size_t pattern1 = FileWord(file, tables + 8) * 16u;
    EXPECT_EQ(FileWord(file, pattern0), 66);  // empty: 64 row ends after the length word
    EXPECT_EQ(FileWord(file, pattern1), 66);  // its only cells could not be written
    EXPECT_EQ(GetLe16(song->patterns[2]), 2 + 6 + 64);  // one full entry, 64 row ends

    EXPECT_EQ(GetSamplePosition(file.data() + FileWord(file, tables + 2) * 16u), 0x012345u);
}

TEST(S3mImage, TrailingEmptyPatternsDroppedUnlessOrdered) {
    ScratchDir dir;
    SongPtr song = NewSong();
    SetCell(song.get(), 0, 0, 0, 50, 1);
    SetOrders(song.get(), {0});
    std::vector<uint8_t> file = ReadBytes(SaveSong(dir, "a.s3m", song.get()));
    EXPECT_EQ(FileWord(file, HDR_PATTERN_COUNT), 1);

    // An order entry naming an empty pattern keeps that pattern in the file.
    SetOrders(song.get(), {0, 3, 254});
    file = ReadBytes(SaveSong(dir, "b.s3m", song.get()));
    EXPECT_EQ(FileWord(file, HDR_PATTERN_COUNT), 4);
}

// Damage applied to a good file; every one must be refused with its reason.
struct Damage {
    const char* name;
    void (*apply)(std::vector<uint8_t>& file);
    const char* reason;
};

size_t PatternStart(const std::vector<uint8_t>& f, int p) {
    const size_t tables = 96 + FileWord(f, HDR_ORDER_COUNT) + 2 * FileWord(f, HDR_INSTRUMENT_COUNT);
    return FileWord(f, tables + 2 * p) * 16u;
}

size_t InstrumentStart(const std::vector<uint8_t>& f, int i) {
    return FileWord(f, 96 + FileWord(f, HDR_ORDER_COUNT) + 2 * i) * 16u;
}

const Damage kDamage[] = {
    {"type byte not 16", [](std::vector<uint8_t>& f) { f[HDR_TYPE] = 17; }, "Not an S3M song (file type 17, not 16)"},
    {"signature", [](std::vector<uint8_t>& f) { f[HDR_SIGNATURE + 3] = 'N'; }, "Not an S3M song (no SCRM signature)"},
    {"order count 257", [](std::vector<uint8_t>& f) { PutLe16(f.data() + HDR_ORDER_COUNT, 257); },
     "Order count 257 is more than 256"},
    {"instrument count 257", [](std::vector<uint8_t>& f) { PutLe16(f.data() + HDR_INSTRUMENT_COUNT, 257); },
     "Instrument count 257 is more than 256"},
    {"pattern count 257", [](std::vector<uint8_t>& f) { PutLe16(f.data() + HDR_PATTERN_COUNT, 257); },
     "Pattern count 257 is more than 256"},
    {"pattern count past the tables", [](std::vector<uint8_t>& f) { PutLe16(f.data() + HDR_PATTERN_COUNT, 256); },
     nullptr},  // the tables then name objects anywhere; any reason will do, but one must be given
    {"header cut short", [](std::vector<uint8_t>& f) { f.resize(95); }, "Shorter than an S3M header"},
    {"tables cut short", [](std::vector<uint8_t>& f) { f.resize(96 + 1); },
     "The order list or the pointer tables run past the end of the file"},
    {"sample data cut short", [](std::vector<uint8_t>& f) { f.resize(f.size() - 1); },
     "Sample data of instrument 1 runs past the end of the file"},
    {"sample length past the file",
     [](std::vector<uint8_t>& f) { PutLe32(f.data() + InstrumentStart(f, 0) + INS_LENGTH, 0xFFFFFFFF); },
     "Sample data of instrument 1 runs past the end of the file"},
    {"sample position past the file",
     [](std::vector<uint8_t>& f) { SetSamplePosition(f.data() + InstrumentStart(f, 0), 0xFFFFFF); },
     "Sample data of instrument 1 runs past the end of the file"},
    {"instrument pointer past the file",
     [](std::vector<uint8_t>& f) { PutLe16(f.data() + 96 + FileWord(f, HDR_ORDER_COUNT), 0xFFFF); },
     "Instrument 1 lies past the end of the file"},
    {"pattern pointer past the file",
     [](std::vector<uint8_t>& f) {
         PutLe16(f.data() + 96 + FileWord(f, HDR_ORDER_COUNT) + 2 * FileWord(f, HDR_INSTRUMENT_COUNT), 0xFFFF);
     },
     "Pattern 0 lies past the end of the file"},
    {"rows cut short",
     [](std::vector<uint8_t>& f) {
         // A pattern in the file's last paragraph cannot hold 64 row ends.
         const size_t tables = 96 + FileWord(f, HDR_ORDER_COUNT) + 2 * FileWord(f, HDR_INSTRUMENT_COUNT);
         PutLe16(f.data() + tables, static_cast<uint32_t>((f.size() - 1) / 16));
     },
     "Pattern 0 runs past the end of the file"},
};

TEST(S3mImage, LoadRefusesDamagedFilesWithTheirReason) {
    ScratchDir dir;
    SongPtr song = NewSong();
    AddSample(song.get(), 0, 64, 1, INS_FLAG_16BIT);
    SetCell(song.get(), 0, 2, 10, 40, 1, 30, 4, 5);
    SetOrders(song.get(), {0});
    const std::vector<uint8_t> good = ReadBytes(SaveSong(dir, "good.s3m", song.get()));
    SongPtr loaded = NewSong();
    ASSERT_TRUE(LoadS3M(dir.Path("good.s3m").c_str(), loaded.get()));

    for (const Damage& damage : kDamage) {
        std::vector<uint8_t> bad = good;
        damage.apply(bad);
        const std::string path = dir.Path("bad.s3m");
        WriteBytes(path, bad);
        LoadReport report;
        EXPECT_FALSE(LoadS3M(path.c_str(), loaded.get(), &report)) << damage.name;
        if (damage.reason)
            EXPECT_STREQ(report.reason, damage.reason) << damage.name;
        else
            EXPECT_NE(report.reason[0], '\0') << damage.name;
    }
    LoadReport report;
    EXPECT_FALSE(LoadS3M(dir.Path("missing.s3m").c_str(), loaded.get(), &report));
    EXPECT_STREQ(report.reason, "No such file or directory");
    EXPECT_FALSE(LoadS3M(dir.Path(".").c_str(), loaded.get(), &report));
    EXPECT_STREQ(report.reason, "Is a directory");
}

// Trackers store packed lengths that do not match the rows (without the length
// word, or with padding); the rows decide, and the report says where it differed.
TEST(S3mImage, PatternsAreReadToTheirRowEndsWhateverLengthIsStored) {
    ScratchDir dir;
    SongPtr song = NewSong();
    AddSample(song.get(), 0, 32, 1);
    SetCell(song.get(), 0, 2, 10, 40, 1, 30, 4, 5);
    SetCell(song.get(), 1, 0, 63, 41, 1);
    SetOrders(song.get(), {0, 1});
    const std::vector<uint8_t> good = ReadBytes(SaveSong(dir, "good.s3m", song.get()));
    const uint32_t trueLength = GetLe16(song->patterns[0]);

    const struct {
        const char* name;
        int32_t change;  // added to the stored length of pattern 0
    } cases[] = {{"without the length word", -2}, {"far too short", -60}, {"zero", -int32_t(trueLength)},
                 {"with padding", +1}, {"the largest", 0xFFFF - int32_t(trueLength)}};
    for (const auto& c : cases) {
        std::vector<uint8_t> file = good;
        PutLe16(file.data() + PatternStart(file, 0), static_cast<uint32_t>(int32_t(trueLength) + c.change));
        WriteBytes(dir.Path("odd.s3m"), file);
        SongPtr loaded = NewSong();
        LoadReport report;
        ASSERT_TRUE(LoadS3M(dir.Path("odd.s3m").c_str(), loaded.get(), &report)) << c.name << ": " << report.reason;
        for (int p = 0; p < 2; ++p)
            EXPECT_EQ(0, memcmp(loaded->patterns[p], song->patterns[p], kPatternSize)) << c.name << " pattern " << p;
        ASSERT_EQ(report.wrongLengthCount, 1) << c.name;
        EXPECT_EQ(report.wrongLengths[0].pattern, 0);
        EXPECT_EQ(report.wrongLengths[0].stored, trueLength + c.change);
        EXPECT_EQ(report.wrongLengths[0].counted, trueLength);

        // Written back, the stored length is the true one.
        const std::vector<uint8_t> again = ReadBytes(SaveSong(dir, "again.s3m", loaded.get()));
        EXPECT_EQ(again, good) << c.name;
    }
}

}  // namespace
}  // namespace tessel::songmerge::test
