#include "platform/ui/WinMain.h"

int main(int argc, char* argv[]) { return RunApplication(argc, argv); }
