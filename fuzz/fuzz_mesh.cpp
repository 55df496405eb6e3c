// Any bytes for the mesh tools, which work on files in the current directory:
// as the DXF text dxf2mesh converts (for odd last bytes with its polygon file
// barred by a directory, so the set of outputs fails part way), and split in two
// (at the place the first two bytes name) as the polygon and vertex files
// meshdump lists; the polygon part also as the file meshshade extends.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dos_frame.h"
#include "dxf2mesh.h"
#include "meshdump.h"
#include "meshshade.h"
#include "msgbox/msgbox.h"

using namespace tessel;

namespace {

std::string folder;

void Silent(const char*, const char*, int, int) {}

void Put(const char* name, const uint8_t* data, size_t size)
{
    if (std::FILE* file = std::fopen(name, "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
}

// The folder and the files the tools leave in it go when the run ends.
void RemoveFolder()
{
    for (const char* name : {"data.dxf", "Raw3d.3d", "Datav_.3d", "Datap_.3d", "data.3d", "aniv.3d",
                             "header.out", "detailer.txt", "DataP001.3d"})
        unlink((folder + "/" + name).c_str());
    rmdir(folder.c_str());
}

bool Prepare()
{
    char name[] = "/tmp/tessel-fuzz-mesh-XXXXXX";
    if (!mkdtemp(name) || chdir(name) != 0) return false;
    folder = name;
    std::atexit(RemoveFolder);
    // The tools' console output and message boxes go nowhere.
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, STDOUT_FILENO) < 0) return false;
    static const platform::MessageBoxBackend silent = {Silent};
    platform::SetMessageBoxBackend(&silent);
    static const uint8_t header[] = "header\r\n";
    Put("header.out", header, sizeof header - 1);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = Prepare();
    if (!ready) return 0;
    Put("data.dxf", data, size);
    bool barred = false;
    if (size > 0 && (data[size - 1] & 1)) {
        unlink("Datap_.3d");
        barred = mkdir("Datap_.3d", 0755) == 0;
    }
    mesh::RunDosTool(mesh::BLOCK_5_MEGS, "no memory$", mesh::ConvertDxf);
    if (barred) rmdir("Datap_.3d");

    // After the two bytes, 0 .. size - 2 bytes of polygons and the rest vertices.
    const uint8_t* rest = data + (size < 2 ? size : 2);
    const size_t restSize = size < 2 ? 0 : size - 2;
    const size_t polygons = size < 2 ? 0 : (data[0] | data[1] << 8) % (size - 1);
    Put("data.3d", rest, polygons);
    Put("aniv.3d", rest + polygons, restSize - polygons);
    mesh::DumpMesh();
    Put("DataP001.3d", rest, polygons);
    mesh::RunDosTool(mesh::BLOCK_5_MEGS, "no memory$", mesh::ShadeMesh);
    return 0;
}
