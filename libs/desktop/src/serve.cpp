/*
 * Routes one call from a page either to a named service's handler or to the app's command handler,
 * and answers it when nobody does. serve_page_call parses the raw text, wraps it in an Invocation
 * and hands it to serve_call. serve_call sends "plugin:" names through a permission check before
 * any service lookup.
 */
#include "serve.h"

#include <algorithm>

#include "app_impl.h"
#include "call_text.h"
#include "json/write.h"

namespace desktop {

namespace {

constexpr std::string_view plugin_prefix = "plugin:";

void not_found(Invocation call) {
  std::string text = "Command " + call.command() + " not found";
  std::move(call).reject(text);
}

void serve_service_call(App& app, App::Impl& impl, Invocation call) {
  // "plugin:dialog|message" leaves the route "dialog|message". It splits at the first bar into
  // service "dialog" and call "message", which needs the permission "dialog:allow-message".
  std::string_view route = std::string_view(call.command()).substr(plugin_prefix.size());
  auto bar = route.find('|');
  if (bar == std::string_view::npos) return not_found(std::move(call));
  std::string_view service_name = route.substr(0, bar);
  std::string_view call_name = route.substr(bar + 1);

  // Permission first: a page without it learns nothing about which calls exist.
  std::string permission = permission_for(service_name, call_name);
  const auto& granted = impl.context.permissions;
  // Permissions match only as exact strings in the granted list.
  if (std::find(granted.begin(), granted.end(), permission) == granted.end()) {
    std::string text = call.command() + " not allowed: the page has no permission \"" + permission + "\"";
    return std::move(call).reject(text);
  }
  auto service = std::find_if(impl.services.begin(), impl.services.end(),
                              [&](const Service& s) { return s.name == service_name; });
  if (service == impl.services.end()) return not_found(std::move(call));
  auto handler = service->calls.find(call_name);
  // A registered but empty handler counts as no handler.
  if (handler == service->calls.end() || !handler->second) return not_found(std::move(call));
  handler->second(app, std::move(call));
}

}  // namespace

std::string permission_for(std::string_view service, std::string_view call) {
  // Only the call part has its underscores replaced: service "clipboard-manager" with call
  // "write_text" gives "clipboard-manager:allow-write-text", while an underscore in the service
  // name stays.
  std::string permission = std::string(service) + ":allow-" + std::string(call);
  std::replace(permission.begin() + static_cast<std::ptrdiff_t>(service.size()), permission.end(), '_', '-');
  return permission;
}

void serve_call(App& app, Invocation call) {
  App::Impl& impl = App::impl_of(app);
  if (call.command().starts_with(plugin_prefix)) return serve_service_call(app, impl, std::move(call));
  // A handler that returns false but has already answered the call gets no second reply, because
  // the call is no longer pending.
  bool known = impl.handler && impl.handler(call);
  if (!known && call.pending()) not_found(std::move(call));
}

void serve_page_call(App& app, std::shared_ptr<PageLink> page, std::uint64_t call, std::string_view text) {
  auto read = read_call_text(text);
  // The reply is a JSON string, with false marking it as a failure.
  if (!read) return page->reply(call, false, json::write(std::string_view("malformed command call")));
  App::Impl& impl = App::impl_of(app);
  serve_call(app, Invocation(std::move(read->command), std::move(read->payload),
                             {std::move(page), call, &impl.state, &impl.runtime, &impl.commands}));
}

}  // namespace desktop
