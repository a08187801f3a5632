// The HTTP plugin: the web UI's requests made natively, limited by the capability's URL scope
// (checked by the router on "fetch", before the request even exists). Bodies cross the bridge as
// base64. Redirects are not followed: a redirect could lead outside the scope that was checked.
#include <glib.h>

#include <fmt/format.h>

#include "common/glib_ptr.hpp"
#include "platform/gtk/plugins.hpp"
#include "services/http_engine.hpp"

namespace lumeno::gtk {
namespace {

using bridge::CommandResult;
using bridge::Json;

// GLib returns a newly allocated, null-terminated string; it is copied and then freed by the smart
// pointer.
std::string base64(std::string_view bytes) {
  const GCharPtr text(g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()));
  return std::string(text.get());
}

[[nodiscard]] std::expected<std::string, std::string> unbase64(const std::string& text) {
  // GLib decodes leniently; reject what is not base64 at all rather than send garbage.
  if (text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") !=
      std::string::npos) {
    return std::unexpected("invalid args `clientConfig`: `data` is not base64");
  }
  gsize length = 0;
  const GMallocPtr<guchar> bytes(g_base64_decode(text.c_str(), &length));
  // Built with the explicit length, so a binary body that contains zero bytes is not cut short.
  return std::string(reinterpret_cast<const char*>(bytes.get()), length);
}

// The URL is required and a malformed header or body fails the whole request. A method, header
// list, body or timeout of the wrong type is skipped, which leaves the default of
// HttpRequestConfig in place.
[[nodiscard]] std::expected<services::HttpRequestConfig, std::string> parse_config(
    const Json& args) {
  if (!args.is_object() || !args.contains("clientConfig") || !args["clientConfig"].is_object()) {
    return std::unexpected("invalid args `clientConfig`: expected an object");
  }
  const Json& c = args["clientConfig"];
  services::HttpRequestConfig config;
  if (!c.contains("url") || !c["url"].is_string())
    return std::unexpected("invalid args `clientConfig`: `url` is required");
  config.url = c["url"].get<std::string>();
  if (c.contains("method") && c["method"].is_string())
    config.method = c["method"].get<std::string>();
  if (c.contains("headers") && c["headers"].is_array()) {
    for (const auto& pair : c["headers"]) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
        return std::unexpected(
            "invalid args `clientConfig`: headers must be [name, value] string pairs");
      }
      // Appending keeps the page's order and lets a name occur more than once.
      config.headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    }
  }
  if (c.contains("data") && c["data"].is_string()) {
    // For example, "aGk=" becomes the two bytes "hi".
    auto body = unbase64(c["data"].get<std::string>());
    if (!body) return std::unexpected(body.error());
    config.body = std::move(*body);
  }
  // Negative and fractional numbers do not count as unsigned, so they leave the default timeout.
  if (c.contains("connectTimeout") && c["connectTimeout"].is_number_unsigned()) {
    config.connect_timeout_ms = c["connectTimeout"].get<long>();
  }
  // Set here without reading the arguments, so a page cannot ask for redirects.
  config.max_redirections = 0;
  return config;
}

// Accepts only a non-negative integer; "3" as a string or -1 gives nullopt.
std::optional<std::uint64_t> rid_of(const Json& args) {
  if (args.is_object() && args.contains("rid") && args["rid"].is_number_unsigned())
    return args["rid"].get<std::uint64_t>();
  return std::nullopt;
}

}  // namespace

// The commands form a sequence: fetch parses the request and answers with an id, fetch_send starts
// it and answers with the response head, and fetch_read_body returns the body piece by piece. The
// handlers hold the engine by reference, so it must outlive their registration.
void register_http_plugin(shell::IpcRouter& router, services::HttpEngine& engine) {
  router.add_plugin_command(
      "plugin:http|fetch",
      {[&engine](const shell::IpcCall& call, const bridge::Dispatcher::Reply& reply) {
         auto config = parse_config(call.args);
         if (!config) return reply(std::unexpected(config.error()));
         auto rid = engine.create(std::move(*config));
         if (!rid) return reply(std::unexpected(rid.error()));
         reply(Json(*rid));
       },
       [](const Json& args) -> std::optional<std::string> {
         // Reads the same field that parse_config copies into `config.url`, so the URL being
         // checked is the one requested. Where this gives nullopt, parse_config refuses the call.
         if (args.is_object() && args.contains("clientConfig") &&
             args["clientConfig"].is_object() && args["clientConfig"].contains("url") &&
             args["clientConfig"]["url"].is_string()) {
           return args["clientConfig"]["url"].get<std::string>();
         }
         return std::nullopt;
       }});
  router.add_plugin_command(
      "plugin:http|fetch_send",
      {[&engine](const shell::IpcCall& call, const bridge::Dispatcher::Reply& reply) {
         auto rid = rid_of(call.args);
         if (!rid) return reply(std::unexpected("invalid args `rid`: expected an id"));
         // `reply` is captured by value because the answer may arrive after this handler has
         // returned, when the reference parameter is no longer valid.
         engine.send(*rid, [reply](std::expected<services::HttpResponseHead, std::string> head) {
           if (!head) return reply(std::unexpected(head.error()));
           Json headers = Json::array();
           // Each header becomes a two-element array, so repeated names such as Set-Cookie stay
           // separate, which an object could not express.
           for (const auto& [name, value] : head->headers) headers.push_back({name, value});
           reply(Json{{"status", head->status},
                      {"statusText", head->status_text},
                      {"url", head->url},
                      {"headers", headers},
                      {"rid", head->rid}});
         });
       },
       nullptr});
  router.add_plugin_command(
      "plugin:http|fetch_read_body",
      {[&engine](const shell::IpcCall& call, const bridge::Dispatcher::Reply& reply) {
         auto rid = rid_of(call.args);
         if (!rid) return reply(std::unexpected("invalid args `rid`: expected an id"));
         // One call gives one chunk, encoded on its own, so the page has to decode each answer
         // separately before joining the bytes.
         engine.read_body(*rid, [reply](std::expected<std::string, std::string> chunk) {
           if (!chunk) return reply(std::unexpected(chunk.error()));
           reply(Json(base64(*chunk)));
         });
       },
       nullptr});
  router.add_plugin_command(
      "plugin:http|fetch_cancel",
      {[&engine](const shell::IpcCall& call, const bridge::Dispatcher::Reply& reply) {
         // A missing or invalid id is ignored and the answer is null either way, so a page can
         // cancel without handling errors.
         if (auto rid = rid_of(call.args)) engine.cancel(*rid);
         reply(Json(nullptr));
       },
       nullptr});
  router.add_plugin_command(
      "plugin:http|fetch_cancel_body",
      {[&engine](const shell::IpcCall& call, const bridge::Dispatcher::Reply& reply) {
         // Same leniency as fetch_cancel, but it goes to the engine's separate call for the body.
         if (auto rid = rid_of(call.args)) engine.cancel_body(*rid);
         reply(Json(nullptr));
       },
       nullptr});
}

}  // namespace lumeno::gtk
