#pragma once

#include <cstddef>
#include <cstdint>

struct FullRead {
    std::size_t done = 0;
    bool failed = false;  // a read failed; done is what came before it
};

// Up to count bytes of fd at offset, through interrupted reads: fewer only at the file's end or
// where a read failed.
FullRead ReadFullyAt(int fd, void* out, std::size_t count, std::uint64_t offset);
