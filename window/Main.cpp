// Program entry: the application object, the main window, the message loop. Any exception that
// reaches no handler ends the program with its message on standard error and status 1.
#include "MainUnit.h"

int main(int argc, char** argv) { return RunApplication<TForm1>(argc, argv); }
