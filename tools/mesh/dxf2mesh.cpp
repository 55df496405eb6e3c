/*
 * Turns the numbered faces after the first POLYLINE of data.dxf into three mesh files. One block
 * holds all the data: the text first, then the raw face records, the packed vertices and the
 * polygon file, each at a fixed offset. The faces are gathered as raw records, equal corners are
 * then given one vertex number, and the polygon file is built from those numbers, so the steps
 * depend on this order. Output is written only after the last face has been read, so bad input
 * leaves the old files alone.
 */
#include "dxf2mesh.h"

#include <cstdio>
#include <cstring>

#include "dos/dos.h"
#include "dos_frame.h"
#include "dxf_text.h"
#include "mesh_file.h"
#include "output_set.h"

namespace tessel::mesh {

using namespace tessel::platform;

namespace {

constexpr uint32_t RAW_OFFSET = DXF_TEXT_AREA;
constexpr uint32_t VERTEX_OFFSET = RAW_OFFSET + DXF_RAW_AREA;
constexpr uint32_t POLY_OFFSET = VERTEX_OFFSET + DXF_VERTEX_AREA;
constexpr uint32_t MAX_CORNERS = 3 * DXF_MAX_FACES;

// The three-digit face labels bound the mesh before any work area can fill.
static_assert(DXF_MAX_FACES * RAW_RECORD_SIZE <= DXF_RAW_AREA);
static_assert(MAX_CORNERS * PACKED_VERTEX_SIZE <= DXF_VERTEX_AREA);
// The polygon file comes last, so its end is measured against the smallest aligned part, 5340032 -
// 65535 = 5274497 bytes.
static_assert(POLY_OFFSET + POLY_HEADER_SIZE + DXF_MAX_FACES * POLY_RECORD_SIZE
              <= AlignedMinimum(BLOCK_5_MEGS));
// Strictly less, because LoadText reads one byte beyond the limit and that byte must not reach the
// raw records.
static_assert(DXF_TEXT_LIMIT < DXF_TEXT_AREA);

constexpr int COLOUR_COUNT = 41;

// Fractions of a tenth in eighths (x, y) and in quarters (z).
const int eighths[10] = {0, 1, 2, 2, 3, 4, 5, 6, 6, 7};
// No entry reaches a whole unit (7 of 8 above, 3 of 4 here), so a fraction never carries into the
// integer part.
const int quarters[10] = {0, 0, 1, 1, 1, 2, 2, 3, 3, 3};

struct Corner {
    DxfNumber axis[3];
};

struct Work {
    uint8_t* block;
    DxfText text;
    // Each face search starts again from here, so the faces need not stand in numerical order in
    // the text.
    uint32_t afterPolyline;
    int faces;
};

void Print(const char* text)
{
    DosPrintString(text);
}

// A label is printed as it is, so it gets its "$" here.
void PrintLabel(const char* label)
{
    // Thirty characters, the "$" and the terminator fill the buffer exactly.
    char text[32];
    std::snprintf(text, sizeof text, "%.30s$", label);
    Print(text);
}

bool LoadText(Work* work)
{
    int handle = DosOpen("data.dxf", DOS_OPEN_READ);
    if (handle < 0) {
        Print("Cannot open data.dxf\n\r$");
        return false;
    }
    // One byte beyond the limit tells a file that would be cut.
    int32_t got = DosRead(handle, work->block, DXF_TEXT_LIMIT + 1);
    DosClose(handle);
    if (got < 0) {
        Print("Cannot read data.dxf\n\r$");
        return false;
    }
    if (static_cast<uint32_t>(got) > DXF_TEXT_LIMIT) {
        Print("data.dxf is larger than 350000 bytes\n\r$");
        return false;
    }
    // The text is a view into the block, not a copy, so its area must stay unchanged while faces
    // are read.
    work->text = {reinterpret_cast<const char*>(work->block), static_cast<uint32_t>(got), 0};
    return true;
}

// "10", "20", "30" (or "71", "72", "73") and their numbers; false when one is missing.
bool ReadGroup(DxfText* text, const char* const codes[3], DxfNumber out[3])
{
    for (int k = 0; k < 3; ++k) {
        if (!FindWord(text, codes[k]))
            return false;
        out[k] = ReadNumber(text);
    }
    return true;
}

void SwapCorners(Corner* a, Corner* b)
{
    Corner t = *a;
    *a = *b;
    *b = t;
}

// Puts the corners into the order the corner numbers give; a mere rotation stays.
void ReorderCorners(Corner corner[3], int a, int b, int c)
{
    // If the numbers are 1, 2 and 3 in some order, those that get past this test need exactly one
    // swap: 3, 2, 1 exchanges the first and third corners, 1, 3, 2 the last two.
    if ((a == 1 && b == 2 && c == 3) || (a == 2 && b == 3 && c == 1) || (a == 3 && b == 1 && c == 2))
        return;
    if (a != 1) {
        if (b == 1) {
            SwapCorners(&corner[0], &corner[1]);
            // The number moves with its corner: for 2, 1, 3 the second place now has number 2, and
            // the last test leaves it alone.
            b = a;
        } else {
            SwapCorners(&corner[0], &corner[2]);
        }
    }
    if (b != 2)
        SwapCorners(&corner[1], &corner[2]);
}

void PutRawRecord(uint8_t* out, const Corner corner[3])
{
    for (int k = 0; k < 3; ++k) {
        for (int axis = 0; axis < 3; ++axis) {
            uint8_t* p = out + k * RAW_CORNER_SIZE + axis * 4;
            // A negative part is stored in two's complement; PackRawCorner gets the sign back by
            // casting to int16_t.
            PutU16(p, static_cast<uint16_t>(corner[k].axis[axis].integer));
            PutU16(p + 2, static_cast<uint16_t>(corner[k].axis[axis].tenth));
        }
    }
}

enum FaceResult { FACE_READ, FACE_END, FACE_FAILED };

// A complete face has its label five times: once to show that it exists, then before each of the
// three corners and before the corner numbers.
FaceResult ReadFace(Work* work, int n)
{
    static const char* const coordinateCodes[3] = {"10", "20", "30"};
    static const char* const cornerCodes[3] = {"71", "72", "73"};

    char label[16];
    std::snprintf(label, sizeof label, "FACE%02d", n);
    DxfText* text = &work->text;
    text->position = work->afterPolyline;
    if (!FindWord(text, label)) {
        PrintLabel(label);
        return FACE_END;
    }
    // Tested only once the label is found, so a file with exactly the maximum number of faces
    // still ends normally, while one more is refused before its record could overrun the raw area.
    if (n > DXF_MAX_FACES) {
        Print("data.dxf has more than 999 faces\n\r$");
        return FACE_FAILED;
    }

    Corner corner[3];
    DxfNumber numbers[3];
    bool groupsFound = true;
    for (int k = 0; k < 4 && groupsFound; ++k) {
        if (!FindWord(text, label)) {
            Print("Cant find any FACE# except first one\n\r$");
            PrintLabel(label);
            return FACE_FAILED;
        }
        groupsFound = ReadGroup(text, k < 3 ? coordinateCodes : cornerCodes,
                                k < 3 ? corner[k].axis : numbers);
    }
    if (!groupsFound) {
        // Printed as RACE07 instead of FACE07, which tells a missing number from a missing label.
        label[0] = 'R';
        PrintLabel(label);
        return FACE_FAILED;
    }
    ReorderCorners(corner, numbers[0].integer, numbers[1].integer, numbers[2].integer);
    PutRawRecord(work->block + RAW_OFFSET + static_cast<uint32_t>(work->faces) * RAW_RECORD_SIZE,
                 corner);
    work->faces += 1;
    return FACE_READ;
}

// The tenth indexes the table, so it must lie within -9 to 9. With eighths, -2 and -3 tenths give
// 2 * 8 + 2 = 18, returned as -18.
int PackAxis(DxfNumber value, const int fraction[10], int unitsPerOne)
{
    int tenth = value.tenth < 0 ? -value.tenth : value.tenth;
    int magnitude = (value.integer < 0 ? -value.integer : value.integer) * unitsPerOne +
                    fraction[tenth];
    // Either part can carry the sign: integer 0 with tenth -5 gives -4 eighths, not 4.
    return value.integer < 0 || value.tenth < 0 ? -magnitude : magnitude;
}

uint32_t PackRawCorner(const uint8_t* raw)
{
    DxfNumber axis[3];
    for (int k = 0; k < 3; ++k)
        axis[k] = {static_cast<int16_t>(GetU16(raw + 4 * k)), static_cast<int16_t>(GetU16(raw + 4 * k + 2))};
    return PackVertex(PackAxis(axis[0], eighths, 8), PackAxis(axis[1], eighths, 8),
                      PackAxis(axis[2], quarters, 4));
}

// Gives every corner its vertex index; equal corners share one. Returns V.
uint32_t IndexVertices(Work* work, uint16_t index[MAX_CORNERS])
{
    const uint8_t* raw = work->block + RAW_OFFSET;
    uint8_t* vertices = work->block + VERTEX_OFFSET;
    uint32_t corners = 3 * static_cast<uint32_t>(work->faces);
    uint32_t vertexCount = 0;
    for (uint32_t k = 0; k < corners; ++k) {
        const uint8_t* corner = raw + k * RAW_CORNER_SIZE;
        uint32_t j = 0;
        // The raw bytes are compared, not the packed values: x of 0.2 and 0.3 both pack to 2
        // eighths but stay two vertices. Corners A B C, A C D get 0 1 2, 0 2 3, and V is 4.
        while (j < k && std::memcmp(raw + j * RAW_CORNER_SIZE, corner, RAW_CORNER_SIZE) != 0)
            ++j;
        if (j < k) {
            index[k] = index[j];
            continue;
        }
        index[k] = static_cast<uint16_t>(vertexCount);
        PutU32(vertices + vertexCount * PACKED_VERTEX_SIZE, PackRawCorner(corner));
        vertexCount += 1;
    }
    return vertexCount;
}

uint32_t BuildPolygonFile(Work* work, const uint16_t index[MAX_CORNERS], uint32_t vertexCount)
{
    uint8_t* out = work->block + POLY_OFFSET;
    WritePolygonHeader(out, static_cast<uint16_t>(work->faces), static_cast<uint16_t>(vertexCount));
    for (int face = 0; face < work->faces; ++face) {
        // The colour runs from 1 to 41 and starts again: face 40 gets 41, face 41 gets 1.
        TriangleRecord record = {
            {index[3 * face], index[3 * face + 1], index[3 * face + 2]},
            1,
            static_cast<uint8_t>(face % COLOUR_COUNT + 1),
            {0, 128, 0, 148, 20, 128},
        };
        WriteTriangleRecord(out + POLY_HEADER_SIZE + static_cast<uint32_t>(face) * POLY_RECORD_SIZE,
                            record);
    }
    return POLY_HEADER_SIZE + static_cast<uint32_t>(work->faces) * POLY_RECORD_SIZE;
}

bool Convert(Work* work)
{
    if (!LoadText(work))
        return false;
    if (!FindWord(&work->text, "POLYLINE")) {
        Print("data.dxf holds no POLYLINE\n\r$");
        return false;
    }
    work->afterPolyline = work->text.position;

    for (int n = 1;; ++n) {
        FaceResult result = ReadFace(work, n);
        if (result == FACE_FAILED)
            return false;
        // The first missing number ends the mesh, even if higher ones follow. When that is FACE01,
        // the conversion goes on with zero faces and a polygon file that is only a header.
        if (result == FACE_END)
            break;
    }

    uint16_t index[MAX_CORNERS];
    uint32_t vertexCount = IndexVertices(work, index);
    uint32_t polySize = BuildPolygonFile(work, index, vertexCount);
    uint32_t faces = static_cast<uint32_t>(work->faces);
    // The three files are one conversion: all are replaced, or none.
    const OutputBytes files[] = {
        {"Raw3d.3d", work->block + RAW_OFFSET, faces * RAW_RECORD_SIZE},
        {"Datav_.3d", work->block + VERTEX_OFFSET, vertexCount * PACKED_VERTEX_SIZE},
        {"Datap_.3d", work->block + POLY_OFFSET, polySize},
    };
    int failed = 0;
    const int error = WriteOutputSet(files, 3, &failed);
    if (error == 0)
        return true;
    // The face label printed last has no line end of its own.
    char text[160];
    std::snprintf(text, sizeof text, "\n\rCannot write %s: %s\n\r$", files[failed].name, std::strerror(error));
    Print(text);
    return false;
}

}  // namespace

int ConvertDxf(uint8_t* block, uint32_t size)
{
    (void)size;  // the areas fit the smallest aligned block, checked above
    Print("This program converts DATA.DXF to DATAV_.3d and DATAP_.3d\n\r"
          "It converts ONLY dxfs exported from 3d Studio\n\r$");
    Work work = {block, {nullptr, 0, 0}, 0, 0};
    if (Convert(&work)) {
        Print("\n\rConversion Complete\n\r$");
        return 0;
    }
    // Convert has already printed the reason.
    Print("Error in converting\n\r$");
    return 1;
}

}  // namespace tessel::mesh
