/*
 * Starts the shade byte tool by passing DosToolMain the arguments, the usage text, the 5 MB block
 * size and ShadeMesh.
 */
#include "dos_frame.h"
#include "meshshade.h"

namespace {

const char usage[] =
    "Usage:  meshshade\n"
    "\n"
    "Appends one zero shade byte per vertex to DataP001.3d in the current directory.\n";

}  // namespace

int main(int argc, char** argv)
{
    tessel::mesh::DosToolMain(argc, argv, usage, tessel::mesh::BLOCK_5_MEGS, "Unable to allocate 5 megs of memory.\n$",
                              tessel::mesh::ShadeMesh);
}
