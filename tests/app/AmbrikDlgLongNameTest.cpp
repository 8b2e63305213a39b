#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <memory>

#include "tests/app/AppDialog.h"
#include "tests/platform/ui/ModalWatcher.h"
#include "tests/servers/LoopbackServer.h"

namespace {

constexpr QChar kEllipsis(0x2026);

// What a window showed, and whether it stood inside its screen's available area.
struct Shown {
    QString text;
    bool onScreen = false;
};

Shown shownBy(QWidget* window, const QString& text) {
    return {text, window->screen()->availableGeometry().contains(window->frameGeometry())};
}

// A web address with a password, as long as the name box lets GO take.
QString longAddress(int port, const QString& path) {
    const QString start = QStringLiteral("http://user:secret@127.0.0.1:%1%2?").arg(port).arg(path);
    return start + QString(254 - start.size(), QLatin1Char('a'));
}

}  // namespace

class AmbrikDlgLongNameTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { m_server = std::make_unique<LoopbackServer>("http_server.py"); }

    void messageBoxShortensTheName() {
        AppDialog app(m_server->Url("http", "/docs/page.html"));
        QVERIFY(app.Exposed());
        Shown shown;
        ModalWatcher watcher([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (box == nullptr) return;
            shown = shownBy(box, box->text());
            box->button(QMessageBox::Ok)->click();
        });
        app.TypeAndGo(longAddress(LoopbackServer::ClosedPort(), "/x"));
        QTRY_VERIFY(!shown.text.isEmpty());
        QVERIFY2(shown.text.startsWith(QStringLiteral(
                     "Jsais pas comment aller chercher ca sur le web: http://user:****@")),
                 qPrintable(shown.text));
        QVERIFY(shown.text.endsWith(QStringLiteral("aaa")));
        QCOMPARE(shown.text.count(kEllipsis), 1);
        QVERIFY(!shown.text.contains(QStringLiteral("secret")));
        QVERIFY(shown.onScreen);
    }

    void progressWindowShortensTheName() {
        AppDialog app(m_server->Url("http", "/docs/page.html"));
        QVERIFY(app.Exposed());
        Shown shown;
        // The progress window is no modal window: it is looked for while the step runs.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* progress = app.Dlg().findChild<QProgressDialog*>(QStringLiteral("progress"));
            if (progress == nullptr || !progress->isVisible() || !shown.text.isEmpty()) return;
            shown = shownBy(progress, progress->labelText());
            progress->findChild<QPushButton*>()->click();
        });
        poll.start(5);
        MessageBoxReader reader;
        const QString name = longAddress(m_server->Port(), "/silent");
        app.TypeAndGo(name);
        QVERIFY(!shown.text.isEmpty());
        const QStringList lines = shown.text.split('\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith(QStringLiteral("Ouverture de http://user:****")),
                 qPrintable(lines[0]));
        QVERIFY(lines[0].endsWith(QStringLiteral("aaa")));
        QCOMPARE(lines[0].count(kEllipsis), 1);
        QVERIFY(!shown.text.contains(QStringLiteral("secret")));
        QVERIFY(lines[1].endsWith(QStringLiteral("octets")));
        QVERIFY(shown.onScreen);
        QCOMPARE(reader.Texts(), QStringList{});
    }

private:
    std::unique_ptr<LoopbackServer> m_server;
};

QTEST_MAIN(AmbrikDlgLongNameTest)
#include "AmbrikDlgLongNameTest.moc"
