#include "output_set.h"

#include "files/output_file.h"

#include <cerrno>

namespace tessel::mesh {

int WriteOutputSet(const OutputBytes* files, int count, int* failed)
{
    constexpr int MAX_FILES = 3;
    platform::OutputFile out[MAX_FILES];
    int error = count > MAX_FILES ? E2BIG : 0;
    int opened = 0;
    for (; opened < count && error == 0; ++opened) {
        *failed = opened;
        error = platform::OpenOutputFile(files[opened].name, 0, &out[opened]);
        if (error == 0)
            error = platform::WriteOutput(&out[opened], files[opened].data, files[opened].size);
    }
    // Completed only when every one was written; a file that failed to open
    // has nothing to close.
    for (int i = 0; i < opened; ++i) {
        const int closed = platform::CloseOutputFile(&out[i], error == 0);
        if (error == 0 && closed != 0) {
            error = closed;
            *failed = i;
        }
    }
    return error;
}

}  // namespace tessel::mesh
