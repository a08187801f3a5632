// The desktop side of the background sync: the sync state opened in the per-user data folder and
// its commands; "tray_set_status", which the page that runs the queue uses to show its status and
// the resume offer in the tray, and to say whether it holds work (desktop_app_idle.cpp releases an
// idle page); and "choose_save_path", the native save dialog (for the sync report's CSV file). The
// tray's "Resume upload" and "Discard" reach the page as "tray-action" events, or, chosen before
// any page runs the sync, with its first "watch_take".
//
// An unfinished upload is offered in the tray as soon as the program starts, before the page has
// loaded and signed in, so a program started hidden at sign-in offers it at once.
#include <iostream>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "platform/gtk/desktop_app.hpp"
#include "shell/user_dirs.hpp"
#include "watch/commands.hpp"

namespace lumeno::gtk {
namespace {

using bridge::CommandResult;
using bridge::Json;

}  // namespace

void DesktopApp::register_background_sync() {
  std::string why;
  if (auto data_dir = shell::user_data_dir()) {
    auto opened = watch::SyncService::open(*data_dir, events_, {});
    if (opened) {
      sync_ = std::move(*opened);
    } else {
      why = opened.error();
    }
  } else {
    why = data_dir.error();
  }
  if (!sync_) std::cerr << "[sync] background sync unavailable: " << why << std::endl;
  watch::register_commands(dispatcher_, sync_.get(), why);
  if (sync_) {
    const auto waiting = sync_->store().unfinished_count();
    if (waiting && *waiting > 0) {
      // The tray is made later in the start-up; the offer goes up on the next turn of the loop.
      auto* pending = new std::pair<DesktopApp*, std::int64_t>(this, *waiting);
      g_idle_add(
          +[](gpointer data) -> gboolean {
            std::unique_ptr<std::pair<DesktopApp*, std::int64_t>> offer(
                static_cast<std::pair<DesktopApp*, std::int64_t>*>(data));
            auto* me = offer->first;
            if (me->tray_) {
              me->tray_->set_status(
                  fmt::format("{} photo{} {} not uploaded", offer->second,
                              offer->second == 1 ? "" : "s", offer->second == 1 ? "was" : "were"),
                  true);
            }
            return G_SOURCE_REMOVE;
          },
          pending);
    }
  }

  dispatcher_.add_sync("tray_set_status", [this](const bridge::Args& args) -> CommandResult {
    auto status = args.get<std::string>("status");
    if (!status) return std::unexpected(status.error());
    auto resumable = args.get<std::uint64_t>("resumeCount");
    if (!resumable) return std::unexpected(resumable.error());
    auto busy = args.get<bool>("busy");
    if (!busy) return std::unexpected(busy.error());
    if (tray_) tray_->set_status(*status, *resumable > 0);
    set_page_busy(*busy);
    return Json(nullptr);
  });

  dispatcher_.add_deferred("choose_save_path", [this](const bridge::Args& args,
                                                      bridge::Dispatcher::Reply reply) {
    auto title = args.get<std::string>("title");
    if (!title) return reply(std::unexpected(title.error()));
    auto name = args.get<std::string>("name");
    if (!name) return reply(std::unexpected(name.error()));
    auto* chooser = gtk_file_chooser_native_new(title->c_str(), main_ ? main_->window() : nullptr,
                                                GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), name->c_str());
    g_signal_connect(chooser, "response",
                     G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                       std::unique_ptr<bridge::Dispatcher::Reply> answer(
                           static_cast<bridge::Dispatcher::Reply*>(data));
                       Json result = nullptr;
                       if (response == GTK_RESPONSE_ACCEPT) {
                         GCharPtr path(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
                         if (path) result = path.get();
                       }
                       (*answer)(result);
                       g_object_unref(dialog);
                     }),
                     new bridge::Dispatcher::Reply(std::move(reply)));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  });
}

void DesktopApp::on_sync_tray_action(std::string_view action) {
  if (action == "resume") show_main_window();
  if (sync_ && !sync_->tray_action(std::string(action))) {
    // Kept for the next page to take the lease; a released page must come back to take it.
    if (main_) main_->restore_page();
    return;
  }
  events_.emit("tray-action", Json{{"action", action}});
}

}  // namespace lumeno::gtk
