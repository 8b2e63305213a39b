#include <sys/stat.h>

#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <memory>
#include <optional>
#include <string>

#include "tests/app/AppDialog.h"
#include "tests/platform/ui/ModalWatcher.h"
#include "tests/servers/LoopbackServer.h"

namespace {

constexpr int kPart = 65536;

// The first line of the loopback server's part k of /parts.
QString partLine(int k) { return QStringLiteral("partie %1").arg(k, 56, 10, QLatin1Char('0')); }

}  // namespace

// "Voir contenu" on a body that arrives slowly: the box shows it as it comes.
class AmbrikDlgStreamTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { m_server = std::make_unique<LoopbackServer>("http_server.py"); }

    // The first part shows while the later ones are still on their way; the box scrolls and
    // finds meanwhile, and the line pass follows what arrives.
    void firstPartShowsBeforeTheLastHasCome() {
        AppDialog app(page());
        QVERIFY(app.Exposed());
        MessageBoxReader reader;
        app.TypeAndGo(url("/parts?3,65536,1.5"));
        QCOMPARE(app.Location()->text(), QStringLiteral("Remote"));
        app.PressShowContentOnly();
        ContentView* content = app.Content();
        QTRY_VERIFY(content->size() >= kPart);
        QVERIFY(app.Dlg().ContentArriving());
        QVERIFY(content->size() < 3 * kPart);
        QVERIFY(content->textOf(0, 64).startsWith(partLine(0)));

        // Scrolling down, by the keyboard, while the rest arrives.
        content->setFocus();
        QTest::keyClick(content, Qt::Key_PageDown);
        QTest::keyClick(content, Qt::Key_PageDown);
        QVERIFY(content->firstVisiblePosition() > 0);

        // Finding a line of the first part.
        QTest::keyClick(content, Qt::Key_F, Qt::ControlModifier);
        auto* field = app.Dlg().findChild<QLineEdit*>("findField");
        QVERIFY(field != nullptr);
        QTest::keyClicks(field, QStringLiteral("%1").arg(1000, 63, 10, QLatin1Char('0')));
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(content->selectionStart(), std::uint64_t{1000} * 64);
        QVERIFY(app.Dlg().ContentArriving());

        // The rest comes, and every line is counted.
        QTRY_VERIFY_WITH_TIMEOUT(!app.Dlg().ContentArriving(), 20000);
        QCOMPARE(content->size(), std::uint64_t{3} * kPart);
        QVERIFY(content->textOf(2 * kPart, 2 * kPart + 64).startsWith(partLine(2)));
        QTRY_VERIFY(content->isIndexed());
        QCOMPARE(content->lineCount(), std::uint64_t{3} * kPart / 64 + 1);
        QCOMPARE(reader.Texts(), QStringList{});
    }

    // Escape, or the progress window's Annuler, stops the transfer and keeps what came; the
    // next press goes on from there.
    void cancelKeepsWhatCame_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Escape") << true;
        QTest::newRow("Annuler") << false;
    }
    void cancelKeepsWhatCame() {
        QFETCH(bool, escape);
        AppDialog app(page());
        QVERIFY(app.Exposed());
        MessageBoxReader reader;
        app.TypeAndGo(url("/parts?0,4096,0.05"));
        app.PressShowContentOnly();
        ContentView* content = app.Content();
        if (escape) {
            QTRY_VERIFY(content->size() >= 2 * 4096);
            QTest::keyClick(app.Dlg().windowHandle(), Qt::Key_Escape);
        } else {
            QProgressDialog* progress = nullptr;
            QTRY_VERIFY((progress = app.Dlg().findChild<QProgressDialog*>("progress")) &&
                        progress->isVisible());
            QVERIFY(progress->labelText().startsWith("Lecture de " + url("/parts?0,4096,0.05")));
            // Beside the window, which keeps the keyboard.
            QVERIFY(progress->windowModality() == Qt::NonModal);
            auto* cancel = progress->findChild<QPushButton*>();
            QCOMPARE(cancel->text(), QStringLiteral("Annuler"));
            cancel->click();
        }
        QTRY_VERIFY(!app.Dlg().ContentArriving());
        QVERIFY(app.Dlg().isVisible());
        const std::uint64_t kept = content->size();
        QVERIFY(kept >= 4096);
        QVERIFY(content->textOf(0, 64).startsWith(partLine(0)));
        // Nothing more joins it once stopped.
        QTest::qWait(200);
        QCOMPARE(content->size(), kept);
        QCOMPARE(reader.Texts(), QStringList{});
        // The next press shows what the stream had not given yet.
        app.PressShowContentOnly();
        QTRY_VERIFY(content->size() >= 64);
        QVERIFY(!content->textOf(0, 64).startsWith(partLine(0)));
        QTest::keyClick(app.Dlg().windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY(!app.Dlg().ContentArriving());
    }

    // GO during the transfer stops it first, then opens the new name.
    void goDuringTheTransferStopsItFirst() {
        AppDialog app(page());
        QVERIFY(app.Exposed());
        MessageBoxReader reader;
        app.TypeAndGo(url("/parts?0,4096,0.05"));
        app.PressShowContentOnly();
        QTRY_VERIFY(app.Content()->size() >= 4096);
        app.TypeAndGo(url("/docs/page.html"));
        QVERIFY(!app.Dlg().ContentArriving());
        QCOMPARE(app.Location()->text(), QStringLiteral("Remote"));
        QCOMPARE(app.FileName()->text(), QStringLiteral("page.html"));
        QCOMPARE(app.Content()->toPlainText(), QString());
        app.PressShowContent();
        QCOMPARE(app.Content()->toPlainText(),
                 QStringLiteral("<html><body>\n<p>Bonjour</p>\n</body></html>\n"));
        QCOMPARE(reader.Texts(), QStringList{});
    }

    // Closing the window during the transfer stops it, then closes.
    void closingDuringTheTransferStopsItThenCloses() {
        AppDialog app(page());
        QVERIFY(app.Exposed());
        app.TypeAndGo(url("/parts?0,4096,0.05"));
        app.PressShowContentOnly();
        QTRY_VERIFY(app.Content()->size() >= 4096);
        app.Dlg().close();
        QVERIFY(!app.Dlg().isVisible());
        QCOMPARE(app.Dlg().result(), IDCANCEL);
        QVERIFY(!app.Dlg().ContentArriving());
    }

    // The disk's bound met: what came is shown, then "Trop gros".
    void spillBoundReachedShowsWhatCameThenTooBig() {
        AppDialog app(page());
        QVERIFY(app.Exposed());
        SpillFile::Options small;
        // 10000 bytes above the reserve before the file, less what the file holds.
        small.roomOf = [](int fd) {
            struct stat file {};
            ::fstat(fd, &file);
            return std::optional<SpillFile::DiskRoom>(SpillFile::DiskRoom{
                SpillFile::kDiskReserveBytes + 10000 - static_cast<std::uint64_t>(file.st_size),
                std::uint64_t{1} << 30});
        };
        small.inMemory = [](const std::string&) { return false; };
        app.Dlg().SetSpillOptions(small);
        MessageBoxReader reader;
        app.TypeAndGo(url("/big/300000"));
        app.PressShowContent();
        QCOMPARE(reader.Texts(), QStringList{"Trop gros, jme suis arrete a 10000 octets"});
        QCOMPARE(app.Content()->size(), std::uint64_t{10000});
    }

    // A local file that tells no size is read as a stream too.
    void fileThatTellsNoSizeStreams() {
        AppDialog app(page());
        QVERIFY(app.Exposed());
        app.TypeAndGo(QStringLiteral("/proc/self/status"));
        QCOMPARE(app.Size()->text(), QStringLiteral("0"));
        app.PressShowContent();
        QVERIFY(app.Content()->toPlainText().startsWith(QStringLiteral("Name:")));
    }

private:
    QString url(const QString& path) const {
        return QString::fromStdString(m_server->Url("http", path.toStdString()));
    }
    std::string page() const { return url("/docs/page.html").toStdString(); }

    std::unique_ptr<LoopbackServer> m_server;
};

QTEST_MAIN(AmbrikDlgStreamTest)
#include "AmbrikDlgStreamTest.moc"
