// The plugins that reach the desktop itself: notifications, autostart, the system opener and the
// native open dialog. Argument shapes are the ones web/core/desktop/plugin-contract.md fixes.
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cctype>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/glib_ptr.hpp"
#include "platform/gtk/plugins.hpp"
#include "services/autostart.hpp"
#include "services/notifications.hpp"
#include "shell/dialog_folder.hpp"

namespace lumeno::gtk {
namespace {

using bridge::CommandResult;
using bridge::Json;
using Reply = bridge::Dispatcher::Reply;

// Gives nothing when the arguments are not an object, the key is missing or its value is not a
// string, so each caller decides whether that is an error. The key is looked up before it is
// indexed because indexing a const object does not create a missing entry.
std::optional<std::string> string_arg(const Json& args, const char* key) {
  if (args.is_object() && args.contains(key) && args[key].is_string())
    return args[key].get<std::string>();
  return std::nullopt;
}

// A plugin command whose answer is ready at once.
void add(shell::IpcRouter& router, std::string name,
         std::function<CommandResult(const Json& args)> run,
         std::function<std::optional<std::string>(const Json&)> scoped_url = nullptr) {
  // Turns a plain function into the router's reply form: the reply is made before the handler
  // returns, so a command that has to wait for the user cannot be registered through here. Both
  // functions are moved into the router's entry.
  router.add_plugin_command(
      std::move(name), {[run = std::move(run)](const shell::IpcCall& call, const Reply& reply) {
                          reply(run(call.args));
                        },
                        std::move(scoped_url)});
}

// Serves both "notify" and "show", and runs once for each entry of "batch", so a change to its
// checks or error text reaches all three commands.
[[nodiscard]] CommandResult notify(const Json& args) {
  auto title = string_arg(args, "title");
  if (!title) return std::unexpected("invalid args `title`: expected a string");
  // The body is optional: a missing one, or one of another type such as a number, is passed on as
  // no body and not reported.
  auto body = string_arg(args, "body");
  if (auto shown = services::show_notification(*title, body); !shown)
    return std::unexpected(shown.error());
  return Json(nullptr);
}

void register_notification_plugin(shell::IpcRouter& router) {
  add(router, "plugin:notification|notify", notify);
  add(router, "plugin:notification|show", notify);
  add(router, "plugin:notification|batch", [](const Json& args) -> CommandResult {
    if (!args.is_object() || !args.contains("notifications") || !args["notifications"].is_array()) {
      return std::unexpected("invalid args `notifications`: expected an array");
    }
    // Stops at the first failure and returns its error. With three entries of which the second has
    // no title, the first is already posted, the third is not tried, and the caller gets the title
    // error. An empty array succeeds.
    for (const auto& one : args["notifications"]) {
      if (auto shown = notify(one); !shown) return shown;
    }
    return Json(nullptr);
  });
  // Showing needs no permission here; a notification server being there is what "granted" means.
  for (const char* name : {"permission_state", "check_permissions", "request_permission"}) {
    add(router, fmt::format("plugin:notification|{}", name), [](const Json&) -> CommandResult {
      return Json(services::notification_permission_state());
    });
  }
  // Reduces the service's state to a boolean. The comparison is exact, including the capital
  // letter, so any other state gives false.
  add(router, "plugin:notification|is_permission_granted", [](const Json&) -> CommandResult {
    return Json(services::notification_permission_state() == "Granted");
  });
  // Posted notifications are fire-and-forget: none are kept, so there is nothing pending or active.
  for (const char* name : {"get_active", "get_pending", "list_channels"}) {
    add(router, fmt::format("plugin:notification|{}", name),
        [](const Json&) -> CommandResult { return Json::array(); });
  }
}

void register_autostart_plugin(shell::IpcRouter& router, std::string executable) {
  // The handler keeps its own copy of the path because it runs long after this function has
  // returned. The config folder is looked up on each call, so a failure there is answered to that
  // caller and does not stop registration.
  add(router, "plugin:autostart|enable", [executable](const Json&) -> CommandResult {
    auto home = services::config_home();
    if (!home) return std::unexpected(home.error());
    if (auto done = services::enable_autostart(*home, executable); !done)
      return std::unexpected(done.error());
    return Json(nullptr);
  });
  add(router, "plugin:autostart|disable", [](const Json&) -> CommandResult {
    auto home = services::config_home();
    if (!home) return std::unexpected(home.error());
    if (auto done = services::disable_autostart(*home); !done) return std::unexpected(done.error());
    return Json(nullptr);
  });
  add(router, "plugin:autostart|is_enabled", [](const Json&) -> CommandResult {
    auto home = services::config_home();
    if (!home) return std::unexpected(home.error());
    // Two levels of answer: an empty result means the check itself failed and becomes an error,
    // while a contained false is a normal "not enabled" reply.
    auto enabled = services::autostart_enabled(*home);
    if (!enabled) return std::unexpected(enabled.error());
    return Json(*enabled);
  });
}

void register_opener_plugin(shell::IpcRouter& router) {
  add(
      router, "plugin:opener|open_url",
      [](const Json& args) -> CommandResult {
        // The second function passed to this registration reads the same "url" key, so the address
        // the router is given for the call is the one opened here. The two must keep reading the
        // same key.
        auto url = string_arg(args, "url");
        if (!url) return std::unexpected("invalid args `url`: expected a string");
        GErrorOut error;
        if (!g_app_info_launch_default_for_uri(url->c_str(), nullptr, error.out())) {
          return std::unexpected(fmt::format("cannot open {}: {}", *url, error.message()));
        }
        return Json(nullptr);
      },
      [](const Json& args) { return string_arg(args, "url"); });
  // Through the file manager's D-Bus interface, which selects the item in its folder.
  add(router, "plugin:opener|reveal_item_in_dir", [](const Json& args) -> CommandResult {
    auto path = string_arg(args, "path");
    if (!path) return std::unexpected("invalid args `path`: expected a string");
    // A relative path would be taken from the program's working directory, and a file manager
    // shows nothing for an item that is not there while the call still succeeds.
    if (!g_path_is_absolute(path->c_str()))
      return std::unexpected(fmt::format("cannot reveal {}: not an absolute path", *path));
    // The test follows symbolic links, so a link whose target is gone counts as missing.
    if (!g_file_test(path->c_str(), G_FILE_TEST_EXISTS))
      return std::unexpected(fmt::format("cannot reveal {}: no such file or folder", *path));
    auto file = adopt(g_file_new_for_path(path->c_str()));
    GCharPtr uri(g_file_get_uri(file.get()));
    GErrorOut error;
    // The same error holder serves both calls below. That works because a failure here returns at
    // once, so the second call starts with the error still unset, as GLib requires.
    auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus) return std::unexpected(fmt::format("cannot reveal {}: {}", *path, error.message()));
    // The array must end in a null pointer, since the "^as" format reads strings until it meets
    // one.
    const gchar* uris[] = {uri.get(), nullptr};
    // Blocks the calling thread until the file manager answers, for at most 5000 ms, after which
    // it fails with a timeout error. The call takes over the floating argument variant, so that is
    // not freed here. Only the presence of a reply matters; its content is not read.
    GVariantPtr reply(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, error.out()));
    if (!reply) return std::unexpected(fmt::format("cannot reveal {}: {}", *path, error.message()));
    return Json(nullptr);
  });
}

