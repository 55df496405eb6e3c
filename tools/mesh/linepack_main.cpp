/*
 * Starts linepack by passing DosToolMain the arguments, the usage text, the 10 MB block size and
 * ClearLineWork as the work.
 */
#include "dos_frame.h"
#include "linepack.h"

namespace {

const char usage[] =
    "Usage:  linepack\n"
    "\n"
    "Prepares its work memory; it reads and writes no file.\n";

}  // namespace

int main(int argc, char** argv)
{
    tessel::mesh::DosToolMain(argc, argv, usage, tessel::mesh::BLOCK_10_MEGS, "Unable to allocate 10 megs of memory.\n$",
                              tessel::mesh::ClearLineWork);
}
