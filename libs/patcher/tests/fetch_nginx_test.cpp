/*
 * Checks fetch_manifest against a real nginx that serves a temporary folder over TLS with a
 * certificate authority made for the test. The manifest uses the row form for files and the object
 * form for hash_algo. Both a direct path and a redirected path must give the same record, and a
 * missing file must give an HTTP error.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "http_testing/certificates.h"
#include "http_testing/nginx.h"
#include "patcher/fetch.h"
#include "support.h"

namespace patcher {
namespace {

// The real-server road: a manifest from nginx over HTTPS, through a redirect, and a missing one.
TEST(FetchJsonNginx, ServesManifestsOverHttps) {
  testing::TempDir root, certificate_dir;
  root.write("core/manifest.json", R"({"manifest_version":2,"channel":"core","generated_at":"g",)"
                                   R"("hash_algo":{"sha256":null},"base_url":"u","files":[["a","h",1]]})");
  auto certificates = http_testing::make_certificates(certificate_dir.path());
  ASSERT_TRUE(certificates) << certificates.error();
  auto nginx = http_testing::Nginx::start(
      {.root = root.path(), .tls = &*certificates, .locations = "location = /old { return 302 /core/manifest.json; }"});
  ASSERT_TRUE(nginx) << nginx.error();
  // The client trusts the server's certificate only through the test authority's PEM passed as
  // extra_ca_pem.
  const http::Options options{.extra_ca_pem = certificates->ca_pem};

  for (std::string path : {"/core/manifest.json", "/old"}) {
    auto manifest = fetch_manifest(nginx->url(path), options);
    ASSERT_TRUE(manifest) << to_string(manifest.error());
    EXPECT_EQ(manifest->manifest_version, 2u);
    EXPECT_EQ(manifest->files, (std::vector<ManifestFile>{{"a", "h", 1}}));
  }
  auto missing = fetch_manifest(nginx->url("/core/none.json"), options);
  ASSERT_FALSE(missing);
  // The URL appears twice: first as the address the caller passed, then in the transport's own
  // message before the status.
  EXPECT_EQ(to_string(missing.error()), "http error fetching " + nginx->url("/core/none.json") + ": " +
                                            nginx->url("/core/none.json") + ": status code 404");
}

}  // namespace
}  // namespace patcher
