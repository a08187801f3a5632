// libsecret behind the three credential operations, each a chain of libsecret's asynchronous calls.
// A locked keyring hides its items, so "no entry" is only believed when no collection is locked;
// otherwise the store counts as unreachable, which keeps a locked keyring from looking like a
// signed-out user. Storing into a locked keyring is refused rather than prompted for; creating the
// first keyring does prompt, and the chain simply waits for that answer (or a cancel).
#include "keychain/secret_store.hpp"

#include <libsecret/secret.h>

#include <memory>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "common/glib_ptr.hpp"

namespace lumeno::keychain {
namespace {

constexpr const char* kService = "com.quarndale.lumeno";
constexpr const char* kAccount = "refresh_token";
constexpr const char* kLabel = "Lumeno refresh token";

const SecretSchema* schema() {
  // DONT_MATCH_NAME: the entry is addressed by its two attributes alone, whoever wrote it.
  static const SecretSchema value = [] {
    SecretSchema s{};
    s.name = "com.quarndale.lumeno.Credential";
    s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &value;
}

// Shared owners: the steps of a chain are copyable callbacks that pass them along, so the
// owners of common/glib_ptr.hpp are turned into shared ones (keeping their deleters).
template <class T>
std::shared_ptr<T> share(T* object) {
  return std::shared_ptr<T>(adopt(object));
}
using ObjectList = std::shared_ptr<GList>;
ObjectList share_list(GList* list) {
  return ObjectList(GObjectListPtr(list));
}
using Service = std::shared_ptr<SecretService>;
using SecretValuePtr = CPtr<SecretValue, secret_value_unref>;
using Value = std::shared_ptr<SecretValue>;

std::string unreachable(std::string_view detail) {
  return fmt::format("Couldn't access platform secure storage: {}", detail);
}

std::string failure(std::string_view detail) {
  return fmt::format("Platform secure storage failure: {}", detail);
}

// Errors that mean the store could not be talked to, as opposed to the store failing an operation.
bool is_unreachable(const GError* error) {
  if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) return true;
  if (error->domain == G_IO_ERROR) return true;  // no bus, connection closed, timed out
  if (error->domain != G_DBUS_ERROR) return false;
  switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_DISCONNECTED:
    case G_DBUS_ERROR_TIMEOUT:
    case G_DBUS_ERROR_TIMED_OUT:
    case G_DBUS_ERROR_NO_REPLY:
    case G_DBUS_ERROR_FILE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_UNKNOWN_METHOD:
      return true;
    default:
      return false;
  }
}

std::string describe(const GError* error) {
  return is_unreachable(error) ? unreachable(error->message) : failure(error->message);
}

// Whether some keyring is locked and might be hiding the entry.
bool any_collection_locked(SecretService* service) {
  const GObjectListPtr collections(secret_service_get_collections(service));
  bool locked = false;
  for (GList* it = collections.get(); it; it = it->next) {
    locked = locked || secret_collection_get_locked(SECRET_COLLECTION(it->data));
  }
  return locked;
}

GHashTablePtr entry_attributes() {
  GHashTablePtr attributes(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(attributes.get(), const_cast<char*>("service"), const_cast<char*>(kService));
  g_hash_table_insert(attributes.get(), const_cast<char*>("account"), const_cast<char*>(kAccount));
  return attributes;
}

// One step of a chain: a C++ callable handed to a GIO asynchronous call, run once with its result.
using Step = std::function<void(GAsyncResult*)>;
void run_step(GObject*, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<Step> step(static_cast<Step*>(data));
  (*step)(result);
}
gpointer step(Step callable) {
  return new Step(std::move(callable));
}

// The service is only asked for its collections once something owns its name: libsecret never
// answers that request when nothing does. The bus's own text then says why (no such service).
void open_service(GCancellable* cancellable,
                  std::function<void(std::expected<Service, std::string>)> then) {
  secret_service_get(
      SECRET_SERVICE_NONE, cancellable, run_step, step([cancellable, then](GAsyncResult* result) {
        GErrorOut error;
        auto service = share(secret_service_get_finish(result, error.out()));
        if (error || !service) {
          then(std::unexpected(unreachable(error ? error.get()->message : "no Secret Service")));
          return;
        }
        auto* proxy = G_DBUS_PROXY(service.get());
        if (const GCharPtr owner{g_dbus_proxy_get_name_owner(proxy)}) {
          secret_service_load_collections(
              service.get(), cancellable, run_step, step([service, then](GAsyncResult* loaded) {
                GErrorOut load_error;
                if (!secret_service_load_collections_finish(service.get(), loaded,
                                                            load_error.out())) {
                  then(std::unexpected(load_error ? describe(load_error.get())
                                                  : unreachable("no collections")));
                  return;
                }
                then(service);
              }));
          return;
        }
        g_dbus_connection_call(
            g_dbus_proxy_get_connection(proxy), "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "StartServiceByName",
            g_variant_new("(su)", g_dbus_proxy_get_name(proxy), 0u), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, -1, cancellable, run_step,
            step([service, then](GAsyncResult* started) {
              GErrorOut start_error;
              const GVariantPtr reply(g_dbus_connection_call_finish(
                  g_dbus_proxy_get_connection(G_DBUS_PROXY(service.get())), started,
                  start_error.out()));
              then(std::unexpected(unreachable(start_error ? start_error.get()->message
                                                           : "the Secret Service is not running")));
            }));
      }));
}

void search(const Service& service, SecretSearchFlags flags, GCancellable* cancellable,
            std::function<void(std::expected<ObjectList, std::string>)> then) {
  secret_service_search(
      service.get(), schema(), entry_attributes().get(), flags, cancellable, run_step,
      step([service, then](GAsyncResult* result) {
        GErrorOut error;
        auto items = share_list(secret_service_search_finish(service.get(), result, error.out()));
        if (error) {
          then(std::unexpected(describe(error.get())));
          return;
        }
        then(std::move(items));
      }));
}

// Steps that answer a chain with `done` once the store has spoken.
std::function<void(GAsyncResult*)> finish_with(const Service& service,
                                               gboolean (*finish)(SecretService*, GAsyncResult*,
                                                                  GError**),
                                               std::function<void(DoneAnswer)> done) {
  return [service, finish, done](GAsyncResult* result) {
    GErrorOut error;
    if (!finish(service.get(), result, error.out())) {
      done(std::unexpected(error ? describe(error.get()) : failure("the entry was not stored")));
      return;
    }
    done({});
  };
}

gboolean finish_store(SecretService* service, GAsyncResult* result, GError** error) {
  return secret_service_store_finish(service, result, error);
}

// A new entry in the default keyring, which is created (with a prompt) if there is none yet.
void store_new(const Service& service, const Value& value, GCancellable* cancellable,
               std::function<void(DoneAnswer)> done) {
  secret_collection_for_alias(
      service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, run_step,
      step([service, value, cancellable, done](GAsyncResult* result) {
        GErrorOut error;
        const auto collection = adopt(secret_collection_for_alias_finish(result, error.out()));
        if (error) {
          done(std::unexpected(describe(error.get())));
          return;
        }
        // Storing into a locked keyring would ask for its password in a prompt.
        if (collection && secret_collection_get_locked(collection.get())) {
          done(std::unexpected(unreachable("the keyring is locked")));
          return;
        }
        secret_service_store(service.get(), schema(), entry_attributes().get(),
                             SECRET_COLLECTION_DEFAULT, kLabel, value.get(), cancellable, run_step,
                             step(finish_with(service, finish_store, done)));
      }));
}

}  // namespace

void get_refresh_token(GCancellable* cancellable, std::function<void(TokenAnswer)> done) {
  open_service(cancellable, [cancellable, done](std::expected<Service, std::string> service) {
    if (!service) return done(std::unexpected(service.error()));
    const auto flags =
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS);
    search(*service, flags, cancellable,
           [service = *service, done](std::expected<ObjectList, std::string> items) {
             if (!items) return done(std::unexpected(items.error()));
             const guint count = g_list_length(items->get());
             if (count == 0) {
               if (any_collection_locked(service.get()))
                 return done(std::unexpected(unreachable("the keyring is locked")));
               return done(std::nullopt);
             }
             if (count > 1) {
               std::string paths;
               for (GList* it = items->get(); it; it = it->next) {
                 if (!paths.empty()) paths += ", ";
                 paths += g_dbus_proxy_get_object_path(G_DBUS_PROXY(it->data));
               }
               return done(std::unexpected(
                   fmt::format("Entry is matched by {} credentials: {}", count, paths)));
             }
             auto* item = SECRET_ITEM(items->get()->data);
             if (secret_item_get_locked(item))
               return done(std::unexpected(unreachable("the keyring is locked")));
             const SecretValuePtr value(secret_item_get_secret(item));
             if (!value) return done(std::unexpected(failure("the entry has no secret")));
             gsize length = 0;
             const gchar* bytes = secret_value_get(value.get(), &length);
             if (!g_utf8_validate(bytes, static_cast<gssize>(length), nullptr)) {
               return done(std::unexpected("Data is not UTF-8 encoded"));
             }
             done(std::string(bytes, length));
           });
  });
}

