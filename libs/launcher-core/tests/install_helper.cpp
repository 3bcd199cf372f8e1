// Another launcher's install, for the tests: `install_helper MANIFEST_URL FOLDER [CA_FILE]` runs
// one install of the manifest into FOLDER, trusting the certificate authority in CA_FILE when
// given, and exits 0; or writes the error's text to standard error and exits 1.
#include <cstdio>
#include <string>
#include <vector>

#include "launcher_core/install.h"
#include "test_support/temp_dir.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  http::Options options;
  if (argc > 3) options.extra_ca_pem = test_support::read_file(argv[3]);
  const std::vector<std::string> urls{argv[1]};
  auto installed = launcher_core::install_patches(urls, argv[2], [](const patcher::PatchProgress&) {}, options);
  if (installed) return 0;
  std::fprintf(stderr, "%s\n", launcher_core::to_string(installed.error()).c_str());
  return 1;
}
