// Pushes and pops what the input says against a std::deque model and checks that the ring
// buffer holds the same bytes in the same order, takes exactly what its cap lets in, and never
// makes more storage than its cap.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "platform/inet/RingBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::size_t cap = 1 + ((std::size_t{data[0]} << 8 | data[1]) % 4096);
    const std::size_t initial = data[2] * 4u;
    RingBuffer buffer(initial, cap);
    std::deque<char> model;
    char next = 0;  // the bytes pushed count up, so that any mix-up shows
    std::vector<char> out;
    for (std::size_t i = 3; i + 1 < size; i += 2) {
        const std::size_t count = std::size_t{data[i + 1]} * (data[i] & 0x0f);
        if (data[i] & 0x80) {
            out.resize(count);
            const std::size_t n = buffer.Pop(out.data(), count);
            if (n != std::min(count, model.size())) std::abort();
            for (std::size_t k = 0; k < n; ++k) {
                if (out[k] != model.front()) std::abort();
                model.pop_front();
            }
        } else {
            std::string chunk(count, '\0');
            for (char& c : chunk) c = next++;
            const std::size_t taken = buffer.Push(chunk.data(), chunk.size());
            if (taken != std::min(count, cap - model.size())) std::abort();
            model.insert(model.end(), chunk.begin(), chunk.begin() + static_cast<long>(taken));
        }
        if (buffer.Size() != model.size() || buffer.Empty() != model.empty()) std::abort();
        if (buffer.Capacity() > cap || buffer.Capacity() < buffer.Size()) std::abort();
    }
    return 0;
}
