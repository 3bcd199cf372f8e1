#pragma once
// The update-metadata document (packaging/README.md), read with the json records: unknown keys
// are ignored, errors carry their position.
//
//   {"version": "0.3.0", "date": "2026-12-01T10:00:00Z", "notes": "…",
//    "platforms": {"windows-x86_64": {"url": "https://…/setup.exe", "signature": "untrusted comment: …"},
//                  "linux-x86_64":   {"url": "https://…/vexmoor-launcher", "signature": "…"}}}

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "json/error.h"
#include "json/record.h"

namespace updater {

// One platform's artefact: its address and the text of its minisign signature file.
struct Artifact {
  std::string url;
  std::string signature;

  static constexpr auto json_record() {
    return json::record("Artifact", json::required("url", &Artifact::url),
                        json::required("signature", &Artifact::signature));
  }
};

// A platform the document does not list keeps an empty `url`.
struct Platforms {
  Artifact windows_x86_64;
  Artifact linux_x86_64;

  static constexpr auto json_record() {
    return json::record("Platforms", json::field("windows-x86_64", &Platforms::windows_x86_64),
                        json::field("linux-x86_64", &Platforms::linux_x86_64));
  }
};

struct UpdateMetadata {
  std::string version;
  std::optional<std::string> date;   // free text, e.g. RFC 3339
  std::optional<std::string> notes;  // release notes
  Platforms platforms;

  static constexpr auto json_record() {
    return json::record("UpdateMetadata", json::required("version", &UpdateMetadata::version),
                        json::field("date", &UpdateMetadata::date),
                        json::field("notes", &UpdateMetadata::notes),
                        json::required("platforms", &UpdateMetadata::platforms));
  }
};

[[nodiscard]] std::expected<UpdateMetadata, json::Error> read_metadata(std::string_view text);

// The artefact for `platform` ("windows-x86_64", "linux-x86_64"), or none when the document has
// none for it.
[[nodiscard]] std::optional<Artifact> artifact_for(const UpdateMetadata& metadata, std::string_view platform);

}  // namespace updater
