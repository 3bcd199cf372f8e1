// The command table: each of the page's 21 commands with its arguments, in reading order, and its
// body. Names are matched exactly, byte for byte.

#include <algorithm>
#include <array>
#include <exception>
#include <string>
#include <string_view>

#include "app/commands.h"
#include "args.h"
#include "folder_commands.h"
#include "install_paths.h"
#include "launcher_core/store.h"
#include "patch_commands.h"
#include "process_commands.h"
#include "realm_commands.h"
#include "realm_ping.h"
#include "reply.h"
#include "state_commands.h"

namespace app {
namespace {

using args::Bool;
using args::Store;
using args::Text;
using args::Texts;
using args::U16;
using args::U64;
using Call = desktop::Invocation;

struct Command {
  std::string_view name;
  void (*serve)(Call&);
};

constexpr std::array kCommands = {
    Command{"app_info", [](Call& c) { serve(c, app_info); }},
    Command{"get_state", [](Call& c) { serve(c, get_state, Store{}); }},
    Command{"add_game", [](Call& c) { serve(c, add_game, Store{}, Text{"location"}); }},
    Command{"delete_game", [](Call& c) { serve(c, launcher_core::remove_game, Store{}, Text{"id"}); }},
    Command{"set_launch_delay",
            [](Call& c) { serve(c, launcher_core::update_launch_delay, Store{}, U64{"delayMs"}); }},
    Command{"set_auto_patch",
            [](Call& c) { serve(c, launcher_core::update_auto_patch, Store{}, Bool{"autoPatch"}); }},
    Command{"set_windowed",
            [](Call& c) { serve(c, set_windowed, Store{}, Text{"gameId"}, Bool{"windowed"}); }},
    Command{"set_maphack", [](Call& c) { serve(c, set_maphack, Store{}, Text{"gameId"}, Bool{"maphack"}); }},
    Command{"launch", [](Call& c) { serve(c, launch, Store{}, Text{"gameId"}, Text{"realmIp"}); }},
    Command{"launch_safe", [](Call& c) { serve(c, launch_safe, Store{}, Text{"gameId"}, Text{"realmIp"}); }},
    Command{"needs_patch", [](Call& c) { serve(c, needs_patch, Texts{"channelUrls"}, Text{"installRoot"}); }},
    Command{"patch_install", patch_install},
    Command{"get_realm_config", [](Call& c) { serve(c, get_realm_config); }},
    Command{"ping_realm", [](Call& c) { serve(c, ping_realm, Text{"realmIp"}, U16{"realmPort"}); }},
    Command{"default_install_path", [](Call& c) { serve(c, default_install_path_text); }},
    Command{"detect_installs", [](Call& c) { serve(c, detect_installs); }},
    Command{"validate_install_location",
            [](Call& c) { serve(c, validate_install_location, Text{"location"}); }},
    Command{"open_folder", [](Call& c) { serve(c, open_folder, Text{"location"}); }},
    Command{"kill_game_instances", [](Call& c) { serve(c, kill_game_instances); }},
    Command{"kill_game_instances_elevated", [](Call& c) { serve(c, kill_game_instances_elevated); }},
    Command{"apply_dep", [](Call& c) { serve(c, apply_dep, Text{"exePath"}); }},
};

// A body that throws (a failed allocation, say) answers its call with the reason; the command
// thread goes on with the next call.
void serve_catching(void (*serve)(Call&), Call& call) {
  auto fail = [&](std::string_view reason) {
    std::move(call).reject("command " + call.command() + " failed: " + std::string(reason));
  };
  try {
    serve(call);
  } catch (const std::exception& error) {
    fail(error.what());
  } catch (...) {
    fail("unknown exception");
  }
}

}  // namespace

bool handle_invoke(desktop::Invocation& call) {
  const auto* command = std::ranges::find(kCommands, std::string_view(call.command()), &Command::name);
  if (command == kCommands.end()) return false;
  if (command->name == "patch_install") {
    command->serve(call);
    return true;
  }
  // One after another on the command thread, so the replies keep the calls' order and the window
  // never waits on a body.
  call.commands().post([serve = command->serve, held = std::move(call)]() mutable { serve_catching(serve, held); });
  return true;
}

}  // namespace app
