// The portable part of the page's services: their calls' arguments, the opener's scheme rule,
// and the order of a restart. The platform does the rest (platform_services.h).
#include "desktop/services.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <system_error>

#include "json/value.h"
#include "json/write.h"
#include "platform_services.h"
#include "single_instance.h"

namespace embedded {
extern const char opener_js[];
}  // namespace embedded

namespace desktop {

namespace {

template <class T>
using Arg = std::expected<T, std::string>;

std::string invalid_args(const Invocation& call, std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + call.command() + "`: " + std::string(reason);
}

// The member `key`, or nullptr when it is absent or null.
Arg<const json::Value*> member(const Invocation& call, std::string_view key) {
  const auto* payload = std::get_if<json::Value>(&call.payload());
  // Only a JSON payload has named members, so a bytes payload fails for whatever key is asked.
  if (!payload) return std::unexpected(invalid_args(call, key, "the call used a bytes payload"));
  const json::Value* value = payload->find(key);
  // An absent member and an explicit null both give nullptr, so callers treat them alike and fall
  // back to their default.
  return value && !std::holds_alternative<std::nullptr_t>(value->data) ? value : nullptr;
}

Arg<std::optional<std::string>> optional_text(const Invocation& call, std::string_view key) {
  auto value = member(call, key);
  if (!value) return std::unexpected(value.error());
  if (!*value) return std::nullopt;
  auto text = json::as_string(**value);
  if (!text) return std::unexpected(invalid_args(call, key, json::to_string(text.error())));
  return *text;
}

Arg<std::string> text(const Invocation& call, std::string_view key) {
  auto value = optional_text(call, key);
  if (!value) return std::unexpected(value.error());
  // Absent or null: a required text is missing either way.
  if (!*value) return std::unexpected(invalid_args(call, key, "missing required key " + std::string(key)));
  return **value;
}

Arg<bool> flag(const Invocation& call, std::string_view key, bool fallback) {
  auto value = member(call, key);
  if (!value) return std::unexpected(value.error());
  // An absent or null flag takes `fallback`; any other kind than a boolean is rejected.
  if (!*value) return fallback;
  auto b = json::as_bool(**value);
  if (!b) return std::unexpected(invalid_args(call, key, json::to_string(b.error())));
  return *b;
}

Arg<int> exit_code(const Invocation& call) {
  auto value = member(call, "code");
  if (!value) return std::unexpected(value.error());
  if (!*value) return 0;
  const auto& data = (**value).data;
  // Unsigned values are accepted up to 2147483647, and signed ones down to -2147483648.
  // 3000000000, a fraction or a string falls through to the error below.
  if (const auto* n = std::get_if<std::uint64_t>(&data); n && *n <= 0x7fffffff) return static_cast<int>(*n);
  if (const auto* n = std::get_if<std::int64_t>(&data); n && *n >= -0x7fffffff - 1) return static_cast<int>(*n);
  return std::unexpected(invalid_args(call, "code", "invalid value: " + json::describe(**value) + ", expected i32"));
}

// Replies to `call` with null, or with the error's text.
platform::Done reply_to(Invocation call) {
  // Held through a shared pointer so that the lambda, whose call operator is const, can still move
  // the invocation out when it answers.
  auto shared = std::make_shared<Invocation>(std::move(call));
  return [shared](std::expected<void, std::string> result) {
    if (result) std::move(*shared).resolve("null");
    else std::move(*shared).reject(result.error());
  };
}

// Takes the call by value, so the invocation is used up by the rejection.
void reject(Invocation call, const std::string& text) { std::move(call).reject(text); }

}  // namespace

// A scheme the opener hands to the system: only these, so that a page can neither start a
// program nor open a local file through it.
bool openable_address(std::string_view address) {
  auto colon = address.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme(address.substr(0, colon));
  for (auto& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  bool known = scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
  // No blanks or control characters anywhere: nothing a handler could take for a second argument.
  bool clean = std::none_of(address.begin(), address.end(),
                            [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
  return known && clean;
}

Service opener() {
  Service service;
  service.name = "opener";
  service.page_script = embedded::opener_js;
  service.calls["open_url"] = [](App&, Invocation call) {
    auto url = text(call, "url");
    if (!url) return reject(std::move(call), url.error());
    if (!openable_address(*url)) {
      return reject(std::move(call), "refused to open " + *url + ": only http, https, mailto and tel addresses are opened");
    }
    platform::open_address(*url, reply_to(std::move(call)));
  };
  service.calls["reveal_item_in_dir"] = [](App&, Invocation call) {
    auto path = text(call, "path");
    if (!path) return reject(std::move(call), path.error());
    std::error_code error;
    // The text is read as UTF-8 for the path.
    std::filesystem::path target(std::u8string(path->begin(), path->end()));
    // A failure while checking existence leaves `exists` false, so it is reported as a missing
    // file.
    if (!target.is_absolute() || !std::filesystem::exists(target, error)) {
      return reject(std::move(call), "cannot show " + *path + ": no such file or folder");
    }
    platform::reveal(target, reply_to(std::move(call)));
  };
  return service;
}

Service dialogs() {
  Service service;
  service.name = "dialog";
  service.calls["message"] = [](App& app, Invocation call) {
    auto message = text(call, "message");
    auto title = optional_text(call, "title");
    auto kind = optional_text(call, "kind");
    // All three arguments are read first; the first failure in the order message, title, kind is
    // the one reported.
    if (!message) return reject(std::move(call), message.error());
    if (!title) return reject(std::move(call), title.error());
    if (!kind) return reject(std::move(call), kind.error());
    // With no title, the box is titled with the product name.
    platform::MessageRequest box{*message, title->value_or(app.context().identity.product_name), platform::MessageKind::Info};
    const std::string k = kind->value_or("info");
    if (k == "warning") box.kind = platform::MessageKind::Warning;
    else if (k == "error") box.kind = platform::MessageKind::Error;
    else if (k != "info") {
      // The text first: it reads the call's name, which the move below takes away.
      std::string text = invalid_args(call, "kind", "unknown kind " + k + ", expected info, warning or error");
      return reject(std::move(call), text);
    }
    platform::show_message(app, std::move(box), reply_to(std::move(call)));
  };
  auto path_call = [](bool save) {
    return [save](App& app, Invocation call) {
      // Saving never reads "directory": a save dialog always picks a file.
      auto directory = save ? Arg<bool>(false) : flag(call, "directory", false);
      auto title = optional_text(call, "title");
      auto start = optional_text(call, "defaultPath");
      if (!directory) return reject(std::move(call), directory.error());
      if (!title) return reject(std::move(call), title.error());
      if (!start) return reject(std::move(call), start.error());
      using Mode = platform::PathDialog::Mode;
      platform::PathDialog dialog{save ? Mode::Save : (*directory ? Mode::OpenFolder : Mode::OpenFile),
                                  title->value_or(""), {}};
      if (*start) dialog.start = std::filesystem::path(std::u8string((*start)->begin(), (*start)->end()));
      auto shared = std::make_shared<Invocation>(std::move(call));
      platform::choose_path(app, std::move(dialog), [shared](std::expected<std::optional<std::string>, std::string> chosen) {
        if (!chosen) return std::move(*shared).reject(chosen.error());
        // A chosen path comes back as a JSON string, and a cancelled dialog as null.
        std::move(*shared).resolve(*chosen ? json::write(**chosen) : "null");
      });
    };
  };
  service.calls["open"] = path_call(false);
  service.calls["save"] = path_call(true);
  return service;
}

Service process_control() {
  // Shared by the "restart" call and the exiting hook; only "restart" sets it.
  auto restarting = std::make_shared<bool>(false);
  Service service;
  service.name = "process";
  service.calls["exit"] = [](App& app, Invocation call) {
    auto code = exit_code(call);
    if (!code) return reject(std::move(call), code.error());
    // Answered before app.exit, so the page gets its reply.
    std::move(call).resolve("null");
    app.exit(*code);
  };
  service.calls["restart"] = [restarting](App& app, Invocation call) {
    *restarting = true;
    std::move(call).resolve("null");
    app.exit(0);
  };
  // Registered after the single-instance guard and the window state: by now the guard has let
  // go of its name, so the new process does not hand over to this one, and the state is saved.
  service.exiting = [restarting](App&) {
    // A plain "exit" leaves the flag false and nothing is started.
    if (!*restarting) return;
    if (auto started = platform::relaunch(instance::this_start().args); !started) {
      // The process is exiting and no call is left to answer, so the failure can only be written
      // to stderr.
      std::fprintf(stderr, "failed to restart: %s\n", started.error().c_str());
    }
  };
  return service;
}

Service clipboard() {
  Service service;
  // This name makes the permissions read "clipboard-manager:allow-write-text".
  service.name = "clipboard-manager";
  service.calls["write_text"] = [](App& app, Invocation call) {
    auto value = text(call, "text");
    if (!value) return reject(std::move(call), value.error());
    if (auto written = platform::write_clipboard(app, *value); !written) return reject(std::move(call), written.error());
    std::move(call).resolve("null");
  };
  return service;
}

}  // namespace desktop
