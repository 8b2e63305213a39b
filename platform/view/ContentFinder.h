#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "platform/text/SearchPattern.h"
#include "platform/text/TextSearch.h"
#include "platform/view/FindBar.h"
#include "platform/view/GoToLineDialog.h"

class ContentView;
class QMenu;

// Find and go to line for a content box: Ctrl+F and the menu's find entry open the find bar at
// the bottom of the box, F3 and Shift+F3 find again, Ctrl+G and the menu's entry ask for a line.
// A search runs on a worker over a snapshot of the text, which the worker owns with its pattern
// and its control; the window's thread only starts it, reads its progress and takes its result
// through a queued hand-back. While the bar is open, the matches on screen are highlighted, and
// while the scroll bar's thumb is dragged, a tip beside it says which line is at the top.
class ContentFinder : public QObject {
    Q_OBJECT

public:
    static constexpr int kProgressDelayMs = 400;
    static constexpr int kProgressIntervalMs = 100;

    // The program's texts.
    struct Texts {
        FindBar::Texts bar;
        GoToLineDialog::Texts goToLine;
        QString findEntry;        // the menu's find entry
        QString goToLineEntry;    // the menu's go to line entry
        QString notFound;         // nothing matches
        QString wrappedForward;   // found after going round the end
        QString wrappedBackward;  // found after going round the start
        QString searching;        // %1: how far the search has got, in percent
        QString refused;          // %1: why RE2 refuses the pattern
        QString position;         // %1: the caret's line, %2: its column, from 1
        QString topLine;          // %1: the line at the top of the box
        QString outOfMemory;      // a search ran out of memory
        QString failed;           // a search stopped on anything else (a read that failed)
    };

    // Works on view, which owns it.
    ContentFinder(ContentView* view, const Texts& texts);
    ~ContentFinder() override;

    void OpenBar();
    void CloseBar();
    // Finds the next match (or the previous one) of what the bar asks for.
    void Find(bool backward);
    void AskForLine();
    // Puts the caret at the start of a line counted from 1, scrolled into view; past the end,
    // at the last line.
    void GoToLine(std::uint64_t line);

    FindBar* Bar() const { return m_bar; }
    bool IsSearching() const { return m_control != nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Ended {
        enum class Failure { none, memory, other };
        SearchResult result;
        Failure failure = Failure::none;
        std::atomic<bool> ended{false};
    };

    void queryEdited();
    void cancelSearch();
    // Called by name from a search's thread when it ends, carrying nothing.
    Q_INVOKABLE void onSearchEnded();
    void searchDone(const Ended& ended, std::uint64_t generation, bool backward);
    void showProgress();
    void refreshHighlights();
    std::vector<std::pair<std::uint64_t, std::uint64_t>> highlightsOnScreen() const;
    void scheduleHighlights();
    void showPosition();
    void showTopLine();
    void addMenuEntries(QMenu* menu);

    QPointer<ContentView> m_view;
    Texts m_texts;
    QPointer<FindBar> m_bar;                         // owned by the view, made on first use
    std::shared_ptr<const SearchPattern> m_pattern;  // for the bar's query; shared with a worker
    bool m_queryEdited = true;

    // The search under way, if any: its control is shared with its worker.
    std::shared_ptr<SearchControl> m_control;
    std::uint64_t m_generation = 0;
    // Each search's thread, by generation, until it has ended and is joined. What it found is
    // published by its flag (release, then acquire) and its join, which ThreadSanitizer sees.
    struct Search {
        std::thread thread;
        std::shared_ptr<Ended> ended;
        bool backward = false;
    };
    std::map<std::uint64_t, Search> m_searches;
    std::uint64_t m_searchRevision = 0;  // the text's revision the search looks at
    QTimer m_progress;
    QTimer m_highlights;
};
