#include "app/ContentTexts.h"

#include "platform/qt/NarrowText.h"
#include "res/Resource.h"
#include "res/Strings.h"

ContentView::Texts ContentTexts() {
    ContentView::Texts texts;
    texts.wordWrap = FromNarrow(LoadResString(IDS_WORD_WRAP));
    texts.encodingMenu = FromNarrow(LoadResString(IDS_ENCODING_MENU));
    // The string table holds the entries in the menu's order.
    for (unsigned id = IDS_ENCODING_AUTOMATIC; id <= IDS_ENCODING_EUC_KR; ++id)
        texts.encodings.push_back(FromNarrow(LoadResString(id)));
    return texts;
}
