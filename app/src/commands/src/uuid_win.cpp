#include <windows.h>
#include <bcrypt.h>

#include <cstdlib>

#include "uuid.h"

namespace app {

std::array<std::uint8_t, 16> system_random_16() {
  std::array<std::uint8_t, 16> bytes{};
  NTSTATUS status = ::BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                      BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status < 0) std::abort();
  return bytes;
}

}  // namespace app
