/*
 * Feeds documents straight to the RealmConfig reader and writes back what it yields. This pins
 * both accepted shapes, object or positional array, and the reader's exact message for each kind
 * of bad input.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/read.h"
#include "json/write.h"
#include "realm_commands.h"

namespace app {
namespace {

// The document as the page gets it, or the reader's message (without its position).
std::string read_and_reply(const std::string& document) {
  auto config = json::read<RealmConfig>(document);
  if (!config) return "error: " + config.error().message;
  return json::write(*config);
}

// The array form is positional: three elements are enough, with the two launcher fields null when
// left out. Two elements fail, and a sixth counts as trailing characters.
TEST(RealmConfigReading, DocumentsAndTheirReplies) {
  struct Case {
    std::string document;
    std::string reply;
  };
  // realm_port must be an integer in 0..65535, and strings, fractions and out-of-range values each
  // get their own message. A second realm_ip and an empty document are also rejected.
  const std::string base = R"("realm_ip":"play.vexmoor.net","realm_port":6112)";
  // Manifests are written sorted, and a repeated manifest key keeps its last value, so a: 1 then 2
  // gives 2. Unknown members are skipped at any depth, and trailing whitespace after the document
  // is allowed.
  const std::vector<Case> cases = {
      {"{" + base + R"(,"manifests":{"b":"https://x/b.json","a":"https://x/a.json"}})",
       R"({"realm_ip":"play.vexmoor.net","realm_port":6112,"manifests":{"a":"https://x/a.json","b":"https://x/b.json"},)"
       R"("launcher_version":null,"launcher_download_url":null})"},
      {"{" + base + R"(,"manifests":{"a":"1","ab":"3","a":"2"},"launcher_version":"0.3.0","launcher_download_url":null})",
       R"({"realm_ip":"play.vexmoor.net","realm_port":6112,"manifests":{"a":"2","ab":"3"},)"
       R"("launcher_version":"0.3.0","launcher_download_url":null})"},
      {R"({"extra":{"deep":[1,{"x":null}]},"manifests":{},"realm_port":0,"realm_ip":"h"} )" "\n",
       R"({"realm_ip":"h","realm_port":0,"manifests":{},"launcher_version":null,"launcher_download_url":null})"},
      {R"(["h",65535,{"main":"u"}])",
       R"({"realm_ip":"h","realm_port":65535,"manifests":{"main":"u"},"launcher_version":null,"launcher_download_url":null})"},
      {R"(["h",1,{},"1.0"])",
       R"({"realm_ip":"h","realm_port":1,"manifests":{},"launcher_version":"1.0","launcher_download_url":null})"},
      {R"(["h",1])", "error: invalid length 2, expected struct RealmConfig with 5 elements"},
      {R"(["h",1,{},null,null,6])", "error: trailing characters"},
      {"{" + base + R"(,"manifests":{}} {})", "error: trailing characters"},
      {"{" + base + R"(,"manifests":{}}x)", "error: trailing characters"},
      {R"({"launcher_version":"1"})", "error: missing field `realm_ip`"},
      {R"({"realm_ip":"h","realm_port":65536,"manifests":{}})", "error: invalid value: integer `65536`, expected u16"},
      {R"({"realm_ip":"h","realm_port":-1,"manifests":{}})", "error: invalid value: integer `-1`, expected u16"},
      {R"({"realm_ip":"h","realm_port":1.5,"manifests":{}})", "error: invalid type: floating point `1.5`, expected u16"},
      {R"({"realm_ip":"h","realm_port":"6112","manifests":{}})", "error: invalid type: string \"6112\", expected u16"},
      {R"({"realm_ip":"h","realm_ip":"i"})", "error: duplicate field `realm_ip`"},
      {R"({"realm_ip":"h","realm_port":1,"manifests":{"a":1}})", "error: invalid type: integer `1`, expected a string"},
      {R"({"realm_ip":"h","realm_port":1,"manifests":[]})", "error: invalid type: sequence, expected a map"},
      {"true", "error: invalid type: boolean `true`, expected struct RealmConfig"},
      {"", "error: EOF while parsing a value"},
  };
  // The document is streamed on a mismatch so the failure names its input.
  for (const Case& c : cases) EXPECT_EQ(read_and_reply(c.document), c.reply) << c.document;
}

}  // namespace
}  // namespace app
