/*
 * Settles a tool's command line before it does any work: no argument lets it run, a help word
 * counts only when alone, and anything else is refused.
 */
#include "arguments.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace tessel::mesh {

int CheckToolArguments(int argc, char** argv, const char* usage)
{
    if (argc < 2)
        return -1;
    for (const char* help : {"-?", "/?", "-h", "--help"}) {
        if (argc == 2 && std::strcmp(argv[1], help) == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
    }
    std::fprintf(stderr, "%s: unrecognized argument: %s (it takes none; --help tells more)\n", argv[0], argv[1]);
    return 1;
}

}  // namespace tessel::mesh
