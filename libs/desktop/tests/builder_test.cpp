/*
 * Checks desktop::Builder. build runs each registered service's start in registration order and
 * skips a service that has no start. It passes the context on to the App. It stops at the first
 * start that returns an error, which to_string turns into one line naming the service.
 */
#include "desktop/builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The start function records its name in started, which must outlive the build. When fails is set,
// it returns "no NAME today" after recording.
desktop::Service recording(std::string name, std::vector<std::string>& started, bool fails = false) {
  desktop::Service service;
  service.name = name;
  service.start = [&started, name, fails](desktop::App&) -> std::expected<void, std::string> {
    started.push_back(name);
    if (fails) return std::unexpected("no " + name + " today");
    return {};
  };
  return service;
}

TEST(Builder, StartsServicesInRegistrationOrder) {
  std::vector<std::string> started;
  desktop::Builder builder;
  desktop::Service without_start;
  without_start.name = "no start";
  builder.service(recording("single-instance", started)).service(std::move(without_start));
  builder.service(recording("window-state", started));
  desktop::Context context;
  context.identity.version = "0.2.25";
  auto app = std::move(builder).build(context);
  ASSERT_TRUE(app.has_value());
  EXPECT_EQ(started, (std::vector<std::string>{"single-instance", "window-state"}));
  EXPECT_EQ(app->context().identity.version, "0.2.25");
  EXPECT_TRUE(app->state().manage(1));
}

TEST(Builder, TheFirstFailingServiceStopsTheBuild) {
  std::vector<std::string> started;
  desktop::Builder builder;
  builder.service(recording("opener", started, true)).service(recording("dialogs", started));
  auto app = std::move(builder).build({});
  ASSERT_FALSE(app.has_value());
  EXPECT_EQ(desktop::to_string(app.error()), "service opener failed to start: no opener today");
  // opener fails first, so dialogs never starts.
  EXPECT_EQ(started, std::vector<std::string>{"opener"});
}

}  // namespace
