// meshdump: lists the mesh of "data.3d" and "aniv.3d" with smooth vertex normals as
// "detailer.txt", headed by the text of "header.out"; the outcome is shown in one
// message box. Returns the exit code: 0 when the listing was written, 1 otherwise.
#pragma once

namespace tessel::mesh {

constexpr int DUMP_MAX_TRIANGLES = 1875;
constexpr int DUMP_MAX_VERTICES = 2000;
constexpr unsigned DUMP_WORK_SIZE = 1000000;

int DumpMesh();

}  // namespace tessel::mesh
