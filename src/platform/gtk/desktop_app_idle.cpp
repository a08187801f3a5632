// Giving memory back while the program waits in the tray. The main window's web process holds most
// of the program's memory; once the window has been hidden for a while and its page has nothing
// running (no upload, nothing queued, nothing waiting for the service), that process is ended. The
// page comes back when the window is shown, or hidden when something needs it: a native event for
// it (watched photos ready, a tray action), which it then reads on start.
#include <glib.h>

#include <algorithm>

#include "platform/gtk/desktop_app.hpp"

namespace lumeno::gtk {

void DesktopApp::set_page_busy(bool busy) {
  page_busy_ = busy;
  if (busy) {
    cancel_page_release();
  } else {
    schedule_page_release();
  }
}

void DesktopApp::schedule_page_release(int at_least_s) {
  if (options_.release_page_after_s <= 0 || !main_ || page_busy_ || main_->page_released()) return;
  if (gtk_widget_get_visible(GTK_WIDGET(main_->window()))) return;
  cancel_page_release();
  release_timer_ = g_timeout_add_seconds(
      static_cast<guint>(std::max(options_.release_page_after_s, at_least_s)),
      +[](gpointer self) -> gboolean {
        auto* me = static_cast<DesktopApp*>(self);
        me->release_timer_ = 0;
        if (me->main_ && !me->page_busy_ &&
            !gtk_widget_get_visible(GTK_WIDGET(me->main_->window()))) {
          // The page's claim on the background sync goes with it, so a tray action waits for
          // the next page instead of going to this one.
          if (me->sync_) me->sync_->page_gone();
          me->main_->release_page();
        }
        return G_SOURCE_REMOVE;
      },
      this);
}

void DesktopApp::cancel_page_release() {
  if (release_timer_ != 0) g_source_remove(release_timer_);
  release_timer_ = 0;
}

}  // namespace lumeno::gtk
