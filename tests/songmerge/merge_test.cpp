// The whole command on songs built in code: the merge, its limits, the command line
// and the size check.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "fixture.h"

namespace tessel::songmerge::test {
namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A song with `patterns` patterns, each with one note of instrument 1 on row p,
// and the given order list.
SongPtr SimpleSong(int patterns, const std::vector<uint8_t>& orders, int sampleSeed) {
    SongPtr song = NewSong();
    AddSample(song.get(), 0, 16, sampleSeed);
    for (int p = 0; p < patterns; ++p) SetCell(song.get(), p, 0, p, static_cast<uint8_t>(40 + p), 1);
    SetOrders(song.get(), orders);
    return song;
}

SongPtr LoadMerged(const std::string& path) {
    SongPtr merged = NewSong();
    EXPECT_TRUE(LoadS3M(path.c_str(), merged.get())) << path;
    return merged;
}

TEST(SongMerge, DuplicateSampleIsStoredOnceAndNotesFollowIt) {
    ScratchDir dir;
    SongPtr a = NewSong();
    AddSample(a.get(), 0, 500, 1);  // the drum both songs use
    AddSample(a.get(), 1, 300, 2);
    SetCell(a.get(), 0, 0, 0, 50, 1);
    SetCell(a.get(), 0, 1, 0, 50, 2);
    SetOrders(a.get(), {0});

    SongPtr b = NewSong();
    AddSample(b.get(), 0, 400, 3);
    AddSample(b.get(), 1, 500, 1);  // the same drum again
    AddSample(b.get(), 2, 500, 1);  // same data but another volume: a sample of its own
    b->instruments[2][INS_VOLUME] = 32;
    SetCell(b.get(), 0, 0, 0, 50, 2);
    SetCell(b.get(), 0, 0, 1, 50, 1);
    SetCell(b.get(), 0, 0, 2, 50, 3);
    SetCell(b.get(), 0, 0, 3, 50, 9);  // names an instrument the song does not have
    SetCell(b.get(), 0, 0, 4, 50, 0);  // no instrument stays no instrument
    b->instruments[5][INS_TYPE] = 1;   // an instrument without a sample
    PutLe16(b->header + HDR_INSTRUMENT_COUNT, 6);
    SetCell(b.get(), 0, 0, 5, 50, 6);
    SetOrders(b.get(), {0});

    const std::string out = dir.Path("out.s3m");
    ToolResult r = RunTool({"/OUT=" + out, SaveSong(dir, "a.s3m", a.get()), SaveSong(dir, "b.s3m", b.get())});
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_TRUE(Contains(r.output, "songmerge:  Processing instrument samples in song:  1\n"
                                   "songmerge:  Duplicate sample removed:  1\n"
                                   "songmerge:  Processing pattern data in song:  1\n"))
        << r.output;

    SongPtr m = LoadMerged(out);
    // Four samples and the silent instrument after them.
    EXPECT_EQ(GetLe16(m->header + HDR_INSTRUMENT_COUNT), 5);
    EXPECT_EQ(0, memcmp(m->sampleData[0], a->sampleData[0], 500));
    EXPECT_EQ(0, memcmp(m->sampleData[2], b->sampleData[0], 400));
    EXPECT_EQ(m->instruments[3][INS_VOLUME], 32);
    EXPECT_EQ(GetLe32(m->instruments[4] + INS_LENGTH), 0u);
    EXPECT_EQ(m->sampleData[4], nullptr);
    // Second song's pattern is merged pattern 1: drum -> 1, its own -> 3 and 4,
    // the notes without a sample -> the silent instrument, never 0 (which would
    // replay the channel's previous sample).
    const uint8_t expected[] = {1, 3, 4, 5, 0, 5};
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(PatternCell(m.get(), 1, 0, row)[CELL_INSTRUMENT], expected[row]) << "row " << row;
    EXPECT_EQ(PatternCell(m.get(), 0, 1, 0)[CELL_INSTRUMENT], 2);
}

TEST(SongMerge, BlankPatternsAndOrdersComeFirst) {
    ScratchDir dir;
    SongPtr a = SimpleSong(2, {1, 0, 254, 255, 0}, 1);  // cut at the 255
    SongPtr b = SimpleSong(1, {0}, 2);
    const std::string out = dir.Path("out.s3m");
    ToolResult r = RunTool({"/BLANKPATTERNS=2", "/BLANKORDERS=1", "/OUT=" + out, SaveSong(dir, "a.s3m", a.get()),
                            SaveSong(dir, "b.s3m", b.get())});
    ASSERT_EQ(r.code, 0) << r.output;

    SongPtr m = LoadMerged(out);
    const uint8_t orders[] = {254, 3, 2, 254, 4, 255};
    EXPECT_EQ(0, memcmp(m->orders, orders, sizeof orders));
    EXPECT_EQ(GetLe16(m->header + HDR_ORDER_COUNT), 6);
    EXPECT_EQ(GetLe16(m->header + HDR_PATTERN_COUNT), 5);
    EXPECT_EQ(GetLe16(m->patterns[0]), 66);  // the blank ones are written as empty patterns
    EXPECT_EQ(GetLe16(m->patterns[1]), 66);
    EXPECT_EQ(PatternCell(m.get(), 2, 0, 0)[CELL_NOTE], 40);
    EXPECT_EQ(PatternCell(m.get(), 3, 0, 1)[CELL_NOTE], 41);
    EXPECT_EQ(PatternCell(m.get(), 4, 0, 0)[CELL_INSTRUMENT], 2);
    // Fixed defaults, whatever the inputs said.
    EXPECT_EQ(0, memcmp(m->header, "Untitled", 9));
    EXPECT_EQ(m->header[HDR_SPEED], 5);
    EXPECT_EQ(m->header[HDR_TEMPO], 140);
    // Every channel on (bit 7 clear), 0-7 left and 8-15 right.
    for (int c = 0; c < 16; ++c) EXPECT_EQ(m->header[HDR_CHANNELS + c], c);
    EXPECT_EQ(m->header[HDR_CHANNELS + 16], 255);
    EXPECT_EQ(m->channelPans[0], 0x27);
    EXPECT_EQ(m->channelPans[16], 0);
}

struct LimitCase {
    const char* name;
    int songs;
    int instrumentsPerSong;
    int patternsPerSong;
    int ordersPerSong;
    std::vector<std::string> options;
    const char* failure;  // null: the merge succeeds
};

const LimitCase kLimits[] = {
    {"99 instruments", 3, 33, 1, 1, {}, nullptr},
    {"100 instruments", 2, 50, 1, 1, {}, "Total number of samples exceeds S3M limit of 99"},
    {"253 patterns", 1, 1, 2, 1, {"/BLANKPATTERNS=251"}, nullptr},
    {"254 patterns", 1, 1, 2, 1, {"/BLANKPATTERNS=252"}, "Total number of patterns exceeds S3M limit of 253"},
    {"253 orders", 1, 1, 1, 2, {"/BLANKORDERS=251"}, nullptr},
    {"254 orders", 1, 1, 1, 2, {"/BLANKORDERS=252"}, "Total number of orders exceeds S3M limit of 253"},
};

// Each song loops with B00 and jumps within itself; the merged song must keep
// every jump inside the song it came from, at the song's place in the order
// list (blank orders included), and a jump past a song's end past the merge's.
TEST(SongMerge, PositionJumpsStayWithinTheirSong) {
    ScratchDir dir;
    SongPtr a = NewSong();
    AddSample(a.get(), 0, 16, 1);
    SetCell(a.get(), 0, 0, 0, 40, 1);
    SetCell(a.get(), 0, 1, 5, 255, 255, 255, 2, 1);    // B01: to its second order
    SetCell(a.get(), 0, 2, 6, 255, 255, 255, 3, 1);    // C01: a pattern break, not a jump
    SetCell(a.get(), 1, 0, 63, 41, 1, 255, 2, 0);      // B00: the loop
    SetOrders(a.get(), {0, 1});

    SongPtr b = NewSong();
    AddSample(b.get(), 0, 16, 2);
    SetCell(b.get(), 0, 0, 0, 50, 1);
    SetCell(b.get(), 0, 2, 10, 255, 255, 255, 2, 7);   // B07: past its three orders
    SetCell(b.get(), 0, 2, 11, 255, 255, 255, 2, 2);   // B02: its last order
    SetCell(b.get(), 0, 3, 12, 255, 255, 255, 1, 0);   // A00: info 0, not a jump
    SetCell(b.get(), 0, 0, 63, 51, 1, 255, 2, 0);      // B00: the loop
    SetOrders(b.get(), {0, 254, 0});

    const std::string out = dir.Path("out.s3m");
    ToolResult r = RunTool({"/BLANKORDERS=2", "/OUT=" + out, SaveSong(dir, "a.s3m", a.get()),
                            SaveSong(dir, "b.s3m", b.get())});
    ASSERT_EQ(r.code, 0) << r.output;
    SongPtr m = LoadMerged(out);
    const uint8_t orders[] = {254, 254, 0, 1, 2, 254, 2, 255};
    ASSERT_EQ(0, memcmp(m->orders, orders, sizeof orders));

    const struct {
        int pattern, channel, row;
        uint8_t command, info;
    } cells[] = {
        {0, 1, 5, 2, 3},   {0, 2, 6, 3, 1},  {1, 0, 63, 2, 2},                      // the first song from order 2
        {2, 2, 10, 2, 255}, {2, 2, 11, 2, 6}, {2, 3, 12, 1, 0}, {2, 0, 63, 2, 4},  // the second from order 4
    };
    for (const auto& c : cells) {
        const uint8_t* cell = PatternCell(m.get(), c.pattern, c.channel, c.row);
        EXPECT_EQ(cell[CELL_COMMAND], c.command) << "pattern " << c.pattern << " row " << c.row;
        EXPECT_EQ(cell[CELL_INFO], c.info) << "pattern " << c.pattern << " row " << c.row;
    }
    // The second song's loop lands on its own first order, which plays its pattern.
    const uint8_t loop = PatternCell(m.get(), 2, 0, 63)[CELL_INFO];
    EXPECT_EQ(m->orders[loop], 2);
}

TEST(SongMerge, Limits) {
    for (const LimitCase& c : kLimits) {
        ScratchDir dir;
        std::vector<std::string> args = c.options;
        const std::string out = dir.Path("out.s3m");
        args.push_back("/OUT=" + out);
        for (int s = 0; s < c.songs; ++s) {
            SongPtr song = NewSong();
            for (int i = 0; i < c.instrumentsPerSong; ++i) AddSample(song.get(), i, 8, 100 * s + i + 1);
            for (int p = 0; p < c.patternsPerSong; ++p) SetCell(song.get(), p, 0, 0, 30, 1);
            SetOrders(song.get(), std::vector<uint8_t>(static_cast<size_t>(c.ordersPerSong), 0));
            args.push_back(SaveSong(dir, "in" + std::to_string(s) + ".s3m", song.get()));
        }
        ToolResult r = RunTool(args);
        if (!c.failure) {
            EXPECT_EQ(r.code, 0) << c.name << "\n" << r.output;
            continue;
        }
        EXPECT_EQ(r.code, 1) << c.name;
        EXPECT_TRUE(Contains(r.output, std::string("songmerge:  ") + c.failure + "\nsongmerge:  Processing aborted\n"))
            << c.name << "\n" << r.output;
        EXPECT_EQ(dir.Entries().size(), static_cast<size_t>(c.songs)) << c.name << ": no output may be left";
    }
}

// The silent instrument counts toward the 99: with 99 samples pooled, a note
// that needs it cannot be merged, and says why.
TEST(SongMerge, SilentInstrumentNeedsRoomAmongThe99) {
    ScratchDir dir;
    std::vector<std::string> args;
    for (int s = 0; s < 3; ++s) {
        SongPtr song = NewSong();
        for (int i = 0; i < 33; ++i) AddSample(song.get(), i, 8, 100 * s + i + 1);
        SetCell(song.get(), 0, 0, 0, 30, s == 2 ? 50 : 1);  // the last song names an instrument it lacks
        SetOrders(song.get(), {0});
        args.push_back(SaveSong(dir, "in" + std::to_string(s) + ".s3m", song.get()));
    }
    args.push_back("/OUT=" + dir.Path("out.s3m"));
    ToolResult r = RunTool(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(Contains(r.output, "songmerge:  Total number of samples exceeds S3M limit of 99 with the silent "
                                   "instrument for notes that have no sample\nsongmerge:  Processing aborted\n"))
        << r.output;
    EXPECT_EQ(dir.Entries().size(), 3u);
}

TEST(SongMerge, UsageAndBanner) {
    ToolResult r = RunTool({});
    EXPECT_EQ(r.code, 1);
    const std::string rule(72, '\xC4');
    const std::string expected = rule + "\nsongmerge - Song merge utility - version 2.1\n" + rule +
                                 "\n\n"
                                 "Usage:  songmerge [options] file1.S3M file2.S3M ...\n"
                                 "\n"
                                 "Options:\n"
                                 "  /BLANKORDERS=n    Insert 'n' blank entries at the beginning\n"
                                 "                    of the pattern order list.\n"
                                 "  /BLANKPATTERNS=n  Insert 'n' blank patterns at the beginning\n"
                                 "                    of the song.\n"
                                 "  /NOSIZELIMIT      Don't generate an error if size of output\n"
                                 "                    file exceeds 1048567 bytes (many players\n"
                                 "                    can't load S3M files with 24-bit MemSegs).\n"
                                 "  /OUT=file.S3M     Write merged output to specified file.\n"
                                 "                    Default is Merged.S3M.\n"
                                 "  /VERBOSE          Enable verbose output (for debugging).\n";
    EXPECT_EQ(r.output, expected);
}

struct ArgumentCase {
    std::vector<std::string> args;  // "IN" stands for a good input file, "OUT=" gets the output path
    int code;
    std::string message;  // the last message printed; empty: the usage text and nothing read
};

const ArgumentCase kArguments[] = {
    {{"-bogus", "IN"}, 1, "songmerge:  Unrecognized option:  -bogus"},
    // '/' also starts absolute paths: an unknown word after it that names no
    // path is an option, refused before any file is read.
    {{"IN", "/bogus"}, 1, "songmerge:  Unrecognized option:  /bogus"},
    {{"/nowhere/x.s3m"}, 1, "songmerge:  Failed loading song file:  /nowhere/x.s3m:  No such file or directory"},
    {{"-?", "IN"}, 0, ""},
    {{"IN", "/?"}, 0, ""},
    {{"-h"}, 0, ""},
    {{"--help"}, 0, ""},
    {{"/HELP"}, 0, ""},
    {{"-OUTPUT", "IN"}, 1, "songmerge:  Unrecognized option:  -OUTPUT"},
    {{"/VERBOSE"}, 1, "songmerge:  Not enough arguments"},
    {{"/BLANKORDERS=-1", "IN"}, 1, "songmerge:  Blank orders must be 0 to 253:  /BLANKORDERS=-1"},
    {{"/BLANKPATTERNS=254", "IN"}, 1, "songmerge:  Blank patterns must be 0 to 253:  /BLANKPATTERNS=254"},
    {{"/BLANKORDERS=99999999999999999999", "IN"},
     1,
     "songmerge:  Blank orders must be 0 to 253:  /BLANKORDERS=99999999999999999999"},
    {{"/OUT=" + std::string(4096, 'n'), "IN"},
     1,
     "songmerge:  Output file name longer than 4095 characters:  " + std::string(4096, 'n')},
    {{"IN", "nowhere.s3m"}, 1, "songmerge:  Failed loading song file:  nowhere.s3m:  No such file or directory"},
    {{"IN", "."}, 1, "songmerge:  Failed loading song file:  .:  Is a directory"},
    {{"-V", "/Verbose", "IN", "IN"}, 0, "songmerge:  Completed ok"},
    {{"-out=", "-blankorders=+2x", "/blankpatterns= 1", "/v", "-nosizelimit", "IN"}, 0, "songmerge:  Completed ok"},
};

TEST(SongMerge, CommandLine) {
    ScratchDir dir;
    SongPtr song = SimpleSong(1, {0}, 1);
    const std::string in = SaveSong(dir, "in.s3m", song.get());
    const std::string out = dir.Path("out.s3m");
    for (const ArgumentCase& c : kArguments) {
        std::vector<std::string> args = {"/OUT=" + out};
        for (const std::string& a : c.args) args.push_back(a == "IN" ? in : a == "-out=" ? "-out=" + out : a);
        ToolResult r = RunTool(args);
        EXPECT_EQ(r.code, c.code) << c.args[0];
        if (c.message.empty() || Contains(c.message, "Unrecognized option")) {
            EXPECT_FALSE(Contains(r.output, "Reading")) << c.args[0];
        }
        if (c.message.empty()) {
            EXPECT_TRUE(Contains(r.output, "Usage:  songmerge [options]")) << r.output;
            EXPECT_FALSE(Contains(r.output, "songmerge:  ")) << r.output;
            continue;
        }
        const size_t last = r.output.rfind("songmerge:  ");
        ASSERT_NE(last, std::string::npos) << r.output;
        EXPECT_EQ(r.output.substr(last, r.output.find('\n', last) - last), c.message) << r.output;
    }

    // Lower-case options took effect.
    SongPtr m = LoadMerged(out);
    EXPECT_EQ(m->orders[0], 254);
    EXPECT_EQ(m->orders[2], 1);

    // Seventeen inputs are refused before any is read.
    std::vector<std::string> many(17, in);
    ToolResult r = RunTool(many);
    EXPECT_EQ(r.code, 1);
    EXPECT_FALSE(Contains(r.output, "Reading"));
    EXPECT_TRUE(Contains(r.output, "songmerge:  Too many input files, the limit is 16:  " + in + "\n"));
}

TEST(SongMerge, SizeCheck) {
    ScratchDir dir;
    // The sample data comes last in the file, so the output size is its position
    // plus its length: measure the position once, then size the sample to order.
    auto inputWithSample = [&](uint32_t length) {
        SongPtr song = NewSong();
        AddSample(song.get(), 0, length, 5);
        SetCell(song.get(), 0, 0, 0, 30, 1);
        SetOrders(song.get(), {0});
        return SaveSong(dir, "in.s3m", song.get());
    };
    const std::string out = dir.Path("out.s3m");
    ASSERT_EQ(RunTool({"/OUT=" + out, inputWithSample(16)}).code, 0);
    const size_t position = ReadBytes(out).size() - 16;

    struct {
        size_t size;
        bool noSizeLimit;
        bool written;
    } cases[] = {{1048570, false, true}, {1048575, false, true}, {1048576, false, false}, {1048576, true, true}};
    for (const auto& c : cases) {
        remove(out.c_str());
        std::vector<std::string> args = {"/OUT=" + out, inputWithSample(static_cast<uint32_t>(c.size - position))};
        if (c.noSizeLimit) args.push_back("/NOSIZELIMIT");
        ToolResult r = RunTool(args);
        EXPECT_EQ(r.code, c.written ? 0 : 1) << c.size;
        EXPECT_EQ(ReadBytes(out).size(), c.written ? c.size : 0u) << c.size;
        EXPECT_EQ(Contains(r.output, "songmerge:  Output file would exceed S3M limit of 1048567 bytes!\n"), !c.written);
        EXPECT_EQ(dir.Entries().size(), c.written ? 2u : 1u) << "no temporary file may be left";
    }

    // A merge over the limit is no output at all: an older file under the name goes.
    WriteBytes(out, {1, 2, 3});
    ToolResult r = RunTool({"/OUT=" + out, inputWithSample(static_cast<uint32_t>(1048576 - position))});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in.s3m"});
}

TEST(SongMerge, OutputIsReplacedWholeOrKept) {
    ScratchDir dir;
    SongPtr song = SimpleSong(1, {0}, 1);
    const std::string in = SaveSong(dir, "in.s3m", song.get());
    ASSERT_EQ(RunTool({"/OUT=" + dir.Path("plain.s3m"), in}).code, 0);
    const std::vector<uint8_t> expected = ReadBytes(dir.Path("plain.s3m"));

    // A link is written through and stays a link.
    WriteBytes(dir.Path("target.s3m"), {9});
    ASSERT_EQ(symlink("target.s3m", dir.Path("link.s3m").c_str()), 0);
    ToolResult r = RunTool({"/OUT=" + dir.Path("link.s3m"), in});
    ASSERT_EQ(r.code, 0) << r.output;
    struct stat info {};
    ASSERT_EQ(lstat(dir.Path("link.s3m").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(ReadBytes(dir.Path("target.s3m")), expected);

    // A name as long as the file system allows still gets its temporary file beside it.
    const std::string longName = dir.Path(std::string(251, 'n') + ".s3m");
    r = RunTool({"/OUT=" + longName, in});
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(ReadBytes(longName), expected);

    // A directory as the output is refused, and nothing is left beside it.
    ASSERT_EQ(mkdir(dir.Path("sub").c_str(), 0755), 0);
    r = RunTool({"/OUT=" + dir.Path("sub"), in});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(Contains(r.output, "Failed writing song file:  " + dir.Path("sub") + ":  Is a directory\n")) << r.output;
    EXPECT_EQ(dir.Entries().size(), 6u);
}

// The program under a file size limit: the write fails with its reason instead
// of the program dying of the signal, and the old output stays as it was.
TEST(SongMerge, SizeLimitOfTheSystemIsReported) {
    ScratchDir dir;
    SongPtr song = SimpleSong(1, {0}, 1);
    AddSample(song.get(), 0, 2000, 1);  // more than the 512 bytes allowed
    const std::string in = SaveSong(dir, "in.s3m", song.get());
    const std::string out = dir.Path("out.s3m");
    WriteBytes(out, {'o', 'l', 'd'});
    const std::string command =
        "ulimit -f 1 && " + std::string(SONGMERGE_PROGRAM) + " '/OUT=" + out + "' '" + in + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(Contains(output, "songmerge:  Failed writing song file:  " + out + ":  File too large\n")) << output;
    EXPECT_EQ(ReadBytes(out), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(dir.Entries().size(), 2u);
}

// An output that is a pipe behind a link of /dev (here the standard error
// stream) takes the song in place.
TEST(SongMerge, OutputThroughAPipe) {
    ScratchDir dir;
    SongPtr song = SimpleSong(1, {0}, 1);
    const std::string in = SaveSong(dir, "in.s3m", song.get());
    ASSERT_EQ(RunTool({"/OUT=" + dir.Path("plain.s3m"), in}).code, 0);
    const std::string command = std::string(SONGMERGE_PROGRAM) + " /OUT=/dev/stderr '" + in +
                                "' 2>&1 >/dev/null | cat > '" + dir.Path("piped.s3m") + "'";
    ASSERT_EQ(system(command.c_str()), 0);
    EXPECT_EQ(ReadBytes(dir.Path("piped.s3m")), ReadBytes(dir.Path("plain.s3m")));
}

TEST(SongMerge, FailedWriteLeavesNoOutput) {
    ScratchDir dir;
    SongPtr song = SimpleSong(1, {0}, 1);
    const std::string in = SaveSong(dir, "in.s3m", song.get());
    const std::string out = dir.Path("missing-dir/out.s3m");
    ToolResult r = RunTool({"/OUT=" + out, in});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(Contains(r.output, "songmerge:  Writing:  " + out + "\nsongmerge:  Failed writing song file:  " + out +
                                       ":  No such file or directory\n"))
        << r.output;
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"in.s3m"});
}

}  // namespace
}  // namespace tessel::songmerge::test
