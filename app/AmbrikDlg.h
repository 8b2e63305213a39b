#pragma once

#include <QIcon>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/file/SpillFile.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Edit.h"
#include "res/Resource.h"

class LateWords;
class ContentTransfer;
class ContentView;
class LocatedFile;
class StepControl;
struct StreamEnd;

// The main dialog: a name box, "GO", where the data was found, its size and file name, and
// "Voir contenu" for the content. Opening and reading run in the background: the handlers
// return when their work has ended, the window repainting meanwhile.
class CAmbrikDlg : public CDialog {
    Q_OBJECT

public:
    static constexpr int IDD = IDD_AMBRIK_DIALOG;
    // Opened when the file system refuses a name.
    static constexpr const char* kDefaultAddress = "http://example.com/";

    explicit CAmbrikDlg(QWidget* pParent = nullptr, std::string defaultAddress = kDefaultAddress);
    ~CAmbrikDlg() override;

    // Both refuse while a step runs, however they are reached.
    void OnGo();
    void OnShowContent();
    void OnSysCommand(unsigned nID, long lParam) override;

    // The most a content read into memory may hold; by default what the machine can spare
    // when the read starts. Tests lower it.
    void SetContentMemoryLimit(std::uint64_t bytes) { m_contentMemoryLimit = bytes; }
    // Where a body arriving is kept, and how the disk's room is asked; tests give their own.
    void SetSpillOptions(SpillFile::Options options) { m_spillOptions = std::move(options); }
    // Whether a content is still arriving, or its end not told yet.
    bool ContentArriving() const { return m_pTransfer != nullptr; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    bool OnInitDialog() override;
    bool OnCmdMsg(unsigned id) override;
    void OnPaint() override;
    // While a step runs, ending the dialog cancels the step and waits for it.
    void OnOK() override;
    void OnCancel() override;

private slots:
    // Shows the words a decoding thread left; called by name, carrying nothing.
    void ShowLateWords();

private:
    void ShowDetails();
    void ClearFields();
    // Shows what a content decoding on its own thread says when it ends.
    void ListenToLateWords(LateWords& words);
    // Puts name in the name box in place of what was there and presses GO.
    void OpenName(const std::string& name);
    // Makes a LocatedFile of name current, or none when the opening was cancelled or failed
    // otherwise than by "Starting Over"; that failure's message is shown. shownName is the
    // name as messages and progress show it, its password hidden.
    void OpenLocated(const std::string& name, const std::string& shownName);
    // Runs work in the background, its progress labelled with text id and the shown name.
    void RunStep(StepControl& control, unsigned whatId, const std::string& shownName,
                 const std::function<void()>& work);
    // Ends the dialog with result, or, while a step runs, cancels it and ends afterwards.
    void EndOrCancelStep(int result);
    // Ends the dialog if that was asked for while a step ran; true if so.
    bool EndIfAsked();
    bool StepRunning() const { return m_pStep != nullptr; }
    // Reads the rest of the current stream into the box as it arrives.
    void StartTransfer(ContentView& view);
    // Follows the local file shown, once it has all come.
    void FollowShownFile();
    // Cancels a transfer under way and waits for its worker to hand the stream back.
    void StopTransfer();
    // Tells why reading stopped where it did, if it was not the stream's end or a cancel.
    void TellContentEnd(const StreamEnd& ended);

    const std::string m_strDefaultAddress;
    QIcon m_hIcon;
    CEdit m_editName;
    std::unique_ptr<LocatedFile> m_pLocated;
    CEdit m_editLocation;
    CEdit m_editSize;
    CEdit m_editFileName;
    CEdit m_editContent;
    std::string m_strLocatedShownName;  // the name m_pLocated was opened with, as shown
    std::string m_strLocatedName;       // the name m_pLocated was opened with
    bool m_bContentShown = false;       // whether "Voir contenu" has read m_pLocated yet
    std::optional<std::uint64_t> m_contentMemoryLimit;
    SpillFile::Options m_spillOptions;
    // Reads m_pLocated's stream; declared after it, so that it stops first.
    std::unique_ptr<ContentTransfer> m_pTransfer;
    std::uint64_t m_nTransfer = 0;   // counts transfers, to tell a late end from the current
    StepControl* m_pStep = nullptr;  // the running step's, borrowed; window's thread only
    std::optional<int> m_nEndAfterStep;
    // Words a decoding thread left for the window's thread to show.
    std::mutex m_lateWordsMutex;
    std::vector<std::string> m_lateWords;
};
