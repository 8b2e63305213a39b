#pragma once

#include <string>
#include <string_view>

// The text of string resource id, or an empty text when the string table has none.
std::string LoadResString(unsigned id);

// The text of string resource id with "%1" and "%2" replaced by the arguments, as data.
std::string FormatResString(unsigned id, std::string_view arg1, std::string_view arg2 = {});
