#include "located/LocatedFile.h"
#include "platform/MessageBox.h"
#include "platform/file/StdioFile.h"
#include "platform/inet/InternetException.h"
#include "platform/inet/InternetSession.h"
#include "platform/inet/UrlParts.h"

namespace {

constexpr unsigned long kContext = 1;
constexpr const char* kNotOnTheWeb = "Sur le web non plus";
constexpr const char* kCannotFetch = "Jsais pas comment aller chercher ca sur le web: ";

}  // namespace

void LocatedFile::OpenRemote() {
    // The failed local stream holds nothing open.
    m_pFile.reset();

    // A session that cannot be created leaves the constructor.
    m_pSession = std::make_unique<CInternetSession>(nullptr, kContext);

    try {
        m_pFile = m_pSession->OpenURL(m_strName.c_str(), kContext, INTERNET_FLAG_TRANSFER_ASCII);
        if (m_pFile) {
            ReadDetails();
            m_nLocation = locRemote;
        } else {
            m_nLocation = locNone;
            AppMessageBox(kNotOnTheWeb);
        }
    } catch (const CInternetException&) {
        // The name as typed, but never its password; the failure's own code and text are not
        // shown.
        AppMessageBox(kCannotFetch + HidePassword(m_strName));
        m_pSession->Close();
        m_pSession.reset();
        m_pFile.reset();
        m_nLocation = locNone;
    }
}
