#pragma once

#include "platform/view/ContentFinder.h"

// The program's texts for find and go to line in its content box, from the string table.
ContentFinder::Texts FindTexts();
