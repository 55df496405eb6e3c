// Rendering the loaded song into a WAV file, which replaces the target only
// when everything was written.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "files/output_file.h"
#include "signals/stop_signals.h"
#include "tesselplay.h"

namespace tesselplay {

namespace {

// Blocks of 64 KB for 16-bit stereo: small enough to stay in the cache between
// the render and the write.
constexpr uint32_t BLOCK_FRAMES = 16384;
// Blocks in flight, one after the other in a ring: the render runs ahead of the
// writes by up to this many. The writes go out half of them at a time: one
// write call (or one wake of a writer thread) per block costs more than it saves.
constexpr unsigned BLOCK_COUNT = 8;
constexpr unsigned WRITE_BLOCKS = BLOCK_COUNT / 2;
// Every write but the last ends on a page of the file: one that ends inside a
// page leaves the kernel to copy into that page twice. And every byte lies at
// the same place within a page in memory as in the file: the kernel's copy
// runs at less than half its speed when the two addresses are not aligned
// alike. So the header sits just before the ring, at the start of a page, and
// goes out with the first data, and the bytes of a block past the last page
// boundary wait for the next write.
constexpr uint64_t FILE_PAGE = 4096;

// Writes the header and the blocks, in order, while the engine renders into
// the free ones: on a thread of its own when the process has a second core
// for it, else on the caller's (a thread sharing the render's core only adds
// the hand-overs between the two).
class BlockWriter {
public:
    BlockWriter(int descriptor, const uint8_t* header, size_t headerBytes, size_t blockBytes, bool threaded)
        : descriptor_(descriptor), headerBytes_(headerBytes), blockBytes_(blockBytes),
          memory_(new uint8_t[2 * FILE_PAGE + blockBytes * BLOCK_COUNT])
    {
        const auto start = reinterpret_cast<uintptr_t>(memory_.get());
        header_ = memory_.get() + (FILE_PAGE - start % FILE_PAGE);
        std::memcpy(header_, header, headerBytes);
        ring_ = header_ + headerBytes;
        if (threaded)
            thread_ = std::thread([this] { Run(); });
    }
    ~BlockWriter() { Finish(); }

    // The next block to render into; waits while its slot still holds bytes
    // not written.
    uint8_t* Next()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return SlotFree(); });
        return ring_ + (queued_ % BLOCK_COUNT) * blockBytes_;
    }

    // Queues the block Next gave, filled with `size` bytes; only the last may be short.
    void Queue(size_t size)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ++queued_;
        queuedBytes_ += size;
        if (!WriteDue())
            return;
        if (thread_.joinable())
            changed_.notify_all();
        else
            WriteQueued(lock, false);
    }

    // Writes what is left; false when any write failed.
    bool Finish()
    {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            stopping_ = true;
            if (thread_.joinable())
                changed_.notify_all();
            else
                WriteQueued(lock, true);
        }
        if (thread_.joinable())
            thread_.join();
        return error_ == 0;
    }

    // Read without the lock on every block; the writer sets it once.
    bool Failed() const { return failed_.load(std::memory_order_relaxed); }
    int Error() const { return error_; }

private:
    bool SlotFree() const
    {
        return queued_ < BLOCK_COUNT || writtenBytes_ >= (queued_ - BLOCK_COUNT + 1) * blockBytes_;
    }
    bool WriteDue() const { return queuedBytes_ - writtenBytes_ >= WRITE_BLOCKS * blockBytes_; }

    // Writes the queued bytes, up to the last page boundary of the file
    // unless `all`; called and returning with the lock held.
    void WriteQueued(std::unique_lock<std::mutex>& lock, bool all)
    {
        const uint64_t from = writtenBytes_;
        uint64_t to = queuedBytes_;
        const uint64_t headerLeft = from == 0 && !headerWritten_ ? headerBytes_ : 0;
        if (!all) {
            const uint64_t fileEnd = (headerBytes_ + to) / FILE_PAGE * FILE_PAGE;
            to = std::max(from, fileEnd - std::min(fileEnd, uint64_t{headerBytes_}));
        }
        if (to == from && (headerLeft == 0 || !all))
            return;
        // The range lies in the ring, wrapping at most once; the header, when
        // it is still to go, right before it.
        const uint64_t ringBytes = blockBytes_ * BLOCK_COUNT;
        const uint64_t at = from % ringBytes;
        const uint64_t first = std::min(to - from, ringBytes - at);
        iovec parts[2] = {{ring_ + at - headerLeft, headerLeft + first}, {ring_, to - from - first}};
        const bool skip = error_ != 0;
        lock.unlock();
        // After a failure the rest is only drained: the file is discarded anyway.
        const int error = skip ? 0 : tessel::platform::WriteAllParts(descriptor_, parts, 2);
        lock.lock();
        if (error != 0 && error_ == 0) {
            error_ = error;
            failed_.store(true, std::memory_order_relaxed);
        }
        headerWritten_ = true;
        writtenBytes_ = to;
        changed_.notify_all();
    }

    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return WriteDue() || stopping_; });
            WriteQueued(lock, stopping_);
            if (stopping_ && writtenBytes_ == queuedBytes_)
                return;
        }
    }

    int descriptor_;
    size_t headerBytes_;
    size_t blockBytes_;
    std::unique_ptr<uint8_t[]> memory_;
    uint8_t* header_;
    uint8_t* ring_;
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t queued_ = 0;       // blocks
    uint64_t queuedBytes_ = 0;  // of data, not counting the header
    uint64_t writtenBytes_ = 0;
    bool headerWritten_ = false;
    bool stopping_ = false;
    int error_ = 0;
    std::atomic<bool> failed_{false};
    std::thread thread_;
};

