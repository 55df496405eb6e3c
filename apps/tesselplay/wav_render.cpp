// Rendering the loaded song into a WAV file: a temporary file beside the
// target, renamed over it only when everything was written.
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "pending_file.h"
#include "tesselplay.h"

namespace tesselplay {

namespace {

// Blocks of 64 KB for 16-bit stereo: small enough to stay in the cache between
// the render and the write.
constexpr uint32_t BLOCK_FRAMES = 16384;
// Blocks in flight: the render runs ahead of the writes by up to this many, so
// neither waits on the other's short stalls.
constexpr unsigned BLOCK_COUNT = 8;

// Writes blocks, in order, on a thread of its own while the engine renders
// into the free ones.
class BlockWriter {
public:
    BlockWriter(std::FILE* file, size_t blockBytes) : file_(file)
    {
        for (auto& block : blocks_)
            block.resize(blockBytes);
        thread_ = std::thread([this] { Run(); });
    }
    ~BlockWriter() { Finish(); }

    // The next block to render into; waits while every block is still queued.
    uint8_t* Next()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return queued_ - written_ < BLOCK_COUNT; });
        return blocks_[queued_ % BLOCK_COUNT].data();
    }

    // Queues the block Next gave, filled with `size` bytes.
    void Queue(size_t size)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sizes_[queued_ % BLOCK_COUNT] = size;
        ++queued_;
        changed_.notify_all();
    }

    // Waits for the queued blocks; false when any write failed.
    bool Finish()
    {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return written_ == queued_; });
            stopping_ = true;
            changed_.notify_all();
        }
        if (thread_.joinable())
            thread_.join();
        return !failed_;
    }

    bool Failed()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return failed_;
    }
    int Error() const { return error_; }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return written_ < queued_ || stopping_; });
            if (written_ == queued_)
                return;
            const uint8_t* block = blocks_[written_ % BLOCK_COUNT].data();
            const size_t size = sizes_[written_ % BLOCK_COUNT];
            const bool skip = failed_;
            lock.unlock();
            // After a failure the rest is only drained: the file is discarded anyway.
            const bool ok = skip || std::fwrite(block, 1, size, file_) == size;
            const int error = errno;
            lock.lock();
            if (!ok && !failed_) {
                failed_ = true;
                error_ = error;
            }
            ++written_;
            changed_.notify_all();
        }
    }

    std::FILE* file_;
    std::vector<uint8_t> blocks_[BLOCK_COUNT];
    size_t sizes_[BLOCK_COUNT] = {};
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t queued_ = 0;
    uint64_t written_ = 0;
    bool stopping_ = false;
    bool failed_ = false;
    int error_ = 0;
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
    const int started = tessel::StartOfflineRender(request.options, request.rate);
    if (started != tessel::ENGINE_OK)
        return Fail(std::string("cannot start the mixer: ") + ResultText(started), label);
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

    PendingFile pending;
    if (const int error = OpenPending(output, pending); error != 0) {
        tessel::StopOfflineRender();
        return Fail(std::string("cannot create the output file (") + std::strerror(error) + ")", output);
    }
    std::FILE* file = pending.file;

    uint8_t header[44];
    tessel::BuildWavHeader(header, rate, channels, bits, static_cast<uint32_t>(frames * frameBytes));
    bool written = std::fwrite(header, 1, sizeof header, file) == sizeof header;
    int writeError = errno;
    ProgressBar progress(request.quiet ? 0 : frames);
    {
        BlockWriter writer(file, static_cast<size_t>(BLOCK_FRAMES) * frameBytes);
        for (uint64_t done = 0; written && done < frames && !writer.Failed();) {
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
    if (const int error = ClosePending(pending, written); !written || error != 0)
        return Fail(std::string("cannot write the output file (") + std::strerror(written ? error : writeError) + ")",
                    output);
    if (!request.quiet)
        std::printf("%s: %s\n", output.c_str(), Describe(frames, rate, channels, bits).c_str());
    return 0;
}

}  // namespace tesselplay
