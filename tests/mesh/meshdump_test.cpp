/*
 * Feeds small polygon, vertex and header files to DumpMesh and compares the listing in
 * detailer.txt, or the message boxes shown, with the expected text. MeshDump adds to MeshDir a
 * message box backend that appends to boxes. PolygonFile and AnimFile build data.3d and aniv.3d in
 * memory, while the round trip takes their contents from the DXF converter. The inputs must be in
 * the current directory before DumpMesh is called, and boxes must be cleared before a repeated run
 * is checked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "mesh_file.h"
#include "mesh_test_util.h"
#include "meshdump.h"
#include "msgbox/msgbox.h"

using namespace meshtest;
using namespace tessel::mesh;

namespace {

// Holds a "caption: text" line for each box shown. It outlives a single test, so SetUp empties it.
std::string boxes;
void CaptureBox(const char* text, const char* caption, int, int)
{
    boxes += std::string(caption) + ": " + text + "\n";
}
const tessel::platform::MessageBoxBackend captureBox = {CaptureBox};

class MeshDump : public MeshDir {
protected:
    void SetUp() override
    {
        // The base class comes first, so that the test is already in its own directory; TearDown
        // undoes the two steps in reverse.
        MeshDir::SetUp();
        boxes.clear();
        tessel::platform::SetMessageBoxBackend(&captureBox);
    }
    void TearDown() override
    {
        tessel::platform::SetMessageBoxBackend(nullptr);
        MeshDir::TearDown();
    }
};

// texture holds three u, v byte pairs, one for each corner.
struct Tri {
    uint16_t a, b, c;
    uint8_t texture[6];
};

// vertexCount goes into the header as given and is not checked against the indices, which lets a
// test build a file whose index lies out of range.
std::vector<uint8_t> PolygonFile(uint16_t vertexCount, const std::vector<Tri>& tris)
{
    std::vector<uint8_t> file(POLY_HEADER_SIZE + tris.size() * POLY_RECORD_SIZE);
    WritePolygonHeader(file.data(), static_cast<uint16_t>(tris.size()), vertexCount);
    for (size_t i = 0; i < tris.size(); ++i) {
        TriangleRecord r = {{tris[i].a, tris[i].b, tris[i].c}, 1, 1, {}};
        std::copy(tris[i].texture, tris[i].texture + 6, r.texture);
        WriteTriangleRecord(file.data() + POLY_HEADER_SIZE + i * POLY_RECORD_SIZE, r);
    }
    return file;
}

// The animation vertex file: two unused 16-bit values, then the packed vertices.
std::vector<uint8_t> AnimFile(const std::vector<uint32_t>& packed)
{
    // The 0xAA filling remains in the first four bytes, so a reader that took them for a vertex
    // would list different coordinates.
    std::vector<uint8_t> file(4 + 4 * packed.size(), 0xAA);
    for (size_t i = 0; i < packed.size(); ++i)
        PutU32(file.data() + 4 + 4 * i, packed[i]);
    return file;
}

std::string Text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Texture bytes are listed divided by 255: 128 gives 0.501961 and 20 gives 0.078431. Vertex 3
// unpacks to -1020 / 8 = -127.5, 4 / 8 = 0.5 and -510 / 4 = -127.5. The triangle turns from x to
// y, so its normal is +z. The bare LF ends of the header come out as CR LF.
TEST_F(MeshDump, OneTriangleListing)
{
    WriteFile("data.3d", PolygonFile(4, {{0, 1, 2, {0, 128, 0, 148, 20, 128}}}));
    // The fourth vertex belongs to no triangle and so has no normal.
    WriteFile("aniv.3d", AnimFile({PackVertex(0, 0, 0), PackVertex(8, 0, 0), PackVertex(0, 8, 0),
                                   PackVertex(-1020, 4, -510)}));
    WriteFile("header.out", std::string("HEAD\nline two\n"));
    EXPECT_EQ(DumpMesh(), 0);
    EXPECT_EQ(boxes, "Conversion Complete: Conversion Complete\n");
    EXPECT_EQ(Text(ReadFile("detailer.txt")),
              "HEAD\r\nline two\r\n"
              "1 co 4 vn 4 tm 3\r\n"
              "   tri 0 obj 1 eb 7 co 0 1 2 vn 0 1 2 tm 0 1 2\r\n"
              "   coord 0 (0.000000, 0.000000, 0.000000)\r\n"
              "   coord 1 (1.000000, 0.000000, 0.000000)\r\n"
              "   coord 2 (0.000000, 1.000000, 0.000000)\r\n"
              "   coord 3 (-127.500000, 0.500000, -127.500000)\r\n"
              "   vnormal 0 (0.000000, 0.000000, 1.000000)\r\n"
              "   vnormal 1 (0.000000, 0.000000, 1.000000)\r\n"
              "   vnormal 2 (0.000000, 0.000000, 1.000000)\r\n"
              "   vnormal 3 (0.000000, 0.000000, 0.000000)\r\n"
              "   tmcoord 0 (0.000000, 0.501961)\r\n"
              "   tmcoord 1 (0.000000, 0.580392)\r\n"
              "   tmcoord 2 (0.078431, 0.501961)\r\n");
}

// Face 0 1 2 has normal (0, 0, 1) and face 1 0 3 has (0, 1, 0); their sum (0, 1, 1) has length
// 1.414214 and scales to 0.707107 at the two shared vertices. The points of 0 1 4 lie on one line,
// so its cross product is zero. Vertex 4 belongs to that triangle alone and must stay zero, since
// dividing by its zero length would list nan.
TEST_F(MeshDump, SharedNormalsAverageAndFlatTrianglesAddNothing)
{
    // Two faces folded at a right angle along the edge 0-1, and a triangle of zero area.
    WriteFile("data.3d", PolygonFile(5, {{0, 1, 2, {}}, {1, 0, 3, {}}, {0, 1, 4, {}}}));
    WriteFile("aniv.3d", AnimFile({PackVertex(0, 0, 0), PackVertex(8, 0, 0), PackVertex(0, 8, 0),
                                   PackVertex(0, 0, 4), PackVertex(16, 0, 0)}));
    WriteFile("header.out", std::string());
    DumpMesh();
    std::string text = Text(ReadFile("detailer.txt"));
    EXPECT_NE(text.find("   vnormal 0 (0.000000, 0.707107, 0.707107)\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("   vnormal 1 (0.000000, 0.707107, 0.707107)\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("   vnormal 4 (0.000000, 0.000000, 0.000000)\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("nan"), std::string::npos);
}

TEST_F(MeshDump, MissingAndOversizedInputsAreReported)
{
    const std::vector<uint8_t> poly = PolygonFile(3, {{0, 1, 2, {}}});
    const std::vector<uint8_t> anim = AnimFile({0, 0, 0});
    std::vector<uint8_t> tooManyTriangles = poly, tooManyVertices = poly;
    // Changes just the header counts, one past each limit, while the file still holds a single
    // triangle. The message must therefore come from the count and not from the file's length.
    PutU16(tooManyTriangles.data(), 1876);
    PutU16(tooManyVertices.data() + 2, 2001);
    struct Case {
        std::vector<uint8_t> poly;
        bool anim, header;
        const char* box;
    };
    // An empty poly means that no data.3d is written. With three vertices the valid indices are 0
    // to 2, so triangle 0 3 2 is one past the end.
    const Case cases[] = {
        {{}, true, true, "Cannot find data.3d: File Error\n"},
        {poly, false, true, "Cannot find aniv.3d: File Error\n"},
        {poly, true, false, "Cannot find header.out: File Error\n"},
        {tooManyTriangles, true, true, "data.3d has more than 1875 triangles: Conversion Error\n"},
        {tooManyVertices, true, true, "data.3d has more than 2000 vertices: Conversion Error\n"},
        {PolygonFile(3, {{0, 3, 2, {}}}), true, true,
         "data.3d has a vertex index beyond its vertex count: Conversion Error\n"},
        // A directory opens for reading here; it is no short file but no file at all.
        {{}, true, true, "Cannot read data.3d: Is a directory: File Error\n"},
        {poly, false, true, "Cannot read aniv.3d: Is a directory: File Error\n"},
        {poly, true, false, "Cannot read header.out: Is a directory: File Error\n"},
    };
    for (const Case& c : cases) {
        // remove takes files and empty directories alike and accepts a name that does not exist,
        // so nothing of the previous case carries over.
        for (const char* name : {"data.3d", "aniv.3d", "header.out"})
            std::filesystem::remove(name);
        // Directories stand in for the missing inputs in the cases that name one.
        const bool directories = std::string(c.box).find("Is a directory") != std::string::npos;
        if (!c.poly.empty())
            WriteFile("data.3d", c.poly);
        else if (directories)
            std::filesystem::create_directory("data.3d");
        if (c.anim)
            WriteFile("aniv.3d", anim);
        else if (directories)
            std::filesystem::create_directory("aniv.3d");
        if (c.header)
            WriteFile("header.out", std::string("h\n"));
        else if (directories)
            std::filesystem::create_directory("header.out");
        boxes.clear();
        EXPECT_EQ(DumpMesh(), 1) << c.box;
        EXPECT_EQ(boxes, c.box);
        EXPECT_FALSE(Exists("detailer.txt")) << c.box;
    }
}

// An older listing stays until a new one is complete; a listing that cannot be
// made is reported with its reason.
TEST_F(MeshDump, ListingIsReplacedWholeOrKept)
{
    WriteFile("data.3d", PolygonFile(3, {{0, 1, 2, {}}}));
    WriteFile("aniv.3d", AnimFile({0, 0, 0}));
    WriteFile("header.out", std::string("h\n"));
    // A directory in the listing's place makes writing it fail although the three inputs are good.
    std::filesystem::create_directory("detailer.txt");
    EXPECT_EQ(DumpMesh(), 1);
    EXPECT_EQ(boxes, "Cannot find detailer.txt: Is a directory: File Error\n");
    std::filesystem::remove("detailer.txt");
    boxes.clear();
    EXPECT_EQ(DumpMesh(), 0);
    EXPECT_EQ(boxes, "Conversion Complete: Conversion Complete\n");
    EXPECT_EQ(Files(), 4);
}

// dxf2mesh's files feed meshdump: the polygon file as it is, the vertex file behind the
// two 16-bit values an animation vertex file starts with.
TEST_F(MeshDump, RoundTripFromDxf)
{
    const char* corners[2][3][3] = {
        {{"12.3", "-4.5", "7.7"}, {"-100.25", "33.0", "-0.6"}, {"0.95", "127.5", "-99.9"}},
        {{"12.3", "-4.5", "7.7"}, {"-100.25", "33.0", "-0.6"}, {"64.4", "-64.4", "1.1"}},
    };
    std::vector<DxfFace> faces(2);
    for (int f = 0; f < 2; ++f)
        for (int k = 0; k < 3; ++k)
            for (int a = 0; a < 3; ++a)
                faces[f].corner[k][a] = corners[f][k][a];
    // Swaps corners 2 and 3 of the second face. Two of its corners are vertices 0 and 1 of the
    // first face and the one at 64.4 is new, so its indices become 0 3 1.
    faces[1].number[0] = 1;
    faces[1].number[1] = 3;
    faces[1].number[2] = 2;
    WriteFile("data.dxf", DxfFile(faces));
    RunDxf2Mesh();
    ASSERT_NE(console.find("Conversion Complete"), std::string::npos) << console;
    WriteFile("data.3d", ReadFile("Datap_.3d"));
    std::vector<uint8_t> anim(4, 0);
    std::vector<uint8_t> vertices = ReadFile("Datav_.3d");
    anim.insert(anim.end(), vertices.begin(), vertices.end());
    WriteFile("aniv.3d", anim);
    WriteFile("header.out", std::string());
    EXPECT_EQ(DumpMesh(), 0);
    EXPECT_EQ(boxes, "Conversion Complete: Conversion Complete\n");

    std::string text = Text(ReadFile("detailer.txt"));
    // rfind from position 0 matches at the very start or not at all. Six corners give four
    // vertices, as two are shared, but texture coordinates are not shared: 2 * 3 = 6.
    ASSERT_EQ(text.rfind("2 co 4 vn 4 tm 6\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("   tri 1 obj 1 eb 7 co 0 3 1 vn 0 3 1 tm 3 4 5\r\n"), std::string::npos) << text;
    const int order[4][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 2}};  // (face, corner) of each vertex
    for (int i = 0; i < 4; ++i) {
        size_t at = text.find("   coord " + std::to_string(i) + " (");
        ASSERT_NE(at, std::string::npos);
        float got[3];
        ASSERT_EQ(std::sscanf(text.c_str() + at, "   coord %*d (%f, %f, %f)", &got[0], &got[1], &got[2]), 3);
        for (int a = 0; a < 3; ++a) {
            double want = std::stod(corners[order[i][0]][order[i][1]][a]);
            // Tenths are kept to an eighth (x, y) or a quarter (z); two places are cut.
            double step = a < 2 ? 0.125 : 0.25;
            // For 0.95 in x the reader keeps 0.9, which is 7.2 eighths, cut to 7 and listed as
            // 0.875. That is 0.075 off and within 0.125 + 0.05.
            EXPECT_NEAR(got[a], std::clamp(want, -127.5, 127.5), step + 0.05) << "vertex " << i << " axis " << a;
        }
    }
}

}  // namespace
