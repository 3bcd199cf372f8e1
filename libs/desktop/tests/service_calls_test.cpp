// Page calls of services: routed by "plugin:{service}|{call}" after the permission check.
#include <gtest/gtest.h>

#include "desktop/builder.h"
#include "desktop/services.h"
#include "desktop/testing.h"
#include "serve.h"

namespace {

// Builds one app with two services and a command handler, a permission list that allows only some
// of their calls, and a log of every handler reached; each test sends calls and checks both the
// reply and that log.
struct ServiceCalls : ::testing::Test {
  std::shared_ptr<desktop::RecordingPage> page = std::make_shared<desktop::RecordingPage>();
  std::vector<std::string> reached;  // "{service}|{call} {args}" per handler run, and commands
  std::optional<desktop::App> app;

  void SetUp() override {
    // recorder(name) makes a call handler that logs name plus any rid, onEvent and text arguments,
    // text as it stands and numbers as decimal digits, then resolves with null.
    auto recorder = [this](std::string name) {
      return [this, name](desktop::App&, desktop::Invocation call) {
        const auto& args = std::get<json::Value>(call.payload());
        std::string seen = name;
        for (const auto* key : {"rid", "onEvent", "text"}) {
          if (const json::Value* v = args.find(key)) {
            seen += std::string(" ") + key + "=" +
                    (json::as_string(*v) ? *json::as_string(*v) : std::to_string(json::as_u64(*v).value_or(0)));
          }
        }
        reached.push_back(seen);
        std::move(call).resolve("null");
      };
    };
    desktop::Service updater;
    updater.name = "updater";
    updater.calls["download_and_install"] = recorder("updater|download_and_install");
    updater.calls["check"] = recorder("updater|check");
    desktop::Service clipboard;
    clipboard.name = "clipboard-manager";
    clipboard.calls["write_text"] = recorder("clipboard-manager|write_text");
    clipboard.calls["read_text"] = recorder("clipboard-manager|read_text");  // present, not permitted

    desktop::Context context;
    // dialog:allow-message is granted although no dialog service is registered, so such a call
    // passes the permission check and then finds no handler.
    context.permissions = {"core:default", "updater:allow-check", "updater:allow-download-and-install",
                           "clipboard-manager:allow-write-text", "dialog:allow-message"};
    desktop::Builder builder;
    builder.service(std::move(updater)).service(std::move(clipboard));
    // Handles get_state alone; every other command returns false and ends in the not-found reply.
    builder.invoke_handler([this](desktop::Invocation& call) {
      if (call.command() != "get_state") return false;
      reached.push_back("command " + call.command());
      std::move(call).resolve("{}");
      return true;
    });
    auto built = std::move(builder).build(std::move(context));
    ASSERT_TRUE(built.has_value());
    app.emplace(std::move(*built));
  }

  // Each send uses a fresh page so the reply read belongs to this call; the zero wait means the
  // reply must already be recorded when serve_call returns, and a missing one shows as the "<no
  // reply>" text.
  desktop::RecordingPage::Reply send(const std::string& command, const std::string& args = "{}") {
    page = std::make_shared<desktop::RecordingPage>();
    desktop::serve_call(*app, desktop::make_invocation(command, json::parse(args).value(), page, app->state(),
                                                       app->runtime()));
    auto reply = page->wait_reply(std::chrono::milliseconds(0));
    return reply.value_or(desktop::RecordingPage::Reply{0, false, "<no reply>"});
  }
};

TEST_F(ServiceCalls, APermittedCallReachesItsHandlerWithItsArguments) {
  // The channel reference arrives as a plain string argument, unchanged.
  auto reply = send("plugin:updater|download_and_install", R"({"rid":7,"onEvent":"__CHANNEL__:3"})");
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.json, "null");
  send("plugin:clipboard-manager|write_text", R"({"text":"diagnóstico"})");
  EXPECT_EQ(reached, (std::vector<std::string>{
                         "updater|download_and_install rid=7 onEvent=__CHANNEL__:3",
                         "clipboard-manager|write_text text=diagnóstico"}));
}

TEST_F(ServiceCalls, EveryOtherCallIsRefusedWithATextNamingIt) {
  struct Case {
    const char* command;
    const char* text;
  };
  // The permission check comes first: a missing permission is reported even where a handler
  // exists, and only permitted calls can end as not found. For "plugin:|" both names are empty,
  // giving the permission ":allow-".
  const Case cases[] = {
      // a handler exists, the permission does not
      {"plugin:clipboard-manager|read_text",
       R"("plugin:clipboard-manager|read_text not allowed: the page has no permission \"clipboard-manager:allow-read-text\"")"},
      {"plugin:window|set_size",
       R"("plugin:window|set_size not allowed: the page has no permission \"window:allow-set-size\"")"},
      // permitted, but no such service registered
      {"plugin:dialog|message", R"("Command plugin:dialog|message not found")"},
      {"plugin:updater", R"("Command plugin:updater not found")"},
      {"plugin:|", R"("plugin:| not allowed: the page has no permission \":allow-\"")"},
  };
  for (const auto& c : cases) {
    auto reply = send(c.command);
    EXPECT_FALSE(reply.ok) << c.command;
    EXPECT_EQ(reply.json, c.text) << c.command;
  }
  // No refused call may reach any handler.
  EXPECT_TRUE(reached.empty());
}

TEST_F(ServiceCalls, CommandsStillGoToTheCommandHandler) {
  EXPECT_EQ(send("get_state").json, "{}");
  auto unknown = send("check");  // a service's call name is no command
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.json, R"("Command check not found")");
  EXPECT_EQ(reached, std::vector<std::string>{"command get_state"});
}

// The kind is checked before any box opens; its text names the kind as sent, however long.
TEST(DialogMessage, AnUnknownKindIsRefusedWithItsExactName) {
  // Only the dialog service and its message permission, so the call gets through to the kind
  // check.
  desktop::Context context;
  context.permissions = {"dialog:allow-message"};
  desktop::Builder builder;
  builder.service(desktop::dialogs());
  auto app = std::move(builder).build(std::move(context));
  ASSERT_TRUE(app.has_value());
  auto page = std::make_shared<desktop::RecordingPage>();
  // The expected reply embeds this exact string, so any shortening of the name fails the test.
  const std::string kind = "a-kind-name-well-beyond-fifteen-bytes";
  desktop::serve_call(*app, desktop::make_invocation("plugin:dialog|message",
                                                     json::parse(R"({"message":"m","kind":")" + kind + "\"}").value(),
                                                     page, app->state(), app->runtime()));
  auto reply = page->wait_reply(std::chrono::milliseconds(0));
  ASSERT_TRUE(reply.has_value());
  EXPECT_FALSE(reply->ok);
  EXPECT_EQ(reply->json, "\"invalid args `kind` for command `plugin:dialog|message`: unknown kind " + kind +
                             ", expected info, warning or error\"");
}

// The permission is "{service}:allow-{call}" with each underscore of the call turned into a
// hyphen; hyphens already in the service name stay as they are.
TEST(Permission, UnderscoresOfTheCallBecomeHyphens) {
  EXPECT_EQ(desktop::permission_for("updater", "download_and_install"), "updater:allow-download-and-install");
  EXPECT_EQ(desktop::permission_for("opener", "reveal_item_in_dir"), "opener:allow-reveal-item-in-dir");
  EXPECT_EQ(desktop::permission_for("clipboard-manager", "write_text"), "clipboard-manager:allow-write-text");
}

}  // namespace
