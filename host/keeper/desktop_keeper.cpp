// zhost_desktop: holds Wine's desktop open while zhost runs come and go. Wine closes the
// desktop a second after the last program on it ends, and the next program then waits for a
// new desktop process (about 0.4 s of a 0.8 s zhost --help). run.sh's shared server starts
// this beside it and ends it when the server has been idle for its time.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Asking for the desktop window makes this thread one of the desktop's users.
  if (!GetDesktopWindow()) return 1;
  // No window and nothing to do: it waits to be ended.
  for (;;) Sleep(INFINITE);
}
