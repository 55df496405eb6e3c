/*
 * Reads the polygons, the packed vertices and the header text, computes smooth normals and writes
 * it all as a text listing. The order matters: the vertex count from data.3d decides how much of
 * aniv.3d is read, and the corner indices are checked against it before ComputeNormals uses them.
 * The stages share one heap-allocated Mesh, and a stage that fails has already shown its message
 * box, so callers only pass its exit code on.
 */
#include "meshdump.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "files/output_file.h"
#include "mesh_file.h"
#include "msgbox/msgbox.h"

namespace tessel::mesh {

using namespace tessel::platform;

namespace {

struct Vec3 {
    float x, y, z;
};

// Only the first triangleCount and vertexCount entries are filled; the rest stay indeterminate,
// because DumpMesh creates the object without an initialiser. A position and its normal share one
// index.
struct Mesh {
    int triangleCount;
    int vertexCount;
    TriangleRecord triangles[DUMP_MAX_TRIANGLES];
    Vec3 position[DUMP_MAX_VERTICES];
    Vec3 normal[DUMP_MAX_VERTICES];
};

// Each box says what happened; the body is the kind, the caption the detail.
// Answers the exit code: 1 for a failure.
int Report(const char* body, const char* caption, int icon)
{
    ShowMessageBox(body, caption, icon, MSGBOX_OWNED_BY_ACTIVE);
    return 1;
}

int FileError(const char* caption)
{
    return Report("File Error", caption, MSGBOX_ICON_EXCLAMATION);
}

// "Cannot read NAME: reason" for an input that opened but is no file to read.
int ReadError(const char* name, const char* reason)
{
    char caption[128];
    std::snprintf(caption, sizeof caption, "Cannot read %s: %s", name, reason);
    return FileError(caption);
}

// Closes the stream on each early return; unique_ptr does not call it for a null pointer, so a
// failed fopen needs no special case.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens an input for reading; a directory opens too on this system, and its
// reads fail later, so it is refused here with its reason.
int OpenInput(const char* name, File* file)
{
    file->reset(std::fopen(name, "rb"));
    if (!*file) {
        const std::string caption = std::string("Cannot find ") + name;
        return FileError(caption.c_str());
    }
    struct stat info {};
    if (fstat(fileno(file->get()), &info) != 0)
        return ReadError(name, std::strerror(errno));
    if (S_ISDIR(info.st_mode))
        return ReadError(name, "Is a directory");
    return 0;
}

// Reads as much as there is up to the count; a short file leaves the rest as it was.
size_t ReadUpTo(std::FILE* file, void* out, size_t count)
{
    return std::fread(out, 1, count, file);
}

int ReadPolygons(Mesh* mesh)
{
    File file;
    if (int failed = OpenInput("data.3d", &file))
        return failed;
    // Both buffers start zeroed because a short file is accepted: missing bytes count as zero, so
    // an empty data.3d gives a mesh without triangles or vertices.
    uint8_t header[POLY_HEADER_SIZE] = {};
    ReadUpTo(file.get(), header, sizeof header);
    uint8_t records[DUMP_MAX_TRIANGLES * POLY_RECORD_SIZE] = {};
    ReadUpTo(file.get(), records, sizeof records);
    if (std::ferror(file.get()))
        return ReadError("data.3d", "read error");

    mesh->triangleCount = GetU16(header);
    mesh->vertexCount = GetU16(header + 2);
    // Both counts are checked before the loop, since the record buffer and the arrays in Mesh hold
    // no more than these limits.
    if (mesh->triangleCount > DUMP_MAX_TRIANGLES)
        return Report("Conversion Error", "data.3d has more than 1875 triangles", MSGBOX_ICON_EXCLAMATION);
    if (mesh->vertexCount > DUMP_MAX_VERTICES)
        return Report("Conversion Error", "data.3d has more than 2000 vertices", MSGBOX_ICON_EXCLAMATION);
    for (int i = 0; i < mesh->triangleCount; ++i) {
        mesh->triangles[i] = ReadTriangleRecord(records + i * POLY_RECORD_SIZE);
        // The corners later index position and normal directly, so with 8 vertices only 0 to 7 may
        // pass.
        for (uint16_t corner : mesh->triangles[i].corner)
            if (corner >= mesh->vertexCount)
                return Report("Conversion Error", "data.3d has a vertex index beyond its vertex count",
                              MSGBOX_ICON_EXCLAMATION);
    }
    return 0;
}

int ReadVertices(Mesh* mesh)
{
    File file;
    if (int failed = OpenInput("aniv.3d", &file))
        return failed;
    // Two 16-bit values lead the packed vertices; they are not used.
    uint8_t lead[4];
    // Read only to move the file position to the first packed vertex.
    ReadUpTo(file.get(), lead, sizeof lead);
    uint8_t packed[DUMP_MAX_VERTICES * PACKED_VERTEX_SIZE] = {};
    // Needs ReadPolygons to have run: it sets vertexCount and limits it to the size of this
    // buffer. Vertices missing from a short file stay zero and land at the origin.
    ReadUpTo(file.get(), packed, static_cast<size_t>(mesh->vertexCount) * PACKED_VERTEX_SIZE);
    if (std::ferror(file.get()))
        return ReadError("aniv.3d", "read error");
    for (int i = 0; i < mesh->vertexCount; ++i) {
        VertexFields v = UnpackVertex(GetU32(packed + i * PACKED_VERTEX_SIZE));
        // Converts the fixed-point units to whole ones: x8 = -8 becomes -1.0 and z4 = 6 becomes
        // 1.5.
        mesh->position[i] = {v.x8 * 0.125f, v.y8 * 0.125f, v.z4 * 0.25f};
    }
    return 0;
}

float Length(Vec3 v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Sums the unit normals of the triangles at each vertex and normalises the sums; a
// triangle of zero area adds nothing, a vertex without any normal stays (0, 0, 0).
void ComputeNormals(Mesh* mesh)
{
    for (int i = 0; i < mesh->vertexCount; ++i)
        mesh->normal[i] = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < mesh->triangleCount; ++i) {
        const uint16_t* c = mesh->triangles[i].corner;
        Vec3 a = mesh->position[c[0]], b = mesh->position[c[1]], d = mesh->position[c[2]];
        Vec3 e1 = {b.x - a.x, b.y - a.y, b.z - a.z};
        Vec3 e2 = {d.x - a.x, d.y - a.y, d.z - a.z};
        // Cross product of the two edges from the first corner, so the corner order decides the
        // side it points to: (0,0,0), (1,0,0), (0,1,0) gives (0,0,1), and swapping the last two
        // gives (0,0,-1).
        Vec3 n = {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        float length = Length(n);
        if (length == 0.0f)
            continue;
        for (int k = 0; k < 3; ++k) {
            Vec3& sum = mesh->normal[c[k]];
            // Dividing by the length first gives a large and a small triangle the same weight in
            // the sum.
            sum = {sum.x + n.x / length, sum.y + n.y / length, sum.z + n.z / length};
        }
    }
    for (int i = 0; i < mesh->vertexCount; ++i) {
        Vec3& sum = mesh->normal[i];
        float length = Length(sum);
        // Opposite normals can cancel to a zero sum, which must not be divided by its length.
        if (length != 0.0f)
            sum = {sum.x / length, sum.y / length, sum.z / length};
    }
}

// The listing is a text file of the Windows world: every line feed goes out as CR LF.
void WriteText(std::FILE* file, const char* text, size_t length)
{
    const char* end = text + length;
    while (text < end) {
        // The search is bounded by the length, not by a terminating zero, so header text with zero
        // bytes still goes out whole. Write errors are not returned here; they stay in the
        // stream's error flag, which Dump tests at the end.
        const char* feed = static_cast<const char*>(std::memchr(text, '\n', static_cast<size_t>(end - text)));
        const char* stop = feed ? feed : end;
        std::fwrite(text, 1, static_cast<size_t>(stop - text), file);
        if (!feed)
            break;
        std::fwrite("\r\n", 1, 2, file);
        text = feed + 1;
    }
}

[[gnu::format(printf, 2, 3)]] void WriteLine(std::FILE* file, const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    // The result is the length the whole line would need, not what was stored, so it is cut to 255
    // below before it is used as a count.
    int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length > 0)
        WriteText(file, line, static_cast<size_t>(length) < sizeof line ? static_cast<size_t>(length) : sizeof line - 1);
}

void WriteListing(std::FILE* file, const Mesh& mesh)
{
    int t = mesh.triangleCount, v = mesh.vertexCount;
    // The vertex count appears twice because each vertex has one position and one normal: 2
    // triangles over 4 vertices give "2 co 4 vn 4 tm 6".
    WriteLine(file, "%d co %d vn %d tm %d\n", t, v, v, 3 * t);
    for (int i = 0; i < t; ++i) {
        const uint16_t* c = mesh.triangles[i].corner;
        // Positions and normals are shared through the corner indices, but texture coordinates are
        // not: triangle 2 owns entries 6, 7 and 8, the numbering the tmcoord lines below follow.
        WriteLine(file, "   tri %d obj 1 eb 7 co %d %d %d vn %d %d %d tm %d %d %d\n", i, c[0], c[1],
                  c[2], c[0], c[1], c[2], 3 * i, 3 * i + 1, 3 * i + 2);
    }
    for (int i = 0; i < v; ++i) {
        Vec3 p = mesh.position[i];
        WriteLine(file, "   coord %d (%f, %f, %f)\n", i, p.x, p.y, p.z);
    }
    for (int i = 0; i < v; ++i) {
        Vec3 n = mesh.normal[i];
        WriteLine(file, "   vnormal %d (%f, %f, %f)\n", i, n.x, n.y, n.z);
    }
    for (int i = 0; i < t; ++i) {
        const uint8_t* uv = mesh.triangles[i].texture;
        for (int k = 0; k < 3; ++k)
            WriteLine(file, "   tmcoord %d (%f, %f)\n", 3 * i + k, uv[2 * k] / 255.0f, uv[2 * k + 1] / 255.0f);
    }
}

int Dump(char* work, Mesh* mesh)
{
    if (int failed = ReadPolygons(mesh))
        return failed;
    if (int failed = ReadVertices(mesh))
        return failed;

    size_t headerLength = 0;
    {
        // The inner block closes the header before the output is opened; only its length is needed
        // afterwards.
        File header;
        if (int failed = OpenInput("header.out", &header))
            return failed;
        // One byte beyond the buffer tells a header that would be cut.
        headerLength = ReadUpTo(header.get(), work, DUMP_WORK_SIZE);
        if (headerLength == DUMP_WORK_SIZE && std::fgetc(header.get()) != EOF)
            return FileError("header.out is larger than 1000000 bytes");
        if (std::ferror(header.get()))
            return ReadError("header.out", "read error");
    }
    ComputeNormals(mesh);

    // An older listing stays until the new one is complete.
    OutputFile listing;
    if (int error = OpenOutputFile("detailer.txt", 0, &listing); error != 0) {
        const std::string caption = std::string("Cannot find detailer.txt: ") + std::strerror(error);
        return FileError(caption.c_str());
    }
    std::FILE* out = OutputStream(&listing);
    // Stands as the reason when no stream is obtained; otherwise the outcome of the writing
    // replaces it.
    int error = ENOMEM;
    if (out) {
        // Cleared so that a stale value is not reported as the cause; a failed stream that leaves
        // errno at 0 is reported as EIO.
        errno = 0;
        WriteText(out, work, headerLength);
        WriteListing(out, *mesh);
        error = std::fflush(out) != 0 || std::ferror(out) ? (errno != 0 ? errno : EIO) : 0;
    }
    // The close runs after a failure too, and is told whether the listing is complete. Its own
    // error counts only when nothing failed earlier, so the first cause is the one shown.
    if (const int closed = CloseOutputFile(&listing, error == 0); error == 0)
        error = closed;
    if (error != 0) {
        const std::string caption = std::string("Cannot write detailer.txt: ") + std::strerror(error);
        return FileError(caption.c_str());
    }
    // Report answers 1 even for this box, so its result is dropped and 0 returned.
    Report("Conversion Complete", "Conversion Complete", MSGBOX_ICON_INFORMATION);
    return 0;
}

}  // namespace

int DumpMesh()
{
    std::unique_ptr<char[]> work(new (std::nothrow) char[DUMP_WORK_SIZE]);
    // The nothrow form gives null instead of an exception, so lack of memory ends in a message box
    // too.
    std::unique_ptr<Mesh> mesh(new (std::nothrow) Mesh);
    if (!work || !mesh)
        return Report("Conversion Error", "out of memory", MSGBOX_ICON_ERROR);
    return Dump(work.get(), mesh.get());
}

}  // namespace tessel::mesh
