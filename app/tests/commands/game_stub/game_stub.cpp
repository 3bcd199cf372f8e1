// A stand-in for the game: a process named Game.exe that waits to be ended.
#include <windows.h>

int main() {
  ::Sleep(120000);
  return 0;
}
