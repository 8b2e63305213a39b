#pragma once

#include <memory>
#include <string>

#include "platform/inet/InternetFile.h"

// The stream of an http or https address, read with the verb GET.
class CHttpFile : public CInternetFile {
public:
    CHttpFile(std::unique_ptr<CurlTransfer> transfer, std::string fileName, std::string serverName,
              unsigned long context);

    const std::string& GetVerb() const { return m_strVerb; }

private:
    std::string m_strVerb = "GET";
};
