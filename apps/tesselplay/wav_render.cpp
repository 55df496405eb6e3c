// Rendering the loaded song into a WAV file: a temporary file beside the
// target, renamed over it only when everything was written.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tesselplay.h"

namespace tesselplay {

namespace {

constexpr uint32_t BLOCK_FRAMES = 16384;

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

    std::string temporary = output + ".XXXXXX";
    const int descriptor = mkstemp(temporary.data());
    if (descriptor >= 0) {
        // The finished file gets the permissions any new file of the user gets.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(descriptor, 0666 & ~mask);
    }
    std::FILE* file = descriptor >= 0 ? fdopen(descriptor, "wb") : nullptr;
    if (file == nullptr) {
        const int error = errno;
        if (descriptor >= 0) {
            close(descriptor);
            unlink(temporary.c_str());
        }
        tessel::StopOfflineRender();
        return Fail(std::string("cannot create the output file (") + std::strerror(error) + ")", output);
    }

    uint8_t header[44];
    tessel::BuildWavHeader(header, rate, channels, bits, static_cast<uint32_t>(frames * frameBytes));
    bool written = std::fwrite(header, 1, sizeof header, file) == sizeof header;
    std::vector<uint8_t> block(static_cast<size_t>(BLOCK_FRAMES) * frameBytes);
    ProgressBar progress(frames);
    for (uint64_t done = 0; written && done < frames;) {
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(BLOCK_FRAMES, frames - done));
        tessel::RenderOffline(block.data(), n);
        written = std::fwrite(block.data(), frameBytes, n, file) == n;
        done += n;
        progress.Show(done);
    }
    tessel::StopOfflineRender();
    const int writeError = errno;
    if (std::fclose(file) != 0)
        written = false;
    if (!written || std::rename(temporary.c_str(), output.c_str()) != 0) {
        const int error = written ? errno : writeError;
        unlink(temporary.c_str());
        return Fail(std::string("cannot write the output file (") + std::strerror(error) + ")", output);
    }
    std::printf("%s: %s\n", output.c_str(), Describe(frames, rate, channels, bits).c_str());
    return 0;
}

}  // namespace tesselplay
