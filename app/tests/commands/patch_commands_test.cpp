/*
 * Exercises needs_patch and patch_install against a local HTTP server that serves JSON manifests
 * and file bodies, with a temporary install root. Channel URLs are fetched in turn, and
 * needs_patch stops at the first manifest that differs from disk. patch_install applies each
 * channel's downloads and deletions and sends progress messages on the channel named in onEvent.
 * It then sends an end notice whose value equals the number of messages sent. Other tests cover
 * the wording of fetch, path and hash failures and the validation of the __CHANNEL__:ID argument.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "http_testing/server.h"
#include "json/write.h"
#include "base/path_text.h"
#include "support/harness.h"
#include "test_support/temp_dir.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using testing::error;
using testing::ok;

// Hex digests placed in manifest entries; a local or downloaded file matches only when its content
// hashes to the listed value.
constexpr std::string_view kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr std::string_view kHello = "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824";

// Builds a manifest text; files is spliced in raw, so callers pass entries joined by commas, or an
// empty string for none.
std::string manifest(std::string_view channel, std::string_view base_url, std::string_view files) {
  return R"({"manifest_version":1,"channel":")" + std::string(channel) + R"(","generated_at":"2026-01-01",)" +
         R"("hash_algo":"sha256","base_url":")" + std::string(base_url) + R"(","files":[)" + std::string(files) +
         "]}";
}

// deprecated adds "deprecated":true, which marks an existing file for deletion instead of
// download.
std::string file_entry(std::string_view path, std::string_view hash, int size, bool deprecated = false) {
  return R"({"path":")" + std::string(path) + R"(","hash":")" + std::string(hash) +
         R"(","size":)" + std::to_string(size) + (deprecated ? R"(,"deprecated":true})" : "}");
}

// Answers every request with status 200 and the given text; text is captured by value so it
// outlives this call.
http_testing::Handler body(std::string text) {
  return [text](const http_testing::Request&) { return http_testing::Reply(200, text); };
}

// Expected progress message with members in the exact order and format sent on the channel;
// percent is passed as text, such as "1.0", because it is compared literally.
std::string message(std::string_view channel, std::string_view phase, std::optional<std::string_view> file,
                    int done, int total, int to_download, int to_delete, std::string_view percent) {
  return R"({"channel":")" + std::string(channel) + R"(","phase":")" + std::string(phase) + R"(","file":)" +
         (file ? "\"" + std::string(*file) + "\"" : std::string("null")) + R"(,"bytes_done":)" +
         std::to_string(done) + R"(,"bytes_total":)" + std::to_string(total) + R"(,"to_download":)" +
         std::to_string(to_download) + R"(,"to_delete":)" + std::to_string(to_delete) + R"(,"percent":)" +
         std::string(percent) + "}";
}

class PatchCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = http_testing::Server::start();
    ASSERT_TRUE(started) << started.error();
    server.emplace(std::move(*started));
    fs::create_directories(root);
  }

  // The default onEvent is the quoted JSON string for channel 7, which tests read back with
  // harness.channel(7).
  std::string payload(const std::vector<std::string>& paths, std::string channel = "\"__CHANNEL__:7\"") {
    std::vector<std::string> urls;
    for (const std::string& path : paths) urls.push_back(server->url(path));
    return R"({"channelUrls":)" + json::write(urls) + R"(,"installRoot":)" + json::write(base::path_text(root)) +
           R"(,"onEvent":)" + channel + "}";
  }

  test_support::TempDir temp;
  fs::path root = temp.path() / "Diablo II";
  // Optional because a server exists only once start succeeds in SetUp.
  std::optional<http_testing::Server> server;
  testing::Harness harness;
};

TEST_F(PatchCommandsTest, NeedsPatchStopsAtTheFirstChannelWithAChange) {
  test_support::write_file(root / "a.txt", "abc");
  test_support::write_file(root / "old.dll", "x");
  server->handle("/same.json", body(manifest("base", server->url("/files"), file_entry("a.txt", kAbc, 3))));
  server->handle("/delete.json", body(manifest("hd", server->url("/files"), file_entry("old.dll", kAbc, 1, true))));
  server->handle("/download.json", body(manifest("hd", server->url("/files"), file_entry("new.txt", kAbc, 3))));

  // With no channels there is nothing to compare, so the reply is false.
  EXPECT_EQ(harness.call_json("needs_patch", payload({})), ok("false"));
  EXPECT_EQ(harness.call_json("needs_patch", payload({"/same.json"})), ok("false"));
  // a.txt matches, so the first channel shows no change. The second lists a deprecated old.dll
  // that is present, which counts as a change, so /never.json is never fetched.
  EXPECT_EQ(harness.call_json("needs_patch", payload({"/same.json", "/delete.json", "/never.json"})), ok("true"));
  EXPECT_EQ(harness.call_json("needs_patch", payload({"/download.json", "/never.json"})), ok("true"));
  EXPECT_EQ(server->requests("/never.json"), 0);

  std::string missing = server->url("/never.json");
  // A failed fetch after an unchanged channel becomes a patch error naming the URL twice, followed
  // by the status.
  EXPECT_EQ(harness.call_json("needs_patch", payload({"/same.json", "/never.json"})),
            error("patch error: http error fetching " + missing + ": " + missing + ": status code 404"));
}

TEST_F(PatchCommandsTest, NeedsPatchRepliesAComparisonFailureAsAnIoError) {
  fs::create_directories(root / "a.txt");  // present, but a folder cannot be hashed
  // A ../ entry leaves the root and is rejected as an io error.
  server->handle("/outside.json", body(manifest("base", server->url("/files"), file_entry("../x.txt", kAbc, 3))));
  server->handle("/folder.json", body(manifest("base", server->url("/files"), file_entry("a.txt", kAbc, 3))));

  EXPECT_EQ(harness.call_json("needs_patch", payload({"/outside.json", "/never.json"})),
            error("io error: manifest path leads outside the install folder: ../x.txt"));
  EXPECT_THAT(testing::failure_text(harness.call_json("needs_patch", payload({"/folder.json", "/never.json"}))),
              ::testing::StartsWith("io error: hashing " + base::path_text(root / "a.txt") + ": "));
  EXPECT_EQ(server->requests("/never.json"), 0);
}

TEST_F(PatchCommandsTest, InstallStreamsEveryReportThenEndsTheChannelAndReplies) {
  test_support::write_file(root / "old.dll", "x");
  // base_url has no trailing slash for base and has one for hd, yet both resolve to
  // /files/<channel>/<path>, so the join accepts either form.
  server->handle("/base.json", body(manifest("base", server->url("/files/base"),
                                             file_entry("a.txt", kAbc, 3) + "," + file_entry("old.dll", kAbc, 1, true))));
  server->handle("/hd.json", body(manifest("hd", server->url("/files/hd/"), file_entry("sub/b.txt", kHello, 5))));
  server->handle("/files/base/a.txt", body("abc"));
  server->handle("/files/hd/sub/b.txt", body("hello"));

  EXPECT_EQ(harness.call_json("patch_install", payload({"/base.json", "/hd.json"})), ok("null"));
  testing::ChannelLog log = harness.channel(7);
  // For base, diff reports 1 to download (a.txt) and 1 to delete (old.dll). Download then reports
  // 0/3 at 0.0 and 3/3 at 1.0, followed by verify, delete and done. hd has 1 download and no
  // delete, giving 11 messages in all, so the end notice is 11.
  EXPECT_THAT(log.messages, ::testing::ElementsAre(message("base", "diff", std::nullopt, 0, 0, 1, 1, "0.0"),
                                                   message("base", "download", "a.txt", 0, 3, 0, 0, "0.0"),
                                                   message("base", "download", "a.txt", 3, 3, 0, 0, "1.0"),
                                                   message("base", "verify", "a.txt", 0, 0, 0, 0, "0.0"),
                                                   message("base", "delete", "old.dll", 0, 0, 0, 0, "0.0"),
                                                   message("base", "done", std::nullopt, 0, 0, 0, 0, "1.0"),
                                                   message("hd", "diff", std::nullopt, 0, 0, 1, 0, "0.0"),
                                                   message("hd", "download", "sub/b.txt", 0, 5, 0, 0, "0.0"),
                                                   message("hd", "download", "sub/b.txt", 5, 5, 0, 0, "1.0"),
                                                   message("hd", "verify", "sub/b.txt", 0, 0, 0, 0, "0.0"),
                                                   message("hd", "done", std::nullopt, 0, 0, 0, 0, "1.0")));
  EXPECT_EQ(log.end, 11u);
  EXPECT_EQ(test_support::read_file(root / "a.txt"), "abc");
  EXPECT_EQ(test_support::read_file(root / "sub" / "b.txt"), "hello");
  EXPECT_FALSE(fs::exists(root / "old.dll"));

  // Now up to date: no message, only the end notice and the reply.
  EXPECT_EQ(harness.call_json("patch_install", payload({"/base.json", "/hd.json"}, "\"__CHANNEL__:8\"")), ok("null"));
  log = harness.channel(8);
  EXPECT_THAT(log.messages, ::testing::IsEmpty());
  EXPECT_EQ(log.end, 0u);
}

TEST_F(PatchCommandsTest, FailedInstallSendsNoDoneButStillEndsTheChannel) {
  // The served body does not hash to kAbc, so verification of a.txt fails.
  server->handle("/base.json", body(manifest("base", server->url("/files"), file_entry("a.txt", kAbc, 3))));
  server->handle("/files/a.txt", body("xyz"));

  auto reply = harness.call_json("patch_install", payload({"/base.json"}));
  EXPECT_THAT(testing::failure_text(reply),
              ::testing::StartsWith("patch error: hash mismatch for a.txt: manifest says " + std::string(kAbc)));
  testing::ChannelLog log = harness.channel(7);
  ASSERT_TRUE(log.end.has_value());
  // The end notice still comes after a failure and carries the count of messages actually sent.
  EXPECT_EQ(*log.end, log.messages.size());
  for (const std::string& sent : log.messages) EXPECT_THAT(sent, ::testing::Not(::testing::HasSubstr("\"done\"")));
  // The mismatched download is not left in the install root.
  EXPECT_FALSE(fs::exists(root / "a.txt"));
}

TEST_F(PatchCommandsTest, ChannelArgumentMustNameAChannel) {
  // Each text fails the __CHANNEL__:ID parse: an empty or non-numeric id, a '-' sign, 4294967296
  // (one more than 4294967295, the largest 32-bit unsigned value), and surrounding spaces.
  const std::string format_error = "`, expected a string in the `__CHANNEL__:ID` format";
  for (std::string text : {"__CHANNEL__:", "__CHANNEL__:abc", "__CHANNEL__:-1", "__CHANNEL__:4294967296",
                           " __CHANNEL__:1", "__CHANNEL__:1 "}) {
    EXPECT_EQ(harness.call_json("patch_install", payload({"/base.json"}, json::write(text))),
              error("invalid channel value `" + text + format_error))
        << text;
  }
  EXPECT_EQ(harness.call_json("patch_install", payload({"/base.json"}, "5")),
            error("invalid args `onEvent` for command `patch_install`: invalid type: integer `5`, expected a string"));
  EXPECT_EQ(harness.call_json("patch_install", R"({"installRoot":"x","onEvent":"__CHANNEL__:1"})"),
            error("invalid args `channelUrls` for command `patch_install`: command patch_install missing required key "
                  "channelUrls"));
  // None of the rejected calls reached the server.
  EXPECT_EQ(server->requests("/base.json"), 0);

  // One leading '+' is part of the accepted form.
  server->handle("/empty.json", body(manifest("base", server->url("/files"), "")));
  // An empty manifest has nothing to do, so the reply is null and the channel ends at 0.
  EXPECT_EQ(harness.call_json("patch_install", payload({"/empty.json"}, R"("__CHANNEL__:+9")")), ok("null"));
  EXPECT_EQ(harness.channel(9).end, 0u);
}

}  // namespace
}  // namespace app
