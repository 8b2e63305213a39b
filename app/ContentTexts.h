#pragma once

#include "platform/view/ContentView.h"

// The program's texts for the entries it adds to its content box's menu, from the string table.
ContentView::Texts ContentTexts();