void set_refresh_token(std::string token, GCancellable* cancellable,
                       std::function<void(DoneAnswer)> done) {
  // The store keeps the bytes, but they could never be read back as text.
  if (token.find('\0') != std::string::npos) {
    done(std::unexpected("Attribute token is invalid: it contains a NUL character"));
    return;
  }
  const Value value(SecretValuePtr(
      secret_value_new(token.data(), static_cast<gssize>(token.size()), "text/plain")));
  open_service(cancellable, [value, cancellable, done](std::expected<Service, std::string> got) {
    if (!got) return done(std::unexpected(got.error()));
    const Service service = *got;
    search(service, SECRET_SEARCH_ALL, cancellable,
           [service, value, cancellable, done](std::expected<ObjectList, std::string> items) {
             if (!items) return done(std::unexpected(items.error()));
             for (GList* it = items->get(); it; it = it->next) {
               if (secret_item_get_locked(SECRET_ITEM(it->data)))
                 return done(std::unexpected(unreachable("the keyring is locked")));
             }
             const guint count = g_list_length(items->get());
             // One entry, whoever wrote it: replace its secret where it is.
             if (count == 1) {
               auto item = share(SECRET_ITEM(g_object_ref(items->get()->data)));
               secret_item_set_secret(
                   item.get(), value.get(), cancellable, run_step,
                   step([item, done](GAsyncResult* result) {
                     GErrorOut error;
                     if (!secret_item_set_secret_finish(item.get(), result, error.out())) {
                       return done(std::unexpected(error ? describe(error.get())
                                                         : failure("the entry was not stored")));
                     }
                     done({});
                   }));
               return;
             }
             if (count == 0) return store_new(service, value, cancellable, done);
             // Several: leave exactly one behind.
             secret_service_clear(
                 service.get(), schema(), entry_attributes().get(), cancellable, run_step,
                 step([service, value, cancellable, done](GAsyncResult* result) {
                   GErrorOut error;
                   if (!secret_service_clear_finish(service.get(), result, error.out()) && error)
                     return done(std::unexpected(describe(error.get())));
                   store_new(service, value, cancellable, done);
                 }));
           });
  });
}

void delete_refresh_token(GCancellable* cancellable, std::function<void(DoneAnswer)> done) {
  open_service(cancellable, [cancellable, done](std::expected<Service, std::string> got) {
    if (!got) return done(std::unexpected(got.error()));
    const Service service = *got;
    secret_service_clear(
        service.get(), schema(), entry_attributes().get(), cancellable, run_step,
        step([service, done](GAsyncResult* result) {
          GErrorOut error;
          const gboolean removed = secret_service_clear_finish(service.get(), result, error.out());
          if (error) {
            if (g_error_matches(error.get(), SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT))
              return done({});
            return done(std::unexpected(describe(error.get())));
          }
          if (!removed && any_collection_locked(service.get())) {
            return done(std::unexpected(unreachable("the keyring is locked")));
          }
          done({});
        }));
  });
}

}  // namespace lumeno::keychain
