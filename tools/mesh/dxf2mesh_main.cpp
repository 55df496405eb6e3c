#include "dos/dos.h"
#include "dos_frame.h"
#include "dxf2mesh.h"

int main()
{
    tessel::platform::DosExit(tessel::mesh::RunDosTool(
        tessel::mesh::BLOCK_5_MEGS, "Unable to allocate 5 megs of memory.\n$", tessel::mesh::ConvertDxf));
}
