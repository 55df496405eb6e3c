// Loading, --info and --save-am.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "demo_song.h"
#include "files/output_file.h"
#include "song_walk.h"
#include "tesselplay.h"

namespace tesselplay {

// Returns 1 in every case, so a caller can print the error and leave with a failing exit status in
// one statement, as in "return Fail(...)".
int Fail(const std::string& text, const std::string& detail)
{
    std::fprintf(stderr, "tesselplay:  %s:  %s\n", text.c_str(), detail.c_str());
    return 1;
}

namespace {

// Set by ChooseProfile and read by LoadFile and LoadImage just before they load, so a change
// affects the next load and not a song already in the engine.
uint8_t chosenProfile = tessel::PROFILE_TRACKER;

// Shared tail of both loaders: turns the engine's result into an exit status. A status of 0 also
// means StartMusic has succeeded, so the music is already started when the caller goes on.
int Loaded(int result, const std::string& label)
{
    if (result != tessel::ENGINE_OK)
        return Fail(tessel::ResultText(result), label);
    if (tessel::StartMusic() != tessel::ENGINE_OK)
        return Fail("the module holds no channels", label);
    return 0;
}

// The demo's WAV goes beside the program unless the user named a file.
std::string DemoOutput()
{
    std::error_code error;
    // The error_code overload reports failure through error instead of throwing; the fallback is
    // then a bare name, which lands in the current directory. With the program at
    // /opt/t/tesselplay the result is /opt/t/tessel-demo.wav.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return "tessel-demo.wav";
    return (self.parent_path() / "tessel-demo.wav").string();
}

}  // namespace

void ChooseProfile(uint8_t profile) { chosenProfile = profile; }

// Opens the file afresh and looks only at its first 4096 bytes, so it needs no loaded song. A path
// that cannot be opened leaves got at 0, and a null name from the detection becomes "unknown".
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

std::string SongTitle()
{
    const tessel::SongHeader& song = tessel::engine.song;
    // strnlen stops at the field's size, because a name that fills songName has no terminating
    // zero. Trailing spaces are then dropped, so a title of spaces alone comes out empty.
    std::string out(song.songName, strnlen(song.songName, sizeof song.songName));
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

int LoadFile(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return Fail(std::string("cannot open the file (") + std::strerror(errno) + ")", path);
    // The profile has to be in place before LoadModule runs; LoadImage keeps the same order.
    tessel::SetPlaybackProfile(chosenProfile);
    const int result = tessel::LoadModule(file, tessel::IO_FILE, 0);
    // The result is kept first so that the file is closed on success and failure alike, before
    // Loaded starts the music.
    std::fclose(file);
    return Loaded(result, path);
}

int LoadImage(const std::vector<uint8_t>& image, const std::string& label)
{
    tessel::SetPlaybackProfile(chosenProfile);
    // LoadModule takes a non-const pointer for either kind of source, hence the cast. A memory
    // image must give its size, where LoadFile passes 0.
    return Loaded(tessel::LoadModule(const_cast<uint8_t*>(image.data()), tessel::IO_MEMORY,
                                     static_cast<uint32_t>(image.size())),
                  label);
}

// Brackets one action between engine start and shut-down. An empty file name selects the demo
// song. The action runs only after a successful load, and its status becomes the exit status;
// ShutdownEngine runs on both paths.
int WithSong(const std::string& file, int (*action)(const Request&, const std::string&), const Request& request)
{
    tessel::InitEngine();
    const std::string label = file.empty() ? "demo song" : file;
    int status = file.empty() ? LoadImage(BuildDemoSong(), label) : LoadFile(file);
    if (status == 0) {
        status = action(request, label);
        tessel::StopMusic();
        tessel::ReleaseSong();
    }
    tessel::ShutdownEngine();
    return status;
}

int PrintInfo(const Request& request, const std::string& file)
{
    const tessel::SongHeader& song = tessel::engine.song;
    unsigned patterns = 0, instruments = 0, samples = 0;
    for (const uint8_t* pattern : song.patternTable)
        patterns += pattern != nullptr;
    for (tessel::InstrumentRecord* instrument : song.instrumentTable) {
        if (instrument == nullptr)
            continue;
        ++instruments;
        // Only samples with data are counted: an instrument with three sample slots, one of them
        // of length 0, adds 2.
        for (unsigned s = 0; s < instrument->sampleCount; ++s)
            samples += tessel::InstrumentSample(instrument, s)->length != 0;
    }
    // Started before the first line is printed, so a failure gives an error and no partial
    // listing. The mixing rate is read after this, since it converts the sub-songs' frames to
    // seconds: 441000 frames at 44100 Hz print as 10.000.
    const int started = tessel::StartOfflineRender(request.options, request.rate);
    if (started != tessel::ENGINE_OK)
        return Fail(tessel::ResultText(started), file);
    const double rate = tessel::engine.mixRate;
    const std::vector<Subsong> subsongs = FindSubsongs();
    std::printf("file: %s\n", file.c_str());
    std::printf("format: %s\n", FileFormat(file).c_str());
    std::printf("title: %s\n", SongTitle().c_str());
    std::printf("channels: %u\n", song.channelCount);
    // lastOrder is an index, so a song whose last order is 6 has 7 orders.
    std::printf("orders: %u\n", song.lastOrder + 1u);
    std::printf("patterns: %u\n", patterns);
    std::printf("instruments: %u\n", instruments);
    std::printf("samples: %u\n", samples);
    std::printf("length: %.3f\n", subsongs.empty() ? 0.0 : static_cast<double>(subsongs[0].frames) / rate);
    std::printf("subsongs: %zu\n", subsongs.size());
    for (size_t i = 0; i < subsongs.size(); ++i)
        std::printf("subsong %zu: order %u, %.3f s\n", i + 1, subsongs[i].firstOrder,
                    static_cast<double>(subsongs[i].frames) / rate);
    tessel::StopOfflineRender();
    return 0;
}

int RenderDemo(const Request& request)
{
    // The lambda captures nothing, which lets it convert to the plain function pointer WithSong
    // takes; the request therefore travels as a parameter.
    return WithSong("", [](const Request& r, const std::string& label) {
        return RenderLoaded(r, r.output.empty() ? DemoOutput() : r.output, label);
    }, request);
}

int SaveAm(const Request& request, const std::string& file)
{
    tessel::platform::OutputFile out;
    if (const int error = tessel::platform::OpenOutputFile(request.saveAm.c_str(), 0, &out); error != 0)
        return Fail(std::string("cannot create the output file (") + std::strerror(error) + ")", request.saveAm);
    std::FILE* stream = tessel::platform::OutputStream(&out);
    // A size of 0 stands for failure, whether the stream was missing or SaveModule wrote nothing.
    const uint32_t size = stream ? tessel::SaveModule(stream, tessel::IO_FILE, 0) : 0;
    // Closing happens on both paths and is told whether the write succeeded. Its own error is kept
    // and reported only if the write itself worked, so the first cause is the one printed.
    const int closeError = tessel::platform::CloseOutputFile(&out, size != 0);
    if (size == 0)
        return Fail("the module could not be written in AM form", file);
    if (closeError != 0)
        return Fail(std::string("cannot write the output file (") + std::strerror(closeError) + ")", request.saveAm);
    if (request.verbosity != Verbosity::Quiet)
        std::printf("%s: %u bytes\n", request.saveAm.c_str(), size);
    return 0;
}

}  // namespace tesselplay
