/*
 * Builds the finder's captions and messages from fixed English words. Each call to testFinderTexts
 * gives a new object holding its own copy of the shared bar texts, so a caller can change one text
 * without affecting others.
 */
#pragma once

#include "platform/view/ContentFinder.h"
#include "platform/view/FindBar.h"

// The finder's texts as tests and benchmarks give them: each says plainly what it stands for.
inline const FindBar::Texts kTestBarTexts = {"Find",       "Next",  "Previous",
                                             "Match case", "Regex", "Close"};

inline ContentFinder::Texts testFinderTexts() {
    ContentFinder::Texts texts;
    texts.bar = kTestBarTexts;
    // These strings go to members by position, so their order must follow the declaration.
    texts.goToLine = {"Go to line", "Line:", "Line (1 to %1):", ",", "Go", "Stay"};
    texts.findEntry = "Find...";
    texts.goToLineEntry = "Go to line...";
    texts.notFound = "Not found";
    texts.wrappedForward = "From the start";
    texts.wrappedBackward = "From the end";
    texts.searching = "Searching %1 %";
    texts.refused = "Refused: %1";
    texts.position = "Line %1, column %2";
    texts.topLine = "Line %1";
    texts.outOfMemory = "Out of memory";
    texts.failed = "Failed";
    return texts;
}
