#include "dos/dos.h"
#include "dos_frame.h"
#include "linepack.h"

int main()
{
    tessel::platform::DosExit(tessel::mesh::RunDosTool(
        tessel::mesh::BLOCK_10_MEGS, "Unable to allocate 10 megs of memory.\n$", tessel::mesh::ClearLineWork));
}
