// Stands in for the release installer in tests: records its arguments in "installer-args.txt"
// beside itself and ends.
#include <windows.h>

#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::ofstream out(std::filesystem::path(self).parent_path() / "installer-args.txt", std::ios::trunc);
  for (int i = 1; i < argc; ++i) out << (i > 1 ? " " : "") << argv[i];
  return 0;
}
