#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <string>

#include "platform/ui/ContentView.h"
#include "platform/ui/SnapshotMimeData.h"
#include "tests/platform/ui/ContentViewSupport.h"

using namespace content_view_test;

class ContentViewClipboardTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setCursorFlashTime(0); }

    // Copy offers the text without making it; made when asked, it is the text as it was
    // copied, whatever was typed since, decoded as the box shows it.
    void copyOffersItsTextLazily_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("UTF-8 with CR LF")
            << QByteArray("d\xc3\xa9j\xc3\xa0\r\nvu") << QStringLiteral("d\u00e9j\u00e0\nvu");
        QTest::newRow("Windows-1252 and a lone CR")
            << QByteArray("caf\xe9\rx\n\x80") << QStringLiteral("caf\u00e9\rx\n\u20ac");
    }
    void copyOffersItsTextLazily() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        ShownView shown(bytes.toStdString());
        QVERIFY(shown.exposed());
        pressSteps(shown.view, "AC");
        const auto* offered =
            qobject_cast<const SnapshotMimeData*>(QGuiApplication::clipboard()->mimeData());
        QVERIFY(offered != nullptr);
        QVERIFY(!offered->made());
        pressSteps(shown.view, "Hqqq");
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        QVERIFY(offered->made());
        QCOMPARE(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain")),
                 text.toUtf8());
    }

    // A paste of the box's own copy gives the same text as a paste of its characters would,
    // the copied bytes kept as they are (a Windows-1252 line stays Windows-1252).
    void pasteOfOwnCopyKeepsTheBytes() {
        ShownView shown("caf\xe9 one\ntwo\r\nthree");
        QVERIFY(shown.exposed());
        pressSteps(shown.view, "SSSSSC");
        shown.view.setCursorPosition(shown.view.size());
        pressSteps(shown.view, "V");
        QCOMPARE(shown.view.size(), 24u);
        QCOMPARE(shown.view.textOf(19, 24), QStringLiteral("caf\u00e9 "));
        pressSteps(shown.view, "ZV");
        QCOMPARE(shown.view.toPlainText(), QStringLiteral("caf\u00e9 one\ntwo\nthreecaf\u00e9 "));
        // Cut and paste elsewhere moves the text.
        shown.view.setSelection(0, 4);
        pressSteps(shown.view, "XEV");
        QCOMPARE(shown.view.toPlainText(), QStringLiteral(" onecaf\u00e9\ntwo\nthreecaf\u00e9 "));
    }

    // Another program's text pastes as its characters, up to a NUL.
    void pasteOfOtherText() {
        ShownView shown("ab");
        QVERIFY(shown.exposed());
        QGuiApplication::clipboard()->setText(QStringLiteral("\u00e9t\u00e9\nx"));
        pressSteps(shown.view, "EV");
        QCOMPARE(shown.view.toPlainText(), QStringLiteral("ab\u00e9t\u00e9\nx"));
    }
};

QTEST_MAIN(ContentViewClipboardTest)
#include "ContentViewClipboardTest.moc"
