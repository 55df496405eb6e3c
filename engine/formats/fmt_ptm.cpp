#include "formats/loader.h"

namespace tessel {

// This format is not read yet: the detection table sends it here and it is refused.
int LoadPtm(void*)
{
    return ERR_NO_FORMAT;
}

}  // namespace tessel
