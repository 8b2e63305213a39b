#include "platform/inet/InternetSession.h"
#include "platform/ui/RunApplication.h"

int main(int argc, char* argv[]) {
    // libcurl's global start comes before any thread exists, Qt's own included.
    StartInternetClient();
    return RunApplication(argc, argv);
}
