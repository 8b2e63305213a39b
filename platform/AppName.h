#pragma once

#include <string>

// Full path of the running program file, as the system knows it.
std::string ExecutablePath();

// The program file's name without directory and extension: "ambrik" for /usr/bin/ambrik,
// "Other" for a copy named Other.exe.
std::string ApplicationNameFromPath(const std::string& path);

// ApplicationNameFromPath(ExecutablePath()).
std::string ApplicationName();
