#pragma once

#include <memory>
#include <string>

#include "platform/inet/InternetFile.h"

// The stream of a gopher address. Its stored name and its gopher locator are empty.
class CGopherFile : public CInternetFile {
public:
    CGopherFile(std::unique_ptr<CurlTransfer> transfer, std::string serverName,
                unsigned long context);

    const std::string& GetLocator() const { return m_strLocator; }

private:
    std::string m_strLocator;
};
