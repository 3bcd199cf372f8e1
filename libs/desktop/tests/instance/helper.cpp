// One start of a program guarded by the single-instance endpoint, for the tests' processes:
//   instance_helper NAME OUT PATIENCE_MS [args...]
// The first start creates OUT.ready and appends each hand-over it receives to OUT as a line
// "{args joined by |}@{cwd}", until it is killed. A later start hands over and exits 0; a start
// that gives up writes its text to standard error and exits 3.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>

#include "single_instance.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  std::string name = argv[1];
  std::string out = argv[2];
  auto patience = std::chrono::milliseconds(std::stoi(argv[3]));
  auto claimed = desktop::instance::claim(name, desktop::instance::this_start(), patience);
  if (!claimed) {
    std::fprintf(stderr, "%s\n", claimed.error().text.c_str());
    return 3;
  }
  if (!*claimed) return 0;
  std::ofstream(out + ".ready") << "listening";
  std::mutex writing;
  desktop::instance::serve(**claimed, std::chrono::seconds(2), [&](desktop::instance::HandOver hand_over) {
    std::string line;
    // Past the program and this helper's own three arguments.
    for (std::size_t i = 4; i < hand_over.args.size(); ++i) line += (i > 4 ? "|" : "") + hand_over.args[i];
    std::lock_guard lock(writing);
    std::ofstream(out, std::ios::app | std::ios::binary) << line << "@" << hand_over.cwd << "\n";
  });
}
