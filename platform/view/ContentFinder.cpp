#include "platform/view/ContentFinder.h"

#include <QException>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>
#include <algorithm>
#include <exception>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "platform/text/TextDecoder.h"
#include "platform/view/ContentView.h"
#include "platform/view/ContentViewPrivate.h"

namespace {

// Highlights look this far around the screen for the lines it cuts.
constexpr std::uint64_t kHighlightMarginBytes = 4096;
// The caret's column is counted in characters this far into a line, in bytes beyond.
constexpr std::uint64_t kColumnCharactersBytes = 64 * 1024;

// Where window's last whole character ends, none before head.
std::size_t completeCharacters(const std::string& window, std::size_t head) {
    std::size_t lead = window.size();
    for (int back = 0; back < 4 && lead > head; ++back) {
        --lead;
        const auto c = static_cast<unsigned char>(window[lead]);
        if (!text_decoder::StartsCharacter(c)) continue;
        const std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return lead + length <= window.size() ? window.size() : lead;
    }
    return window.size();
}

enum class Command { None, OpenBar, FindNext, FindPrevious, GoToLine };

Command commandOf(const QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_F && mods == Qt::ControlModifier) return Command::OpenBar;
    if (event->key() == Qt::Key_G && mods == Qt::ControlModifier) return Command::GoToLine;
    if (event->key() == Qt::Key_F3 && mods == Qt::NoModifier) return Command::FindNext;
    if (event->key() == Qt::Key_F3 && mods == Qt::ShiftModifier) return Command::FindPrevious;
    return Command::None;
}

}  // namespace

ContentFinder::ContentFinder(ContentView* view, const Texts& texts)
    : QObject(view), m_view(view), m_texts(texts) {
    view->installEventFilter(this);
    m_progress.setInterval(kProgressIntervalMs);
    connect(&m_progress, &QTimer::timeout, this, &ContentFinder::showProgress);
    m_highlights.setSingleShot(true);
    m_highlights.setInterval(0);
    connect(&m_highlights, &QTimer::timeout, this, &ContentFinder::refreshHighlights);
    connect(view, &ContentView::aboutToShowMenu, this, &ContentFinder::addMenuEntries);
    connect(view, &ContentView::cursorPositionChanged, this, [this] {
        // An edit ends the search under way: its offsets are the text's before the edit.
        if (m_control && m_view &&
            ContentViewPrivate::get(*m_view).offsetsRevision() != m_searchRevision) {
            cancelSearch();
            if (m_bar) m_bar->SetStatus({});
        }
        showPosition();
        scheduleHighlights();
    });
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        scheduleHighlights();
        showTopLine();
    });
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            &ContentFinder::scheduleHighlights);
}

ContentFinder::~ContentFinder() {
    cancelSearch();
    for (auto& [generation, search] : m_searches) search.thread.join();
}

bool ContentFinder::eventFilter(QObject* watched, QEvent* event) {
    // The type first: the box's own teardown sends events while it is only a QWidget any more,
    // and comparing with the guarded pointer would treat it as the box.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    if (watched != m_view) return false;
    const Command command = commandOf(static_cast<QKeyEvent*>(event));
    if (command == Command::None) return false;
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();  // ours, before any shortcut of the window
        return true;
    }
    switch (command) {
        case Command::OpenBar:
            OpenBar();
            break;
        case Command::FindNext:
        case Command::FindPrevious:
            if (m_bar && !m_bar->Query().text.empty()) {
                Find(command == Command::FindPrevious);
            } else {
                OpenBar();
            }
            break;
        case Command::GoToLine:
            AskForLine();
            break;
        case Command::None:
            break;
    }
    return true;
}

void ContentFinder::OpenBar() {
    if (!m_view) return;
    if (!m_bar) {
        m_bar = new FindBar(m_texts.bar);
        connect(m_bar, &FindBar::findRequested, this, &ContentFinder::Find);
        connect(m_bar, &FindBar::closeRequested, this, &ContentFinder::CloseBar);
        connect(m_bar, &FindBar::goToLineRequested, this, &ContentFinder::AskForLine);
        connect(m_bar, &FindBar::queryEdited, this, &ContentFinder::queryEdited);
        ContentViewPrivate::get(*m_view).setBottomPanel(m_bar);
    }
    m_bar->show();
    m_bar->FocusField();
    showPosition();
    scheduleHighlights();
}

void ContentFinder::CloseBar() {
    cancelSearch();
    if (m_bar) {
        m_bar->SetStatus({});
        m_bar->hide();
    }
    if (m_view) {
        ContentViewPrivate::get(*m_view).setHighlights({});
        m_view->setFocus(Qt::OtherFocusReason);
    }
}

void ContentFinder::queryEdited() {
    // Typing a new string cancels the search under way.
    cancelSearch();
    m_queryEdited = true;
    m_pattern.reset();
    if (m_bar) m_bar->SetStatus({});
    scheduleHighlights();
}

