/*
 * Checks how the updater service plugs into a desktop application. Building an app with the
 * service must keep an Updater whose endpoint, key and version come from the Context, and whose
 * platform and target come from the running process. The service must be named "updater" and offer
 * exactly four calls. A call handed to the service must reach the app's Updater and reply through
 * the page. event_message must turn each DownloadEvent into its JSON text, leaving out lengths
 * that were not set.
 */
#include <gtest/gtest.h>

#include "desktop/testing.h"
#include "json/value.h"
#include "updater/service.h"

namespace {

TEST(UpdaterService, KeepsAnUpdaterForTheContextsSettings) {
  desktop::Context context;
  context.identity.version = "0.2.25";
  // The brace list fills the context's updater settings in order: a list of endpoints, the
  // public-key setting and a third field that these tests never check.
  context.updater = {{"https://updates.example/launcher/latest.json"}, "cHVibGljIGtleQ==", "quiet"};
  desktop::Builder builder;
  builder.service(updater::service());
  // build consumes the builder, hence the std::move; the result holds either the app or an error,
  // which is printed if the assertion fails.
  auto app = std::move(builder).build(context);
  ASSERT_TRUE(app) << desktop::to_string(app.error());
  // get yields null when the app state holds no Updater, so the next assertion catches a service
  // that never stored one.
  const updater::Updater* kept = app->state().get<updater::Updater>();
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->settings().endpoint, "https://updates.example/launcher/latest.json");
  EXPECT_EQ(kept->settings().public_key, "cHVibGljIGtleQ==");
  EXPECT_EQ(kept->settings().current_version, "0.2.25");
  // Platform and target are not in the context: they must equal what the library reports for this
  // process.
  EXPECT_EQ(kept->settings().platform, updater::platform_key());
  EXPECT_EQ(kept->settings().target, updater::current_executable().value());
}

TEST(UpdaterService, OffersThePageItsFourCalls) {
  desktop::Service service = updater::service();
  EXPECT_EQ(service.name, "updater");
  std::vector<std::string> names;
  for (const auto& [name, handler] : service.calls) names.push_back(name);
  // The expected names are compared in the order the calls container yields them.
  EXPECT_EQ(names, (std::vector<std::string>{"check", "download", "download_and_install", "install"}));

  // A call reaches the application's Updater: this one has no key, so it never asks anyone.
  desktop::Context context;
  context.identity.version = "0.2.25";
  context.updater = {{"https://updates.example/launcher/latest.json"}, "", "quiet"};
  desktop::Builder builder;
  builder.service(updater::service());
  auto app = std::move(builder).build(context);
  ASSERT_TRUE(app) << desktop::to_string(app.error());
  auto page = std::make_shared<desktop::RecordingPage>();
  // The invocation gets a state of its own, so a correct reply shows that the handler used the
  // Updater kept in the app.
  desktop::AppState unused_state;
  desktop::TaskRuntime runtime(1);
  // The handler is called directly; its reply arrives asynchronously on the recording page, so the
  // test waits for it.
  service.calls["check"](
      *app, desktop::make_invocation("plugin:updater|check", json::Value{}, page, unused_state, runtime));
  auto reply = page->wait_reply();
  ASSERT_TRUE(reply);
  EXPECT_FALSE(reply->ok);
  // A failed call replies with its message encoded as a JSON string.
  EXPECT_EQ(reply->json, R"("updates are not configured in this build")");
}

TEST(UpdaterService, EventMessages) {
  using updater::DownloadEvent;
  EXPECT_EQ(updater::event_message({.kind = DownloadEvent::Kind::Started, .content_length = 5}),
            R"({"event":"Started","data":{"contentLength":5}})");
  // An unset content length gives an empty data object, while Finished writes no data member at
  // all.
  EXPECT_EQ(updater::event_message({.kind = DownloadEvent::Kind::Started}),
            R"({"event":"Started","data":{}})");
  EXPECT_EQ(updater::event_message({.kind = DownloadEvent::Kind::Progress, .chunk_length = 65536}),
            R"({"event":"Progress","data":{"chunkLength":65536}})");
  EXPECT_EQ(updater::event_message({.kind = DownloadEvent::Kind::Finished}), R"({"event":"Finished"})");
}

}  // namespace
