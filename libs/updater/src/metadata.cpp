/*
 * Parses the update-metadata JSON and picks the artefact entry for a platform key.
 */
#include "updater/metadata.h"

#include "json/read.h"

namespace updater {

std::expected<UpdateMetadata, json::Error> read_metadata(std::string_view text) {
  return json::read<UpdateMetadata>(text);
}

std::optional<Artifact> artifact_for(const UpdateMetadata& metadata, std::string_view platform) {
  const Artifact* found = platform == "windows-x86_64" ? &metadata.platforms.windows_x86_64
                          : platform == "linux-x86_64" ? &metadata.platforms.linux_x86_64
                                                       : nullptr;
  // An unknown platform key and an entry with an empty url both mean the platform is not listed.
  if (found == nullptr || found->url.empty()) return std::nullopt;
  return *found;
}

}  // namespace updater
