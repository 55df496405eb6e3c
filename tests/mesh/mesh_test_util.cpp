/*
 * Gives the mesh tests their working directory, console capture, file helpers, DXF text and tool
 * launchers. SetUp enters a fresh directory and installs a DOS backend whose print function
 * appends to the fixture's console; TearDown undoes both. The file helpers use relative names, so
 * they act on whatever directory is current. The launchers pass a tool to RunDosTool and hand back
 * its result.
 */
#include "mesh_test_util.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

#include "dos/dos.h"
#include "dos_frame.h"
#include "dxf2mesh.h"
#include "linepack.h"
#include "meshshade.h"

namespace meshtest {
namespace {

// The print callback receives nothing but the text, so the current test's console is reached
// through this pointer. It is set between SetUp and TearDown and null otherwise.
std::string* capturing = nullptr;

void CapturePrint(const char* text)
{
    std::string s(text);
    // DOS strings end at '$'. Without one, find gives npos and the whole text is kept.
    capturing->append(s.substr(0, s.find('$')));
}

tessel::platform::DosBackend captureBackend;

}  // namespace

void MeshDir::SetUp()
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    previous_ = cwd;
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char pattern[] = "/tmp/tessel_mesh_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    // Starts from a copy of the default backend, so that printing alone is replaced and the other
    // calls keep their real behaviour.
    captureBackend = *tessel::platform::DosDefaultBackend();
    captureBackend.printString = CapturePrint;
    capturing = &console;
    tessel::platform::SetDosBackend(&captureBackend);
}

void MeshDir::TearDown()
{
    // The backend goes first, so that CapturePrint cannot run once the pointer is null. The
    // process then leaves the directory before it is deleted.
    tessel::platform::SetDosBackend(nullptr);
    capturing = nullptr;
    ASSERT_EQ(chdir(previous_.c_str()), 0);
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

// A missing file gives an empty vector, the same as an empty file; use Exists to tell them apart.
std::vector<uint8_t> ReadFile(const char* name)
{
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool Exists(const char* name)
{
    struct stat st;
    return stat(name, &st) == 0;
}

void WriteFile(const char* name, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteFile(const char* name, const std::string& text)
{
    WriteFile(name, std::vector<uint8_t>(text.begin(), text.end()));
}

// Directories and hidden entries count too, so a leftover temporary file shows up in the number.
int Files()
{
    int count = 0;
    DIR* dir = opendir(".");
    while (dirent* entry = readdir(dir))
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
            ++count;
    closedir(dir);
    return count;
}

namespace {

// The code is right-aligned to three places, so 73 becomes " 73" and CR LF; a test that erases a
// code line depends on these exact bytes.
std::string Group(int code, const std::string& value)
{
    char line[16];
    std::snprintf(line, sizeof line, "%3d\r\n", code);
    return line + value + "\r\n";
}

}  // namespace

std::string DxfFile(const std::vector<DxfFace>& faces)
{
    std::string text = Group(0, "SECTION") + Group(2, "ENTITIES") + Group(0, "POLYLINE") +
                       Group(8, "0") + Group(66, "1") + Group(70, "64");
    for (size_t f = 0; f < faces.size(); ++f) {
        char label[32];
        std::snprintf(label, sizeof label, "FACE%02d", static_cast<int>(f + 1));
        text += Group(0, "VERTEX") + Group(8, label);
        for (int k = 0; k < 3; ++k)
            text += Group(0, "VERTEX") + Group(8, label) + Group(10, faces[f].corner[k][0]) +
                    Group(20, faces[f].corner[k][1]) + Group(30, faces[f].corner[k][2]) +
                    Group(70, "192");
        text += Group(0, "VERTEX") + Group(8, label) + Group(70, "128") +
                Group(71, std::to_string(faces[f].number[0])) +
                Group(72, std::to_string(faces[f].number[1])) +
                Group(73, std::to_string(faces[f].number[2]));
    }
    return text + Group(0, "SEQEND") + Group(0, "ENDSEC") + Group(0, "EOF");
}

DxfFace Face(const char* x1, const char* y1, const char* z1, const char* x2, const char* y2,
             const char* z2, const char* x3, const char* y3, const char* z3)
{
    DxfFace face;
    const char* values[9] = {x1, y1, z1, x2, y2, z2, x3, y3, z3};
    // i / 3 picks the corner and i % 3 the axis: value 5 is z of the second corner. The corner
    // numbers keep their 1, 2, 3.
    for (int i = 0; i < 9; ++i)
        face.corner[i / 3][i % 3] = values[i];
    return face;
}

int RunDxf2Mesh()
{
    return tessel::mesh::RunDosTool(tessel::mesh::BLOCK_5_MEGS, "no memory$", tessel::mesh::ConvertDxf);
}

int RunMeshShade()
{
    return tessel::mesh::RunDosTool(tessel::mesh::BLOCK_5_MEGS, "no memory$", tessel::mesh::ShadeMesh);
}

int RunLinePack()
{
    return tessel::mesh::RunDosTool(tessel::mesh::BLOCK_10_MEGS, "no memory$", tessel::mesh::ClearLineWork);
}

}  // namespace meshtest
