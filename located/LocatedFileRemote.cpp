#include "located/LocatedFile.h"
#include "platform/file/StdioFile.h"
#include "platform/inet/InternetSession.h"

// Placeholder until the internet layer lands: nothing can be opened remotely.
void LocatedFile::OpenRemote() {
    m_pFile.reset();
    m_nLocation = locNone;
}
