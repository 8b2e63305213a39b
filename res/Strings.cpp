#include "res/Strings.h"

#include "res/Resource.h"

namespace {

struct StringResource {
    unsigned id;
    const char* text;
};

// The program's string table. It holds no application title, so the application name stays
// the program file's name.
constexpr StringResource kStrings[] = {
    {IDS_ABOUTBOX, "&About Ambrik..."},
};

}  // namespace

std::string LoadResString(unsigned id) {
    for (const StringResource& entry : kStrings) {
        if (entry.id == id) return entry.text;
    }
    return {};
}
