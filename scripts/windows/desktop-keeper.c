/* Holds the Wine prefix's desktop for as long as it runs (wine-env.sh starts it with the
   prefix's services). Wine starts the desktop process, explorer.exe, from the first program that
   needs a desktop, hands it that program's standard error, and keeps it while any program uses
   the desktop: started from a test, it kept the test's output pipe open while the next tests
   ran. Started from here, it holds only this program's log and /dev/null. */
#include <stdio.h>
#include <windows.h>

int main(void) {
  if (GetDesktopWindow() == NULL) return 1;
  puts("ready");
  fflush(stdout);
  Sleep(INFINITE);
  return 0;
}