void ContentFinder::Find(bool backward) {
    if (!m_view || !m_bar) return;
    const SearchQuery query = m_bar->Query();
    if (query.text.empty()) return;
    if (!m_pattern) m_pattern = std::make_shared<SearchPattern>(query);
    if (!m_pattern->Ok()) {
        m_bar->SetStatus(m_texts.refused.arg(QString::fromStdString(m_pattern->Error())));
        return;
    }
    cancelSearch();
    // A new string is looked for from the selection's start, so that what is selected can be
    // the first match; the same string again from past it.
    const std::uint64_t from =
        backward || m_queryEdited ? m_view->selectionStart() : m_view->selectionEnd();
    m_queryEdited = false;
    auto control = std::make_shared<SearchControl>();
    m_control = control;
    m_searchRevision = ContentViewPrivate::get(*m_view).offsetsRevision();
    const std::uint64_t generation = ++m_generation;
    // The worker owns what it reads: the snapshot, the pattern and the control are shared.
    std::shared_ptr<const Content> text = m_view->snapshot();
    std::shared_ptr<const SearchPattern> pattern = m_pattern;
    // A thread of its own rather than a pool's: its start, its flag and its join hand the
    // search over and back in ways ThreadSanitizer sees. It ends soon after a cancel.
    auto ended = std::make_shared<Ended>();
    std::thread worker([this, text, pattern, control, from, backward, ended] {
        // What the search throws is told on the window's thread, in the program's words.
        try {
            ended->result = FindInText(*text, *pattern, from, backward, *control);
        } catch (const std::bad_alloc&) {
            ended->failure = Ended::Failure::memory;
        } catch (...) {
            ended->failure = Ended::Failure::other;
        }
        ended->ended.store(true, std::memory_order_release);
        QMetaObject::invokeMethod(this, "onSearchEnded", Qt::QueuedConnection);
    });
    m_searches.emplace(generation, Search{std::move(worker), std::move(ended), backward});
    m_bar->SetStatus({});
    QTimer::singleShot(kProgressDelayMs, this, [this, generation] {
        if (generation == m_generation && m_control) {
            showProgress();
            m_progress.start();
        }
    });
}

void ContentFinder::cancelSearch() {
    if (m_control) m_control->cancel = true;
    m_control.reset();
    m_progress.stop();
    ++m_generation;
}

