#include "platform/ui/RunApplication.h"

int main(int argc, char* argv[]) { return RunApplication(argc, argv); }
