#pragma once

#include <string>
#include <string_view>

// The last component of a path, found the way the original path functions find it: the text
// after the last '/' that is followed by something other than '/'. A path that ends in '/'
// keeps that component's trailing slash ("/docs/" gives "docs/"); "/" gives "/".
std::string_view FindFileName(std::string_view path);

// True when the name starts with a URL scheme of two or more characters followed by "://".
bool HasUrlScheme(std::string_view name);

// Resolves name against cwd without touching the file system: "." and ".." are folded and
// repeated slashes merged. Returns an empty text when name is empty or cwd is not absolute.
std::string ResolveLexically(std::string_view cwd, std::string_view name);
