/*
 * Connects desktop command invocations to an Updater. `serve` matches a command name, reads the
 * `rid` and `onEvent` arguments from the invocation's JSON payload, and hands the updater's work
 * to the runtime's blocking pool. The outcome of that work becomes the reply: JSON text on
 * success, the error's text otherwise. Download progress travels separately, with each
 * DownloadEvent encoded by `event_message` and sent on the invocation's channel. `service()`
 * registers a start hook that places an Updater in the app state, and one handler per call name
 * that rejects the call until start has run.
 */
#include "updater/service.h"

#include <utility>

#include "json/value.h"
#include "json/write.h"

namespace updater {
namespace {

// Example: key "rid" on command "install" gives "invalid args `rid` for command `install`: "
// followed by the reason.
std::string invalid_args(const desktop::Invocation& call, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + call.command() +
         "`: " + std::string(reason);
}

// Yields null both when the payload is not a JSON value and when the key is absent, so callers
// report either case as a missing key.
const json::Value* argument(const desktop::Invocation& call, std::string_view key) {
  const auto* payload = std::get_if<json::Value>(&call.payload());
  return payload == nullptr ? nullptr : payload->find(key);
}

std::expected<std::uint32_t, std::string> read_rid(const desktop::Invocation& call) {
  const json::Value* value = argument(call, "rid");
  if (value == nullptr)
    return std::unexpected(
        invalid_args(call, "rid", "command " + call.command() + " missing required key rid"));
  auto n = json::as_u64(*value);
  if (!n) return std::unexpected(invalid_args(call, "rid", json::to_string(n.error())));
  // The handle must fit in 32 bits: 4294967296 passes `as_u64` but is refused here as "integer
  // `4294967296`, expected u32".
  if (*n > 0xffffffffu)
    return std::unexpected(
        invalid_args(call, "rid", "invalid value: integer `" + std::to_string(*n) + "`, expected u32"));
  return static_cast<std::uint32_t>(*n);
}

std::expected<desktop::Channel, std::string> read_channel(const desktop::Invocation& call) {
  const json::Value* value = argument(call, "onEvent");
  if (value == nullptr) {
    return std::unexpected(
        invalid_args(call, "onEvent", "command " + call.command() + " missing required key onEvent"));
  }
  auto text = json::as_string(*value);
  if (!text) return std::unexpected(invalid_args(call, "onEvent", json::to_string(text.error())));
  auto id = desktop::parse_channel_id(*text);
  // A malformed channel id is reported with the desktop error's own text, without the "invalid
  // args" prefix.
  if (!id) return std::unexpected(desktop::to_string(id.error()));
  return call.channel(*id);
}

std::string update_json(const std::optional<Update>& update) {
  // With no update the reply is the JSON literal null; otherwise an object with version, date,
  // body and rid.
  if (!update) return "null";
  json::Writer w;
  w.begin_object().key("version").value(update->version);
  w.key("date").value(update->date).key("body").value(update->body);
  w.key("rid").value(update->rid).end_object();
  return std::move(w).take();
}

// Runs `work` on the blocking pool and replies its outcome: null on success, the error's text.
template <class Work>
void run_blocking(desktop::Invocation& call, Work work) {
  // The runtime is taken before the capture below moves `call`, which leaves the caller's
  // invocation moved-from, so callers must not use it after this returns.
  desktop::TaskRuntime& runtime = call.runtime();
  runtime.spawn_blocking(std::move(work), [call = std::move(call)](auto ended) mutable {
    // Two failure layers: `ended` fails when the blocking task itself did not complete, and
    // `outcome` carries the updater's own UpdateError.
    if (!ended) return std::move(call).reject(desktop::to_string(ended.error()));
    auto& outcome = *ended;
    if (!outcome) return std::move(call).reject(to_string(outcome.error()));
    std::move(call).resolve(std::move(*outcome));
  });
}

using Reply = std::expected<std::string, UpdateError>;

Reply installed_reply(std::expected<Installed, UpdateError> installed, EndLauncher& end_launcher) {
  if (!installed) return std::unexpected(installed.error());
  // The exit callback runs inside the blocking work, before the reply, and only when the install
  // asks for the launcher to end; the reply is "null" either way.
  if (installed->end_launcher && end_launcher) end_launcher();
  return std::string("null");
}

}  // namespace

// Example: Started with a content length of 1000 gives
// {"event":"Started","data":{"contentLength":1000}}, and without one, data is {}; Finished has no
// data key.
std::string event_message(const DownloadEvent& event) {
  json::Writer w;
  w.begin_object();
  switch (event.kind) {
    case DownloadEvent::Kind::Started:
      w.key("event").value("Started").key("data").begin_object();
      if (event.content_length) w.key("contentLength").value(*event.content_length);
      w.end_object();
      break;
    case DownloadEvent::Kind::Progress:
      w.key("event")
          .value("Progress")
          .key("data")
          .begin_object()
          .key("chunkLength")
          .value(event.chunk_length);
      w.end_object();
      break;
    case DownloadEvent::Kind::Finished: w.key("event").value("Finished"); break;
  }
  w.end_object();
  return std::move(w).take();
}

// Returns true for every name it recognises, even when bad arguments were rejected, and false for
// any other name without touching `call`. Arguments are checked on the calling thread, so a bad
// request never reaches the pool. `updater` is captured by reference and must outlive the work.
bool serve(Updater& updater, std::string_view name, desktop::Invocation& call, EndLauncher end_launcher) {
  if (name == "check") {
    run_blocking(call, [&updater]() -> Reply {
      auto found = updater.check();
      if (!found) return std::unexpected(found.error());
      return update_json(*found);
    });
    return true;
  }
  if (name == "install") {
    auto rid = read_rid(call);
    // The comma expression rejects the call, then returns true.
    if (!rid) return std::move(call).reject(rid.error()), true;
    run_blocking(call, [&updater, rid = *rid, end = std::move(end_launcher)]() mutable -> Reply {
      return installed_reply(updater.install(rid), end);
    });
    return true;
  }
  if (name == "download" || name == "download_and_install") {
    auto rid = read_rid(call);
    if (!rid) return std::move(call).reject(rid.error()), true;
    auto channel = read_channel(call);
    if (!channel) return std::move(call).reject(channel.error()), true;
    // Both download commands share argument parsing; this flag decides whether the fetched file is
    // also installed.
    const bool and_install = name == "download_and_install";
    run_blocking(call,
                 [&updater, rid = *rid, channel = std::move(*channel), and_install,
                  end = std::move(end_launcher)]() mutable -> Reply {
                   // Runs on the blocking thread for each event, encoding it and sending it over
                   // the captured channel.
                   auto send = [&channel](const DownloadEvent& event) { channel.send(event_message(event)); };
                   if (!and_install) {
                     auto fetched = updater.download(rid, send);
                     if (!fetched) return std::unexpected(fetched.error());
                     return std::string("null");
                   }
                   return installed_reply(updater.download_and_install(rid, send), end);
                 });
    return true;
  }
  return false;
}

Settings settings_from(const desktop::UpdaterSettings& updater, std::string current_version) {
  Settings settings;
  // Only the first endpoint is used; with none, the endpoint is an empty string.
  settings.endpoint = updater.endpoints.empty() ? std::string() : updater.endpoints.front();
  settings.public_key = updater.public_key;
  settings.current_version = std::move(current_version);
  // The target stays default-constructed when the current executable cannot be found.
  if (auto exe = current_executable()) settings.target = std::move(*exe);
  return settings;
}

desktop::Service service() {
  desktop::Service service;
  service.name = "updater";
  service.start = [](desktop::App& app) -> std::expected<void, std::string> {
    const desktop::Context& context = app.context();
    app.state().emplace<Updater>(settings_from(context.updater, context.identity.version));
    return {};
  };
  // Each handler captures its command name as a view into `call_names`.
  for (std::string_view name : call_names) {
    service.calls[std::string(name)] = [name](desktop::App& app, desktop::Invocation call) {
      // The exit callback passed to serve below ends the app with status 0 when an install
      // requires it.
      Updater* updater = app.state().get<Updater>();
      if (updater == nullptr) return std::move(call).reject("the updater is not running");
      // Windows: the installer now runs and replaces the launcher once it has ended.
      serve(*updater, name, call, [&app] { app.exit(0); });
    };
  }
  return service;
}

}  // namespace updater
