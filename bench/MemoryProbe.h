#pragma once

#include <cstdint>
#include <fstream>
#include <string>

// Peak resident memory since construction, from the kernel's own accounting: the peak is
// reset on construction, so each probe sees only what happened after it.
class MemoryProbe {
public:
    MemoryProbe() {
        std::ofstream("/proc/self/clear_refs") << "5";
        m_start = readKiB("VmRSS:");
    }

    // Bytes by which the peak exceeded the resident size at construction.
    std::uint64_t peakGrowth() const {
        const std::uint64_t peak = readKiB("VmHWM:");
        return peak > m_start ? (peak - m_start) * 1024 : 0;
    }

    // Bytes by which the resident size now exceeds the one at construction.
    std::uint64_t currentGrowth() const {
        const std::uint64_t now = readKiB("VmRSS:");
        return now > m_start ? (now - m_start) * 1024 : 0;
    }

private:
    static std::uint64_t readKiB(const std::string& key) {
        std::ifstream status("/proc/self/status");
        std::string word;
        while (status >> word) {
            if (word == key) {
                std::uint64_t kib = 0;
                status >> kib;
                return kib;
            }
        }
        return 0;
    }

    std::uint64_t m_start = 0;
};
