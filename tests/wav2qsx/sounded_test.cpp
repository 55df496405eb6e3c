/*
 * Builds WAV files in code, packs them into sound banks and checks the result in memory, on disk
 * and in the log. A bank is one block: a 60-byte header, then 192 bytes plus a copy of the WAV
 * file for each sound. The fixture gives a test its own directory and routes the library's log
 * into a shared list, which a test clears before the call whose messages it looks for. Adding a
 * sound returns the bank to go on with, or null on refusal, so the tests carry the returned
 * pointer forward and discard it when done.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "sounded/sounded.h"
#include "sounded/wav_check.h"
#include "test_files.h"

using namespace tessel;
using namespace tessel::testing;

namespace {

// Global because the log callback gets just the text, with no pointer through which it could reach
// the fixture.
std::vector<std::string> logLines;

// The top byte is widened to unsigned before its shift: a byte of 0x80 or more moved to bit 31
// would not fit a signed int. The lower three bytes reach bit 23 at most, so int arithmetic holds
// them.
uint32_t LoadLe32Of(const unsigned char* at)
{
    return static_cast<uint32_t>(at[0] | at[1] << 8 | at[2] << 16) | static_cast<uint32_t>(at[3]) << 24;
}

// Stores a copy of the text, so the list does not depend on how long the library keeps its buffer.
void CollectLine(const char* line)
{
    logLines.push_back(line);
}

// Needs the full text including the final newline, and accepts it at any position. An old line
// would match too, hence the clearing before a checked call.
bool Logged(const std::string& line)
{
    for (const std::string& l : logLines) {
        if (l == line)
            return true;
    }
    return false;
}

class Sounded : public ScratchDir {
protected:
    // The override hides the base version, so the scratch directory has to be made by an explicit
    // call. The list is emptied here because it outlives each test object.
    void SetUp() override
    {
        ScratchDir::SetUp();
        logLines.clear();
        previousSink = CSoundSetLogSink(CollectLine);
    }
    // Puts the earlier sink back first, so that later library calls outside this fixture do not
    // land in logLines.
    void TearDown() override
    {
        CSoundSetLogSink(previousSink);
        ScratchDir::TearDown();
    }
    std::string Wav(const std::string& name, const WavSpec& spec)
    {
        std::string path = Path(name);
        WriteBytes(path, MakeWav(spec));
        return path;
    }
    // Uses EXPECT_NE, since gtest's ASSERT macros cannot be used in a function that returns a
    // value. If the index is refused, the caller gets a zeroed SSound and its own comparisons
    // fail, instead of a null pointer being read.
    SSound SoundOf(unsigned char* bank, int index)
    {
        SSound sound{};
        unsigned char* at = SSoundOf(bank, index);
        EXPECT_NE(at, nullptr);
        if (at)
            ReadSSound(at, &sound);
        return sound;
    }
    CSoundLogSink previousSink = nullptr;
};

TEST_F(Sounded, TenThousandByteWavGivesAFileOfHeadersAndTheWholeWav)
{
    WavSpec spec;
    // MakeWav puts 44 bytes of headers before the data, so 9956 data bytes give a file of exactly
    // 10000. The bank is then 60 + 192 + 10000 = 10252 bytes.
    spec.dataBytes = 10000 - 44;
    std::string wavPath = Wav("boom.wav", spec);
    std::vector<unsigned char> wav = ReadBytes(wavPath);
    ASSERT_EQ(wav.size(), 10000u);

    unsigned char* bank = CSoundAddWave(CSoundCreate(), wavPath.c_str(), 0);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(CSoundSize(bank), 10252);
    ASSERT_EQ(CSoundSave(bank, Path("boom.qsx").c_str()), 1);
    CSoundDiscard(bank);

    std::vector<unsigned char> file = ReadBytes(Path("boom.qsx"));
    ASSERT_EQ(file.size(), 10252u);
    CSound header;
    ReadCSound(file.data(), &header);
    EXPECT_EQ(std::memcmp(header.signature, "CSNX", 4), 0);
    EXPECT_EQ(header.hdrSize, 60);
    EXPECT_EQ(header.nSounds, 1);
    EXPECT_EQ(header.mode, 0);
    SSound sound;
    ReadSSound(file.data() + 60, &sound);
    EXPECT_EQ(sound.hdrSize, 192);
    EXPECT_EQ(sound.dataSize, 10000);
    EXPECT_STREQ(sound.name, wavPath.c_str());
    // 252 is 60 + 192, the first byte after both headers. The size assertion above guarantees that
    // the compared range lies within the file.
    EXPECT_TRUE(std::equal(wav.begin(), wav.end(), file.begin() + 252));
}

TEST_F(Sounded, EmptyBankIsSixtyBytes)
{
    unsigned char* bank = CSoundCreate();
    ASSERT_EQ(CSoundSave(bank, Path("empty.qsx").c_str()), 1);
    CSoundDiscard(bank);
    std::vector<unsigned char> file = ReadBytes(Path("empty.qsx"));
    ASSERT_EQ(file.size(), 60u);
    std::vector<unsigned char> expected(60, 0);
    // Five bytes are copied: the signature and 0x3c, which is 60, the low byte of the
    // little-endian header size. The other 55 bytes must be zero.
    std::memcpy(expected.data(), "CSNX\x3c", 5);
    EXPECT_EQ(file, expected);
}

// Each bad input is refused with its own log line, in the order the checks run.
TEST_F(Sounded, RefusesWavFilesItCannotHold)
{
    struct Case {
        const char* what;
        WavSpec spec;
        size_t cutTo;              // 0 keeps the whole file
        int riffLengthDelta;       // added to the RIFF length
        std::string reason;        // the log line; one ending in ":  " is followed by the path
    };
    WavSpec stereo;
    stereo.channels = 2;
    // Has three faults at once: 24 bits, format tag 3 and two channels. The expected message names
    // the bits, which pins that check as the first of the three.
    WavSpec deep;
    deep.bits = 24;
    deep.channels = 2;
    deep.formatTag = 3;
    // With an accepted bit depth, the tag and the channel count remain wrong. The message about
    // the format shows that it is tested before the channels.
    WavSpec float16;
    float16.bits = 16;
    float16.formatTag = 3;
    float16.channels = 2;
    // The extra chunk moves "fmt " from offset 12 to 24, and the file is refused although its
    // chunks are well formed.
    WavSpec list;
    list.listBeforeFmt = true;
    const Case cases[] = {
        {"stereo", stereo, 0, 0, "WAV file contains stereo samples; not supported.\n"},
        {"24-bit checked first", deep, 0, 0, "24 bits per sample not supported:  24\n"},
        {"format before channels", float16, 0, 0, "WAV format is not PCM; not supported.\n"},
        {"LIST before fmt", list, 0, 0, "Not a valid WAV file:  "},
        {"cut in the header", WavSpec{}, 20, 0, "Failed reading input file:  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> wav = MakeWav(c.spec);
        if (c.cutTo)
            wav.resize(c.cutTo);
        wav[4] = static_cast<unsigned char>(wav[4] + c.riffLengthDelta);
        std::string path = Path("bad.wav");
        WriteBytes(path, wav);
        logLines.clear();
        EXPECT_EQ(CSoundAddWave(CSoundCreate(), path.c_str(), 0), nullptr);
        std::string reason = c.reason;
        // The path is known only once the scratch directory exists, so the table holds an
        // open-ended message and the rest is added here. A reason that already ends in a newline
        // stays as it is.
        reason += reason.ends_with(":  ") ? path + "\n" : "";
        EXPECT_TRUE(Logged(reason)) << reason;
    }
    logLines.clear();
    EXPECT_EQ(CSoundAddWave(CSoundCreate(), Path("missing.wav").c_str(), 0), nullptr);
    EXPECT_TRUE(Logged("Failed opening input file:  " + Path("missing.wav") + "\n"));
}

// Every length field of a WAV file at the values files from the wild carry:
// placeholders, too large, off by one, and files cut short. A length that
// cannot be right is read as "to the end of the file" and the bank keeps the
// file with its lengths set to what is there; what cannot be read is refused
// with its reason. Nothing is read beyond the file.
TEST_F(Sounded, WavLengthsFromTheWild)
{
    // Offsets into the 44-byte header MakeWav writes when there is no LIST chunk. CUT is negative
    // so that it cannot be mistaken for an offset.
    enum Field { RIFF_LENGTH = 4, FMT_LENGTH = 16, DATA_LENGTH = 40, CUT = -1 };
    struct Case {
        const char* what;
        int field;               // offset of the length, or CUT
        uint32_t value;          // the length, or the size the file is cut to
        int bits;
        uint32_t dataTaken;      // data bytes in the bank; 0xFFFFFFFF: refused
        const char* note;        // start of the report's note, or of its reason when refused
    };
    // Marks a refusal in the dataTaken column. No case expects that many bytes, since the files
    // hold 100 data bytes at most.
    constexpr uint32_t REFUSED = 0xFFFFFFFF;
    // The counts follow from 44 header bytes and 100 data bytes, which make the right RIFF length
    // 136. Cut to 101 bytes, a file has 101 - 44 = 57 data bytes left: 8-bit sound keeps all 57,
    // while 16-bit sound keeps 56, the last whole sample. A data length of 99 is believed as it
    // stands, because it fits in the file.
    const Case cases[] = {
        {"RIFF 0", RIFF_LENGTH, 0, 8, 100, "RIFF length 0 read as to the end of the file"},
        {"RIFF 0x7FFFFFFF", RIFF_LENGTH, 0x7FFFFFFF, 8, 100, "RIFF length 2147483647 read as"},
        {"RIFF 0xFFFFFFFF", RIFF_LENGTH, 0xFFFFFFFF, 8, 100, "RIFF length 4294967295 read as"},
        {"RIFF one more", RIFF_LENGTH, 137, 8, 100, "RIFF length 137 read as"},
        {"RIFF one less", RIFF_LENGTH, 135, 8, 100, "RIFF length 135 read as"},
        {"data 0", DATA_LENGTH, 0, 8, 100, "Data length 0 read as to the end of the file (100 bytes)"},
        {"data 0x7FFFFFFF", DATA_LENGTH, 0x7FFFFFFF, 8, 100, "Data length 2147483647 read as"},
        {"data 0xFFFFFFFF", DATA_LENGTH, 0xFFFFFFFF, 8, 100, "Data length 4294967295 read as"},
        {"data one more", DATA_LENGTH, 101, 8, 100, "Data chunk cut short: 100 of its 101 bytes taken"},
        {"data one less", DATA_LENGTH, 99, 8, 99, nullptr},
        {"16-bit data one more", DATA_LENGTH, 101, 16, 100, "Data chunk cut short: 100 of its 101 bytes"},
        {"fmt 0", FMT_LENGTH, 0, 8, REFUSED, "Not a valid WAV file"},
        {"fmt 15", FMT_LENGTH, 15, 8, REFUSED, "Not a valid WAV file"},
        {"fmt 17", FMT_LENGTH, 17, 8, REFUSED, "Not a valid WAV file"},
        {"fmt 0x7FFFFFFF", FMT_LENGTH, 0x7FFFFFFF, 8, REFUSED, "Not a valid WAV file"},
        {"fmt 0xFFFFFFFF", FMT_LENGTH, 0xFFFFFFFF, 8, REFUSED, "Not a valid WAV file"},
        {"cut in the data", CUT, 101, 8, 57, "RIFF length 136 read as"},
        {"16-bit cut in a sample", CUT, 101, 16, 56, "RIFF length 136 read as"},
        {"cut after the data header", CUT, 44, 8, 0, "RIFF length 136 read as"},
        {"cut in the format", CUT, 30, 8, REFUSED, "The file ends inside its WAV header"},
        {"cut to nothing", CUT, 0, 8, REFUSED, "The file ends inside its WAV header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WavSpec spec;
        spec.bits = c.bits;
        const std::vector<unsigned char> original = MakeWav(spec);
        // Guards the table: its offsets, cuts and expected counts hold for a file of exactly this
        // size, which both the 8-bit and the 16-bit spec produce.
        ASSERT_EQ(original.size(), 144u);
        std::vector<unsigned char> wav = original;
        // A length is overwritten lowest byte first, so 101 becomes 65 00 00 00 in hex and the
        // file keeps its size. A cut leaves the length fields alone and makes them too large for
        // what remains.
        if (c.field == CUT)
            wav.resize(c.value);
        else
            for (int i = 0; i < 4; ++i)
                wav[static_cast<size_t>(c.field + i)] = static_cast<unsigned char>(c.value >> (8 * i));
        const std::string path = Path("odd.wav");
        WriteBytes(path, wav);

        CSoundAddReport report;
        unsigned char* bank = CSoundAddWave(CSoundCreate(), path.c_str(), 0, &report);
        if (c.dataTaken == REFUSED) {
            EXPECT_EQ(bank, nullptr);
            // rfind with start position 0 can match at the beginning only, so this is a prefix
            // test. It lets the table leave out the variable end of a message.
            EXPECT_EQ(std::string(report.reason).rfind(c.note, 0), 0u) << report.reason;
            continue;
        }
        ASSERT_NE(bank, nullptr) << report.reason;
        if (c.note) {
            // Looks at the first note alone, as a file can earn more than one. A cut in the data
            // makes the RIFF and the data length wrong together, and the RIFF note comes first.
            ASSERT_GE(report.noteCount, 1);
            EXPECT_EQ(std::string(report.notes[0]).rfind(c.note, 0), 0u) << report.notes[0];
        } else {
            EXPECT_EQ(report.noteCount, 0);
        }
        // The bank's copy: the file's bytes up to the end of what was taken,
        // with RIFF and data lengths that match it.
        const SSound sound = SoundOf(bank, 0);
        const unsigned char* stored = SDataOf(bank, 0);
        const size_t size = static_cast<size_t>(sound.dataSize);
        // With a note, the stored image ends right after the data taken, for example 44 + 57 = 101
        // bytes. The case without a note keeps the file whole: 99 data bytes and one byte after
        // them, 144 in all.
        ASSERT_EQ(size, c.note ? 44 + c.dataTaken : wav.size());
        // The RIFF length counts what follows its own field, hence size minus 8: 136 for a whole
        // file, 93 for the one cut to 101 bytes.
        EXPECT_EQ(LoadLe32Of(stored + 4), static_cast<uint32_t>(size - 8));
        EXPECT_EQ(LoadLe32Of(stored + 40), c.dataTaken);
        // Compared with the uncut original, so bytes that came from anywhere but the file's data
        // would show up as a difference.
        EXPECT_EQ(std::memcmp(stored + 44, original.data() + 44, c.dataTaken), 0);
        WavFormat format{};
        // The stored image has to pass the library's own check, so a bank made from a damaged file
        // does not carry the wrong lengths on.
        EXPECT_EQ(CheckWavImage(stored, static_cast<long>(size), &format), WAV_OK) << "the stored file is whole";
        CSoundDiscard(bank);
    }
}

// A directory named as the WAV file is refused with its reason.
TEST_F(Sounded, InputsThatAreNoFiles)
{
    ASSERT_EQ(mkdir(Path("dir.wav").c_str(), 0755), 0);
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {{"dir.wav", "Is a directory"}, {"missing.wav", "No such file or directory"}};
    for (const auto& c : cases) {
        CSoundAddReport report;
        // A refused file gives back null, so the bank created inside the call leaves nothing here
        // to discard.
        EXPECT_EQ(CSoundAddWave(CSoundCreate(), Path(c.name).c_str(), 0, &report), nullptr) << c.name;
        EXPECT_STREQ(report.reason, c.reason) << c.name;
    }
}

TEST_F(Sounded, InsertsAtTheIndexAndAppendsBeyondTheEnd)
{
    WavSpec spec;
    std::string paths[4];
    std::vector<unsigned char> data[4];
    for (int i = 0; i < 4; ++i) {
        // Data lengths of 10, 12, 14 and 16 bytes make files of 54, 56, 58 and 60 bytes. As each
        // length differs, a sound in the wrong place is noticed by its size as well as by its
        // name.
        spec.dataBytes = 10 + static_cast<uint32_t>(i) * 2;
        paths[i] = Wav("s" + std::to_string(i) + ".wav", spec);
        data[i] = ReadBytes(paths[i]);
    }
    unsigned char* bank = CSoundCreate();
    bank = CSoundAddWave(bank, paths[0].c_str(), 0);
    // An index equal to the number of sounds appends and is valid for inserting.
    bank = CSoundAddWave(bank, paths[1].c_str(), 1);
    ASSERT_NE(bank, nullptr);
    logLines.clear();
    // Two sounds are present, so 5 is clipped to 2 and the sound goes to the end. The log was
    // cleared just before, which ties the warning to this call.
    bank = CSoundAddWave(bank, paths[2].c_str(), 5);
    ASSERT_NE(bank, nullptr);
    EXPECT_TRUE(Logged("Warning: bad index arg, clipping to valid range.\n"));
    // Inserting at the front moves the three earlier sounds up by one, which yields the order 3,
    // 0, 1, 2 checked below.
    bank = CSoundAddWave(bank, paths[3].c_str(), 0);
    ASSERT_NE(bank, nullptr);

    const int order[] = {3, 0, 1, 2};
    // Starts with the bank header and four sound headers, 828 bytes. The loop adds 54 + 56 + 58 +
    // 60 = 228, so the bank must measure 1056.
    long expectedSize = 60 + 4 * 192;
    for (int i = 0; i < 4; ++i) {
        const std::vector<unsigned char>& wav = data[order[i]];
        SSound sound = SoundOf(bank, i);
        EXPECT_EQ(sound.name, paths[order[i]]);
        ASSERT_EQ(sound.dataSize, static_cast<int32_t>(wav.size()));
        EXPECT_EQ(std::memcmp(SDataOf(bank, i), wav.data(), wav.size()), 0) << i;
        expectedSize += static_cast<long>(wav.size());
    }
    EXPECT_EQ(CSoundSize(bank), expectedSize);

    // The nearest bad values on either side of 0 to 3. Reading does not clip as inserting does: it
    // returns null and logs.
    for (int index : {4, -1}) {
        logLines.clear();
        EXPECT_EQ(SSoundOf(bank, index), nullptr);
        EXPECT_EQ(SDataOf(bank, index), nullptr);
        EXPECT_TRUE(Logged("Bad index arg!\n"));
    }
    CSoundDiscard(bank);
}

TEST_F(Sounded, NameIsTheLastBackslashPartCutToFit)
{
    struct Case {
        std::string fileName;
        std::string expected;   // empty: the whole path
    };
    // A backslash is an ordinary character in a POSIX file name, so each of these is one file
    // directly in the scratch directory. The plain case has '/' in its path but no backslash and
    // keeps the whole path, so '/' does not split the name. The last case has 200 characters after
    // its backslash and keeps the first 127.
    const Case cases[] = {
        {"dir\\sub\\boom.wav", "boom.wav"},
        {"plain.wav", ""},
        {"x\\" + std::string(200, 'n'), std::string(127, 'n')},
    };
    for (const Case& c : cases) {
        std::string path = Wav(c.fileName, WavSpec{});
        unsigned char* bank = CSoundAddWave(CSoundCreate(), path.c_str(), 0);
        ASSERT_NE(bank, nullptr);
        SSound sound = SoundOf(bank, 0);
        EXPECT_EQ(sound.name, c.expected.empty() ? path : c.expected);
        // The size is read again to show that a cut name does not spill into the rest of the sound
        // header.
        EXPECT_EQ(SoundOf(bank, 0).dataSize, static_cast<int32_t>(MakeWav(WavSpec{}).size()));
        CSoundDiscard(bank);
    }
}

// A bank that cannot be made leaves the caller's bank with the caller.
TEST_F(Sounded, TooLargeWavKeepsTheCallersBank)
{
    std::string path = Wav("huge.wav", WavSpec{});
    // Three billion is above 2147483647, the largest value a signed 32-bit size can hold.
    std::filesystem::resize_file(path, 3'000'000'000ull);   // sparse: nothing is written
    unsigned char* bank = CSoundCreate();
    CSoundAddReport report;
    EXPECT_EQ(CSoundAddWave(bank, path.c_str(), 0, &report), nullptr);
    EXPECT_TRUE(report.bankKept);
    EXPECT_STREQ(report.reason, "WAV file too large for a bank");
    EXPECT_TRUE(Logged("WAV file too large:  " + path + "\n"));
    // The bank is still valid and still empty after the failed call, so the test remains its owner
    // and discards it.
    EXPECT_EQ(CSoundSize(bank), 60);
    CSoundDiscard(bank);

    // Reuses the report in which bankKept was just true, so the call must set it anew. Here the
    // flag is false: the bank passed in is no longer the caller's to use or discard.
    EXPECT_EQ(CSoundAddWave(CSoundCreate(), Path("missing.wav").c_str(), 0, &report), nullptr);
    EXPECT_FALSE(report.bankKept);
    EXPECT_STREQ(report.reason, "No such file or directory");
}

TEST_F(Sounded, RefusesBadArguments)
{
    // Full header length but the wrong signature, so the refusals below depend on the content and
    // not on a short buffer.
    unsigned char junk[60] = {'J', 'U', 'N', 'K'};
    logLines.clear();
    EXPECT_FALSE(CSoundValid(nullptr));
    EXPECT_EQ(CSoundSize(junk), 0);
    EXPECT_EQ(SSoundOf(junk, 0), nullptr);
    EXPECT_EQ(CSoundAddWave(junk, "x.wav", 0), nullptr);
    EXPECT_EQ(CSoundSave(junk, Path("junk.qsx").c_str()), 0);
    // The array lies on the stack, and releasing it would be undefined behaviour. The call has to
    // recognise the bad signature before it frees anything.
    CSoundDiscard(junk);
    EXPECT_TRUE(Logged("Bad CSound arg!\n"));
    EXPECT_FALSE(FileExists(Path("junk.qsx")));

    unsigned char* bank = CSoundCreate();
    logLines.clear();
    // An empty name returns the same bank, unlike a file that fails to load, which returns null.
    // The bank therefore stays usable for the calls that follow.
    EXPECT_EQ(CSoundAddWave(bank, "", 0), bank);
    EXPECT_EQ(CSoundSave(bank, nullptr), 0);
    EXPECT_TRUE(Logged("Bad filename arg!\n"));
    // The directory "no" does not exist, so opening fails on the path and not on the bank, which
    // is valid.
    EXPECT_EQ(CSoundSave(bank, Path("no/such/dir.qsx").c_str()), 0);
    EXPECT_TRUE(Logged("Failed opening output file:  " + Path("no/such/dir.qsx") + "\n"));
    CSoundDiscard(bank);
}

TEST_F(Sounded, SaveLogsTheBankLineByLine)
{
    std::string path = Wav("a.wav", WavSpec{});
    unsigned char* bank = CSoundAddWave(CSoundCreate(), path.c_str(), 0);
    ASSERT_NE(bank, nullptr);
    logLines.clear();
    ASSERT_EQ(CSoundSave(bank, Path("a.qsx").c_str()), 1);
    CSoundDiscard(bank);
    // The exact sequence of sink calls, one entry for each. DataSize is the 144-byte default WAV,
    // and 396 is 60 + 192 + 144. The last two entries come from the discard, which runs before the
    // comparison.
    const std::vector<std::string> expected = {
        "sounded:  Entering CSoundSave\n",
        "  Filename==\"" + Path("a.qsx") + "\"\n",
        "sounded:  Entering CSoundValid\n",
        "sounded:  Entering log_csound\n",
        "sounded:  Entering CSoundValid\n",
        "Signature:        CSNX\n",
        "HdrSize:          60\n",
        "nSounds:          1\n",
        "Mode:             0\n",
        "bRandomSequence:  no\n",
        "IntervalMin:      0\n",
        "IntervalMax:      0\n",
        "Sample 0:\n",
        "  HdrSize:            192\n",
        "  Name:               \"" + path + "\"\n",
        "  DataSize:           144\n",
        "  RandomPitchAmount   0\n",
        "  TremoloDepth:       0\n",
        "  TremoloSpeed:       0\n",
        "  VibratoDepth:       0\n",
        "  VibratoSpeed:       0\n",
        "  Writing 396 bytes.\n",
        "sounded:  Entering CSoundDiscard\n",
        "sounded:  Entering CSoundValid\n",
    };
    EXPECT_EQ(logLines, expected);
}

TEST_F(Sounded, CheckTakesTheSizeFromTheContentWithinTheBytesGiven)
{
    std::string path = Wav("a.wav", WavSpec{});
    unsigned char* bank = CSoundAddWave(CSoundCreate(), path.c_str(), 0);
    ASSERT_NE(bank, nullptr);
    long size = CSoundSize(bank);
    // The size is 396 here. Given 396 or 406 bytes the check answers 396, because extra room
    // behind the bank is allowed. One byte too few, or fewer than the 60 of the bank header, gives
    // 0.
    EXPECT_EQ(CSoundCheck(bank, size), size);
    EXPECT_EQ(CSoundCheck(bank, size + 10), size);
    EXPECT_EQ(CSoundCheck(bank, size - 1), 0);
    EXPECT_EQ(CSoundCheck(bank, 59), 0);

    // The damage is done to a copy, so the real bank can be discarded while its header is still
    // intact.
    std::vector<unsigned char> copy(bank, bank + size);
    CSoundDiscard(bank);
    // Byte 8 is the low byte of the sound count, which goes from 1 to 255. The sound headers alone
    // would then need 255 * 192 = 48960 bytes, far more than the 396 given.
    copy[8] = 0xFF;                      // nSounds far beyond the block
    EXPECT_EQ(CSoundCheck(copy.data(), size), 0);
    copy[8] = 1;
    // DataSize sits 132 bytes into the sound header, and + 3 is its top byte. Setting 0x80 there
    // sets the sign bit, so a test for "too large" alone would let the value through.
    copy[60 + 132 + 3] = 0x80;           // a negative DataSize
    EXPECT_EQ(CSoundCheck(copy.data(), size), 0);
}

// A bank cut anywhere is refused, and the check reads nothing beyond the cut:
// each prefix lies in a heap block of exactly its size.
TEST_F(Sounded, EveryTruncatedBankIsRefused)
{
    WavSpec second;
    // An odd length adds a pad byte: 44 + 37 + 1 = 82 bytes. The two sounds differ in size, and
    // cuts fall inside both headers and both images.
    second.dataBytes = 37;
    unsigned char* bank = CSoundAddWave(CSoundCreate(), Wav("a.wav", WavSpec{}).c_str(), 0);
    bank = CSoundAddWave(bank, Wav("b.wav", second).c_str(), 1);
    ASSERT_NE(bank, nullptr);
    const long size = CSoundSize(bank);
    for (long cut = 0; cut < size; ++cut) {
        std::vector<unsigned char> prefix(bank, bank + cut);
        prefix.shrink_to_fit();
        // For a cut of 0 a null pointer is passed, so the check must look at the length before it
        // touches the block.
        EXPECT_EQ(CSoundCheck(prefix.empty() ? nullptr : prefix.data(), cut), 0) << cut;
    }
    std::vector<unsigned char> whole(bank, bank + size);
    // The counterpart to the loop: the same bytes uncut are accepted, so the refusals come from
    // the missing bytes.
    EXPECT_EQ(CSoundCheck(whole.data(), size), size);
    CSoundDiscard(bank);
}

}  // namespace
