/*
 * Hands the transfer to CInternetFile with an empty stored name; reading is all the base class's.
 */
#include "platform/inet/GopherFile.h"

#include <utility>

#include "platform/inet/CurlTransfer.h"

CGopherFile::CGopherFile(std::unique_ptr<CurlTransfer> transfer, std::string serverName,
                         unsigned long context)
    : CInternetFile(std::move(transfer), {}, std::move(serverName), context) {}
