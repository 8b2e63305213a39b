#pragma once

#include "platform/ui/DialogTemplate.h"

// Template 100: the About box.
extern const DialogTemplate kAboutBoxTemplate;

// Template 102: the main dialog.
extern const DialogTemplate kAmbrikDialogTemplate;
