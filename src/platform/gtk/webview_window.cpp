// Window + webview wiring and the native half of the command bridge. The message handler lives in
// an isolated script world so that neither frames nor remote pages can post to it; replies are JSON
// strings that carry the outcome, because WebKit's own error replies reach the page as Error
// objects while callers expect the plain text.
#include "platform/gtk/webview_window.hpp"

#include <memory>
#include <string_view>
#include <utility>

#include "ipc_shim_js.hpp"
#include "ipc_world_js.hpp"
#include "notification_js.hpp"
#include "shell/build_config.hpp"
#include "shell/media_permission.hpp"

namespace lumeno::gtk {
namespace {

constexpr const char* kWorld = "lumeno";
constexpr const char* kHandler = "lumeno";

// One pending answer to a page's call. Replies may come from a runtime thread; WebKit may only be
// touched on the UI thread, so the answer is carried over there.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)),
        context(static_cast<JSCContext*>(g_object_ref(c))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
};

// WebKit's reply object must be let go on the UI thread: its last reference ends WebKit objects
// whose reference counts are not atomic. The command's reply function holds a reference and is
// often dropped last by the runtime thread that answered (after the answer was delivered here), so
// the end of a PendingReply is always carried over to the UI thread; there it happens at once.
std::shared_ptr<PendingReply> make_pending_reply(WebKitScriptMessageReply* reply,
                                                 JSCContext* context) {
  return {new PendingReply(reply, context), [](PendingReply* pending) {
            g_main_context_invoke(
                nullptr,
                [](gpointer data) -> gboolean {
                  delete static_cast<PendingReply*>(data);
                  return G_SOURCE_REMOVE;
                },
                pending);
          }};
}

struct ReplyDelivery {
  std::shared_ptr<PendingReply> pending;
  std::string text;
};

gboolean deliver_reply(gpointer data) {
  std::unique_ptr<ReplyDelivery> delivery(static_cast<ReplyDelivery*>(data));
  auto value = adopt(jsc_value_new_string(delivery->pending->context, delivery->text.c_str()));
  webkit_script_message_reply_return_value(delivery->pending->reply, value.get());
  return G_SOURCE_REMOVE;
}

void reply_on_ui_thread(std::shared_ptr<PendingReply> pending, std::string text) {
  g_main_context_invoke(nullptr, deliver_reply,
                        new ReplyDelivery{std::move(pending), std::move(text)});
}

const gchar* const* page_allow_list() {
#ifdef LUMENO_DEV_SERVER
  static const gchar* const list[] = {"lumeno://localhost/*", "http://localhost:1420/*", nullptr};
#else
  static const gchar* const list[] = {"lumeno://localhost/*", nullptr};
#endif
  return list;
}

constexpr bool kDevServer =
#ifdef LUMENO_DEV_SERVER
    true;
#else
    false;
#endif

// The face enrolment screen takes a photo with the camera; nothing else the pages do needs a
// device, so every other request keeps WebKit's default answer (refused).
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    const char* uri = webkit_web_view_get_uri(view);
    const shell::MediaRequest asked{uri == nullptr ? "" : uri,
                                    webkit_user_media_permission_is_for_video_device(media) != 0,
                                    webkit_user_media_permission_is_for_audio_device(media) != 0};
    if (shell::camera_allowed(asked, kDevServer)) {
      webkit_permission_request_allow(request);
    } else {
      webkit_permission_request_deny(request);
    }
    return TRUE;
  }
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    webkit_permission_request_deny(request);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

WebviewWindow::WebviewWindow(WebKitWebContext* context, Options options, Hooks hooks)
    : options_(std::move(options)), hooks_(std::move(hooks)) {
  window_ = retain(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  gtk_window_set_title(window_.get(), options_.title.c_str());
  gtk_window_set_default_size(window_.get(), options_.width, options_.height);
  if (options_.centered) gtk_window_set_position(window_.get(), GTK_WIN_POS_CENTER);
  g_signal_connect(window_.get(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* me = static_cast<WebviewWindow*>(self);
                     me->destroyed_ = true;
                     if (me->hooks_.destroyed) me->hooks_.destroyed(*me);
                   }),
                   this);

  content_ = adopt(webkit_user_content_manager_new());
  install_bridge();
  view_ = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content_.get(),
      "is-controlled-by-automation", options_.controlled_by_automation ? TRUE : FALSE, nullptr));
  gtk_container_add(GTK_CONTAINER(window_.get()), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));

  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_media_stream(settings, TRUE);
  // Under automation (test builds only) WebKit's own fake camera stands in for a real one.
  if (options_.controlled_by_automation)
    webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
  g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request), nullptr);

  g_signal_connect(view_, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     auto* me = static_cast<WebviewWindow*>(self);
                     if (event == WEBKIT_LOAD_FINISHED && me->hooks_.load_finished)
                       me->hooks_.load_finished(*me);
                   }),
                   this);
  // A crashed web process leaves a blank view; reloading brings the page and its bridge back.
  // One ended on purpose (release_page) stays ended until the page is wanted again.
  g_signal_connect(
      view_, "web-process-terminated",
      G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self) {
        if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API &&
            static_cast<WebviewWindow*>(self)->released_) {
          return;
        }
        webkit_web_view_reload(view);
      }),
      this);
  g_signal_connect(window_.get(), "delete-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     auto* me = static_cast<WebviewWindow*>(self);
                     return me->hooks_.close_requested && me->hooks_.close_requested(*me) ? TRUE
                                                                                          : FALSE;
                   }),
                   this);
  // Shown on screen, moved, resized, maximised or restored alike.
  for (const char* signal : {"map-event", "configure-event", "window-state-event"}) {
    g_signal_connect(window_.get(), signal,
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                       auto* me = static_cast<WebviewWindow*>(self);
                       if (me->hooks_.geometry_changed) me->hooks_.geometry_changed(*me);
                       return FALSE;
                     }),
                     this);
  }
}

