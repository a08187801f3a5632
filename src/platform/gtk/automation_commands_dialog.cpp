// Test builds only: "automation_dialog_answer" answers the open dialog that "plugin:dialog|open"
// put up, as a user would: cancels it when `choose` is absent or null, else selects that one path
// and accepts once the dialog shows it selected. It reports how the dialog was set up (title,
// folder mode, multiple selection, filters). Outside a sandbox the native chooser is a
// GtkFileChooserDialog of this process. One path, because GTK 3's chooser keeps only the last of
// several selections made from code.
#include <gtk/gtk.h>

#include <iostream>
#include <string>

#include "bridge/args.hpp"
#include "common/glib_ptr.hpp"
#include "platform/gtk/plugins.hpp"

namespace lumeno::gtk {
namespace {

GtkWidget* shown_file_dialog() {
  GtkWidget* shown = nullptr;
  const GListPtr toplevels(gtk_window_list_toplevels());
  for (GList* it = toplevels.get(); it && !shown; it = it->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(it->data) && gtk_widget_get_visible(GTK_WIDGET(it->data)))
      shown = GTK_WIDGET(it->data);
  }
  return shown;
}

bridge::Json describe(GtkWidget* dialog) {
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  const char* title = gtk_window_get_title(GTK_WINDOW(dialog));
  bridge::Json filters = bridge::Json::array();
  const GSListPtr list(gtk_file_chooser_list_filters(chooser));
  for (GSList* it = list.get(); it; it = it->next) {
    const char* name = gtk_file_filter_get_name(GTK_FILE_FILTER(it->data));
    filters.push_back(name ? name : "");
  }
  return bridge::Json{
      {"title", title ? title : ""},
      {"directory", gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER},
      {"multiple", gtk_file_chooser_get_select_multiple(chooser) != FALSE},
      {"filters", filters}};
}

// The chooser loads a folder in the background and applies a selection only once it is loaded; an
// "accept" before that is swallowed by the dialog, as a click on a list still empty would be.
struct PendingAccept {
  GObjectPtr<GtkWidget> dialog;
  std::string wanted;
  int polls_left;
};

void accept_once_selected(GtkWidget* dialog, std::string wanted) {
  constexpr guint kPollMs = 50;
  constexpr int kPolls = 200;
  auto* pending = new PendingAccept{retain(dialog), std::move(wanted), kPolls};
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, kPollMs,
      +[](gpointer data) -> gboolean {
        auto* p = static_cast<PendingAccept*>(data);
        if (!gtk_widget_get_visible(p->dialog.get())) return G_SOURCE_REMOVE;
        GCharPtr selected(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(p->dialog.get())));
        if (selected && p->wanted == selected.get()) {
          gtk_dialog_response(GTK_DIALOG(p->dialog.get()), GTK_RESPONSE_ACCEPT);
          return G_SOURCE_REMOVE;
        }
        if (--p->polls_left > 0) return G_SOURCE_CONTINUE;
        std::cerr << "[automation] the file dialog never showed " << p->wanted << " as selected\n";
        return G_SOURCE_REMOVE;
      },
      pending, +[](gpointer data) { delete static_cast<PendingAccept*>(data); });
}

}  // namespace

void register_automation_dialog_commands(bridge::Dispatcher& dispatcher) {
  dispatcher.add_sync("automation_dialog_answer",
                      [](const bridge::Args& args) -> bridge::CommandResult {
                        auto choose = args.get_optional<std::string>("choose");
                        if (!choose) return std::unexpected(choose.error());
                        GtkWidget* dialog = shown_file_dialog();
                        if (!dialog) return std::unexpected("no file dialog is open");
                        bridge::Json shown = describe(dialog);
                        if (!*choose) {
                          gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
                          return shown;
                        }
                        auto* chooser = GTK_FILE_CHOOSER(dialog);
                        if (gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE) {
                          // A file to be saved does not exist yet: its folder and name are typed.
                          const GCharPtr folder(g_path_get_dirname((*choose)->c_str()));
                          const GCharPtr name(g_path_get_basename((*choose)->c_str()));
                          gtk_file_chooser_set_current_folder(chooser, folder.get());
                          gtk_file_chooser_set_current_name(chooser, name.get());
                        } else {
                          gtk_file_chooser_unselect_all(chooser);
                          if (!gtk_file_chooser_select_filename(chooser, (*choose)->c_str()))
                            return std::unexpected("cannot select " + **choose);
                        }
                        accept_once_selected(dialog, **choose);
                        return shown;
                      });
}

}  // namespace lumeno::gtk
