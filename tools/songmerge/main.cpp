#include <clocale>
#include <cstdio>

#include "driver.h"

int main(int argc, char** argv) {
    // Only to learn whether the terminal speaks UTF-8 (for the banner's rule).
    setlocale(LC_CTYPE, "");
    return tessel::songmerge::RunSongMerge(argc, argv, stdout);
}
