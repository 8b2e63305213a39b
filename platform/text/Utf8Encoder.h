#pragma once

#include <cstddef>
#include <string_view>

// UTF-16 to UTF-8 in one walk, for large pastes: ASCII goes 32 units at a time, and the walk
// ends at the first NUL, where the text ends for the box. An unpaired surrogate becomes '?',
// as the toolkit's own encoder writes it.
//
// out needs room for Utf8Room(in.size()) bytes. A text given in parts must not be cut between
// the two units of a pair.
struct Utf8Step {
    std::size_t read;     // units taken; fewer than in.size() where a NUL ended the walk
    std::size_t written;  // bytes put at out
};
Utf8Step EncodeUtf8UpToNul(std::u16string_view in, char* out);

constexpr std::size_t Utf8Room(std::size_t units) { return 3 * units; }
