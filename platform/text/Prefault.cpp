#include "platform/text/Prefault.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "platform/text/Cores.h"

namespace {

constexpr std::size_t kPageBytes = 4096;
// Below this, faulting in the pages costs less than starting threads would.
constexpr std::size_t kLeastBytes = std::size_t{64} << 20;
constexpr unsigned kMostThreads = 4;

void touch(char* data, std::size_t size) {
    volatile char* bytes = data;
    for (std::size_t i = 0; i < size; i += kPageBytes) bytes[i] = 0;
}

}  // namespace

void PrefaultInParallel(char* data, std::size_t size) {
    const unsigned threads = std::min(UsableCores(), kMostThreads);
    if (size < kLeastBytes || threads < 2) return;
    const std::size_t stretch = (size / threads + kPageBytes - 1) / kPageBytes * kPageBytes;
    std::vector<std::thread> helpers;
    std::size_t from = stretch;  // the first stretch is the caller's
    try {
        for (; from < size; from += stretch) {
            helpers.emplace_back(touch, data + from, std::min(stretch, size - from));
        }
    } catch (...) {
        // A thread that cannot be had leaves the rest to the caller.
        touch(data + from, size - from);
    }
    touch(data, std::min(stretch, size));
    for (std::thread& helper : helpers) helper.join();
}
