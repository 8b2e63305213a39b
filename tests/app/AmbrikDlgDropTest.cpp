#include <QAbstractItemView>
#include <QCompleter>
#include <QDirIterator>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "tests/app/AppDialog.h"
#include "tests/platform/ui/ModalWatcher.h"
#include "tests/servers/LoopbackServer.h"

namespace {

// What a drop carries: its formats, each with its bytes.
using Payload = QList<QPair<QString, QByteArray>>;

// The widget that takes a drop at point, as the window system routes it: the widget there, or
// its nearest parent that takes drops.
QWidget* dropTargetAt(QWidget* window, QPoint point) {
    QWidget* target = window->childAt(point);
    if (target == nullptr) target = window;
    while (target != window && !target->acceptDrops()) target = target->parentWidget();
    return target;
}

// Drags data over point of window and drops it there, as a file manager or a browser would.
void dropAt(QWidget* window, QPoint point, const Payload& payload) {
    QMimeData data;
    for (const auto& [format, bytes] : payload) data.setData(format, bytes);
    QWidget* target = dropTargetAt(window, point);
    const QPointF at = target->mapFrom(window, point);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at.toPoint(), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return;
    QDragMoveEvent move(at.toPoint(), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

QList<QString> filesUnder(const QString& dir) {
    QList<QString> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    return files;
}

}  // namespace

class AmbrikDlgDropTest : public QObject {
    Q_OBJECT

public:
    explicit AmbrikDlgDropTest(QString home) : m_home(std::move(home)) {}

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_server = std::make_unique<LoopbackServer>("http_server.py");
        for (const char* name : {"notes.txt", "with space.txt"}) {
            QFile file(m_dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("hello\n");
        }
    }

    void dropsOntoEachTarget_data() {
        QTest::addColumn<QString>("target");  // a control's name, or none for the background
        QTest::addColumn<Payload>("payload");
        QTest::addColumn<QString>("name");      // what the name box then holds
        QTest::addColumn<QString>("location");  // what GO then showed, or nothing
        const QString file = m_dir.filePath("notes.txt");
        const QString spaced = m_dir.filePath("with space.txt");
        const QString web = QString::fromStdString(m_server->Url("http", "/docs/page.html"));
        struct Drop {
            const char* label;
            Payload payload;
            QString name;
            QString location;
        };
        const Drop drops[] = {
            {"a file from a file manager",
             {{"text/uri-list", "file://" + file.toUtf8() + "\r\n"}},
             file,
             "Local"},
            {"an escaped file name, after a comment",
             {{"text/uri-list",
               "# from a file manager\r\n" + QUrl::fromLocalFile(spaced).toEncoded() + "\r\n"}},
             spaced,
             "Local"},
            {"a link from a browser",
             {{"text/uri-list", web.toUtf8() + "\r\n"}, {"text/plain", web.toUtf8()}},
             web,
             "Remote"},
            {"an address as text", {{"text/plain", web.toUtf8() + "\n"}}, web, "Remote"},
            {"a path as text", {{"text/plain", file.toUtf8()}}, file, "Local"},
            {"a word", {{"text/plain", "bonjour"}}, "", ""},
        };
        for (const char* target : {"IDC_NAME", "IDC_CONTENT", "IDC_GO", ""}) {
            for (const Drop& drop : drops) {
                const QString where = *target != '\0' ? target : "background";
                QTest::addRow("%s onto %s", drop.label, qPrintable(where))
                    << QString::fromLatin1(target) << drop.payload << drop.name << drop.location;
            }
        }
    }
    void dropsOntoEachTarget() {
        QFETCH(QString, target);
        QFETCH(Payload, payload);
        QFETCH(QString, name);
        QFETCH(QString, location);
        AppDialog app(m_server->Url("http", "/docs/page.html"));
        QVERIFY(app.Exposed());
        app.Name()->setText(QStringLiteral("typed"));
        QPoint point(3, 3);
        if (!target.isEmpty()) {
            const QWidget* control = app.Dlg().findChild<QWidget*>(target);
            point = control->geometry().center();
        } else {
            QCOMPARE(app.Dlg().childAt(point), nullptr);
        }
        MessageBoxReader reader;
        dropAt(&app.Dlg(), point, payload);
        if (name.isEmpty()) {
            // Not a name: nothing is opened, and what was typed is not replaced.
            QTest::qWait(0);
            QVERIFY(app.Name()->text().contains(QStringLiteral("typed")));
            QCOMPARE(app.Location()->text(), QString());
            return;
        }
        QCOMPARE(app.Name()->text(), name);
        QTRY_COMPARE(app.Location()->text(), location);
        QCOMPARE(reader.Texts(), QStringList{});
    }

    // Ctrl+O chooses a file and opens it; the name box completes paths as they are typed; and
    // neither leaves anything behind in the home folder.
    void chooserAndCompleterStoreNothing() {
        const QString file = m_dir.filePath("notes.txt");
        {
            AppDialog app(m_server->Url("http", "/docs/page.html"));
            QVERIFY(app.Exposed());
            bool chooserSeen = false;
            ModalWatcher watcher([&](QWidget* modal) {
                auto* chooser = qobject_cast<QFileDialog*>(modal);
                if (chooser == nullptr) return;
                chooserSeen = true;
                // Types the file's path into the chooser's name box, as a person would.
                auto* typed = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                QVERIFY(typed != nullptr);
                typed->setText(file);
                QTest::keyClick(typed, Qt::Key_Return);
            });
            QTest::keyClick(app.Name(), Qt::Key_O, Qt::ControlModifier);
            QVERIFY(chooserSeen);
            QCOMPARE(app.Name()->text(), file);
            QTRY_COMPARE(app.Location()->text(), QStringLiteral("Local"));

            app.Name()->clear();
            QCompleter* completer = app.Name()->completer();
            QVERIFY(completer != nullptr);
            auto* folders = qobject_cast<QFileSystemModel*>(completer->model());
            QVERIFY(folders != nullptr);
            // The folder is read in the background as its name is typed, before its files are.
            QTest::keyClicks(app.Name(), m_dir.path() + "/");
            QTRY_COMPARE(folders->rowCount(folders->index(m_dir.path())), 2);
            QTest::keyClicks(app.Name(), "no");
            QTRY_VERIFY(completer->popup()->isVisible());
            QCOMPARE(completer->currentCompletion(), file);
        }
        QCOMPARE(filesUnder(m_home), QList<QString>{});
    }

private:
    QString m_home;
    QTemporaryDir m_dir;
    std::unique_ptr<LoopbackServer> m_server;
};

// The home and settings folders point into an empty folder before Qt starts, so that anything
// stored shows up there.
int main(int argc, char* argv[]) {
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    QApplication app(argc, argv);
    AmbrikDlgDropTest test(home.path());
    return QTest::qExec(&test, argc, argv);
}

#include "AmbrikDlgDropTest.moc"
