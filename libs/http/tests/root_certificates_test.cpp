#include "root_certificates.h"

#include <gtest/gtest.h>

// The bundle assembled into the program is whole: PEM from its first line to its last.
TEST(RootCertificates, HoldTheWholeBundle) {
  std::string_view pem = http::detail::root_certificates();
  EXPECT_TRUE(pem.starts_with("-----BEGIN CERTIFICATE-----\n"));
  EXPECT_TRUE(pem.ends_with("-----END CERTIFICATE-----\n"));
}
