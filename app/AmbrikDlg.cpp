#include "app/AmbrikDlg.h"

#include <QLineEdit>
#include <QPainter>
#include <QScopeGuard>
#include <QShortcut>
#include <QStyle>
#include <exception>
#include <new>
#include <utility>

#include "app/AboutDlg.h"
#include "app/ContentTexts.h"
#include "app/ContentTransfer.h"
#include "app/FindTexts.h"
#include "app/MinimizedIcon.h"
#include "app/ProgressLabel.h"
#include "located/LateWords.h"
#include "located/LocatedFile.h"
#include "located/ReadFailureWords.h"
#include "platform/MessageBox.h"
#include "platform/StepControl.h"
#include "platform/decode/TextChoice.h"
#include "platform/file/FileContent.h"
#include "platform/file/FileException.h"
#include "platform/file/GrowingHeldContent.h"
#include "platform/file/MemoryBudget.h"
#include "platform/inet/UrlParts.h"
#include "platform/qt/NarrowText.h"
#include "platform/text/Content.h"
#include "platform/ui/BackgroundStep.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DropCatcher.h"
#include "platform/ui/FileChooser.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PathCompleter.h"
#include "platform/ui/WaitCursor.h"
#include "platform/ui/WinApp.h"
#include "platform/view/ContentView.h"
#include "res/Dialogs.h"
#include "res/Strings.h"

namespace {

// The name box is read into a buffer of this many characters, terminator included.
constexpr int kNameBufferSize = 255;

QIcon loadAppIcon() {
    const CWinApp* app = GetApplication();
    return app != nullptr ? app->LoadIcon(IDR_MAINFRAME) : QIcon();
}

// What a person is told of a failure that left the opening, in the program's words: the file
// system's refusal of a file address as of a typed name, the web's as the web's.
std::string OpenFailureWords(const std::exception& failure, const std::string& shownName) {
    if (dynamic_cast<const CFileException*>(&failure) != nullptr)
        return LoadResString(IDS_NOT_FOUND);
    if (dynamic_cast<const std::bad_alloc*>(&failure) != nullptr)
        return LoadResString(IDS_OUT_OF_MEMORY);
    return LoadResString(IDS_CANNOT_FETCH) + shownName;
}

}  // namespace

CAmbrikDlg::CAmbrikDlg(QWidget* pParent, std::string defaultAddress)
    : CDialog(kAmbrikDialogTemplate, pParent),
      m_strDefaultAddress(std::move(defaultAddress)),
      m_hIcon(loadAppIcon()) {}

CAmbrikDlg::~CAmbrikDlg() = default;

void CAmbrikDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_NAME, m_editName);
    DDX_Control(pDX, IDC_LOCATION, m_editLocation);
    DDX_Control(pDX, IDC_SIZE, m_editSize);
    DDX_Control(pDX, IDC_FILENAME, m_editFileName);
    DDX_Control(pDX, IDC_CONTENT, m_editContent);
}

bool CAmbrikDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    if (CMenu* pSysMenu = GetSystemMenu(false)) {
        const std::string strAboutMenu = LoadResString(IDS_ABOUTBOX);
        if (!strAboutMenu.empty()) {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu.c_str());
        }
    }

    SetIcon(m_hIcon, true);
    SetIcon(m_hIcon, false);
    // What a screen reader calls the content box.
    if (QWidget* content = GetDlgItem(IDC_CONTENT)) {
        content->setAccessibleName(FromNarrow(LoadResString(IDS_CONTENT_NAME)));
        // The entries the program adds to the box's menu, in its own words.
        if (auto* view = qobject_cast<ContentView*>(content)) {
            view->setTexts(ContentTexts());
            view->setNoticeTexts({FromNarrow(LoadResString(IDS_FILE_CHANGED)),
                                  FromNarrow(LoadResString(IDS_COPY_GONE)),
                                  FromNarrow(LoadResString(IDS_SEEKING_LINE))});
            // Find and go to line in the box, which owns them.
            new ContentFinder(view, FindTexts());
        }
    }

    // A name dropped anywhere on the dialog, or chosen with Ctrl+O, is opened as if typed.
    new DropCatcher(this, [this](const std::string& name) { OpenName(name); });
    auto* chooseKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this);
    connect(chooseKey, &QShortcut::activated, this, [this] {
        if (const std::optional<std::string> path = ChooseFileToOpen(this)) OpenName(*path);
    });
    if (auto* name = qobject_cast<QLineEdit*>(GetDlgItem(IDC_NAME))) CompleteLocalPaths(name);
    return true;
}

void CAmbrikDlg::OpenName(const std::string& name) {
    m_editName.SetWindowText(name.c_str());
    // GO is pressed once the drop or the chooser has returned, as a person would press it.
    // While a step runs no drop or key reaches here, and GO refuses to start another.
    QMetaObject::invokeMethod(
        this, [this] { SendCommand(IDC_GO); }, Qt::QueuedConnection);
}

