#include "located/LocatedFile.h"
#include "platform/MessageBox.h"
#include "platform/file/StdioFile.h"
#include "platform/inet/InternetException.h"
#include "platform/inet/InternetSession.h"
#include "res/Resource.h"
#include "res/Strings.h"

namespace {

constexpr unsigned long kContext = 1;

}  // namespace

void LocatedFile::OpenRemote(StepControl* control) {
    // The failed local stream holds nothing open.
    m_pFile.reset();

    // A session that cannot be created leaves the constructor.
    m_pSession = std::make_unique<CInternetSession>(nullptr, kContext);
    m_pSession->SetStepControl(control);

    try {
        m_pFile = m_pSession->OpenURL(m_strName.c_str(), kContext, INTERNET_FLAG_TRANSFER_ASCII);
        m_pSession->SetStepControl(nullptr);
        if (m_pFile) {
            m_pFile->SetStepControl(nullptr);
            ReadDetails();
            m_nLocation = locRemote;
        } else {
            // The session opens only what it makes a stream of, so this is not reached today;
            // the answer stays for any kind of address it may open without one.
            m_nLocation = locNone;
            AppMessageBox(LoadResString(IDS_NOT_ON_THE_WEB));
        }
    } catch (const CInternetException&) {
        // The name as typed, but never its password; the failure's own code and text are not
        // shown.
        AppMessageBox(LoadResString(IDS_CANNOT_FETCH) + m_strShownName);
        m_pFile.reset();
        m_pSession.reset();
        m_nLocation = locNone;
    }
}
