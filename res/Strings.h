#pragma once

#include <string>

// The text of string resource id, or an empty text when the string table has none.
std::string LoadResString(unsigned id);
