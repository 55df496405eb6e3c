// Loading, --info, and the two render commands.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "demo_song.h"
#include "files/output_file.h"
#include "tesselplay.h"

namespace tesselplay {

int Fail(const std::string& text, const std::string& detail)
{
    std::fprintf(stderr, "tesselplay:  %s:  %s\n", text.c_str(), detail.c_str());
    return 1;
}

namespace {

int Loaded(int result, const std::string& label)
{
    if (result != tessel::ENGINE_OK)
        return Fail(tessel::ResultText(result), label);
    if (tessel::StartMusic() != tessel::ENGINE_OK)
        return Fail("the module holds no channels", label);
    return 0;
}

std::string Trimmed(const char* text, size_t size)
{
    std::string out(text, strnlen(text, size));
    while (!out.empty() && (out.back() == ' ' || out.back() == '\0'))
        out.pop_back();
    return out;
}

// The demo's WAV goes beside the program unless the user named a file.
std::string DemoOutput()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return "tessel-demo.wav";
    return (self.parent_path() / "tessel-demo.wav").string();
}

// The kind of module the engine takes the file for, from its first bytes.
std::string FileFormat(const std::string& path)
{
    std::vector<uint8_t> head(4096, 0);
    size_t got = 0;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        got = std::fread(head.data(), 1, head.size(), file);
        std::fclose(file);
    }
    const char* name = tessel::ModuleFormatName(head.data(), static_cast<uint32_t>(got));
    return name ? name : "unknown";
}

}  // namespace

namespace {

uint8_t chosenProfile = tessel::PROFILE_TRACKER;

}  // namespace

void ChooseProfile(uint8_t profile)
{
    chosenProfile = profile;
}

int LoadFile(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return Fail(std::string("cannot open the file (") + std::strerror(errno) + ")", path);
    tessel::SetPlaybackProfile(chosenProfile);
    const int result = tessel::LoadModule(file, tessel::IO_FILE);
    std::fclose(file);
    return Loaded(result, path);
}

int LoadImage(const std::vector<uint8_t>& image, const std::string& label)
{
    tessel::SetPlaybackProfile(chosenProfile);
    return Loaded(tessel::LoadModule(const_cast<uint8_t*>(image.data()), tessel::IO_MEMORY,
                                     static_cast<uint32_t>(image.size())),
                  label);
}

namespace {

// Starts the engine, loads the file (the demo song when `file` is empty), runs
// the action on it and takes everything down again; the exit code.
template <class Action>
int WithSong(const std::string& file, Action action)
{
    tessel::InitEngine();
    int status = file.empty() ? LoadImage(BuildDemoSong(), "demo song") : LoadFile(file);
    if (status == 0) {
        status = action();
        tessel::StopMusic();
        tessel::ReleaseSong();
    }
    tessel::ShutdownEngine();
    return status;
}

}  // namespace

int PrintInfo(const Request& request)
{
    return WithSong(request.file, [&] {
        int status = 0;
        const tessel::SongHeader& song = tessel::engine.song;
        unsigned patterns = 0, instruments = 0, samples = 0;
        for (const uint8_t* pattern : song.patternTable)
            patterns += pattern != nullptr;
        for (tessel::InstrumentRecord* instrument : song.instrumentTable) {
            if (instrument == nullptr)
                continue;
            ++instruments;
            for (unsigned s = 0; s < instrument->sampleCount; ++s)
                samples += tessel::InstrumentSample(instrument, s)->length != 0;
        }
        const int started = tessel::StartOfflineRender(request.options, request.rate);
        if (started != tessel::ENGINE_OK) {
            status = Fail(tessel::ResultText(started), request.file);
        } else {
            const uint64_t frames = tessel::MeasureSongFrames(1);
            std::printf("format: %s\n", FileFormat(request.file).c_str());
            std::printf("title: %s\n", Trimmed(song.songName, sizeof song.songName).c_str());
            std::printf("channels: %u\n", song.channelCount);
            std::printf("orders: %u\n", song.lastOrder + 1u);
            std::printf("patterns: %u\n", patterns);
            std::printf("instruments: %u\n", instruments);
            std::printf("samples: %u\n", samples);
            std::printf("length: %.3f\n", static_cast<double>(frames) / tessel::engine.mixRate);
            tessel::StopOfflineRender();
        }
        return status;
    });
}

int RenderFile(const Request& request)
{
    return WithSong(request.file, [&] { return RenderLoaded(request, request.output, request.file); });
}

int RenderDemo(const Request& request)
{
    const std::string output = request.output.empty() ? DemoOutput() : request.output;
    return WithSong("", [&] { return RenderLoaded(request, output, "demo song"); });
}

int SaveAm(const Request& request)
{
    return WithSong(request.file, [&] {
        tessel::platform::OutputFile out;
        if (const int error = tessel::platform::OpenOutputFile(request.saveAm.c_str(), 0, &out); error != 0)
            return Fail(std::string("cannot create the output file (") + std::strerror(error) + ")",
                        request.saveAm);
        std::FILE* stream = tessel::platform::OutputStream(&out);
        const uint32_t size = stream ? tessel::SaveModule(stream, tessel::IO_FILE) : 0;
        const int closeError = tessel::platform::CloseOutputFile(&out, size != 0);
        if (size == 0)
            return Fail("the module could not be written in AM form", request.saveAm);
        if (closeError != 0)
            return Fail(std::string("cannot write the output file (") + std::strerror(closeError) + ")",
                        request.saveAm);
        std::printf("%s: %u bytes\n", request.saveAm.c_str(), size);
        return 0;
    });
}

}  // namespace tesselplay