// The native open dialog runs its own loop; the answer goes back when the user is done.
void register_dialog_plugin(shell::IpcRouter& router,
                            std::function<GtkWindow*(std::string_view label)> parent_of) {
  // The folder of the last answer, for the next dialog to open in; the main loop's only.
  auto last_folder = std::make_shared<std::optional<std::string>>();
  // Registered with the router directly, not through add(), because the reply is made later from
  // the dialog's response handler.
  router.add_plugin_command(
      "plugin:dialog|open",
      {[parent_of, last_folder](const shell::IpcCall& call, const Reply& reply) {
         // Arguments that are not an object count as no options, which keeps the lookups below
         // valid. The reference binds to a temporary that lives until this handler returns, so the
         // response handler must not use it.
         const Json& args = call.args.is_object() ? call.args : Json::object();
         const bool directory = args.value("directory", false);
         const bool multiple = args.value("multiple", false);
         const std::string title = args.contains("title") && args["title"].is_string()
                                       ? args["title"].get<std::string>()
                                   : directory ? "Choose a folder"
                                               : "Choose files";
         // The dialog belongs to the window that sent the call. The chooser comes back as a
         // reference owned here, and it has to outlive this handler, so it is released only once
         // the user has responded.
         auto* chooser = gtk_file_chooser_native_new(
             title.c_str(), parent_of(call.window_label),
             directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
             nullptr, nullptr);
         gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), multiple ? TRUE : FALSE);
         // This can be null when the user has no pictures folder set, hence the check before a
         // string is made from it.
         const char* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
         // Hands over the folder candidates: the caller's path, the folder of the last answer, the
         // pictures folder and the home folder. The last answer is read at each opening, so it
         // reflects earlier dialogs from any window.
         const auto start = shell::dialog_start_folder(
             {args.contains("defaultPath") && args["defaultPath"].is_string()
                  ? std::optional(args["defaultPath"].get<std::string>())
                  : std::nullopt,
              *last_folder, pictures ? std::optional<std::string>(pictures) : std::nullopt,
              std::string(g_get_home_dir())});
         if (start) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start->c_str());
         if (args.contains("filters") && args["filters"].is_array()) {
           for (const auto& filter : args["filters"]) {
             if (!filter.is_object()) continue;
             GtkFileFilter* f = gtk_file_filter_new();
             gtk_file_filter_set_name(f, filter.value("name", std::string("Files")).c_str());
             if (filter.contains("extensions") && filter["extensions"].is_array()) {
               for (const auto& ext : filter["extensions"]) {
                 if (!ext.is_string()) continue;
                 // Extensions match in any letter case, as the file system offers them.
                 std::string pattern = "*.";
                 // Each letter becomes a two-case set and other characters stay as they are: "jpg"
                 // gives "*.[jJ][pP][gG]" and "mp4" gives "*.[mM][pP]4". The cast to unsigned char
                 // is needed because isalpha is undefined for negative values, which bytes of
                 // non-ASCII text can be.
                 for (char c : ext.get<std::string>()) {
                   pattern += std::isalpha(static_cast<unsigned char>(c))
                                  ? fmt::format("[{}{}]", static_cast<char>(std::tolower(c)),
                                                static_cast<char>(std::toupper(c)))
                                  : std::string(1, c);
                 }
                 gtk_file_filter_add_pattern(f, pattern.c_str());
               }
             }
             // The chooser takes over the new filter's floating reference, so the filter is not
             // released here.
             gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), f);
           }
         }
         // What the response handler needs after this function's locals are gone. The folder is
         // shared, not copied, so that an answer is seen by the next dialog.
         struct Pending {
           Reply reply;
           std::shared_ptr<std::optional<std::string>> last_folder;
           bool directory;
         };
         // The connection owns the reply; it goes with the chooser, which the handler releases.
         connect_owned(chooser, "response",
                       G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                         auto& pending = *static_cast<Pending*>(data);
                         const auto& answer = pending.reply;
                         // Stays null for cancel, for closing the dialog, and for a single choice
                         // that yields no local file.
                         Json result = nullptr;
                         if (response == GTK_RESPONSE_ACCEPT) {
                           // Owns the returned list until the end of this block, which is why the
                           // paths are copied into the JSON list and the vector.
                           const GStringSListPtr files(
                               gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog)));
                           const bool many =
                               gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(dialog));
                           Json list = Json::array();
                           std::vector<std::string> picked;
                           for (GSList* it = files.get(); it; it = it->next) {
                             list.push_back(static_cast<char*>(it->data));
                             picked.emplace_back(static_cast<char*>(it->data));
                           }
                           // Remembered only after an accepted choice that yields a folder;
                           // cancelling leaves the earlier one in place.
                           if (auto folder = shell::folder_of_answer(picked, pending.directory)) {
                             *pending.last_folder = std::move(folder);
                           }
                           // The shape follows the dialog's mode, not the number of files picked:
                           // choosing only "/p/a.jpg" answers with a one-element array in multiple
                           // mode and with the plain string otherwise.
                           if (many) {
                             result = list;
                           } else if (!list.empty()) {
                             result = list.front();
                           }
                         }
                         // The reply has to come before the release below: dropping the chooser
                         // can destroy the pending data that holds it.
                         answer(result);
                         g_object_unref(dialog);
                       }),
                       std::make_unique<Pending>(Pending{reply, last_folder, directory}));
         // Returns at once, so the command is still unanswered when this handler ends.
         gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
       },
       nullptr});
}

}  // namespace

// The four groups share no state, so their order does not matter. The window lookup is kept inside
// the open-dialog handler and called for each dialog, so whatever it refers to must stay valid for
// as long as the router can run commands.
void register_desktop_plugins(shell::IpcRouter& router, std::string executable,
                              std::function<GtkWindow*(std::string_view label)> parent_of) {
  register_notification_plugin(router);
  register_autostart_plugin(router, std::move(executable));
  register_opener_plugin(router);
  register_dialog_plugin(router, std::move(parent_of));
}

}  // namespace lumeno::gtk
