/*
 * Runs the DXF converter end to end and compares its output files, console text and exit code with
 * expected values. The usual path builds faces with Face, turns them into text with DxfFile,
 * writes data.dxf, calls RunDxf2Mesh and reads back Raw3d.3d (numbers as read), Datav_.3d (packed
 * vertices) and Datap_.3d (header and triangle records). The DxfNumbers tests call ReadNumber and
 * FindWord directly on text in memory. Console text piles up within a test, so a test that checks
 * it after repeated runs clears it in between.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "dxf_text.h"
#include "mesh_file.h"
#include "mesh_test_util.h"

using namespace meshtest;
using namespace tessel::mesh;

namespace {

const char* const INTRO =
    "This program converts DATA.DXF to DATAV_.3d and DATAP_.3d\n\r"
    "It converts ONLY dxfs exported from 3d Studio\n\r";
const char* const FAILED = "Error in converting\n\r";

using Dxf2Mesh = MeshDir;

// Part 0 is the whole number and part 1 the tenth, two bytes apart, with four bytes to an axis.
// The cast restores the sign: the stored bits 0xFFFD become -3.
int16_t RawValue(const std::vector<uint8_t>& raw, int face, int corner, int axis, int part)
{
    return static_cast<int16_t>(GetU16(raw.data() + face * RAW_RECORD_SIZE + corner * RAW_CORNER_SIZE +
                                       axis * 4 + part * 2));
}

// The converter looks for FACE01, FACE02 and so on until a number is missing, so twelve faces end
// the search at FACE13, the label left on the console.
TEST_F(Dxf2Mesh, TwelveFacesEndAtTheFirstMissingLabel)
{
    std::vector<DxfFace> faces;
    for (int i = 0; i < 12; ++i) {
        std::string a = std::to_string(i) + ".0", b = std::to_string(i + 20) + ".5";
        DxfFace face = Face(a.c_str(), "0.0", "0.0", b.c_str(), "1.0", "0.0", "0.0", "0.0", "9.0");
        faces.push_back(face);
    }
    WriteFile("data.dxf", DxfFile(faces));
    EXPECT_EQ(RunDxf2Mesh(), 0);
    EXPECT_EQ(console, std::string(INTRO) + "FACE13\n\rConversion Complete\n\r");
    EXPECT_EQ(Files(), 4);  // the three outputs, no temporary file left

    std::vector<uint8_t> poly = ReadFile("Datap_.3d");
    ASSERT_EQ(poly.size(), POLY_HEADER_SIZE + 12 * POLY_RECORD_SIZE);
    const uint8_t header[48] = {12, 0, 25, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0,
                                0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0x80, 0x7F, 0, 0, 0x80, 0x3F,
                                0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Corner 3 (0, 0, 9) repeats in every face: 12 * 2 + 1 distinct vertices.
    EXPECT_EQ(std::memcmp(poly.data(), header, sizeof header), 0);
    for (int i = 0; i < 12; ++i) {
        const uint8_t* record = poly.data() + POLY_HEADER_SIZE + i * POLY_RECORD_SIZE;
        // Vertices are numbered by first use. Face 0 takes 0, 1 and 2; face 1 adds 3 and 4 and
        // goes back to 2 for the shared corner, and so on up to index 24, which leaves the high
        // bytes at 0. Byte 7 is the colour, i + 1.
        const uint8_t expected[16] = {static_cast<uint8_t>(i == 0 ? 0 : 2 * i + 1), 0,
                                      static_cast<uint8_t>(i == 0 ? 1 : 2 * i + 2), 0, 2, 0,
                                      1, static_cast<uint8_t>(i + 1), 0, 128, 0, 148, 20, 128, 0, 0};
        EXPECT_EQ(std::memcmp(record, expected, 16), 0) << "face " << i;
    }
    EXPECT_EQ(ReadFile("Raw3d.3d").size(), 12 * RAW_RECORD_SIZE);
    EXPECT_EQ(ReadFile("Datav_.3d").size(), 25 * PACKED_VERTEX_SIZE);
}

// Colours wrap after 41: the 41st face gets 41, the next starts again at 1 and the last gets 2.
// The faces are identical, so three vertices serve all 43 records.
TEST_F(Dxf2Mesh, ColoursRunOneToFortyOneInTurn)
{
    std::vector<DxfFace> faces(43, Face("0.0", "0.0", "0.0", "1.0", "0.0", "0.0", "0.0", "1.0", "0.0"));
    WriteFile("data.dxf", DxfFile(faces));
    RunDxf2Mesh();
    std::vector<uint8_t> poly = ReadFile("Datap_.3d");
    ASSERT_EQ(poly.size(), POLY_HEADER_SIZE + 43 * POLY_RECORD_SIZE);
    EXPECT_EQ(GetU16(poly.data() + 2), 3);
    EXPECT_EQ(poly[POLY_HEADER_SIZE + 40 * POLY_RECORD_SIZE + 7], 41);
    EXPECT_EQ(poly[POLY_HEADER_SIZE + 41 * POLY_RECORD_SIZE + 7], 1);
    EXPECT_EQ(poly[POLY_HEADER_SIZE + 42 * POLY_RECORD_SIZE + 7], 2);
}

// The second face meets the first along (1, 0, 0)-(0, 1, 0). Those corners reuse indices 1 and 2,
// and (1, 1, 0) is new and becomes 3, hence 1, 3, 2.
TEST_F(Dxf2Mesh, SharedEdgeGivesFourVertices)
{
    WriteFile("data.dxf", DxfFile({Face("0.0", "0.0", "0.0", "1.0", "0.0", "0.0", "0.0", "1.0", "0.0"),
                                   Face("1.0", "0.0", "0.0", "1.0", "1.0", "0.0", "0.0", "1.0", "0.0")}));
    RunDxf2Mesh();
    std::vector<uint8_t> poly = ReadFile("Datap_.3d");
    ASSERT_EQ(poly.size(), 80u);
    EXPECT_EQ(GetU16(poly.data() + 2), 4);
    const uint16_t expected[2][3] = {{0, 1, 2}, {1, 3, 2}};
    for (int f = 0; f < 2; ++f)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(GetU16(poly.data() + 48 + 16 * f + 2 * k), expected[f][k]);
    std::vector<uint8_t> vertices = ReadFile("Datav_.3d");
    ASSERT_EQ(vertices.size(), 16u);
    EXPECT_EQ(GetU32(vertices.data() + 12), PackVertex(8, 8, 0));
}

// Values in x (eighths) and z (quarters), through the whole converter.
TEST_F(Dxf2Mesh, CoordinatesAreReadAndPacked)
{
    struct Case {
        const char* text;
        int16_t integer, tenth;  // as in the raw file
        int x8, z4;              // after packing
    };
    // Packing limits a coordinate to 127.5, so 200.0 becomes 127.5 * 8 = 1020 and 127.5 * 4 = 510.
    // 2.95 is cut to 2.9, then 23.2 eighths to 23 and 11.6 quarters to 11, while 2.99 goes up to
    // 3. Without a point, as in "12", just the first digit counts. For -0.5 the tenth carries the
    // sign, since a whole part of 0 cannot.
    const Case cases[] = {
        {"200.0", 200, 0, 1020, 510}, {"-3.5", -3, 5, -28, -14},  {"2.99", 3, 0, 24, 12},
        {"2.95", 2, 9, 23, 11},       {"12", 1, 0, 8, 4},         {"-0.5", 0, -5, -4, -2},
        {"-127.5", -127, 5, -1020, -510}, {"0.3", 0, 3, 2, 1},    {"-2.999", -3, 0, -24, -12},
    };
    std::vector<DxfFace> faces;
    for (const Case& c : cases)
        faces.push_back(Face(c.text, "0.0", c.text, "1.0", "0.0", "0.0", "0.0", "1.0", "0.0"));
    WriteFile("data.dxf", DxfFile(faces));
    RunDxf2Mesh();
    std::vector<uint8_t> raw = ReadFile("Raw3d.3d");
    std::vector<uint8_t> poly = ReadFile("Datap_.3d");
    std::vector<uint8_t> vertices = ReadFile("Datav_.3d");
    ASSERT_EQ(raw.size(), std::size(cases) * RAW_RECORD_SIZE);
    for (size_t f = 0; f < std::size(cases); ++f) {
        const Case& c = cases[f];
        EXPECT_EQ(RawValue(raw, f, 0, 0, 0), c.integer) << c.text;
        EXPECT_EQ(RawValue(raw, f, 0, 0, 1), c.tenth) << c.text;
        // The first corner has to be looked up through its index: faces share vertices, so its
        // place in Datav_.3d is not simply 3 * f.
        uint16_t index = GetU16(poly.data() + POLY_HEADER_SIZE + f * POLY_RECORD_SIZE);
        ASSERT_LT(index * 4u, vertices.size());
        VertexFields v = UnpackVertex(GetU32(vertices.data() + index * 4));
        EXPECT_EQ(v.x8, c.x8) << c.text;
        EXPECT_EQ(v.y8, 0) << c.text;
        EXPECT_EQ(v.z4, c.z4) << c.text;
    }
}

TEST(DxfNumbers, IntegerPlacesAndLookAhead)
{
    struct Case {
        const char* text;
        int integer, tenth;
        char next;  // where reading stops
    };
    // Three whole digits are kept of 1234.5, which gives 123 and tenth 5. A longer run such as
    // 123456.0 keeps its first digit alone, yet reading still ends at the space after the number.
    const Case cases[] = {
        {"  \r\n7.25 x", 7, 2, ' '}, {"34.5\r\n", 34, 5, '\r'}, {"123.4 ", 123, 4, ' '},
        {"1234.5 ", 123, 5, ' '},    {"-45.0 ", -45, 0, ' '},    {".7 ", 0, 7, ' '},
        {"123456.0 ", 1, 0, ' '},    {"5", 5, 0, '\0'},          {"1.99", 2, 0, '\0'},
    };
    for (const Case& c : cases) {
        DxfText text = {c.text, static_cast<uint32_t>(std::strlen(c.text)), 0};
        DxfNumber n = ReadNumber(&text);
        EXPECT_EQ(n.integer, c.integer) << c.text;
        EXPECT_EQ(n.tenth, c.tenth) << c.text;
        char next = text.position < text.length ? c.text[text.position] : '\0';
        EXPECT_EQ(next, c.next) << c.text;
    }
}

// A match must not be followed by a digit, or FACE10 would be found inside FACE100. A following
// letter is accepted: FACE10x starts at 8 and leaves the position at 8 + 6 = 14. The last word
// starts at 16 and gives 22, and a failed search leaves the position there.
TEST(DxfNumbers, SearchSkipsWordsFollowedByDigits)
{
    const char* data = "FACE100 FACE10x FACE10";
    DxfText text = {data, static_cast<uint32_t>(std::strlen(data)), 0};
    ASSERT_TRUE(FindWord(&text, "FACE10"));
    EXPECT_EQ(text.position, 14u);
    ASSERT_TRUE(FindWord(&text, "FACE10"));
    EXPECT_EQ(text.position, 22u);
    EXPECT_FALSE(FindWord(&text, "FACE10"));
    EXPECT_EQ(text.position, 22u);
}

// A swap of two corner numbers is applied, but the rotations 2 3 1 and 3 1 2 keep the corners as
// read; a rotation does not change the direction in which a triangle is wound.
TEST_F(Dxf2Mesh, CornerNumbersReorderTheCorners)
{
    struct Case {
        int number[3];
        int order[3];  // which read corner lands in each place
    };
    const Case cases[] = {
        {{1, 3, 2}, {0, 2, 1}}, {{2, 1, 3}, {1, 0, 2}}, {{3, 2, 1}, {2, 1, 0}},
        {{2, 3, 1}, {0, 1, 2}}, {{3, 1, 2}, {0, 1, 2}}, {{1, 2, 3}, {0, 1, 2}},
    };
    std::vector<DxfFace> faces;
    for (const Case& c : cases) {
        // The x values 1, 2 and 3 identify the corners, so a raw whole number of order + 1 shows
        // which one landed in a place.
        DxfFace face = Face("1.0", "0.0", "0.0", "2.0", "0.0", "0.0", "3.0", "0.0", "0.0");
        std::copy(c.number, c.number + 3, face.number);
        faces.push_back(face);
    }
    WriteFile("data.dxf", DxfFile(faces));
    RunDxf2Mesh();
    std::vector<uint8_t> raw = ReadFile("Raw3d.3d");
    ASSERT_EQ(raw.size(), std::size(cases) * RAW_RECORD_SIZE);
    for (size_t f = 0; f < std::size(cases); ++f)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(RawValue(raw, f, k, 0, 0), cases[f].order[k] + 1) << "face " << f << " corner " << k;
}

// A POLYLINE without any face label still counts as success, and the search stops at FACE01.
TEST_F(Dxf2Mesh, NoFacesGivesEmptyFilesAndAHeader)
{
    WriteFile("data.dxf", DxfFile({}));
    EXPECT_EQ(RunDxf2Mesh(), 0);
    EXPECT_EQ(console, std::string(INTRO) + "FACE01\n\rConversion Complete\n\r");
    // ReadFile also returns nothing for a missing file, so the size alone would not show that the
    // file was made.
    EXPECT_TRUE(Exists("Raw3d.3d"));
    EXPECT_EQ(ReadFile("Raw3d.3d").size(), 0u);
    EXPECT_TRUE(Exists("Datav_.3d"));
    EXPECT_EQ(ReadFile("Datav_.3d").size(), 0u);
    std::vector<uint8_t> poly = ReadFile("Datap_.3d");
    ASSERT_EQ(poly.size(), POLY_HEADER_SIZE);
    EXPECT_EQ(GetU32(poly.data()), 0u);
}

// Each failure prints its reason and writes nothing.
TEST_F(Dxf2Mesh, FailuresWriteNoFile)
{
    std::string good = DxfFile({Face("0.0", "0.0", "0.0", "1.0", "0.0", "0.0", "0.0", "1.0", "0.0"),
                                Face("1.0", "0.0", "0.0", "1.0", "1.0", "0.0", "0.0", "1.0", "0.0")});
    std::string noCode = good;
    // Takes out the last 73 code line, five bytes with its CR LF, and leaves its value line. The
    // code is then missing in the second face, which is why the message ends in 02.
    noCode.erase(noCode.rfind(" 73\r\n"), 5);
    std::string noLabel = DxfFile({Face("0.0", "0.0", "0.0", "1.0", "0.0", "0.0", "0.0", "1.0", "0.0")});
    // The last FACE01 is the label of the face record; those of the header and corner vertices
    // stay.
    noLabel.replace(noLabel.rfind("FACE01"), 6, "OTHER1");
    std::string noPolyline = good;
    noPolyline.replace(noPolyline.find("POLYLINE"), 8, "POLYGONS");
    struct Case {
        const char* name;
        const std::string* text;  // null: no data.dxf
        const char* message;
    };
    const std::string tooLong = good + std::string(350001 - good.size(), ' ');
    const Case cases[] = {
        {"missing group code", &noCode, "RACE02"},
        {"missing label", &noLabel, "Cant find any FACE# except first one\n\rFACE01"},
        {"no polyline", &noPolyline, "data.dxf holds no POLYLINE\n\r"},
        {"no file", nullptr, "Cannot open data.dxf\n\r"},
        {"too long", &tooLong, "data.dxf is larger than 350000 bytes\n\r"},
    };
    for (const Case& c : cases) {
        console.clear();
        std::remove("data.dxf");
        if (c.text)
            WriteFile("data.dxf", *c.text);
        EXPECT_EQ(RunDxf2Mesh(), 1) << c.name;
        EXPECT_EQ(console, std::string(INTRO) + c.message + FAILED) << c.name;
        EXPECT_EQ(Files(), c.text ? 1 : 0) << c.name;
    }
    // Exactly at the limit still converts.
    WriteFile("data.dxf", good + std::string(350000 - good.size(), ' '));
    RunDxf2Mesh();
    EXPECT_EQ(ReadFile("Datap_.3d").size(), 80u);
}

// The three files are one conversion: when one of them cannot be written,
// the old three stay as they were, and the reason stands on a line of its own.
TEST_F(Dxf2Mesh, AFailedWriteKeepsTheOldSet)
{
    const std::vector<uint8_t> oldRaw = {1, 2, 3}, oldVertices = {4, 5};
    WriteFile("Raw3d.3d", oldRaw);
    WriteFile("Datav_.3d", oldVertices);
    // A directory under this name makes one of the three writes fail, while the other two names
    // could still be written.
    std::filesystem::create_directory("Datap_.3d");
    WriteFile("data.dxf", DxfFile({Face("0.0", "0.0", "0.0", "1.0", "0.0", "0.0", "0.0", "1.0", "0.0")}));
    EXPECT_EQ(RunDxf2Mesh(), 1);
    EXPECT_EQ(console, std::string(INTRO) + "FACE02\n\rCannot write Datap_.3d: Is a directory\n\r" + FAILED);
    EXPECT_EQ(ReadFile("Raw3d.3d"), oldRaw);
    EXPECT_EQ(ReadFile("Datav_.3d"), oldVertices);
    EXPECT_EQ(Files(), 4);  // no temporary file left either
}

// Numbers of every odd shape and size in the coordinates and the corner
// numbers: the conversion reads them its way and stays within the packed fields.
TEST_F(Dxf2Mesh, ExtremeNumbersStayWithinTheFields)
{
    const char* const numbers[] = {"99999999.99", "-99999999.99", "32767.9", "-32768.0", "1e308", "-1e-308",
                                   "0.999999", "-0.05", ".", "-", "--1.5", "9.99", "-9.99", "65535", ""};
    int converted = 0;
    for (const char* number : numbers) {
        SCOPED_TRACE(number);
        console.clear();
        DxfFace face = Face(number, number, number, "1.0", number, "0.0", number, "1.0", number);
        face.number[1] = 99999;
        WriteFile("data.dxf", DxfFile({face, Face(number, "0.0", "0.0", "1.0", "1.0", "0.0", "0.0", "1.0", number)}));
        const int code = RunDxf2Mesh();
        // A number may be refused as long as the failure is printed. Outputs of an earlier number
        // may still be in the directory, so the checks below must not run on them.
        if (code != 0) {
            EXPECT_NE(console.find(FAILED), std::string::npos) << console;
            continue;
        }
        ++converted;
        const std::vector<uint8_t> vertices = ReadFile("Datav_.3d");
        const std::vector<uint8_t> poly = ReadFile("Datap_.3d");
        ASSERT_EQ(poly.size(), POLY_HEADER_SIZE + 2 * POLY_RECORD_SIZE);
        ASSERT_EQ(vertices.size(), GetU16(poly.data() + 2) * PACKED_VERTEX_SIZE);
        for (size_t at = 0; at < vertices.size(); at += PACKED_VERTEX_SIZE) {
            const VertexFields v = UnpackVertex(GetU32(vertices.data() + at));
            EXPECT_LE(std::abs(v.x8), PACK_XY_LIMIT);
            EXPECT_LE(std::abs(v.y8), PACK_XY_LIMIT);
            EXPECT_LE(std::abs(v.z4), PACK_Z_LIMIT);
        }
        for (int t = 0; t < 2; ++t)
            for (int k = 0; k < 3; ++k)
                EXPECT_LT(GetU16(poly.data() + POLY_HEADER_SIZE + t * POLY_RECORD_SIZE + 2 * k), GetU16(poly.data() + 2));
    }
    EXPECT_GE(converted, 10);  // the reading takes almost anything as some number
}

TEST_F(Dxf2Mesh, MoreThan999FacesAreRefused)
{
    // Compact faces: the label five times, the codes it needs and nothing else.
    std::string text = "POLYLINE\n";
    for (int n = 1; n <= 1000; ++n) {
        std::string label = "FACE" + std::string(n < 10 ? "0" : "") + std::to_string(n) + "\n";
        std::string corner = label + "10\n" + std::to_string(n % 100) + ".0\n20\n0.0\n30\n0.0\n";
        text += label + corner + label + "10\n0.0\n20\n1.0\n30\n0.0\n" + label +
                "10\n0.0\n20\n0.0\n30\n1.0\n" + label + "71\n1\n72\n2\n73\n3\n";
    }
    // The text has to fit the size limit, or the run would be refused for its length before the
    // number of faces mattered. Bare LF line ends and n % 100 keep it short.
    ASSERT_LE(text.size(), 350000u);
    WriteFile("data.dxf", text);
    RunDxf2Mesh();
    EXPECT_EQ(console, std::string(INTRO) + "data.dxf has more than 999 faces\n\r" + FAILED);
    EXPECT_EQ(Files(), 1);

    // The same mesh without its last face converts whole.
    console.clear();
    // Cuts at the first label of face 1000, which then is the missing label that ends a good run.
    WriteFile("data.dxf", text.substr(0, text.find("FACE1000")));
    RunDxf2Mesh();
    EXPECT_EQ(console, std::string(INTRO) + "FACE1000\n\rConversion Complete\n\r");
    EXPECT_EQ(ReadFile("Datap_.3d").size(), POLY_HEADER_SIZE + 999 * POLY_RECORD_SIZE);
}

}  // namespace
