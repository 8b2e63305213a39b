#include <fcntl.h>
#include <unistd.h>

#include <QLabel>
#include <QTest>
#include <string>

#include "tests/app/AppDialog.h"
#include "tests/support/TempDir.h"

namespace {

std::string logLines(int from, int count, const std::string& words = "took a request") {
    std::string text;
    for (int i = from; i < from + count; ++i) {
        text += "2026-12-15T21:40:00 worker " + std::to_string(i) + " " + words + "\n";
    }
    return text;
}

// GO on path, then "Voir contenu": true once the box holds all of text.
bool showFile(AppDialog& app, const std::string& path, const std::string& text) {
    app.TypeAndGo(QString::fromStdString(path));
    if (!QTest::qWaitFor([&app] { return app.Location()->text() == QStringLiteral("Local"); }))
        return false;
    app.PressShowContent();
    return QTest::qWaitFor([&] { return app.Content()->size() == text.size(); });
}

// The notice on show, or an empty string when the bar is missing or hidden. isHidden asks about
// the bar itself, whatever the state of its parents.
QString notice(ContentView& view) {
    const auto* bar = view.findChild<QWidget*>(QStringLiteral("noticeBar"));
    const auto* label = view.findChild<QLabel*>(QStringLiteral("noticeText"));
    return bar != nullptr && !bar->isHidden() && label != nullptr ? label->text() : QString();
}

}  // namespace

// A local file shown by "Voir contenu" is followed while it shows, small (held) or large (read
// on demand); edits stop the following, and GO ends it.
class AmbrikDlgFollowTest : public QObject {
    Q_OBJECT

private slots:
    void aGrowingLogIsFollowed_data() {
        QTest::addColumn<int>("lines");
        QTest::newRow("36 KB, held") << 700;
        QTest::newRow("3.6 MB, read on demand") << 70000;
    }
    void aGrowingLogIsFollowed() {
        QFETCH(int, lines);
        TempDir dir;
        std::string text = logLines(0, lines);
        const std::string path = dir.write("app.log", text);
        AppDialog app("http://127.0.0.1:9/");
        QVERIFY(app.Exposed());
        QVERIFY(showFile(app, path, text));
        ContentView* content = app.Content();

        const std::string more = logLines(lines, 500);
        AppendToFile(path, more);
        text += more;
        QTRY_COMPARE(content->toPlainText(), QString::fromStdString(text));

        // Typed text stays; the next change is told, not taken in.
        content->setFocus();
        QTest::keyClick(content, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClicks(content, QStringLiteral("# "));
        AppendToFile(path, logLines(lines + 500, 10));
        QTRY_VERIFY(notice(*content).startsWith(QStringLiteral("Le fichier a changé")));
        QCOMPARE(content->toPlainText(), QStringLiteral("# ") + QString::fromStdString(text));

        // GO on another name: nothing of the file comes back.
        const std::string other = dir.write("other.txt", "autre\n");
        app.TypeAndGo(QString::fromStdString(other));
        QTRY_COMPARE(app.FileName()->text(), QStringLiteral("other.txt"));
        QCOMPARE(notice(*content), QString());
        app.PressShowContent();
        QTRY_COMPARE(content->toPlainText(), QStringLiteral("autre\n"));
        AppendToFile(other, "encore\n");
        QTRY_COMPARE(content->toPlainText(), QStringLiteral("autre\nencore\n"));
        AppendToFile(path, logLines(0, 1));
        QCOMPARE(content->toPlainText(), QStringLiteral("autre\nencore\n"));
    }

    // Shown at its end, a log still shows its end once more of it comes, whatever taller fallback
    // font its rows turn out to need once they are laid out again.
    void theEndStaysShownAsTheLogGrows_data() {
        QTest::addColumn<QString>("word");
        QTest::newRow("plain letters") << QStringLiteral("request");
        QTest::newRow("a combining accent, from a fallback font")
            << QStringLiteral("caf\u00e9 e\u0301");
    }
    void theEndStaysShownAsTheLogGrows() {
        QFETCH(QString, word);
        const std::string words = word.toStdString();
        TempDir dir;
        std::string text = logLines(0, 2000, words);
        const std::string path = dir.write("app.log", text);
        AppDialog app("http://127.0.0.1:9/");
        QVERIFY(app.Exposed());
        QVERIFY(showFile(app, path, text));
        ContentView* content = app.Content();
        content->setFocus();
        QTest::keyClick(content, Qt::Key_End, Qt::ControlModifier);
        // Painted, and what the paint learnt of the rows taken in.
        const auto settled = [content] {
            content->viewport()->grab();
            QTest::qWait(20);
            content->viewport()->grab();
            return content->visibleRange().second;
        };
        QCOMPARE(settled(), content->size());
        for (int round = 0; round < 2; ++round) {
            const std::string more = logLines(2000 + 2 * round, 2, words);
            AppendToFile(path, more);
            text += more;
            QTRY_COMPARE(content->size(), static_cast<std::uint64_t>(text.size()));
            QCOMPARE(settled(), content->size());
        }
    }
};

QTEST_MAIN(AmbrikDlgFollowTest)
#include "AmbrikDlgFollowTest.moc"