class ProgressBar {
public:
    explicit ProgressBar(uint64_t total) : total_(total), shown_(-1), enabled_(isatty(STDERR_FILENO) == 1) {}
    void Show(uint64_t done)
    {
        if (!enabled_ || total_ == 0)
            return;
        const int percent = static_cast<int>(done * 100 / total_);
        if (percent == shown_)
            return;
        shown_ = percent;
        char bar[41];
        const int filled = percent * 40 / 100;
        for (int i = 0; i < 40; ++i)
            bar[i] = i < filled ? '#' : '.';
        bar[40] = '\0';
        std::fprintf(stderr, "\r[%s] %3d%%", bar, percent);
        if (done == total_)
            std::fputc('\n', stderr);
        std::fflush(stderr);
    }

private:
    uint64_t total_;
    int shown_;
    bool enabled_;
};

std::string Describe(uint64_t frames, uint32_t rate, uint32_t channels, uint32_t bits)
{
    char text[96];
    std::snprintf(text, sizeof text, "%.3f s, %u Hz, %s, %u-bit", static_cast<double>(frames) / rate, rate,
                  channels == 2 ? "stereo" : "mono", bits);
    return text;
}

}  // namespace

int RenderLoaded(const Request& request, const std::string& output, const std::string& label)
{
    const bool toStandardOutput = output == "-";
    if (toStandardOutput && isatty(STDOUT_FILENO))
        return Fail("a WAV file is not written to a terminal; redirect or pipe the standard output", label);
    if (!ChooseSubsong(request.subsong))
        return Fail("the file holds no sub-song " + std::to_string(request.subsong) + " (--info lists them)", label);
    FILE* said = toStandardOutput ? stderr : stdout;
    if (request.verbosity == Verbosity::Verbose)
        std::fprintf(said, "%s: %s \"%s\", %u channels, sub-song %u\n", label.c_str(), FileFormat(label).c_str(),
                     SongTitle().c_str(), static_cast<unsigned>(tessel::engine.song.channelCount), request.subsong);
    const int started = tessel::StartOfflineRender(request.options, request.rate);
    if (started != tessel::ENGINE_OK)
        return Fail(std::string("cannot start the mixer: ") + tessel::ResultText(started), label);
    const uint32_t rate = tessel::engine.mixRate;
    const uint32_t channels = (tessel::engine.mixOptions & tessel::MIX_STEREO) ? 2 : 1;
    const uint32_t bits = (tessel::engine.mixOptions & tessel::MIX_16BIT) ? 16 : 8;
    const uint32_t frameBytes = channels * bits / 8;
    const uint64_t frames = request.seconds >= 0 ? static_cast<uint64_t>(std::llround(request.seconds * rate))
                                                 : tessel::MeasureSongFrames(1 + request.loops);
    if (frames * frameBytes > 0xFFFFFFFFull - 36) {
        tessel::StopOfflineRender();
        return Fail("the render is too long for a WAV file", label);
    }

    tessel::platform::OutputFile file;
    if (toStandardOutput) {
        tessel::platform::AdoptOutputDescriptor(STDOUT_FILENO, &file);
    } else if (const int error = tessel::platform::OpenOutputFile(output.c_str(), 0, &file); error != 0) {
        tessel::StopOfflineRender();
        return Fail(std::string("cannot create the output file (") + std::strerror(error) + ")", output);
    }
    const int descriptor = file.descriptor;

    uint8_t header[44];
    tessel::BuildWavHeader(header, rate, channels, bits, static_cast<uint32_t>(frames * frameBytes));
    // The whole file's space first: a full disk is told before the render, and
    // writing into reserved space is cheaper for the file system. Where it cannot
    // reserve, the writes find out.
    int writeError = 0;
    if (file.regular && fallocate(descriptor, 0, 0, static_cast<off_t>(sizeof header + frames * frameBytes)) != 0 &&
        (errno == ENOSPC || errno == EFBIG || errno == EDQUOT))
        writeError = errno;
    bool written = writeError == 0;
    bool stopped = false;
    ProgressBar progress(request.verbosity == Verbosity::Quiet || !request.progress ? 0 : frames);
    if (written) {
        BlockWriter writer(descriptor, header, sizeof header, static_cast<size_t>(BLOCK_FRAMES) * frameBytes,
                           request.writerThread && CoreCount() > 1);
        for (uint64_t done = 0; done < frames && !writer.Failed();) {
            if (tessel::platform::StopRequested()) {
                stopped = true;
                break;
            }
            const auto n = static_cast<uint32_t>(std::min<uint64_t>(BLOCK_FRAMES, frames - done));
            tessel::RenderOffline(writer.Next(), n);
            writer.Queue(static_cast<size_t>(n) * frameBytes);
            done += n;
            progress.Show(done);
        }
        if (!writer.Finish()) {
            written = false;
            writeError = writer.Error();
        }
    }
    tessel::StopOfflineRender();
    const int closeError = tessel::platform::CloseOutputFile(&file, written && !stopped);
    if (stopped)
        return 1;
    if (!written || closeError != 0)
        return Fail(std::string("cannot write the output file (") + std::strerror(written ? closeError : writeError) +
                        ")",
                    toStandardOutput ? "standard output" : output);
    // With the WAV on standard output, the closing line goes beside the progress bar.
    if (request.verbosity != Verbosity::Quiet)
        std::fprintf(said, "%s: %s\n", toStandardOutput ? label.c_str() : output.c_str(),
                     Describe(frames, rate, channels, bits).c_str());
    return 0;
}

}  // namespace tesselplay
