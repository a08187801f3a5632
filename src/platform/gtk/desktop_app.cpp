// Start-up order, hooks and exit of the desktop program.
#include "platform/gtk/desktop_app.hpp"

#include <glib-unix.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string_view>

#include <fmt/format.h>

#include "platform/gtk/asset_scheme.hpp"
#include "platform/gtk/gtk_window_port.hpp"
#include "platform/gtk/plugins.hpp"
#include "services/autostart.hpp"
#include "services/notifications.hpp"
#include "services/updater/install.hpp"
#include "shell/assets.hpp"
#include "shell/build_config.hpp"
#include "shell/log_capture.hpp"
#include "shell/user_dirs.hpp"
#include "sync/cache_dir.hpp"
#include "sync/cache_sweep.hpp"
#include "sync/commands.hpp"

namespace lumeno::gtk {
namespace {

#ifdef LUMENO_DEV_SERVER
constexpr bool kDevServerBuild = true;
#else
constexpr bool kDevServerBuild = false;
#endif

using ApplicationInfoPtr = CPtr<WebKitApplicationInfo, webkit_application_info_unref>;
using PressureSettingsPtr =
    CPtr<WebKitMemoryPressureSettings, webkit_memory_pressure_settings_free>;

constexpr unsigned kSafetyTimeoutSeconds = 10;
// WebKit measures a web process's memory by reading /proc/self/smaps on the page's thread, which
// stalls the page for tens of milliseconds once it holds a long upload queue; every 30 s (WebKit's
// default) that shows as a stutter all through a long run. Its limits sit at a third of the RAM,
// far above what the page uses; the system-wide memory pressure signal is separate and still
// immediate.
constexpr double kPagePressurePollSeconds = 300;
// JavaScriptCore lets garbage grow in proportion to the machine's RAM before a full collection:
// on a 24 GB machine a 10,000-photo upload's page swelled by 70-90 MB of garbage between
// collections. The page's live heap is tens of MB, so its heap is sized as on a small machine.
constexpr std::string_view kPageRamSizeBytes = "268435456";
// Long enough that closing and reopening the window soon finds the page as it was.
constexpr int kReleasePageAfterSeconds = 120;
// A page brought back while hidden says soon whether it holds work; one that never says (signed
// out) is released after this.
constexpr int kRestoredPageGraceSeconds = 30;
constexpr unsigned kGeometrySettleMs = 150;

// The driver reads the program's version from the build, as "plugin:app|version" does.
void set_version_from_build(WebKitApplicationInfo* info) {
  guint64 parts[3] = {0, 0, 0};
  std::string_view rest = config::kVersion;
  for (auto& part : parts) {
    const auto dot = rest.find('.');
    std::from_chars(rest.data(), rest.data() + std::min(dot, rest.size()), part);
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  webkit_application_info_set_version(info, parts[0], parts[1], parts[2]);
}

void log_line(std::string_view line) {
  std::cout << line << '\n' << std::flush;
}

std::string start_url() {
  if (kDevServerBuild) return std::string(config::kDevServerOrigin) + "/";
  return std::string(config::kOrigin) + "/" + std::string(config::kMainWindowContent);
}

}  // namespace

DesktopApp::DesktopApp(DesktopOptions options)
    : options_(options),
      http_(&proxy_),
      events_([this](const std::string& message) { deliver_to_all(message); }),
      dispatcher_(runtime_, events_),
      router_(dispatcher_, options_.api_base_url, kDevServerBuild),
      window_state_(shell::user_config_dir(), shell::LogStreams{std::cout, std::cerr}) {}

DesktopApp::~DesktopApp() {
  if (geometry_timer_ != 0) g_source_remove(geometry_timer_);
  cancel_page_release();
  // Tasks still running may reply or emit; stop them before the windows they would reach go away.
  runtime_.shutdown();
}

int DesktopApp::run(const char* argv0) {
  app_ = adopt(
      gtk_application_new(std::string(config::kIdentifier).c_str(), G_APPLICATION_DEFAULT_FLAGS));
  g_signal_connect(app_.get(), "activate", G_CALLBACK(+[](GApplication*, gpointer self) {
                     auto* me = static_cast<DesktopApp*>(self);
                     if (me->set_up_) {
                       me->show_main_window();  // a second launch
                     } else {
                       me->setup();
                     }
                   }),
                   this);

  GErrorOut error;
  if (!g_application_register(G_APPLICATION(app_.get()), nullptr, error.out())) {
    std::cerr << "[startup] cannot register the application: " << error.message() << std::endl;
    return 1;
  }
  char* args[] = {const_cast<char*>(argv0), nullptr};
  if (g_application_get_is_remote(G_APPLICATION(app_.get()))) {
    // Another instance owns the identifier: run hands the activation to it (which brings its
    // window forward) and unregisters this one from the bus before it goes.
    return g_application_run(G_APPLICATION(app_.get()), 1, args);
  }
  // Without a session bus every launch becomes primary; the lock file still tells them apart.
  if (auto data_dir = shell::user_data_dir()) {
    auto lock = InstanceLock::acquire(*data_dir / "instance.lock");
    if (lock) {
      lock_.emplace(std::move(*lock));
    } else if (lock.error().kind == LockError::Kind::kHeldElsewhere) {
      log_line("[startup] " + lock.error().message);
      return 0;
    } else {
      std::cerr << "[startup] single-instance lock unavailable: " << lock.error().message
                << std::endl;
    }
  }

  // Copies a killed run left in the transform cache: only this instance makes copies, and none yet.
  if (auto user_cache = shell::user_cache_dir()) {
    if (auto cache = sync::transform_cache_dir(*user_cache)) {
      sync::sweep_stale_transforms(*cache, std::time(nullptr));
    }
  }

  // The session ending (or Ctrl+C in a terminal) goes through the same exit path as "Quit".
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        sig,
        +[](gpointer self) -> gboolean {
          static_cast<DesktopApp*>(self)->request_exit(0);
          return G_SOURCE_CONTINUE;
        },
        this);
  }

