#include "meshdump.h"

int main()
{
    return tessel::mesh::DumpMesh();
}
