#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/text/Content.h"

// What one part of a stripe of a content holds, counted on its own, without knowing the lines
// before it.
struct StripeTally {
    enum class Ending {
        Full,         // the part was counted whole
        Nul,          // a NUL stands at pos + size
        StopByte,     // the content's stop byte stands at pos + size
        ReadStopped,  // reading gave nothing more at pos + size
    };

    std::uint64_t pos = 0;   // where the part starts
    std::uint64_t size = 0;  // the bytes counted, up to its end or to what ended it
    Ending ending = Ending::Full;
    std::uint64_t lines = 0;       // line breaks in those bytes
    std::uint64_t firstBreak = 0;  // where the first of them is, when there is one
    std::uint64_t lineStart = 0;   // where the line after the last of them starts, likewise
    // The longest line measured from the part's start: exact, from 64 bytes up, for every line
    // but the first, which began before the part and is measured from firstBreak.
    std::uint64_t longest = 0;
    std::exception_ptr failure;  // reading or counting threw: nothing else holds
};

// Reads the stripes of [from, to) on as many threads as the process has cores, the caller's
// among them, counts each in parts of partBytes, and hands the parts' tallies to a join function
// in order. Whichever thread finishes the stripe that comes next in order joins it, and what
// follows it that is ready: no thread waits on another to be handed its parts, and a read that
// stalls holds back only the parts after it. A stripe is read only a bounded distance ahead of
// the part joined last. Once the stop flag is set, no stripe is started and no part is joined.
class StripeReader {
public:
    // Each read takes this many parts: fewer, larger reads cost less.
    static constexpr std::uint64_t kPartsPerStripe = 4;

    // Takes the next part in order; false to take no more. Called on any of the reader's
    // threads, never on two at once.
    using Join = std::function<bool(StripeTally&&)>;

    // content and stop are borrowed and must outlive the reader.
    StripeReader(const Content& content, std::uint64_t from, std::uint64_t to,
                 std::uint64_t partBytes, const std::atomic<bool>& stop);
    ~StripeReader() = default;
    StripeReader(const StripeReader&) = delete;
    StripeReader& operator=(const StripeReader&) = delete;

    // Reads and joins every part, or up to where join said no or the stop flag was set, then
    // returns once the helpers' threads have ended. Rethrows what join threw. Called once.
    void Run(const Join& join);

private:
    // Reads the stripe at pos and counts its parts into parts, which has room for all of them.
    void count(std::uint64_t pos, char* buffer, StripeTally* parts) const;
    bool canTake() const;
    // Reads and counts stripes until none is left to take; the share of one thread.
    void work(char* buffer);
    // Joins the parts that are ready in order, unless another thread is joining; called and
    // returning with the lock held.
    void joinReady(std::unique_lock<std::mutex>& lock);
    void help();

    const Content& m_content;
    const std::uint64_t m_from;
    const std::uint64_t m_to;
    const std::uint64_t m_partBytes;
    const std::uint64_t m_stripes;
    const std::uint64_t m_parts;
    const std::atomic<bool>& m_stop;
    const Join* m_join = nullptr;  // Run's, while it runs

    std::mutex m_mutex;  // guards what follows
    std::condition_variable m_changed;
    std::uint64_t m_next = 0;    // the next stripe to read
    std::uint64_t m_handed = 0;  // the next part to join
    std::vector<StripeTally> m_ring;
    std::vector<bool> m_ready;
    unsigned m_waiting = 0;  // threads waiting on m_changed for room ahead
    bool m_joining = false;  // a thread is in joinReady
    bool m_quit = false;     // join said no, threw, or the stop flag was seen
    std::exception_ptr m_joinFailure;
};
