/* Holds the Wine prefix's desktop for as long as it runs (scripts/windows/wine-env.sh starts it
   with the prefix's services). Wine starts the desktop process, explorer.exe, from the first
   program that needs a desktop, and hands it that program's standard error; it stays while any
   program uses the desktop. Started from a test, it would keep the test's output pipe open
   while the next tests run, and the test would not end. Started from here, it holds nothing. */
#include <stdio.h>
#include <windows.h>

int main(void) {
  if (GetDesktopWindow() == NULL) return 1;
  puts("ready");
  fflush(stdout);
  Sleep(INFINITE);
  return 0;
}
