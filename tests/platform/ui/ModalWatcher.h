#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

// Handles each modal window that comes up while it lives, as a person would: onModal is called
// once for every new modal window, and for every message box or progress window a step shows
// without making it modal, from the window's own event loop. Polls on a short timer; nothing
// sleeps.
class ModalWatcher {
public:
    explicit ModalWatcher(std::function<void(QWidget*)> onModal) : m_onModal(std::move(onModal)) {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }

private:
    // A message box or a progress window that a step shows without making it modal.
    QWidget* shownStepWindow() const {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            const bool stepWindow = qobject_cast<QMessageBox*>(window) != nullptr ||
                                    qobject_cast<QProgressDialog*>(window) != nullptr;
            if (stepWindow && window->isVisible() && window != m_last) return window;
        }
        return nullptr;
    }

    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) modal = shownStepWindow();
        if (modal == nullptr || !modal->isVisible() || modal == m_last) return;
        m_last = modal;
        // Handled outside the poll: a handler may bring up the next modal window, which the
        // poll, not re-entered while it runs, would never see.
        QTimer::singleShot(0, modal, [this, modal] { m_onModal(modal); });
    }

    std::function<void(QWidget*)> m_onModal;
    QPointer<QWidget> m_last;
    QTimer m_timer;
};

// What a person saw in one message box.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* owner = nullptr;
    bool modal = false;
    int buttons = 0;
    Qt::TextFormat format = Qt::AutoText;
};

// Reads every message box that comes up while it lives and presses its OK button.
class MessageBoxReader {
public:
    MessageBoxReader()
        : m_watcher([this](QWidget* modal) {
              auto* box = qobject_cast<QMessageBox*>(modal);
              if (box == nullptr) return;
              m_seen.push_back({box->windowTitle(), box->text(), box->icon(), box->parentWidget(),
                                box->isModal() || box->windowModality() != Qt::NonModal,
                                static_cast<int>(box->buttons().size()), box->textFormat()});
              if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
                  ok->click();
              } else {
                  box->reject();
              }
          }) {}

    const std::vector<SeenBox>& Seen() const { return m_seen; }

    QStringList Texts() const {
        QStringList texts;
        for (const SeenBox& box : m_seen) texts << box.text;
        return texts;
    }

private:
    std::vector<SeenBox> m_seen;
    ModalWatcher m_watcher;
};
