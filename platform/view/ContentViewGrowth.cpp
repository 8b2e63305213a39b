#include <QTimer>
#include <algorithm>

#include "platform/view/ContentViewPrivate.h"

namespace {

// How often a growing content is looked at: text arriving shows within this.
constexpr int kGrowthPollMs = 100;

}  // namespace

void ContentViewPrivate::followGrowth() {
    if (!m_content->MayGrow()) {
        if (m_growthPoll) m_growthPoll->stop();
        return;
    }
    if (!m_growthPoll) {
        m_growthPoll = new QTimer(q);
        QObject::connect(m_growthPoll, &QTimer::timeout, q, [this] { takeInGrowth(); });
    }
    m_growthPoll->start(kGrowthPollMs);
}

void ContentViewPrivate::takeInGrowth() {
    // Asked before the size, so that the size read after it has ended is the last.
    const bool mayGrow = m_content->MayGrow();
    if (m_document->TakeInGrowth(m_content->Size())) {
        m_index->Extend();
        m_indexed = false;
        m_screen->forgetRows();
        updateScrollBars();
        q->viewport()->update();
    }
    if (!mayGrow || !m_document->EndMayMove()) m_growthPoll->stop();
}