bool CAmbrikDlg::OnCmdMsg(unsigned id) {
    switch (id) {
        case IDCANCEL:
            // Escape while a body arrives stops it, as it stops a step, and does nothing more.
            if (m_pTransfer && m_pTransfer->Running()) {
                m_pTransfer->Cancel();
                return true;
            }
            return CDialog::OnCmdMsg(id);
        case IDC_GO:
            OnGo();
            return true;
        case IDC_SHOW_CONTENT:
            OnShowContent();
            return true;
        default:
            return CDialog::OnCmdMsg(id);
    }
}

void CAmbrikDlg::OnSysCommand(unsigned nID, long lParam) {
    if ((nID & SC_COMMAND_MASK) == IDM_ABOUTBOX) {
        if (StepRunning()) return;
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    } else {
        CDialog::OnSysCommand(nID, lParam);
    }
}

void CAmbrikDlg::OnPaint() {
    if (!IsIconic()) {
        CDialog::OnPaint();
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const int iconSize = style()->pixelMetric(QStyle::PM_LargeIconSize);
    painter.drawPixmap(MinimizedIconPosition(size(), QSize(iconSize, iconSize)),
                       m_hIcon.pixmap(iconSize, iconSize));
}

void CAmbrikDlg::OnOK() { EndOrCancelStep(IDOK); }

void CAmbrikDlg::OnCancel() { EndOrCancelStep(IDCANCEL); }

void CAmbrikDlg::EndOrCancelStep(int result) {
    StopTransfer();
    if (m_pStep != nullptr) {
        m_nEndAfterStep = result;
        m_pStep->Cancel();
    } else if (result == IDOK) {
        CDialog::OnOK();
    } else {
        CDialog::OnCancel();
    }
}

bool CAmbrikDlg::EndIfAsked() {
    if (!m_nEndAfterStep) return false;
    EndOrCancelStep(*std::exchange(m_nEndAfterStep, std::nullopt));
    return true;
}

void CAmbrikDlg::RunStep(StepControl& control, unsigned whatId, const std::string& shownName,
                         const std::function<void()>& work) {
    BackgroundStep step(
        this, control,
        {[whatId, shownName, &control] {
             return FromNarrow(ProgressLabel(whatId, shownName, control.Done(), control.Total()));
         },
         FromNarrow(LoadResString(IDS_CANCEL))});
    const CWaitCursor wait;
    m_pStep = &control;
    const auto stepEnded = qScopeGuard([this] { m_pStep = nullptr; });
    step.Run(work);
}

void CAmbrikDlg::OnGo() {
    // The running step may be reading m_pLocated: no command starts before it has ended.
    if (StepRunning()) return;
    StopTransfer();
    m_pLocated.reset();

    char pathStr[kNameBufferSize];
    const int length = m_editName.GetWindowText(pathStr, kNameBufferSize);
    // Hidden in the whole text before the cut: a cut before the '@' leaves no sign of a password.
    const std::string shownName =
        HidePasswordOfPrefix(m_editName.GetWindowText(), static_cast<std::size_t>(length));
    ClearFields();

    try {
        OpenLocated(pathStr, shownName);
    } catch (const char*) {
        if (EndIfAsked()) return;
        AppMessageBox(LoadResString(IDS_NOT_FOUND));
        try {
            OpenLocated(m_strDefaultAddress, HidePassword(m_strDefaultAddress));
        } catch (const char*) {
            // The default address has no fallback of its own: none stays current.
        }
        EndIfAsked();
        return;
    }
    if (EndIfAsked() || !m_pLocated) return;

    if (m_pLocated->IsLocal()) {
        ShowDetails();
        m_editLocation.SetWindowText(LoadResString(IDS_LOCAL).c_str());
    } else if (m_pLocated->IsRemote()) {
        ShowDetails();
        m_editLocation.SetWindowText(LoadResString(IDS_REMOTE).c_str());
    } else {
        const std::string unknown = LoadResString(IDS_UNKNOWN);
        m_editLocation.SetWindowText(unknown.c_str());
        m_editSize.SetWindowText(unknown.c_str());
    }
}

void CAmbrikDlg::OpenLocated(const std::string& name, const std::string& shownName) {
    StepControl control;
    std::unique_ptr<LocatedFile> located;
    try {
        RunStep(control, IDS_OPENING, shownName, [&located, &name, &shownName, &control] {
            located = std::make_unique<LocatedFile>(name, &control, shownName);
        });
    } catch (const CCancelledException&) {
        return;
    } catch (const char*) {
        // A cancel wins over a "Starting Over" that came as it was asked for.
        if (control.IsCancelled()) return;
        throw;
    } catch (const std::exception& e) {
        AppMessageBox(OpenFailureWords(e, shownName));
        return;
    }
    // A cancel that came as the opening ended still leaves nothing current.
    if (control.IsCancelled()) return;
    m_pLocated = std::move(located);
    m_strLocatedShownName = shownName;
    m_strLocatedName = name;
    m_bContentShown = false;
}

void CAmbrikDlg::OnShowContent() {
    if (StepRunning() || !m_pLocated) return;
    // A body still arriving gives way first: the stream is the worker's until then.
    StopTransfer();
    // The old content goes before the new one is read: the bound on what a read may hold is
    // for the whole process, and never two contents at once.
    m_editContent.SetWindowText("");
    const std::uint64_t budget = m_contentMemoryLimit.value_or(ContentMemoryBudget());
    if (std::optional<TakenContent> onDemand = m_pLocated->TakeContentOnDemand(budget)) {
        // Only a file shown as it stands is followed: a packed one shows a text made from it.
        const bool plainFile = dynamic_cast<const FileContent*>(onDemand->content.get()) != nullptr;
        m_editContent.SetContent(std::move(onDemand->content));
        auto* view = qobject_cast<ContentView*>(GetDlgItem(IDC_CONTENT));
        // A local file shown from its start is followed while it shows.
        if (view != nullptr && plainFile && !std::exchange(m_bContentShown, true))
            view->followFile(m_strLocatedName);
        if (onDemand->later) ListenToLateWords(*onDemand->later);
        TellContentEnd({onDemand->end, onDemand->read, onDemand->failure, onDemand->error, {}});
        return;
    }
    if (auto* view = qobject_cast<ContentView*>(GetDlgItem(IDC_CONTENT))) StartTransfer(*view);
}

void CAmbrikDlg::StartTransfer(ContentView& view) {
    const std::uint64_t budget = m_contentMemoryLimit.value_or(ContentMemoryBudget());
    SpillFile::Options options = m_spillOptions;
    options.pastNulLimit = budget;
    // On a disk when one can take it, else in memory under the budget.
    std::shared_ptr<GrowingContent> into = SpillFile::Create(std::move(options));
    if (!into) into = std::make_shared<GrowingHeldContent>(budget);
    view.setSharedContent(into);
    // The charset a server named says how to read the rows; a UTF-16 body is not transcoded
    // while it arrives.
    if (const text_decoder::Encoding named = m_pLocated->NamedEncoding();
        named != text_decoder::Encoding::automatic && !IsUtf16(named))
        view.setEncoding(named);
    const std::string shownName = m_strLocatedShownName;
    ContentTransfer::Texts texts{[shownName](const StepControl& control) {
                                     return FromNarrow(ProgressLabel(
                                         IDS_READING, shownName, control.Done(), control.Total()));
                                 },
                                 FromNarrow(LoadResString(IDS_CANCEL))};
    // A small local file read from its start is followed once it has all come.
    const bool follow = m_pLocated->IsLocal() && !std::exchange(m_bContentShown, true);
    const std::uint64_t id = ++m_nTransfer;
    m_pTransfer = std::make_unique<ContentTransfer>(
        this, view, *m_pLocated, std::move(into), std::move(texts),
        [this, id, follow](const StreamEnd& ended) {
            // A transfer stopped since, or followed by another,
            // says nothing more.
            if (id != m_nTransfer || !m_pTransfer) return;
            m_pTransfer.reset();
            if (follow && ended.end == TakenContent::End::complete) {
                FollowShownFile();
            }
            TellContentEnd(ended);
        });
}

void CAmbrikDlg::FollowShownFile() {
    if (auto* view = qobject_cast<ContentView*>(GetDlgItem(IDC_CONTENT)))
        view->followFile(m_strLocatedName);
}

void CAmbrikDlg::StopTransfer() { m_pTransfer.reset(); }

void CAmbrikDlg::TellContentEnd(const StreamEnd& ended) {
    if (!ended.note.empty()) AppMessageBox(ended.note);
    switch (ended.end) {
        case TakenContent::End::tooBig:
            AppMessageBox(FormatResString(IDS_TOO_BIG, std::to_string(ended.read)));
            break;
        case TakenContent::End::failed:
            AppMessageBox(ended.failure);
            break;
        case TakenContent::End::complete:
        case TakenContent::End::cancelled:
            break;
    }
}

void CAmbrikDlg::ShowDetails() {
    if (!m_pLocated) return;
    m_editSize.SetWindowText(m_pLocated->GetSizeText().c_str());
    m_editFileName.SetWindowText(m_pLocated->GetFileNameText().c_str());
}

void CAmbrikDlg::ClearFields() {
    m_editLocation.SetWindowText("");
    m_editSize.SetWindowText("");
    m_editFileName.SetWindowText("");
    m_editContent.SetWindowText("");
}

void CAmbrikDlg::ListenToLateWords(LateWords& words) {
    // Told on the decoding's thread, which the box stops before its content goes: the words
    // pass under a lock, and the call to show them carries nothing.
    words.Listen([this](const std::string& text) {
        {
            const std::lock_guard lock(m_lateWordsMutex);
            m_lateWords.push_back(text);
        }
        QMetaObject::invokeMethod(this, "ShowLateWords", Qt::QueuedConnection);
    });
}

void CAmbrikDlg::ShowLateWords() {
    std::vector<std::string> words;
    {
        const std::lock_guard lock(m_lateWordsMutex);
        words.swap(m_lateWords);
    }
    if (words.empty()) return;
    // What decoded shows before the words of why it ends there.
    if (auto* view = qobject_cast<ContentView*>(GetDlgItem(IDC_CONTENT))) view->contentGrew();
    for (const std::string& text : words) AppMessageBox(text);
}

#include "moc_AmbrikDlg.cpp"
