/*
 * Formats each message as one prefixed line on the caller's stream, passing texts as arguments so
 * that percent signs print literally.
 */
#include "messages.h"

namespace tessel::songmerge {

void PrintMessage(FILE* out, const char* text) { fprintf(out, "songmerge:  %s\n", text); }

void PrintMessage(FILE* out, const char* text, const char* name) {
    // The first character is read unconditionally, so name may be empty but not null.
    if (name[0] == '\0') {
        PrintMessage(out, text);
        return;
    }
    fprintf(out, "songmerge:  %s:  %s\n", text, name);
}

void PrintMessage(FILE* out, const char* text, const char* name, const char* reason) {
    fprintf(out, "songmerge:  %s:  %s:  %s\n", text, name, reason);
}

void PrintMessage(FILE* out, const char* text, int number) { fprintf(out, "songmerge:  %s:  %d\n", text, number); }

}  // namespace tessel::songmerge
