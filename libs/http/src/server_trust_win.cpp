/*
 * Checks a WinHTTP server certificate against the program's own roots rather than the system
 * stores. It builds an in-memory store from the built-in PEM bundle plus the optional extra CA,
 * makes a chain engine whose exclusive root is that store, builds the chain for server
 * authentication, and then runs the SSL policy for the host name. For an IP literal, the address
 * is matched against the certificate's IP address entries instead. The result is nullopt when the
 * certificate passes, or an "invalid peer certificate: ..." text naming the reason.
 */
#include "server_trust_win.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/utf8.h"
#include "root_certificates.h"

namespace http::detail {
namespace {

// Deleters for the CryptoAPI handles, so that each one is freed on every return path of the check.
struct StoreCloser {
  void operator()(void* store) const { CertCloseStore(store, 0); }
};
struct EngineCloser {
  void operator()(void* engine) const { CertFreeCertificateChainEngine(static_cast<HCERTCHAINENGINE>(engine)); }
};
struct ChainCloser {
  void operator()(const CERT_CHAIN_CONTEXT* chain) const { CertFreeCertificateChain(chain); }
};
struct CertificateCloser {
  void operator()(const CERT_CONTEXT* certificate) const { CertFreeCertificateContext(certificate); }
};
using Store = std::unique_ptr<void, StoreCloser>;

// Adds each "BEGIN CERTIFICATE" block of `pem` to `store`; other blocks and text are skipped.
void add_pem(HCERTSTORE store, std::string_view pem) {
  constexpr std::string_view begin = "-----BEGIN CERTIFICATE-----";
  constexpr std::string_view end = "-----END CERTIFICATE-----";
  // Scans block by block from just past the previous END; a BEGIN with no END after it stops the
  // scan.
  for (auto at = pem.find(begin); at != std::string_view::npos; at = pem.find(begin, at)) {
    auto stop = pem.find(end, at);
    if (stop == std::string_view::npos) return;
    stop += end.size();
    std::string_view block = pem.substr(at, stop - at);
    at = stop;
    DWORD size = 0;
    auto length = static_cast<DWORD>(block.size());
    // This first call, with a null buffer, only asks for the decoded size; a block that does not
    // decode is skipped.
    if (!CryptStringToBinaryA(block.data(), length, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
      continue;
    }
    std::vector<BYTE> der(size);
    if (CryptStringToBinaryA(block.data(), length, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr)) {
      // With CERT_STORE_ADD_USE_EXISTING, a certificate already in the store stays as it is, so a
      // duplicate adds nothing; a failed add is ignored.
      CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), size, CERT_STORE_ADD_USE_EXISTING,
                                       nullptr);
    }
  }
}

// The reasons in the words TLS libraries use for them.
std::string policy_reason(DWORD error) {
  // Two chaining errors fold into UnknownIssuer; any other code is shown in hex, e.g. 5 becomes
  // "error 0x00000005".
  switch (error) {
    case static_cast<DWORD>(CERT_E_UNTRUSTEDROOT):
    case static_cast<DWORD>(CERT_E_CHAINING): return "UnknownIssuer";
    case static_cast<DWORD>(CERT_E_CN_NO_MATCH): return "NotValidForName";
    case static_cast<DWORD>(CERT_E_EXPIRED): return "Expired";
    case static_cast<DWORD>(CERT_E_WRONG_USAGE): return "InvalidPurpose";
    case static_cast<DWORD>(CERT_E_REVOKED): return "Revoked";
    default: {
      char text[32];
      std::snprintf(text, sizeof text, "error 0x%08lX", static_cast<unsigned long>(error));
      return text;
    }
  }
}

// The address bytes of an IPv4 or IPv6 literal; empty for a host name.
std::vector<BYTE> ip_bytes(std::string_view host) {
  std::string text(host);
  in6_addr v6{};
  // IPv6 is tried first; the 16 bytes, or the 4 of IPv4, are in network order, as they stand in a
  // certificate's IP entry.
  if (InetPtonA(AF_INET6, text.c_str(), &v6) == 1) return {v6.s6_addr, v6.s6_addr + sizeof v6.s6_addr};
  in_addr v4{};
  if (InetPtonA(AF_INET, text.c_str(), &v4) == 1) {
    auto* bytes = reinterpret_cast<const BYTE*>(&v4);
    return {bytes, bytes + sizeof v4};
  }
  return {};
}

// Whether the certificate names the address among its subject alternative names, as TLS clients
// check an address (the SSL policy matches host names only).
bool names_address(const CERT_CONTEXT* certificate, const std::vector<BYTE>& address) {
  const CERT_INFO* info = certificate->pCertInfo;
  const CERT_EXTENSION* extension = CertFindExtension(szOID_SUBJECT_ALT_NAME2, info->cExtension, info->rgExtension);
  if (!extension) return false;
  CERT_ALT_NAME_INFO* names = nullptr;
  DWORD size = 0;
  if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData, extension->Value.cbData,
                           CRYPT_DECODE_ALLOC_FLAG, nullptr, &names, &size)) {
    return false;
  }
  bool found = false;
  // Only IP address entries whose length and bytes equal the address match; DNS name entries are
  // not looked at.
  for (DWORD i = 0; i < names->cAltEntry && !found; ++i) {
    const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
    found = entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS && entry.IPAddress.cbData == address.size() &&
            std::equal(address.begin(), address.end(), entry.IPAddress.pbData);
  }
  // The decoded names were allocated by CryptDecodeObjectEx because of CRYPT_DECODE_ALLOC_FLAG, so
  // they are freed with LocalFree.
  LocalFree(names);
  return found;
}

