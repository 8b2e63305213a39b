#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/text/Content.h"

// A content filled while it is shown: one thread appends the bytes of a stream as they come,
// any thread reads the bytes appended so far. Bytes after the first NUL are never shown: they
// are counted, not kept, so a stream past its NUL ends at the same bound as any other.
class GrowingContent : public Content {
public:
    enum class Stop { none, tooBig };

    // The writer's side, on one thread. Append takes the bytes that came and returns whether
    // more may come: false once a bound is met, with StopReason() too big; what fitted was
    // kept. Finish says no more bytes come.
    virtual bool Append(const char* data, std::size_t count) = 0;
    virtual void Finish() = 0;
    virtual Stop StopReason() const = 0;
    // Every byte taken, those past the first NUL included (what a message counts).
    virtual std::uint64_t Taken() const = 0;
};
