// Prints the song length two established players give each module: libopenmpt's
// duration of the first sub-song and libxmp's total time of its main sequence.
// A tool of the playback check only; the product never links either library.
#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

double OpenmptSeconds(const std::vector<char>& bytes)
{
    openmpt_module* module = openmpt_module_create_from_memory2(
        bytes.data(), bytes.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!module) return -1;
    const double seconds = openmpt_module_get_duration_seconds(module);
    openmpt_module_destroy(module);
    return seconds;
}

double XmpSeconds(std::vector<char>& bytes)
{
    xmp_context context = xmp_create_context();
    double seconds = -1;
    if (xmp_load_module_from_memory(context, bytes.data(), static_cast<long>(bytes.size())) == 0) {
        if (xmp_start_player(context, 44100, 0) == 0) {
            xmp_frame_info info;
            xmp_get_frame_info(context, &info);
            seconds = info.total_time / 1000.0;
            xmp_end_player(context);
        }
        xmp_release_module(context);
    }
    xmp_free_context(context);
    return seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::printf("%s\t%.3f\t%.3f\n", argv[i], OpenmptSeconds(bytes), XmpSeconds(bytes));
    }
    return 0;
}
