#include "platform/inet/HttpFile.h"

#include <utility>

#include "platform/inet/CurlTransfer.h"

CHttpFile::CHttpFile(std::unique_ptr<CurlTransfer> transfer, std::string fileName,
                     std::string serverName, unsigned long context)
    : CInternetFile(std::move(transfer), std::move(fileName), std::move(serverName), context) {}
