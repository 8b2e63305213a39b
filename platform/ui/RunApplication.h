#pragma once

// The process's entry point for the one application object (GetApplication): starts Qt with the
// program name only, so no argument changes anything, calls InitInstance and, when it returns
// true, runs the message loop. Returns the exit status.
int RunApplication(int argc, char* argv[]);
