#pragma once
// What an App holds; shared by the portable part and the platform's event loop.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "desktop/builder.h"

namespace desktop {

// The platform's set-up of the command thread, run on it before its first piece of work.
void prepare_command_thread();

struct App::Impl {
  Context context;
  AppState state;
  TaskRuntime runtime;  // after `state`: its tasks may use the state while it shuts down
  SerialQueue commands{prepare_command_thread};  // after both: its work uses them
  std::vector<Service> services;
  SetupHook setup;
  CommandHandler handler;
  std::filesystem::path web_data_dir;
  std::shared_ptr<void> shell;  // the platform's window and loop while `run` runs
  std::atomic<App*> owner = nullptr;  // the App holding this, kept current when it moves
  bool exited = false;          // the services' `exiting` hooks have run

  // Main thread: each service's `window_created`, in order.
  void window_created(Window& window);
  // Main thread: each service's `exiting`, in order, the first time only.
  void exiting();
  // Main thread, once the window has gone: lets the commands already received finish, for at
  // most `close_bound`; one stuck on the network is not waited for.
  void finish_commands() { (void)commands.finish(close_bound); }

  static constexpr std::chrono::milliseconds close_bound{2000};
};

}  // namespace desktop
