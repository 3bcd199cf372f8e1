// Fuzzes the commands' argument readers with any payload the page could send. The first byte
// picks the command name and whether the rest is a bytes payload or JSON text. Besides crashes and
// sanitizer reports it checks that every failure is one of the reply texts the readers own, naming
// the command and the key it was reading.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "args.h"
#include "desktop/app_state.h"
#include "desktop/invocation.h"
#include "desktop/page_link.h"
#include "desktop/task_runtime.h"
#include "json/value.h"
#include "launcher_core/store.h"

namespace {

// Replies and channel traffic go nowhere.
class NullPage : public desktop::PageLink {
 public:
  void reply(std::uint64_t, bool, std::string) override {}
  void channel_message(std::uint32_t, std::uint64_t, std::string) override {}
  void channel_end(std::uint32_t, std::uint64_t) override {}
};

constexpr std::array<std::string_view, 6> commands = {"add_game",    "set_windowed", "set_launch_delay",
                                                      "ping_realm",  "needs_patch",  "patch_install"};
constexpr std::array<std::string_view, 8> keys = {"location", "gameId",     "delayMs",     "realmPort",
                                                  "windowed", "channelUrls", "onEvent",    ""};

template <class T>
void check(const app::args::Read<T>& value, const desktop::Invocation& call, std::string_view key,
           std::string_view own_prefix = {}) {
  if (value) return;
  const std::string& text = value.error();
  std::string head = "invalid args `" + std::string(key) + "` for command `" + call.command() + "`: ";
  bool known = text.starts_with(head) && text.size() > head.size();
  if (!own_prefix.empty() && text.starts_with(own_prefix)) known = true;
  if (!known) std::abort();
}

void read_every_kind(const desktop::Invocation& call) {
  using namespace app::args;
  for (std::string_view key : keys) {
    check(Text{key}.read(call), call, key);
    check(Bool{key}.read(call), call, key);
    check(U16{key}.read(call), call, key);
    check(U64{key}.read(call), call, key);
    check(Texts{key}.read(call), call, key);
    check(ChannelArg{key}.read(call), call, key, "invalid channel value `");
  }
  auto all = read_all(call, Store{}, Text{"gameId"}, Bool{"windowed"}, U16{"realmPort"});
  if (!all && all.error().empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static desktop::AppState state;
  static bool stored = state.emplace<launcher_core::ConfigStore>("fuzz-config-not-touched");
  static desktop::TaskRuntime runtime(1);
  static auto page = std::make_shared<NullPage>();
  (void)stored;
  if (size == 0) return 0;
  std::string command(commands[data[0] % commands.size()]);
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

  desktop::Invocation::Payload payload = desktop::Invocation::Bytes(rest.begin(), rest.end());
  if ((data[0] & 0x80) == 0) {
    auto value = json::parse(rest);
    if (!value) return 0;
    payload = std::move(*value);
  }
  desktop::Invocation call(std::move(command), std::move(payload), {page, 1, &state, &runtime});
  read_every_kind(call);
  return 0;
}
