// Program entry: the application object, the main window, the message loop.
#include "MainUnit.h"

#include <cstdio>

int main(int argc, char** argv) {
  try {
    TApplication Application(argc, argv);
    Application.Initialize();
    TForm1* Form1 = nullptr;
    Application.CreateForm(Form1);
    return Application.Run();
  } catch (const TFormDescriptionError& Error) {
    std::fprintf(stderr, "quillonscan: %s\n", Error.what());
    return 1;
  }
}
