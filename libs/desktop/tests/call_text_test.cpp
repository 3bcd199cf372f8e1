/*
 * Table test for desktop::read_call_text. A JSON object with a string cmd yields a command and a
 * payload: args parsed as JSON, null when absent, or raw turned into bytes. Anything else yields
 * nothing.
 */
#include "call_text.h"

#include <gtest/gtest.h>

#include "json/value.h"

namespace {

using desktop::Invocation;

TEST(CallText, NameAndPayloadOrNothing) {
  struct Case {
    const char* text;
    std::optional<std::string> command;
    std::variant<std::string, Invocation::Bytes> payload = std::string("null");  // JSON text or bytes
  };
  // When raw is present, the expected payload is bytes even if args is also given. A raw object
  // that is not an array gives empty bytes.
  const Case cases[] = {
      {R"({"cmd":"get_state","args":{"a":[1,"x"]}})", "get_state", std::string(R"({"a":[1,"x"]})")},
      {R"({"cmd":"app_info"})", "app_info"},
      {R"({"cmd":"","args":null})", ""},
      {R"({"cmd":"launch","args":[true]})", "launch", std::string("[true]")},
      {R"({"cmd":"up","raw":[0,255,256,"x",1.5,7],"args":{}})", "up", Invocation::Bytes{0, 255, 0, 7}},
      {R"({"cmd":"up","raw":{}})", "up", Invocation::Bytes{}},
      {R"({"cmd":5})", std::nullopt},
      {R"({"args":{}})", std::nullopt},
      {R"(["cmd","x"])", std::nullopt},
      {R"({"cmd":"x")", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto call = desktop::read_call_text(c.text);
    ASSERT_EQ(call.has_value(), c.command.has_value()) << c.text;
    if (!call) continue;
    EXPECT_EQ(call->command, *c.command) << c.text;
    // Expected JSON text is parsed and compared as a value, so spacing and key order in the text
    // do not matter.
    if (const auto* json = std::get_if<std::string>(&c.payload)) {
      const auto* value = std::get_if<json::Value>(&call->payload);
      ASSERT_NE(value, nullptr) << c.text;
      EXPECT_EQ(*value, json::parse(*json).value()) << c.text;
    } else {
      EXPECT_EQ(std::get<Invocation::Bytes>(call->payload), std::get<Invocation::Bytes>(c.payload)) << c.text;
    }
  }
}

}  // namespace
