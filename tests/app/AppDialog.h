#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <string>

#include "app/AmbrikApp.h"
#include "app/AmbrikDlg.h"
#include "platform/view/ContentView.h"

// The main dialog as the program runs it, shown, with its controls found by name.
class AppDialog {
public:
    explicit AppDialog(const std::string& defaultAddress) : m_dlg(nullptr, defaultAddress) {
        theApp.m_pMainWnd = &m_dlg;
        m_dlg.show();
        m_exposed = QTest::qWaitForWindowExposed(&m_dlg);
    }
    ~AppDialog() {
        if (theApp.m_pMainWnd == &m_dlg) theApp.m_pMainWnd = nullptr;
    }

    bool Exposed() const { return m_exposed; }
    CAmbrikDlg& Dlg() { return m_dlg; }

    QLineEdit* Name() { return Find<QLineEdit>("IDC_NAME"); }
    QLineEdit* Location() { return Find<QLineEdit>("IDC_LOCATION"); }
    QLineEdit* Size() { return Find<QLineEdit>("IDC_SIZE"); }
    QLineEdit* FileName() { return Find<QLineEdit>("IDC_FILENAME"); }
    ContentView* Content() { return Find<ContentView>("IDC_CONTENT"); }
    QPushButton* Go() { return Find<QPushButton>("IDC_GO"); }
    QPushButton* ShowContent() { return Find<QPushButton>("IDC_SHOW_CONTENT"); }

    // Types name into the empty name box and presses GO, as a person would.
    void TypeAndGo(const QString& name) {
        Name()->clear();
        QTest::keyClicks(Name(), name);
        QTest::mouseClick(Go(), Qt::LeftButton);
    }

    // Presses "Voir contenu" and waits until the content has arrived and its end was told.
    void PressShowContent() {
        PressShowContentOnly();
        QVERIFY(QTest::qWaitFor([this] { return !m_dlg.ContentArriving(); }, 30000));
    }
    // Presses it and returns while the content arrives.
    void PressShowContentOnly() { QTest::mouseClick(ShowContent(), Qt::LeftButton); }

    // Location, size and file-name boxes, then the content box.
    QStringList Boxes() {
        return {Location()->text(), Size()->text(), FileName()->text(), Content()->toPlainText()};
    }

private:
    template <typename W>
    W* Find(const char* name) {
        return m_dlg.findChild<W*>(QString::fromLatin1(name));
    }

    CAmbrikDlg m_dlg;
    bool m_exposed = false;
};

// Appends bytes to the file at path, as a logger does, in one write.
inline void AppendToFile(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}
