// The mesh tools work on fixed file names and take no arguments.
#pragma once

namespace tessel::mesh {

// -?, /?, -h and --help print the usage and give exit code 0; any other
// argument is named and refused with exit code 1. -1: no arguments, run.
int CheckToolArguments(int argc, char** argv, const char* usage);

}  // namespace tessel::mesh