WebviewWindow::~WebviewWindow() {
  g_signal_handlers_disconnect_by_data(content_.get(), this);
  // After the window was destroyed its view is gone with it.
  if (!destroyed_) g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(window_.get(), this);
  if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(window_.get()));
}

void WebviewWindow::install_bridge() {
  auto* manager = content_.get();
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandler, kWorld);
  g_signal_connect(manager, "script-message-with-reply-received::lumeno", G_CALLBACK(on_message),
                   this);

  auto world_script = std::string(generated::kIpcWorldScript);
  auto shim_script = std::string(generated::kIpcShimScript);
  auto* forwarder = webkit_user_script_new_for_world(
      world_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, page_allow_list(), nullptr);
  auto* shim = webkit_user_script_new(shim_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                      page_allow_list(), nullptr);
  // The notification plugin's page script, in the page's world after the shim it calls through.
  auto notification_script = std::string(generated::kNotificationScript);
  auto* notification = webkit_user_script_new(
      notification_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, page_allow_list(), nullptr);
  webkit_user_content_manager_add_script(manager, forwarder);
  webkit_user_content_manager_add_script(manager, shim);
  webkit_user_content_manager_add_script(manager, notification);
  webkit_user_script_unref(forwarder);
  webkit_user_script_unref(shim);
  webkit_user_script_unref(notification);
  if (!options_.page_script.empty()) {
    auto* page = webkit_user_script_new(
        options_.page_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, page_allow_list(), nullptr);
    webkit_user_content_manager_add_script(manager, page);
    webkit_user_script_unref(page);
  }
}

gboolean WebviewWindow::on_message(WebKitUserContentManager*, JSCValue* value,
                                   WebKitScriptMessageReply* reply, gpointer self) {
  auto* me = static_cast<WebviewWindow*>(self);
  auto pending = make_pending_reply(reply, jsc_value_get_context(value));

  bridge::Json request;
  if (jsc_value_is_string(value)) {
    GCharPtr text(jsc_value_to_string(value));
    request = bridge::Json::parse(text.get(), nullptr, /*allow_exceptions=*/false);
  }
  if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
    reply_on_ui_thread(
        pending, shell::encode_reply(
                     request.is_object() && request.contains("id") ? request["id"] : bridge::Json(),
                     std::unexpected("malformed IPC request")));
    return TRUE;
  }

  shell::IpcCall call;
  call.window_label = me->options_.label;
  const gchar* uri = webkit_web_view_get_uri(me->view_);
  call.page_url = uri ? uri : "";
  call.command = request["cmd"].get<std::string>();
  call.bytes_payload = request.contains("payload") && request["payload"] == "bytes";
  if (request.contains("args")) call.args = request["args"];
  bridge::Json id = request.contains("id") ? request["id"] : bridge::Json();

  me->hooks_.ipc(call, [pending, id](const bridge::CommandResult& result) {
    reply_on_ui_thread(pending, shell::encode_reply(id, result));
  });
  return TRUE;
}

void WebviewWindow::load(const std::string& url) {
  webkit_web_view_load_uri(view_, url.c_str());
}

void WebviewWindow::release_page() {
  if (released_ || destroyed_) return;
  released_ = true;
  webkit_web_view_terminate_web_process(view_);
}

void WebviewWindow::restore_page() {
  if (!released_ || destroyed_) return;
  released_ = false;
  // The address the page was at, so a user finds the screen they left.
  webkit_web_view_reload(view_);
}

void WebviewWindow::deliver_event(const std::string& message_json) {
  // One fixed function body with the message as its argument: the page compiles it once, where a
  // script per message (an upload sends thousands) would be parsed and compiled every time and
  // grow the web process. The message stays a string, so the page parses it instead of running it.
  static constexpr std::string_view kDeliver =
      "window.__lumenoDeliverEvent && window.__lumenoDeliverEvent(message)";
  if (!g_utf8_validate(message_json.data(), static_cast<gssize>(message_json.size()), nullptr)) {
    return;
  }
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(
      &arguments, "{sv}", "message",
      g_variant_new_take_string(g_strndup(message_json.data(), message_json.size())));
  webkit_web_view_call_async_javascript_function(
      view_, kDeliver.data(), static_cast<gssize>(kDeliver.size()),
      g_variant_builder_end(&arguments), kWorld, nullptr, nullptr, nullptr, nullptr);
}

void WebviewWindow::show_and_focus() {
  gtk_widget_show(GTK_WIDGET(window_.get()));
  gtk_window_deiconify(window_.get());
  gtk_window_present(window_.get());
}

}  // namespace lumeno::gtk
