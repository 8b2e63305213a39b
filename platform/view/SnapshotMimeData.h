#pragma once

#include <QMimeData>
#include <QVariant>
#include <memory>
#include <vector>

#include "platform/text/TextSnapshot.h"

// What the box puts on the clipboard: the pieces of the copied text, frozen. Nothing is made
// when copying; the text is made once, in one pass, when a program asks for it, and later
// edits in the box do not change it. A paste into a box takes the pieces as they are.
class SnapshotMimeData : public QMimeData {
    Q_OBJECT

public:
    explicit SnapshotMimeData(std::shared_ptr<const TextSnapshot> text);

    const std::shared_ptr<const TextSnapshot>& snapshot() const { return m_text; }
    // Whether the text was made (asked for) yet.
    bool made() const { return !m_utf8.isNull(); }

    bool hasFormat(const QString& mimeType) const override;
    QStringList formats() const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    const QByteArray& utf8() const;

    std::shared_ptr<const TextSnapshot> m_text;
    mutable QByteArray m_utf8;  // made on the first request, kept for the next
};