  // The tray keeps the program alive with its window hidden.
  g_application_hold(G_APPLICATION(app_.get()));
  const int status = g_application_run(G_APPLICATION(app_.get()), 1, args);
  secondary_.clear();
  main_.reset();
  tray_.reset();
  if (restart_) relaunch();
  return status != 0 ? status : exit_code_;
}

void DesktopApp::relaunch() {
  // The new process must find neither the bus name nor the lock taken, or it would only hand its
  // activation back to this dying one.
  if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app_.get()))) {
    GVariantPtr reply(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
        g_variant_new("(s)", std::string(config::kIdentifier).c_str()), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr));
  }
  lock_.reset();

  std::vector<char*> argv;
  argv.push_back(options_.executable.data());
  for (auto& argument : options_.arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  GErrorOut error;
  if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                     error.out())) {
    std::cerr << "[startup] cannot restart " << options_.executable << ": " << error.message()
              << std::endl;
  }
}

void DesktopApp::setup() {
  set_up_ = true;

  auto cache_dir = shell::user_cache_dir();
  auto data_dir = shell::user_data_dir();
  auto manager = adopt(webkit_website_data_manager_new(
      "base-data-directory", data_dir ? (*data_dir / "webview").c_str() : nullptr,
      "base-cache-directory", cache_dir ? (*cache_dir / "webview").c_str() : nullptr, nullptr));
  // The web process reads its environment when it starts: set before any page exists, and a value
  // the user set for themselves wins.
  g_setenv("JSC_forceRAMSize", kPageRamSizeBytes.data(), FALSE);
  const PressureSettingsPtr pressure(webkit_memory_pressure_settings_new());
  webkit_memory_pressure_settings_set_poll_interval(pressure.get(), kPagePressurePollSeconds);
  web_context_ = adopt(WEBKIT_WEB_CONTEXT(
      g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager.get(),
                   "memory-pressure-settings", pressure.get(), nullptr)));
  register_asset_scheme(web_context_.get(), generated::kWebAssets);

  if (options_.automation) {
    webkit_web_context_set_automation_allowed(web_context_.get(), TRUE);
    g_signal_connect(
        web_context_.get(), "automation-started",
        G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
          const ApplicationInfoPtr info(webkit_application_info_new());
          webkit_application_info_set_name(info.get(), std::string(config::kProductName).c_str());
          set_version_from_build(info.get());
          webkit_automation_session_set_application_info(session, info.get());
          g_signal_connect(session, "create-web-view",
                           G_CALLBACK(+[](WebKitAutomationSession*, gpointer me) -> WebKitWebView* {
                             return static_cast<DesktopApp*>(me)->main_->view();
                           }),
                           self);
        }),
        this);
  }

  register_plugins();
  create_main_window();

  // Setup proper, in its fixed order.
  GtkWindowPort port(main_->window());
  window_state_.restore(port);
  start_safety_timer();
  log_line("[notifications] permission state: " + services::notification_permission_state());

  auto tray = Tray::create(
      [] {
        auto icon = shell::lookup_asset(generated::kIconAssets, "/icons/128x128.png");
        return icon ? std::move(icon->bytes) : std::string();
      }(),
      cache_dir ? *cache_dir / "tray" : std::filesystem::temp_directory_path() / "lumeno-tray",
      [this](std::string_view id) { on_tray_menu(id); });
  if (!tray) {
    std::cerr << "[startup] " << tray.error() << std::endl;
    exit_code_ = 1;
    g_application_quit(G_APPLICATION(app_.get()));
    return;
  }
  tray_ = std::move(*tray);

  main_->load(start_url());
}

