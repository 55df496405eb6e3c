// What every backend's dialog carries; the backend hangs its own data on it.
#pragma once

#include "dialog/dialog.h"

namespace tessel::platform {

struct Dialog {
    const DialogTemplate* dialogTemplate;
    DialogProc proc;
    void* backendData;
};

// The control of the template with this id, or null.
const ControlTemplate* FindTemplateControl(const DialogTemplate* dialogTemplate, int id);

}  // namespace tessel::platform
