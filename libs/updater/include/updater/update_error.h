#pragma once
// The self-updater's error: what failed while checking, downloading, verifying or installing an
// update, with the text the page shows.

#include <string>

namespace updater {

struct UpdateError {
  enum class Kind {
    NotConfigured,  // the build carries no public key
    BadKey,         // the public-key setting cannot be read
    Http,           // the metadata or the artefact could not be fetched
    Metadata,       // the metadata document is not valid
    BadVersion,     // the metadata's version is not a semantic version
    TooBig,         // the artefact is larger than the download bound
    BadSignature,   // the signature text cannot be read
    WrongKey,       // the signature was made by another key
    Unverified,     // the signature does not hold for the file or its trusted comment
    UnknownUpdate,  // no update with that handle
    Insecure,       // the release would travel over plain http from an https endpoint
    Busy,           // another launcher is downloading or installing an update of the same executable
    Io,             // a file operation failed
  };
  Kind kind = Kind::Io;
  std::string message;  // the display text
};

[[nodiscard]] inline std::string to_string(const UpdateError& error) { return error.message; }

}  // namespace updater
