/*
 * Makes a throwaway certificate authority and a server certificate signed by it by running the
 * openssl command three times in the given folder. The first run makes the self-signed CA. The
 * second makes the server key and signing request. The third has the CA sign that request, using
 * extensions from a file written beforehand. Each step needs the files from the step before, so
 * the calls are chained with && and stop at the first failure.
 */
#include "http_testing/certificates.h"

#include <fstream>
#include <sstream>

#include "process_posix.h"

namespace http_testing {

std::expected<Certificates, std::string> make_certificates(const std::filesystem::path& dir) {
  const auto ca_key = (dir / "ca.key").string();
  const auto ca_cert = (dir / "ca.pem").string();
  const auto key = (dir / "server.key").string();
  const auto csr = (dir / "server.csr").string();
  const auto cert = (dir / "server.pem").string();
  const auto extensions = (dir / "server.ext").string();
  std::ofstream(extensions) << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                               "basicConstraints=critical,CA:FALSE\n"
                               "keyUsage=critical,digitalSignature\n"
                               "extendedKeyUsage=serverAuth\n";
  const std::vector<std::string> ec_key = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
  auto with = [](std::vector<std::string> args, const std::vector<std::string>& more) {
    // Inserts the EC key options right after "openssl req", so both req runs make a new
    // unencrypted P-256 key.
    args.insert(args.begin() + 2, more.begin(), more.end());
    return args;
  };
  bool ok = detail::run(with({"openssl", "req", "-x509", "-keyout", ca_key, "-out", ca_cert, "-days", "2", "-subj",
                              "/CN=Vexmoor Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                              "keyUsage=critical,keyCertSign,cRLSign"},
                             ec_key)) &&
            detail::run(with({"openssl", "req", "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1"}, ec_key)) &&
            detail::run({"openssl", "x509", "-req", "-in", csr, "-CA", ca_cert, "-CAkey", ca_key, "-CAcreateserial",
                         "-out", cert, "-days", "2", "-extfile", extensions});
  if (!ok) return std::unexpected("openssl failed to make the test certificates in " + dir.string());
  std::ostringstream pem;
  pem << std::ifstream(ca_cert).rdbuf();
  return Certificates{.ca_cert = ca_cert, .server_cert = cert, .server_key = key, .ca_pem = pem.str()};
}

}  // namespace http_testing