void DesktopApp::create_main_window() {
  WebviewWindow::Options options{std::string(config::kMainWindowLabel),
                                 std::string(config::kMainWindowTitle),
                                 config::kMainWindowWidth,
                                 config::kMainWindowHeight,
                                 options_.automation,
                                 false,
                                 service_page_script()};
  main_ = std::make_unique<WebviewWindow>(web_context_.get(), std::move(options), window_hooks());
  gtk_application_add_window(app_.get(), main_->window());

  auto icon = shell::lookup_asset(generated::kIconAssets, "/icons/128x128.png");
  if (icon) {
    auto loader = adopt(gdk_pixbuf_loader_new());
    GErrorOut error;
    if (gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(icon->bytes.data()),
                                icon->bytes.size(), error.out()) &&
        gdk_pixbuf_loader_close(loader.get(), nullptr)) {
      gtk_window_set_default_icon(gdk_pixbuf_loader_get_pixbuf(loader.get()));
    }
  }

  if (options_.automation) {
    // The driver ends a session by closing the view; in a test build that ends the program.
    g_signal_connect(main_->view(), "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                       static_cast<DesktopApp*>(self)->request_exit(0);
                     }),
                     this);
  }
}

WebviewWindow::Hooks DesktopApp::window_hooks() {
  WebviewWindow::Hooks hooks;
  hooks.load_finished = [this](WebviewWindow& window) {
    if (window.label() != config::kMainWindowLabel) return;
    if (first_page_shown_) {
      // Loaded again (after a crash, or brought back for work while hidden): the window stays
      // as it is, and a hidden one's page goes again once idle.
      schedule_page_release(kRestoredPageGraceSeconds);
      return;
    }
    first_page_shown_ = true;
    if (options_.start_hidden) {
      // Started at sign-in: the program works from the tray, and its page goes once idle.
      log_line("[startup] main webview finished loading - started at sign-in, staying in the tray");
      schedule_page_release(kRestoredPageGraceSeconds);
      return;
    }
    log_line("[startup] main webview finished loading - showing main window");
    show_main_window();
  };
  hooks.close_requested = [this](WebviewWindow& window) {
    if (window.label() != config::kMainWindowLabel) return false;
    save_window_state();
    gtk_widget_hide(GTK_WIDGET(window.window()));
    schedule_page_release();
    return true;
  };
  hooks.geometry_changed = [this](WebviewWindow& window) {
    if (window.label() != config::kMainWindowLabel) return;
    // A window manager resizes a window it maximises before it marks it maximised (and the other
    // way round when it restores it): the geometry is taken once the events have stopped
    // coming, so a maximised size is never taken for the normal one. The frame of a window just
    // shown is known by then too.
    if (geometry_timer_ != 0) g_source_remove(geometry_timer_);
    geometry_timer_ = g_timeout_add(
        kGeometrySettleMs,
        +[](gpointer self) -> gboolean {
          auto* me = static_cast<DesktopApp*>(self);
          me->geometry_timer_ = 0;
          if (me->main_) {
            GtkWindowPort port(me->main_->window());
            me->window_state_.settle(port);
            me->window_state_.track(port);
          }
          return G_SOURCE_REMOVE;
        },
        this);
  };
  hooks.ipc = [this](const shell::IpcCall& call, const bridge::Dispatcher::Reply& reply) {
    router_.route(call, reply);
  };
  return hooks;
}

void DesktopApp::start_safety_timer() {
  // A start at sign-in means to stay in the tray: nothing forces the window up then.
  if (options_.start_hidden) return;
  // Never cancelled: at ten seconds the window comes up whatever happened before.
  g_timeout_add_seconds(
      kSafetyTimeoutSeconds,
      +[](gpointer self) -> gboolean {
        log_line("[startup] safety timeout - forcing main window up");
        static_cast<DesktopApp*>(self)->show_main_window();
        return G_SOURCE_REMOVE;
      },
      this);
}

void DesktopApp::on_tray_menu(std::string_view id) {
  if (id == "open") {
    show_main_window();
  } else if (id == "resume" || id == "discard") {
    on_sync_tray_action(id);
  } else if (id == "quit") {
    request_exit(0);
  }
}

void DesktopApp::show_main_window() {
  if (!main_) return;
  cancel_page_release();
  main_->restore_page();
  main_->show_and_focus();
}

std::string DesktopApp::service_page_script() const {
  const bridge::Json service = {{"apiBaseUrl", options_.api_base_url},
                                {"webOrigin", options_.web_origin}};
  return fmt::format(
      "Object.defineProperty(window, \"__LUMENO_SERVICE__\", {{ value: Object.freeze({}) }});",
      service.dump());
}

