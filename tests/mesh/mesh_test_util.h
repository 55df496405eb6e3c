// Shared pieces of the mesh tool tests: a private working directory, captured DOS
// console text and message boxes, small file helpers and a DXF writer in the style of
// the modelling program's export.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace meshtest {

// Runs each test in a fresh directory of its own, with the DOS console captured.
class MeshDir : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string console;  // what the tools printed, "$" ends removed

private:
    std::string dir_;
    std::string previous_;
};

std::vector<uint8_t> ReadFile(const char* name);
bool Exists(const char* name);
void WriteFile(const char* name, const std::vector<uint8_t>& bytes);
void WriteFile(const char* name, const std::string& text);
int Files();  // entries in the current directory

struct DxfFace {
    std::string corner[3][3];  // x, y, z of each corner as text
    int number[3] = {1, 2, 3};  // the 71, 72, 73 values
};

// One POLYLINE holding the faces as FACE01, FACE02, ...; each face's label stands in a
// header vertex, three corner vertices and a face record.
std::string DxfFile(const std::vector<DxfFace>& faces);

// A face with corners at the given coordinate texts.
DxfFace Face(const char* x1, const char* y1, const char* z1, const char* x2, const char* y2,
             const char* z2, const char* x3, const char* y3, const char* z3);

// Runs a DOS tool through the start-up frame with the real allocator.
int RunDxf2Mesh();
int RunMeshShade();
int RunLinePack();

}  // namespace meshtest
