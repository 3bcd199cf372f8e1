/*
 * Turns error kinds and errors into the texts the header describes. A Status error reads as its
 * address and code; every other kind joins address, kind text, detail and cause with ": ", leaving
 * out the parts that are absent.
 */
#include "http/http.h"

namespace http {

std::string_view to_string(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Status: return "HTTP status error";
    case ErrorKind::BadUrl: return "Bad URL";
    case ErrorKind::UnknownScheme: return "Unknown Scheme";
    case ErrorKind::DnsFailed: return "Dns Failed";
    case ErrorKind::ConnectionFailed: return "Connection Failed";
    case ErrorKind::TooManyRedirects: return "Too Many Redirects";
    case ErrorKind::BadStatus: return "Bad Status";
    case ErrorKind::BadHeader: return "Bad Header";
    case ErrorKind::NetworkError: return "Network Error";
  }
  // Reached only for a value outside the enumerators, which reads as a network error.
  return "Network Error";
}

std::string to_string(const Error& error) {
  if (error.kind == ErrorKind::Status) {
    std::string text = error.address.value_or("") + ": status code " + std::to_string(error.status);
    if (error.first_address) text += " (redirected from " + *error.first_address + ")";
    return text;
  }
  std::string text;
  // Without an address the text starts directly with the kind, e.g. "Bad URL: failed to parse URL:
  // ...".
  if (error.address) text = *error.address + ": ";
  text += to_string(error.kind);
  if (error.detail) text += ": " + *error.detail;
  if (error.cause) text += ": " + *error.cause;
  return text;
}

}  // namespace http