// A chain that does not end at one of the trusted roots, or that is not good for a server.
std::optional<std::string> chain_reason(DWORD errors) {
  if (errors == CERT_TRUST_NO_ERROR) return std::nullopt;
  // The order sets which reason wins when several bits are set: an untrusted root or partial chain
  // comes before expiry, revocation and usage, and other bits print as "BadChain" in hex.
  if (errors & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN)) return "UnknownIssuer";
  if (errors & CERT_TRUST_IS_NOT_TIME_VALID) return "Expired";
  if (errors & CERT_TRUST_IS_REVOKED) return "Revoked";
  if (errors & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) return "InvalidPurpose";
  char text[32];
  std::snprintf(text, sizeof text, "BadChain 0x%08lX", static_cast<unsigned long>(errors));
  return text;
}

std::string invalid(std::string_view reason) { return "invalid peer certificate: " + std::string(reason); }

}  // namespace

std::optional<std::string> check_server_certificate(HINTERNET request, std::string_view host,
                                                    std::string_view extra_ca_pem) {
  const CERT_CONTEXT* raw = nullptr;
  DWORD size = sizeof raw;
  // The certificate comes as a reference that the caller frees; `server` below holds it.
  if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &raw, &size) || !raw) {
    return invalid("no server certificate");
  }
  std::unique_ptr<const CERT_CONTEXT, CertificateCloser> server(raw);

  // A new, empty memory store: only the built-in bundle and the extra PEM are added to it, and
  // nothing is taken from the system stores.
  Store roots(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr));
  if (!roots) return invalid("no certificate store");
  add_pem(roots.get(), root_certificates());
  add_pem(roots.get(), extra_ca_pem);

  CERT_CHAIN_ENGINE_CONFIG config{};
  // The Windows 7 form, which has the exclusive root: Wine refuses the larger Windows 8 one.
  config.cbSize = offsetof(CERT_CHAIN_ENGINE_CONFIG, dwExclusiveFlags);
  // With the exclusive root set, a chain is trusted only when it ends at a certificate in this
  // store.
  config.hExclusiveRoot = roots.get();
  HCERTCHAINENGINE engine_handle = nullptr;
  if (!CertCreateCertificateChainEngine(&config, &engine_handle)) return invalid("no chain engine");
  std::unique_ptr<void, EngineCloser> engine(engine_handle);

  char server_auth[] = szOID_PKIX_KP_SERVER_AUTH;
  char* usages[] = {server_auth};
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  // The chain must allow server authentication; a certificate limited to other uses fails here as
  // InvalidPurpose.
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  const CERT_CHAIN_CONTEXT* chain_raw = nullptr;
  // The intermediates the server sent come in the certificate's own store.
  if (!CertGetCertificateChain(static_cast<HCERTCHAINENGINE>(engine.get()), server.get(), nullptr,
                               server->hCertStore, &para, 0, nullptr, &chain_raw)) {
    return invalid("no chain");
  }
  std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainCloser> chain(chain_raw);

  // Chain errors are reported before the name is checked, so an untrusted chain never reaches the
  // policy.
  if (auto reason = chain_reason(chain->TrustStatus.dwErrorStatus)) return invalid(*reason);

  const std::vector<BYTE> address = ip_bytes(host);
  std::u16string name = base::to_utf16(host);
  HTTPSPolicyCallbackData ssl{};
  ssl.cbStruct = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  // An address is checked against the certificate's addresses here, not by the policy.
  if (!address.empty()) ssl.fdwChecks = SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
  // The policy takes a wide string; wchar_t is 16 bits on Windows, so the UTF-16 buffer is passed
  // as it is and must live until the policy call returns.
  ssl.pwszServerName = reinterpret_cast<wchar_t*>(name.data());
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  // A false return means the check could not run; a check that runs and finds a problem reports it
  // in dwError instead.
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &status)) {
    return invalid("policy check failed");
  }
  if (status.dwError != 0) return invalid(policy_reason(status.dwError));
  // For an IP literal the policy ignored the name, so the address must be among the certificate's
  // IP address entries.
  if (!address.empty() && !names_address(server.get(), address)) return invalid("NotValidForName");
  return std::nullopt;
}

}  // namespace http::detail
