#include <fcntl.h>
#include <unistd.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <cstdio>
#include <string>

#include "tests/app/AppDialog.h"
#include "tests/support/TempDir.h"

namespace {

const std::string kMark = "\xEF\xBB\xBF";

std::string lines(int from, int count) {
    std::string text;
    for (int i = from; i < from + count; ++i) {
        text += "Bonjour ligne " + std::to_string(i) + " du journal\n";
    }
    return text;
}

// A file shown by "Voir contenu": with or without a mark, held (small) or read on demand.
struct Shown {
    TempDir dir;
    std::string path;
    std::string onDisk;
    std::string text;  // what the box is to show
    AppDialog app{"http://127.0.0.1:9/"};
    ContentView* content = nullptr;
};

void addRows() {
    QTest::addColumn<bool>("mark");
    QTest::addColumn<int>("count");
    QTest::newRow("held, with a mark") << true << 500;
    QTest::newRow("held, without") << false << 500;
    QTest::newRow("read on demand, with a mark") << true << 50000;
    QTest::newRow("read on demand, without") << false << 50000;
}

void show(Shown& shown) {
    QFETCH(bool, mark);
    QFETCH(int, count);
    shown.text = lines(0, count);
    shown.onDisk = (mark ? kMark : std::string()) + shown.text;
    shown.path = shown.dir.write("journal.txt", shown.onDisk);
    QVERIFY(shown.app.Exposed());
    shown.app.TypeAndGo(QString::fromStdString(shown.path));
    QTRY_COMPARE(shown.app.Location()->text(), QStringLiteral("Local"));
    shown.app.PressShowContent();
    shown.content = shown.app.Content();
    shown.content->setFocus();
}

}  // namespace

// A file that begins with a UTF-8 byte-order mark shows the text after it: the mark is no
// character to stop on, copy, find or follow, whether the file is held or read on demand.
class AmbrikDlgMarkTest : public QObject {
    Q_OBJECT

private slots:
    void theTextStartsAfterTheMark_data() { addRows(); }
    void theTextStartsAfterTheMark() {
        Shown shown;
        show(shown);
        if (QTest::currentTestFailed()) return;
        QCOMPARE(shown.content->size(), static_cast<std::uint64_t>(shown.text.size()));
        QCOMPARE(shown.content->textOf(0, 7), QStringLiteral("Bonjour"));
        // The size is the file's on disk, the mark included.
        QCOMPARE(shown.app.Size()->text(), QString::number(shown.onDisk.size()));
    }

    void theCaretStartsOnTheFirstLetter_data() { addRows(); }
    void theCaretStartsOnTheFirstLetter() {
        Shown shown;
        show(shown);
        if (QTest::currentTestFailed()) return;
        QTest::keyClick(shown.content, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(shown.content, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(shown.content->selectedText(), QStringLiteral("B"));
    }

    void aCopyOfTheFirstLineHasItsCharacters_data() { addRows(); }
    void aCopyOfTheFirstLineHasItsCharacters() {
        Shown shown;
        show(shown);
        if (QTest::currentTestFailed()) return;
        QTest::keyClick(shown.content, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(shown.content, Qt::Key_End, Qt::ShiftModifier);
        QTest::keyClick(shown.content, Qt::Key_C, Qt::ControlModifier);
        // The bytes another program is given, where a mark would be three more.
        QTRY_COMPARE(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain")),
                     QByteArray("Bonjour ligne 0 du journal"));
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("Bonjour ligne 0 du journal"));
    }

    void theFirstWordIsFoundAtTheStart_data() { addRows(); }
    void theFirstWordIsFoundAtTheStart() {
        Shown shown;
        show(shown);
        if (QTest::currentTestFailed()) return;
        // A search that wraps from the end, at once: the pass may end while it runs.
        QTest::keyClick(shown.content, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(shown.content, Qt::Key_F, Qt::ControlModifier);
        auto* field = shown.app.Dlg().findChild<QLineEdit*>(QStringLiteral("findField"));
        QVERIFY(field != nullptr);
        QTest::keyClicks(field, QStringLiteral("Bonjour ligne 0 "));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(shown.content->selectedText(), QStringLiteral("Bonjour ligne 0 "));
        QCOMPARE(shown.content->selectionStart(), std::uint64_t{0});
    }

    void aFollowedFileGrowsAfterTheMark_data() { addRows(); }
    void aFollowedFileGrowsAfterTheMark() {
        Shown shown;
        show(shown);
        if (QTest::currentTestFailed()) return;
        QTRY_VERIFY(shown.content->isIndexed());
        const std::string more = lines(50000, 100);
        AppendToFile(shown.path, more);
        const std::string text = shown.text + more;
        QTRY_COMPARE(shown.content->size(), static_cast<std::uint64_t>(text.size()));
        QCOMPARE(shown.content->toPlainText(), QString::fromStdString(text));
    }

    // The box's start is chosen again for the file now at the name.
    void aReplacementShowsFromItsOwnStart_data() {
        QTest::addColumn<bool>("mark");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("markAfter");
        QTest::newRow("held, a mark, then none") << true << 500 << false;
        QTest::newRow("on demand, a mark, then none") << true << 50000 << false;
        QTest::newRow("held, no mark, then one") << false << 500 << true;
        QTest::newRow("on demand, no mark, then one") << false << 50000 << true;
    }
    void aReplacementShowsFromItsOwnStart() {
        QFETCH(bool, markAfter);
        Shown shown;
        show(shown);
        if (QTest::currentTestFailed()) return;
        QTRY_VERIFY(shown.content->isIndexed());
        const std::string other = "Autre fichier\n" + lines(0, 10);
        const std::string replacement =
            shown.dir.write("nouveau.txt", (markAfter ? kMark : std::string()) + other);
        QCOMPARE(std::rename(replacement.c_str(), shown.path.c_str()), 0);
        QTRY_COMPARE(shown.content->toPlainText(), QString::fromStdString(other));
        QCOMPARE(shown.content->textOf(0, 5), QStringLiteral("Autre"));
    }
};

QTEST_MAIN(AmbrikDlgMarkTest)
#include "AmbrikDlgMarkTest.moc"
