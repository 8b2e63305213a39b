/*
 * Re-reads the content shown in an encoding picked by hand, and builds the submenu that offers the
 * choice. A pick calls setEncoding, which starts from m_original each time, so a second change
 * never decodes text that was already decoded.
 */
#include <QActionGroup>
#include <QMenu>
#include <iterator>

#include "platform/decode/DecodedContent.h"
#include "platform/decode/StreamDecoder.h"
#include "platform/file/SpillFile.h"
#include "platform/view/ContentViewPrivate.h"

using text_decoder::Encoding;

void ContentViewPrivate::setEncoding(Encoding encoding) {
    if (encoding == m_encoding) return;
    std::unique_ptr<StreamDecoder> decoder = MakeTextDecoder(encoding);
    if (!decoder) {
        // Without a decoder for this encoding, the original content is shown directly and needs no
        // spill file.
        m_encoding = encoding;
        showContent(m_original);
        return;
    }
    // The text re-read is written where a body too large for memory goes.
    std::unique_ptr<SpillFile> spill = SpillFile::Create({});
    if (!spill) return;  // no disk with room: the text stays as it is read now
    // Set only once the spill file exists, so that after a failure the menu still ticks the
    // encoding in use.
    m_encoding = encoding;
    showContent(std::make_shared<DecodedContent>(m_original, std::move(decoder), std::move(spill)));
}

void ContentViewPrivate::addEncodingMenu(QMenu& menu) {
    // Names and encodings are paired by index, so a differing count gives no submenu.
    if (m_texts.encodingMenu.isEmpty() ||
        m_texts.encodings.size() != std::size(text_decoder::kEncodings))
        return;
    QMenu* sub = menu.addMenu(m_texts.encodingMenu);
    sub->setObjectName(QStringLiteral("EncodingMenu"));
    auto* group = new QActionGroup(sub);
    for (std::size_t i = 0; i < m_texts.encodings.size(); ++i) {
        const Encoding encoding = text_decoder::kEncodings[i];
        QAction* action = sub->addAction(m_texts.encodings[i]);
        action->setObjectName(m_texts.encodings[i]);
        action->setCheckable(true);
        action->setChecked(encoding == m_encoding);
        group->addAction(action);
        QObject::connect(action, &QAction::triggered, q,
                         [this, encoding] { setEncoding(encoding); });
    }
}
