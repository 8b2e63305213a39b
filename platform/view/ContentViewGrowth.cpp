#include <QTimer>
#include <algorithm>

#include "platform/view/ContentViewPrivate.h"

namespace {

// How often a growing content is looked at: text arriving shows within this, and the end of a
// decoding is seen within a frame. A look costs a size read while nothing came.
constexpr int kGrowthPollMs = 16;

}  // namespace

void ContentViewPrivate::followGrowth(bool mayGrow, std::uint64_t begun) {
    if (!mayGrow) {
        if (m_growthPoll) m_growthPoll->stop();
        return;
    }
    m_polledSize = begun;
    if (!m_growthPoll) {
        m_growthPoll = new QTimer(q);
        QObject::connect(m_growthPoll, &QTimer::timeout, q, [this] { pollGrowth(); });
    }
    m_growthPoll->start(kGrowthPollMs);
}

void ContentViewPrivate::pollGrowth() {
    // Asked before the size, so that the size read after it has ended is the last.
    const bool mayGrow = m_content->MayGrow();
    const std::uint64_t size = m_content->Size();
    if (size != m_polledSize || !mayGrow) {
        m_polledSize = size;
        takeInGrowth();
    }
    // Only the answer asked before the size may end the looks: one that came after it may tell
    // of an end reached since, whose last bytes the next look takes in.
    if (!mayGrow || m_document->Edited()) m_growthPoll->stop();
}
