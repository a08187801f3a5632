// Routing decisions for calls from webviews: which door each call goes through and what a refused
// or unknown call answers.
#include "shell/ipc_router.hpp"

#include "bridge/json_text.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lumeno::shell {
namespace {

using bridge::CommandResult;
using bridge::Json;

// Satisfies the dispatcher's need for a sink and drops each event, since these tests look only at
// replies.
struct NoEvents : bridge::EventSink {
  void emit(std::string_view, const Json&) override {}
};

// Wires a real dispatcher and router together with one own command and two plugin commands, so
// each test sends calls through the same route() path. The capability check is the real one too;
// nothing in it is replaced here.
class IpcRouterTest : public ::testing::Test {
 protected:
  IpcRouterTest() {
    // The error from args.get is passed on unchanged, which is how the missing-key and
    // bytes-payload texts reach the assertions.
    dispatcher.add_sync("echo_token", [](const bridge::Args& args) -> CommandResult {
      auto token = args.get<std::string>("token");
      if (!token) return std::unexpected(token.error());
      return Json(*token);
    });
    router.add_plugin_command("plugin:app|version",
                              {[this](const IpcCall&, const bridge::Dispatcher::Reply& reply) {
                                 // Both plugin handlers raise the same counter, so a test can
                                 // prove that a refused call never got as far as a handler.
                                 ++plugin_runs;
                                 reply(Json("0.1.2"));
                               },
                               nullptr});
    router.add_plugin_command(
        "plugin:http|fetch",
        {[this](const IpcCall&, const bridge::Dispatcher::Reply& reply) {
           ++plugin_runs;
           reply(Json(nullptr));
         },
         [](const Json& args) -> std::optional<std::string> {
           // The type and presence checks must come before the lookup, because operator[] on a
           // const Json must not be given a missing key. Without a string "url" the result is
           // nullopt, and the capability check then has no URL to match.
           if (args.is_object() && args.contains("url") && args["url"].is_string())
             return args["url"].get<std::string>();
           return std::nullopt;
         }});
  }

  // Routes one call and returns its only answer, rendered as "ok <json>" or "error <text>".
  std::string call(std::string command, Json args = Json::object(), std::string label = "main",
                   std::string url = "lumeno://localhost/index.html", bool bytes = false) {
    // Collecting answers in a vector exposes both a missing and a repeated reply. The check runs
    // right after route() returns, so the commands used here have to answer before that.
    std::vector<std::string> answers;
    router.route({label, url, command, args, bytes}, [&](const CommandResult& r) {
      answers.push_back(r ? "ok " + r->dump() : "error " + r.error());
    });
    EXPECT_EQ(answers.size(), 1u) << command;
    return answers.empty() ? "" : answers.front();
  }

  // Declaration order matters: the dispatcher is built from runtime and events, and the router
  // keeps a reference to the dispatcher. Destruction runs in reverse, so the router goes first.
  bridge::Runtime runtime{1, 1};
  NoEvents events;
  bridge::Dispatcher dispatcher{runtime, events};
  IpcRouter router{dispatcher, "https://api.lumeno.example/v1", false};
  int plugin_runs = 0;
};

TEST_F(IpcRouterTest, RoutesOwnCommandsPluginsAndUnknownNames) {
  EXPECT_EQ(call("echo_token", {{"token", "t"}}), "ok \"t\"");
  EXPECT_EQ(call("echo_token"), "error command echo_token missing required key token");
  // With the bytes flag set, route() builds the arguments through from_bytes and ignores args, so
  // the lookup of token reports the payload kind and not a missing key.
  EXPECT_EQ(call("echo_token", nullptr, "main", "lumeno://localhost/", true),
            "error command echo_token expected a value for key token but the IPC call used a bytes "
            "payload");
  EXPECT_EQ(call("upload_scan"), "error Command upload_scan not found");
  EXPECT_EQ(call("plugin:app|version", {}, "secondary-viewer"), "ok \"0.1.2\"");
  // Granted, but no plugin of this build answers it.
  EXPECT_EQ(call("plugin:app|name"), "error Command plugin:app|name not found");
  // Only the version call ran a handler; plugin:app|name passed the capability check but had no
  // entry in the plugin map.
  EXPECT_EQ(plugin_runs, 1);
}

TEST_F(IpcRouterTest, RefusesBeforeAnyPluginRuns) {
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"plugin:app|version", "other"},     // label outside the capability
      {"plugin:window|set_size", "main"},  // not granted
      {"plugin:http|fetch", "main"},       // no URL to check against the scope
  };
  for (const auto& [command, label] : refused) {
    EXPECT_EQ(call(command, Json::object(), label),
              "error Command " + command + " not allowed by ACL");
  }
  // The path starts with /v1/ as in the configured base URL, so it is the host alone that gets
  // this call refused.
  EXPECT_EQ(call("plugin:http|fetch", {{"url", "https://elsewhere.example/v1/x"}}),
            "error Command plugin:http|fetch not allowed by ACL");
  EXPECT_EQ(call("plugin:http|fetch", {{"url", "https://api.lumeno.example/v1/albums"}}),
            "ok null");
  // The single run is the in-scope fetch just above; the four refusals left the counter untouched.
  EXPECT_EQ(plugin_runs, 1);
}

TEST_F(IpcRouterTest, PagesFromElsewhereReachNothing) {
  // The second URL only begins like the program's own host, and the last two have no host at all.
  for (const char* url : {"https://evil.example/", "lumeno://localhost.evil/", "about:blank", ""}) {
    EXPECT_EQ(call("echo_token", {{"token", "t"}}, "main", url),
              "error Command echo_token not allowed by ACL");
    EXPECT_EQ(call("plugin:app|version", {}, "main", url),
              "error Command plugin:app|version not allowed by ACL");
  }
  EXPECT_EQ(plugin_runs, 0);
}

TEST(EncodeReply, CarriesTheOutcomeAndSurvivesBadUtf8) {
  // Keys come out as b, then a: the order of insertion is kept, not sorted.
  EXPECT_EQ(encode_reply(7, Json{{"b", 1}, {"a", 2}}),
            R"({"id":7,"ok":true,"value":{"b":1,"a":2}})");
  // The lone byte 0xFF is not valid UTF-8 and becomes U+FFFD, encoded as EF BF BD, while the text
  // around it is kept.
  EXPECT_EQ(encode_reply(8, std::unexpected(std::string("cannot open \xff: x"))),
            "{\"id\":8,\"ok\":false,\"error\":\"cannot open \xEF\xBF\xBD: x\"}");
  // An answer already written as text is spliced as it stands.
  EXPECT_EQ(encode_reply("x", bridge::json_text(R"({"files":[]})")),
            R"({"id":"x","ok":true,"value":{"files":[]}})");
}

}  // namespace
}  // namespace lumeno::shell
