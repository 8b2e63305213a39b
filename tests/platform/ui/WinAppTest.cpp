#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QUrl>

#include "platform/ui/WinApp.h"
#include "tests/platform/ui/ModalWatcher.h"

namespace {

CWinApp theTestApp;

// Records what the desktop's opener is asked to open, instead of opening it.
class OpenerRecorder : public QObject {
    Q_OBJECT

public:
    OpenerRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenerRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    QList<QUrl> m_opened;

public slots:
    void open(const QUrl& url) { m_opened << url; }
};

// What stands at the help file's place next to the program file while the test runs.
enum class HelpFile { None, File, Folder };

// Puts it there, and takes it away again.
class HelpFilePlace {
public:
    HelpFilePlace(const QString& path, HelpFile what) : m_path(path) {
        if (what == HelpFile::File) {
            QFile file(m_path);
            m_ready = file.open(QIODevice::WriteOnly) && file.write("help") == 4;
        } else if (what == HelpFile::Folder) {
            m_ready = QDir().mkpath(m_path);
        } else {
            m_ready = !QFileInfo::exists(m_path);
        }
    }
    HelpFilePlace(const HelpFilePlace&) = delete;
    HelpFilePlace& operator=(const HelpFilePlace&) = delete;
    ~HelpFilePlace() {
        QFile::remove(m_path);
        QDir().rmdir(m_path);
    }

    bool Ready() const { return m_ready; }

private:
    QString m_path;
    bool m_ready = false;
};

}  // namespace

Q_DECLARE_METATYPE(HelpFile)

class WinAppTest : public QObject {
    Q_OBJECT

private slots:
    // The help file is the program file's path with ".HLP" for its extension; the desktop's
    // opener gets it when it is a file, and the user hears of it otherwise.
    void helpOpensTheFileNextToTheProgram_data() {
        QTest::addColumn<HelpFile>("place");
        QTest::addColumn<bool>("opened");
        QTest::newRow("help file present") << HelpFile::File << true;
        QTest::newRow("no help file") << HelpFile::None << false;
        QTest::newRow("a folder of that name") << HelpFile::Folder << false;
    }
    void helpOpensTheFileNextToTheProgram() {
        QFETCH(HelpFile, place);
        QFETCH(bool, opened);
        const QString path = QCoreApplication::applicationDirPath() +
                             QStringLiteral("/platform_ui_win_app_test.HLP");
        const HelpFilePlace helpFile(path, place);
        QVERIFY(helpFile.Ready());
        OpenerRecorder opener;
        MessageBoxReader reader;

        theTestApp.WinHelp(0x20066, HELP_CONTEXT);

        QCOMPARE(opener.m_opened, opened ? QList<QUrl>{QUrl::fromLocalFile(path)} : QList<QUrl>{});
        QCOMPARE(reader.Texts(), opened ? QStringList{} : QStringList{"Failed to launch help."});
    }
};

QTEST_MAIN(WinAppTest)
#include "WinAppTest.moc"
