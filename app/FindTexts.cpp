/*
 * Gathers the finder's texts in one value, looking up string table entries by id and converting
 * them to QString on each call.
 */
#include "app/FindTexts.h"

#include "platform/qt/NarrowText.h"
#include "res/Resource.h"
#include "res/Strings.h"

namespace {

QString text(unsigned id) { return FromNarrow(LoadResString(id)); }

}  // namespace

ContentFinder::Texts FindTexts() {
    ContentFinder::Texts texts;
    // Filled by position: the ids must keep the order of the bar's members, as two swapped texts
    // would still compile.
    texts.bar = {text(IDS_FIND_FIELD),      text(IDS_FIND_NEXT),  text(IDS_FIND_PREVIOUS),
                 text(IDS_FIND_MATCH_CASE), text(IDS_FIND_REGEX), text(IDS_FIND_CLOSE)};
    // Also by position; "OK" is a literal, so editing the string table leaves it unchanged.
    texts.goToLine = {text(IDS_GO_TO_LINE_TITLE), text(IDS_GO_TO_LINE_LABEL),
                      text(IDS_GO_TO_LINE_RANGE), text(IDS_THOUSANDS_SEPARATOR),
                      QStringLiteral("OK"),       text(IDS_CANCEL)};
    texts.findEntry = text(IDS_FIND_ENTRY);
    texts.goToLineEntry = text(IDS_GO_TO_LINE_ENTRY);
    texts.notFound = text(IDS_FIND_NOT_FOUND);
    texts.wrappedForward = text(IDS_FIND_WRAPPED_FORWARD);
    texts.wrappedBackward = text(IDS_FIND_WRAPPED_BACKWARD);
    texts.searching = text(IDS_FIND_SEARCHING);
    texts.refused = text(IDS_FIND_REFUSED);
    texts.position = text(IDS_FIND_POSITION);
    texts.topLine = text(IDS_TOP_LINE);
    // This string and the next also serve CAmbrikApp::ProcessWndProcException, so rewording them
    // changes both places.
    texts.outOfMemory = text(IDS_OUT_OF_MEMORY);
    texts.failed = text(IDS_ACTION_FAILED);
    return texts;
}
