/*
 * Runs the mesh listing unless CheckToolArguments already settles the outcome; its codes from 0 up
 * end the program, a negative one continues.
 */
#include "arguments.h"
#include "meshdump.h"

namespace {

const char usage[] =
    "Usage:  meshdump\n"
    "\n"
    "Lists data.3d and aniv.3d in the current directory, headed by header.out,\n"
    "with smooth vertex normals as detailer.txt.\n";

}  // namespace

int main(int argc, char** argv)
{
    if (int code = tessel::mesh::CheckToolArguments(argc, argv, usage); code >= 0)
        return code;
    return tessel::mesh::DumpMesh();
}