void DesktopApp::save_window_state() {
  if (!main_) {
    window_state_.save(nullptr);
    return;
  }
  GtkWindowPort port(main_->window());
  window_state_.save(&port);
}

void DesktopApp::request_exit(int code) {
  if (exiting_) return;
  exiting_ = true;
  save_window_state();
  // A keyring prompt still open would otherwise outlive the program.
  credentials_.cancel_all();
  exit_code_ = code;
  g_application_quit(G_APPLICATION(app_.get()));
}

void DesktopApp::deliver_to_all(const std::string& message_json) {
  // A released page would miss this; it comes back and reads what is waiting when it starts.
  if (main_) {
    main_->restore_page();  // nothing unless released
    main_->deliver_event(message_json);
  }
  for (const auto& [label, window] : secondary_) window->deliver_event(message_json);
}

std::optional<WebviewWindow*> DesktopApp::window_by_label(std::string_view label) {
  if (main_ && main_->label() == label) return main_.get();
  if (auto found = secondary_.find(label); found != secondary_.end()) return found->second.get();
  return std::nullopt;
}

void DesktopApp::register_plugins() {
  keychain::register_commands(dispatcher_, credentials_);
  register_network_commands(dispatcher_, proxy_);
  sync::register_commands(dispatcher_, uploads_, shell::user_cache_dir(),
                          [this](const std::string& url) { return proxy_.proxy_for(url); });
  dispatcher_.add_sync("restart_app", [this](const bridge::Args&) -> bridge::CommandResult {
    restart_ = true;
    request_exit(kRestartExitCode);
    return bridge::Json(nullptr);
  });
  register_unsupported_plugins(router_);
  register_app_plugin(router_);
  register_http_plugin(router_, http_);
  register_updater_plugin(router_, runtime_, events_, options_.executable);
  register_window_commands();
  register_background_sync();
  register_diagnostics_commands(dispatcher_, options_.log_folder);
  register_desktop_plugins(router_, options_.executable,
                           [this](std::string_view label) -> GtkWindow* {
                             auto window = window_by_label(label);
                             return window ? (*window)->window() : nullptr;
                           });
  register_window_plugin(router_,
                         [this](std::string_view label) { return window_by_label(label); });
  if (options_.automation) register_automation_commands(dispatcher_);
}

int run_desktop_app(int argc, char** argv) {
  DesktopOptions options;
  // Everything the program prints from here on also goes to its log file, for a user to send.
  std::optional<shell::LogCapture> log_capture;
  if (auto state = shell::user_state_dir(); !state) {
    options.log_folder = std::unexpected(state.error());
  } else if (auto log = shell::RotatingLogFile::open(*state / "logs"); !log) {
    options.log_folder = std::unexpected(log.error());
  } else {
    log_capture.emplace(std::move(*log));
    options.log_folder = log_capture->folder();
  }
  if (!options.log_folder)
    std::cerr << "[startup] no log file: " << options.log_folder.error() << std::endl;
  // The path, not the running file: after an update the path names the new program.
  if (GCharPtr self{g_file_read_link("/proc/self/exe", nullptr)}) {
    options.executable = self.get();
    // An installed release runs through the "current" link, which an update moves on.
    if (auto data = shell::user_data_dir()) {
      options.executable = updater::launch_path(options.executable, *data / "app").string();
    }
  } else {
    options.executable = argc > 0 ? argv[0] : "lumeno";
  }
  // Every build reads the autostart entry's one argument; a restart (after an update) shows the
  // window as any start does, so it does not pass it on.
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == services::kAutostartArgument) {
      options.start_hidden = true;
    } else {
      options.arguments.emplace_back(argv[i]);
    }
  }
  options.api_base_url = std::string(config::kApiBaseUrl);
  options.web_origin = std::string(config::kWebOrigin);
  options.release_page_after_s = kReleasePageAfterSeconds;
#ifdef LUMENO_AUTOMATION
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
  }
  // A driven page must not vanish under its driver, unless the test asks for exactly that.
  if (options.automation) options.release_page_after_s = 0;
  if (const char* value = std::getenv("LUMENO_TEST_RELEASE_PAGE_AFTER_S"); value && *value) {
    const std::string_view text(value);
    int seconds = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), seconds).ec == std::errc()) {
      options.release_page_after_s = seconds;
    }
  }
  // Test builds only: end-to-end tests run the service on a free loopback port of their own.
  if (const char* value = std::getenv("LUMENO_TEST_API_BASE_URL"); value && *value) {
    options.api_base_url = value;
  }
  if (const char* value = std::getenv("LUMENO_TEST_WEB_ORIGIN"); value && *value) {
    options.web_origin = value;
  }
#endif
  DesktopApp app(options);
  return app.run(argc > 0 ? argv[0] : "lumeno");
}

}  // namespace lumeno::gtk
