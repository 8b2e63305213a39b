#pragma once

#include <cstdint>

class ContentView;

// The content box as a screen reader reads it: an editable text whose offsets count Qt's
// characters (UTF-16 units of the text as copied), as Qt's accessibility contract says.
// Installs the factory that gives each box its interface; once is enough.
void InstallContentViewAccessible();

// The offset a screen reader knows a byte position by.
int AccessibleOffset(const ContentView& view, std::uint64_t position);
