#pragma once

#include <atomic>
#include <cstdint>

#include "platform/text/Content.h"
#include "platform/text/SearchPattern.h"

// What a search is told and what it tells while it runs. Owned by whoever starts the search and
// shared with the thread that runs it: the flag is set from outside, the counts from inside.
struct SearchControl {
    std::atomic<bool> cancel{false};
    std::atomic<std::uint64_t> searched{0};  // bytes looked through so far
    std::atomic<std::uint64_t> total{0};     // bytes a search without a match looks through
};

struct SearchResult {
    enum class Outcome { Found, NotFound, Cancelled };
    Outcome outcome = Outcome::NotFound;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool wrapped = false;  // found only after going round the end
};

// Finds a pattern in a text, from a position forward (the first match that starts at or after
// it) or backward (the last match that starts before it), going round the end once. The text
// ends at its first NUL; going backward, one before the position is taken to have been seen by
// whoever chose the position, and is not looked for. Blocks are searched on as many threads as the
// machine has cores, and the match kept is the first in the order of the search, whichever thread
// found it. Runs on the caller's thread, which should not be the window's; text and pattern are
// borrowed.
SearchResult FindInText(const Content& text, const SearchPattern& pattern, std::uint64_t from,
                        bool backward, SearchControl& control);