void ContentFinder::onSearchEnded() {
    std::vector<std::pair<std::uint64_t, Search>> done;
    for (auto it = m_searches.begin(); it != m_searches.end();) {
        if (it->second.ended->ended.load(std::memory_order_acquire)) {
            it->second.thread.join();
            done.emplace_back(it->first, std::move(it->second));
            it = m_searches.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [generation, search] : done) {
        searchDone(*search.ended, generation, search.backward);
    }
}

void ContentFinder::searchDone(const Ended& ended, std::uint64_t generation, bool backward) {
    if (generation != m_generation || !m_view || !m_bar) return;
    m_control.reset();
    m_progress.stop();
    if (ended.failure != Ended::Failure::none) {
        m_bar->SetStatus(ended.failure == Ended::Failure::memory ? m_texts.outOfMemory
                                                                 : m_texts.failed);
        return;
    }
    SearchResult result = ended.result;
    // Offsets into the text as it was: an edit since would make them select other bytes (bytes
    // that came at the end since, or lines counted, leave them good).
    if (ContentViewPrivate::get(*m_view).offsetsRevision() != m_searchRevision) {
        result.outcome = SearchResult::Outcome::Cancelled;
    }
    switch (result.outcome) {
        case SearchResult::Outcome::Found: {
            // Centred first: selecting would bring it only to the edge it lies beyond.
            m_view->scrollToPosition(result.start, true);
            m_view->setSelection(result.start, result.end);
            const QString& wrapped = backward ? m_texts.wrappedBackward : m_texts.wrappedForward;
            m_bar->SetStatus(result.wrapped ? wrapped : QString());
            break;
        }
        case SearchResult::Outcome::NotFound:
            m_bar->SetStatus(m_texts.notFound);
            break;
        case SearchResult::Outcome::Cancelled:
            m_bar->SetStatus({});
            break;
    }
    scheduleHighlights();
}

void ContentFinder::showProgress() {
    if (!m_control || !m_bar) return;
    const std::uint64_t total = std::max<std::uint64_t>(m_control->total.load(), 1);
    const std::uint64_t done = std::min(m_control->searched.load(), total);
    m_bar->SetStatus(m_texts.searching.arg(static_cast<int>(done * 100 / total)));
}

void ContentFinder::scheduleHighlights() {
    if (m_bar && m_bar->isVisible()) m_highlights.start();
}

void ContentFinder::refreshHighlights() {
    if (!m_view) return;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    // A timer's handler: nothing may leave it. A highlight that cannot be had is left out.
    try {
        if (m_bar && m_bar->isVisible() && !m_bar->Query().text.empty()) {
            if (!m_pattern) m_pattern = std::make_shared<SearchPattern>(m_bar->Query());
            if (m_pattern->Ok()) ranges = highlightsOnScreen();
        }
    } catch (const std::exception&) {
        ranges.clear();
    }
    ContentViewPrivate::get(*m_view).setHighlights(std::move(ranges));
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> ContentFinder::highlightsOnScreen() const {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    const ContentViewPrivate& view = ContentViewPrivate::get(*m_view);
    const std::shared_ptr<const Content> text = view.snapshot();
    const std::atomic<bool> never{false};
    std::string window;
    // Each row on screen on its own, with what is around the stretch shown of it: a short row
    // costs itself, a long one a few KiB, however long it is.
    for (const ScreenRows::Stretch& stretch : view.shownStretches()) {
        const std::uint64_t lo = std::max(
            stretch.row.start,
            stretch.from > kHighlightMarginBytes ? stretch.from - kHighlightMarginBytes : 0);
        const std::uint64_t hi = std::min(stretch.row.end, stretch.to + kHighlightMarginBytes);
        if (hi <= lo || stretch.to <= stretch.from) continue;
        window.resize(static_cast<std::size_t>(hi - lo));
        // A text cut under the box reads short: only what came is looked at.
        window.resize(text->ReadAt(lo, window.data(), window.size()));
        // A cut inside a long row falls between characters, so that the stretch reads as the
        // row does.
        std::size_t head = 0;
        if (lo > stretch.row.start) {
            while (head < 3 && head < window.size() &&
                   !text_decoder::StartsCharacter(static_cast<unsigned char>(window[head])))
                ++head;
        }
        std::size_t tail = window.size();
        if (lo + tail < stretch.row.end) tail = completeCharacters(window, head);
        const std::size_t from = static_cast<std::size_t>(stretch.from - lo);
        const std::size_t to = std::min(static_cast<std::size_t>(stretch.to - lo), tail);
        std::size_t at = std::max(from, head);
        while (at < to) {
            const auto found = m_pattern->Find(window.data() + head, tail - head, at - head,
                                               to - head, false, never);
            if (!found) break;
            ranges.emplace_back(lo + head + found->start, lo + head + found->end);
            at = head + found->end;
        }
    }
    return ranges;
}

void ContentFinder::showPosition() {
    if (!m_view || !m_bar || !m_bar->isVisible()) return;
    const std::uint64_t caret = m_view->cursorPosition();
    const std::uint64_t line = m_view->lineOfPosition(caret);
    const std::uint64_t start = m_view->lineStart(line).value_or(caret);
    const std::uint64_t bytes = caret >= start ? caret - start : 0;
    const std::uint64_t column =
        bytes <= kColumnCharactersBytes
            ? static_cast<std::uint64_t>(m_view->textOf(caret - bytes, caret).size())
            : bytes;
    m_bar->SetPosition(m_texts.position.arg(line + 1).arg(column + 1));
}

void ContentFinder::showTopLine() {
    if (!m_view) return;
    QScrollBar* bar = m_view->verticalScrollBar();
    if (!bar->isSliderDown()) return;
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                     QStyle::SC_ScrollBarSlider, bar);
    const std::uint64_t line = m_view->lineOfPosition(m_view->firstVisiblePosition()) + 1;
    // Beside the thumb, on the side of the text.
    QToolTip::showText(bar->mapToGlobal(QPoint(0, thumb.center().y())) - QPoint(80, 0),
                       m_texts.topLine.arg(line), bar);
}

void ContentFinder::addMenuEntries(QMenu* menu) {
    menu->addSeparator();
    QAction* find = menu->addAction(m_texts.findEntry, this, &ContentFinder::OpenBar);
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    find->setObjectName(QStringLiteral("findEntry"));
    QAction* goTo = menu->addAction(m_texts.goToLineEntry, this, &ContentFinder::AskForLine);
    goTo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    goTo->setObjectName(QStringLiteral("goToLineEntry"));
}

void ContentFinder::AskForLine() {
    if (!m_view) return;
    auto* dialog = new GoToLineDialog(m_texts.goToLine, m_view);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (m_view->isIndexed()) dialog->SetLineCount(m_view->lineCount());
    QPointer<GoToLineDialog> guard = dialog;
    connect(m_view, &ContentView::indexed, dialog, [this, guard] {
        if (guard && m_view) guard->SetLineCount(m_view->lineCount());
    });
    connect(dialog, &QDialog::accepted, this, [this, guard] {
        if (guard) GoToLine(guard->Line());
    });
    dialog->open();
}

void ContentFinder::GoToLine(std::uint64_t line) {
    if (!m_view) return;
    // Before the pass is through the count is an estimate: the seek finds the last line.
    const std::uint64_t count = m_view->isIndexed()
                                    ? std::max<std::uint64_t>(m_view->lineCount(), 1)
                                    : std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t index = std::min(std::max<std::uint64_t>(line, 1), count) - 1;
    const QPointer<ContentView> view = m_view;
    const auto go = [view](std::uint64_t start) {
        if (!view) return;
        // Centred first: a selection alone brings the target only to the screen's edge.
        view->scrollToPosition(start, true);
        view->setSelection(start, start);
        view->setFocus(Qt::OtherFocusReason);
    };
    if (const std::optional<std::uint64_t> start = m_view->lineStart(index)) return go(*start);
    ContentViewPrivate::get(*m_view).seekLine(index, go);
}
