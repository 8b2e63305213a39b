#pragma once

#include <QFrame>
#include <QPointer>
#include <QString>

class QLabel;

// A thin bar at the top of the content box that tells something without a modal box: the file
// shown changed on disk, a copy whose source went, how far a long go to line has got. It
// stays until the box hides it or the person closes it.
class NoticeBar : public QFrame {
    Q_OBJECT

public:
    explicit NoticeBar(QWidget* parent = nullptr);

    void Show(const QString& text);
    QString Text() const;

signals:
    void closeRequested();

private:
    QPointer<QLabel> m_label;
};
