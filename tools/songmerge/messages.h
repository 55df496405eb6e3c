// The tool's one message form: "songmerge:  text", optionally ":  detail", line end.
#pragma once

#include <cstdio>

namespace tessel::songmerge {

void PrintMessage(FILE* out, const char* text);
// The name is left out when it is empty.
void PrintMessage(FILE* out, const char* text, const char* name);
void PrintMessage(FILE* out, const char* text, int number);
// A name and why: "songmerge:  text:  name:  reason".
void PrintMessage(FILE* out, const char* text, const char* name, const char* reason);

}  // namespace tessel::songmerge
