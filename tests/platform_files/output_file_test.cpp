// The output writer: what each kind of target becomes after a finished and
// after a failed write, and that nothing temporary is ever left beside it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "files/output_file.h"
#include "signals/stop_signals.h"

using namespace tessel::platform;
namespace fs = std::filesystem;

namespace {

const std::string NEW_TEXT = "the new contents\n";
const std::string OLD_TEXT = "what was there before\n";

class OutputFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() /
               ("tessel-output-" + std::to_string(getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override
    {
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path dir_;
};

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write(const std::string& path, const std::string& text, mode_t mode = 0644)
{
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
}

// Opens, writes NEW_TEXT, and closes as finished or as failed; the first error.
int WriteThrough(const std::string& target, bool complete, uint32_t flags = 0)
{
    OutputFile file;
    if (const int error = OpenOutputFile(target.c_str(), flags, &file); error != 0)
        return error;
    int error = WriteOutput(&file, NEW_TEXT.data(), NEW_TEXT.size());
    const int closed = CloseOutputFile(&file, complete && error == 0);
    return error != 0 ? error : closed;
}

mode_t Mode(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

mode_t DefaultMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Regular files and links, each finished and failed, with and without the
// rule that a failure deletes the old output.
TEST_F(OutputFileTest, RegularFilesAndLinks)
{
    enum class Setup { Nothing, OldFile, LinkToOld, DanglingLink, LinkChain };
    struct Case {
        const char* what;
        Setup setup;
        bool complete;
        uint32_t flags;
        const char* expectedText;   // of "out" (through its links); null: no such file
        mode_t expectedMode;        // 0: the user's default
    };
    const Case cases[] = {
        {"new file, finished", Setup::Nothing, true, 0, "new", 0},
        {"new file, failed", Setup::Nothing, false, 0, nullptr, 0},
        {"old file, finished", Setup::OldFile, true, 0, "new", 0640},
        {"old file, failed", Setup::OldFile, false, 0, "old", 0640},
        {"old file, failed, delete rule", Setup::OldFile, false, OUTPUT_DELETE_ON_FAILURE, nullptr, 0},
        {"old file, finished, delete rule", Setup::OldFile, true, OUTPUT_DELETE_ON_FAILURE, "new", 0640},
        {"link, finished", Setup::LinkToOld, true, 0, "new", 0640},
        {"link, failed", Setup::LinkToOld, false, 0, "old", 0640},
        {"dangling link, finished", Setup::DanglingLink, true, 0, "new", 0},
        {"chain of relative links, finished", Setup::LinkChain, true, 0, "new", 0640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "sub");
        const std::string out = Path("out");
        const std::string real = Path("sub/real");
        switch (c.setup) {
        case Setup::Nothing: break;
        case Setup::OldFile: Write(out, OLD_TEXT, 0640); break;
        case Setup::LinkToOld:
            Write(real, OLD_TEXT, 0640);
            fs::create_symlink(real, out);
            break;
        case Setup::DanglingLink: fs::create_symlink("sub/real", out); break;
        case Setup::LinkChain:
            Write(real, OLD_TEXT, 0640);
            fs::create_symlink("real", Path("sub/hop"));
            fs::create_symlink("sub/hop", out);
            break;
        }
        const int error = WriteThrough(out, c.complete, c.flags);
        EXPECT_EQ(error, 0) << strerror(error);
        const bool linked = c.setup == Setup::LinkToOld || c.setup == Setup::DanglingLink ||
                            c.setup == Setup::LinkChain;
        EXPECT_EQ(fs::is_symlink(out), linked);
        if (c.expectedText == nullptr) {
            EXPECT_FALSE(fs::exists(out));
        } else {
            EXPECT_EQ(Read(out), std::string(c.expectedText) == "new" ? NEW_TEXT : OLD_TEXT);
            EXPECT_EQ(Mode(out), c.expectedMode ? c.expectedMode : DefaultMode());
        }
        // Nothing but what the case made: no temporary file anywhere.
        std::vector<std::string> expected;
        if (c.expectedText || linked)
            expected.push_back("out");
        expected.push_back("sub");
        EXPECT_EQ(Entries(), expected);
        for (const auto& entry : fs::directory_iterator(dir_ / "sub"))
            EXPECT_EQ(entry.path().filename().string()[0] != '.', true) << entry.path();
    }
}

// The longest names a file system allows still get a temporary name beside them.
TEST_F(OutputFileTest, LongestNamesFit)
{
    for (size_t length = 249; length <= 256; ++length) {
        SCOPED_TRACE(length);
        const std::string out = Path(std::string(length - 4, 'n') + ".wav");
        const int error = WriteThrough(out, true);
        if (length > 255) {
            EXPECT_EQ(error, ENAMETOOLONG);
            EXPECT_TRUE(Entries().empty());
            continue;
        }
        ASSERT_EQ(error, 0) << strerror(error);
        EXPECT_EQ(Read(out), NEW_TEXT);
        EXPECT_EQ(Entries().size(), 1u);
        fs::remove(out);
    }
}

// Targets that are not regular files: written in place, or refused as a plain
// write would refuse them.
TEST_F(OutputFileTest, OtherTargets)
{
    Write(Path("readonly"), OLD_TEXT, 0444);
    fs::create_directory(Path("folder"));
    const bool root = geteuid() == 0;
    // Devices of the test's own where it may make them: the system's /dev/null can
    // be replaced by anything else running on the machine while the test looks.
    std::vector<std::string> made{"folder", "readonly"};
    auto Device = [&](const char* name, unsigned minor, const char* system) {
        const std::string own = Path(name);
        if (mknod(own.c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0) return std::string(system);
        made.push_back(name);
        return own;
    };
    const std::string null = Device("null", 3, "/dev/null");
    const std::string full = Device("full", 7, "/dev/full");
    std::sort(made.begin(), made.end());
    struct Case {
        std::string target;
        int expected;
        const char* what;
        bool device;
    };
    const Case cases[] = {
        {null, 0, "a device takes the stream", true},
        {full, ENOSPC, "a device's write error is reported", true},
        // Root may write a read-only file; anyone else is refused.
        {Path("readonly"), root ? 0 : EACCES, "read-only file", false},
        {Path("folder"), EISDIR, "directory", false},
        {Path("no-such-dir/out"), ENOENT, "missing directory", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Nothing changes its kind, and a device is never replaced.
        struct stat before {};
        stat(c.target.c_str(), &before);
        EXPECT_EQ(WriteThrough(c.target, true), c.expected);
        struct stat after {};
        stat(c.target.c_str(), &after);
        EXPECT_EQ(before.st_mode & S_IFMT, after.st_mode & S_IFMT);
        if (c.device) {
            EXPECT_EQ(before.st_ino, after.st_ino);
            EXPECT_EQ(before.st_rdev, after.st_rdev);
        }
    }
    EXPECT_EQ(Read(Path("readonly")), root ? NEW_TEXT : OLD_TEXT);
    EXPECT_EQ(Mode(Path("readonly")), 0444u);
    EXPECT_EQ(Entries(), made);
}

TEST_F(OutputFileTest, FifoGetsTheStreamAndStaysAFifo)
{
    const std::string fifo = Path("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string heard;
    std::thread reader([&] { heard = Read(fifo); });
    EXPECT_EQ(WriteThrough(fifo, true), 0);
    reader.join();
    EXPECT_EQ(heard, NEW_TEXT);
    struct stat info {};
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(Entries(), std::vector<std::string>{"pipe"});
}

// Under a file-size limit the write fails with EFBIG instead of the signal
// killing the program, and the temporary file goes; the old file stays.
TEST_F(OutputFileTest, SizeLimitIsAnErrorAndCleansUp)
{
    const std::string out = Path("big");
    Write(out, OLD_TEXT);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        OutputFile file;
        if (OpenOutputFile(out.c_str(), 0, &file) != 0)
            _exit(2);
        const std::string block(65536, 'x');
        const int error = WriteOutput(&file, block.data(), block.size());
        CloseOutputFile(&file, false);
        _exit(error == EFBIG ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Read(out), OLD_TEXT);
    EXPECT_EQ(Entries(), std::vector<std::string>{"big"});
}

// A stop signal delivered twice (as a timeout that signals the program and then
// its group does) ends the program at once, and still takes the half-written
// temporary file with it; the old file stays.
TEST_F(OutputFileTest, ForcedStopRemovesTheTemporary)
{
    const std::string out = Path("song.wav");
    Write(out, OLD_TEXT);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CatchStopSignals();
        OutputFile file;
        if (OpenOutputFile(out.c_str(), 0, &file) != 0 || WriteOutput(&file, "part", 4) != 0)
            _exit(2);
        raise(SIGTERM);
        raise(SIGTERM);
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(Read(out), OLD_TEXT);
    EXPECT_EQ(Entries(), std::vector<std::string>{"song.wav"});
}

// Two writers of one target at once each get a temporary file of their own;
// the one that finishes last wins whole.
TEST_F(OutputFileTest, ConcurrentWritersDoNotShareATemporary)
{
    const std::string out = Path("shared");
    OutputFile first, second;
    ASSERT_EQ(OpenOutputFile(out.c_str(), 0, &first), 0);
    ASSERT_EQ(OpenOutputFile(out.c_str(), 0, &second), 0);
    EXPECT_NE(first.temporary, second.temporary);
    EXPECT_EQ(WriteOutput(&first, "first", 5), 0);
    EXPECT_EQ(WriteOutput(&second, "second", 6), 0);
    EXPECT_EQ(CloseOutputFile(&first, true), 0);
    EXPECT_EQ(CloseOutputFile(&second, true), 0);
    EXPECT_EQ(Read(out), "second");
    EXPECT_EQ(Entries(), std::vector<std::string>{"shared"});
}

// Writing through a stream, and an adopted descriptor that stays open.
TEST_F(OutputFileTest, StreamsAndAdoptedDescriptors)
{
    const std::string out = Path("streamed");
    OutputFile file;
    ASSERT_EQ(OpenOutputFile(out.c_str(), 0, &file), 0);
    std::FILE* stream = OutputStream(&file);
    ASSERT_NE(stream, nullptr);
    std::fputs("via stdio\n", stream);
    EXPECT_FALSE(fs::exists(out));  // not there until finished
    EXPECT_EQ(CloseOutputFile(&file, true), 0);
    EXPECT_EQ(Read(out), "via stdio\n");

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    OutputFile adopted;
    AdoptOutputDescriptor(ends[1], &adopted);
    EXPECT_EQ(WriteOutput(&adopted, "ab", 2), 0);
    ASSERT_NE(OutputStream(&adopted), nullptr);
    EXPECT_EQ(WriteOutput(&adopted, "cd", 2), 0);
    EXPECT_EQ(CloseOutputFile(&adopted, true), 0);
    EXPECT_EQ(write(ends[1], "e", 1), 1) << "the adopted descriptor was closed";
    close(ends[1]);
    char got[8] = {};
    EXPECT_EQ(read(ends[0], got, sizeof got), 5);
    EXPECT_STREQ(got, "abcde");
    close(ends[0]);
}

}  // namespace
