/*
 * Starts the DXF conversion by passing DosToolMain the arguments, the usage text, the 5 MB block
 * size, the allocation failure message and ConvertDxf.
 */
#include "dos_frame.h"
#include "dxf2mesh.h"

namespace {

const char usage[] =
    "Usage:  dxf2mesh\n"
    "\n"
    "Converts data.dxf in the current directory into Raw3d.3d, Datav_.3d and\n"
    "Datap_.3d; the three are replaced together or not at all.\n";

}  // namespace

int main(int argc, char** argv)
{
    tessel::mesh::DosToolMain(argc, argv, usage, tessel::mesh::BLOCK_5_MEGS, "Unable to allocate 5 megs of memory.\n$",
                              tessel::mesh::ConvertDxf);
}
