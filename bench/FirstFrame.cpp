// Start-up to the first frame, seen from outside (bench/press_run.sh):
//   first_frame TITLE PROGRAM [ARGUMENTS...]
// starts PROGRAM and prints "MILLISECONDS PID" once its top-level window named TITLE is mapped
// and painted: its pixels differ from what the screen showed there before the start and are not
// one flat colour (a window mapped with a background but nothing drawn yet). The program is
// left running. Plain Xlib, so the same watcher times every program alike.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

extern char** environ;

namespace {

using TClock = std::chrono::steady_clock;

bool Named(Display* X, Window W, const char* Title) {
  char* Name = nullptr;
  if (XFetchName(X, W, &Name) == 0 || Name == nullptr) return false;
  const bool Same = std::strcmp(Name, Title) == 0;
  XFree(Name);
  return Same;
}

// Drawn: not one flat colour, and not what the screen held there before.
bool Painted(Display* X, Window W, XImage* Before) {
  XWindowAttributes A{};
  if (XGetWindowAttributes(X, W, &A) == 0 || A.map_state != IsViewable) return false;
  int RootX = 0, RootY = 0;
  Window Child = 0;
  XTranslateCoordinates(X, W, DefaultRootWindow(X), 0, 0, &RootX, &RootY, &Child);
  XImage* Now = XGetImage(X, W, 0, 0, static_cast<unsigned>(A.width),
                          static_cast<unsigned>(A.height), AllPlanes, ZPixmap);
  if (Now == nullptr) return false;
  const unsigned long First = XGetPixel(Now, 0, 0);
  bool Flat = true, Same = true;
  for (int Y = 0; Y < A.height && (Flat || Same); ++Y)
    for (int Col = 0; Col < A.width; ++Col) {
      const unsigned long P = XGetPixel(Now, Col, Y);
      if (P != First) Flat = false;
      const int BX = RootX + Col, BY = RootY + Y;
      if (BX >= 0 && BY >= 0 && BX < Before->width && BY < Before->height &&
          P != XGetPixel(Before, BX, BY))
        Same = false;
    }
  XDestroyImage(Now);
  return !Flat && !Same;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: first_frame TITLE PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  Display* X = XOpenDisplay(nullptr);
  if (X == nullptr) {
    std::fprintf(stderr, "first_frame: no display\n");
    return 2;
  }
  const Window Root = DefaultRootWindow(X);
  XSelectInput(X, Root, SubstructureNotifyMask);
  XImage* Before = XGetImage(X, Root, 0, 0, static_cast<unsigned>(DisplayWidth(X, 0)),
                             static_cast<unsigned>(DisplayHeight(X, 0)), AllPlanes, ZPixmap);
  XSync(X, False);

  const auto Start = TClock::now();
  // The program's output goes where ours errors go: a caller reading our line through a pipe
  // must not wait on the program too.
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, STDERR_FILENO, STDOUT_FILENO);
  pid_t Pid = 0;
  if (posix_spawn(&Pid, argv[2], &Actions, nullptr, argv + 2, environ) != 0) {
    std::perror("first_frame: spawn");
    return 2;
  }
  Window Shown = 0;
  while (Shown == 0) {
    XEvent Event{};
    XNextEvent(X, &Event);
    if (Event.type == MapNotify && Named(X, Event.xmap.window, argv[1])) Shown = Event.xmap.window;
  }
  while (!Painted(X, Shown, Before)) usleep(1000);
  const double Ms = std::chrono::duration<double, std::milli>(TClock::now() - Start).count();
  posix_spawn_file_actions_destroy(&Actions);
  std::printf("%.1f %d\n", Ms, static_cast<int>(Pid));
  XDestroyImage(Before);
  XCloseDisplay(X);
  return 0;
}
