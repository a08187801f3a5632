// libsecret behind the three credential operations. A locked keyring hides its items, so "no entry"
// is only believed when no collection is locked; otherwise the store counts as unreachable, which
// keeps a locked keyring from looking like a signed-out user. Nothing here may prompt: a prompt
// without a desktop to show it blocks forever.
#include "keychain/secret_store.hpp"

#include <libsecret/secret.h>

#include <memory>
#include <vector>

#include <fmt/format.h>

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

struct Unref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
template <class T>
using Ref = std::unique_ptr<T, Unref>;

struct ListFree {
  void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using ObjectList = std::unique_ptr<GList, ListFree>;

struct HashUnref {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};

struct ValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};

class Error {
 public:
  ~Error() {
    if (error_) g_error_free(error_);
  }
  GError** out() { return &error_; }
  explicit operator bool() const { return error_ != nullptr; }
  const GError* get() const { return error_; }

 private:
  GError* error_ = nullptr;
};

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

std::expected<Ref<SecretService>, std::string> open_service() {
  Error error;
  Ref<SecretService> service(
      secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, error.out()));
  if (error || !service)
    return std::unexpected(unreachable(error ? error.get()->message : "no Secret Service"));
  return service;
}

// Whether some keyring is locked and might be hiding the entry.
bool any_collection_locked(SecretService* service) {
  GList* collections = secret_service_get_collections(service);
  bool locked = false;
  for (GList* it = collections; it; it = it->next) {
    locked = locked || secret_collection_get_locked(SECRET_COLLECTION(it->data));
  }
  g_list_free_full(collections, g_object_unref);
  return locked;
}

std::unique_ptr<GHashTable, HashUnref> entry_attributes() {
  std::unique_ptr<GHashTable, HashUnref> attributes(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(attributes.get(), const_cast<char*>("service"), const_cast<char*>(kService));
  g_hash_table_insert(attributes.get(), const_cast<char*>("account"), const_cast<char*>(kAccount));
  return attributes;
}

}  // namespace

std::expected<std::optional<std::string>, std::string> get_refresh_token() {
  auto service = open_service();
  if (!service) return std::unexpected(service.error());

  Error error;
  ObjectList items(secret_service_search_sync(service->get(), schema(), entry_attributes().get(),
                                              SECRET_SEARCH_ALL, nullptr, error.out()));
  if (error) return std::unexpected(describe(error.get()));

  const guint count = g_list_length(items.get());
  if (count == 0) {
    if (any_collection_locked(service->get()))
      return std::unexpected(unreachable("the keyring is locked"));
    return std::nullopt;
  }
  if (count > 1) {
    std::string paths;
    for (GList* it = items.get(); it; it = it->next) {
      if (!paths.empty()) paths += ", ";
      paths += g_dbus_proxy_get_object_path(G_DBUS_PROXY(it->data));
    }
    return std::unexpected(fmt::format("Entry is matched by {} credentials: {}", count, paths));
  }

  auto* item = SECRET_ITEM(items->data);
  if (secret_item_get_locked(item)) return std::unexpected(unreachable("the keyring is locked"));
  if (!secret_item_load_secret_sync(item, nullptr, error.out()))
    return std::unexpected(describe(error.get()));
  std::unique_ptr<SecretValue, ValueUnref> value(secret_item_get_secret(item));
  if (!value) return std::unexpected(failure("the entry has no secret"));
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  if (!g_utf8_validate(bytes, static_cast<gssize>(length), nullptr)) {
    return std::unexpected("Data is not UTF-8 encoded");
  }
  return std::string(bytes, length);
}

std::expected<void, std::string> set_refresh_token(std::string_view token) {
  auto service = open_service();
  if (!service) return std::unexpected(service.error());

  Error error;
  ObjectList items(secret_service_search_sync(service->get(), schema(), entry_attributes().get(),
                                              SECRET_SEARCH_ALL, nullptr, error.out()));
  if (error) return std::unexpected(describe(error.get()));
  for (GList* it = items.get(); it; it = it->next) {
    if (secret_item_get_locked(SECRET_ITEM(it->data)))
      return std::unexpected(unreachable("the keyring is locked"));
  }
  std::unique_ptr<SecretValue, ValueUnref> value(
      secret_value_new(token.data(), static_cast<gssize>(token.size()), "text/plain"));

  // One entry, whoever wrote it: replace its secret where it is.
  if (g_list_length(items.get()) == 1) {
    if (!secret_item_set_secret_sync(SECRET_ITEM(items->data), value.get(), nullptr, error.out())) {
      return std::unexpected(error ? describe(error.get()) : failure("the entry was not stored"));
    }
    return {};
  }
  // Several: leave exactly one behind.
  if (items &&
      !secret_service_clear_sync(service->get(), schema(), entry_attributes().get(), nullptr,
                                 error.out()) &&
      error) {
    return std::unexpected(describe(error.get()));
  }

  Ref<SecretCollection> collection(secret_collection_for_alias_sync(
      service->get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, error.out()));
  if (error) return std::unexpected(describe(error.get()));
  // Storing into a locked keyring would ask for its password in a prompt.
  if (collection && secret_collection_get_locked(collection.get())) {
    return std::unexpected(unreachable("the keyring is locked"));
  }
  if (!secret_service_store_sync(service->get(), schema(), entry_attributes().get(),
                                 SECRET_COLLECTION_DEFAULT, kLabel, value.get(), nullptr,
                                 error.out())) {
    return std::unexpected(error ? describe(error.get()) : failure("the entry was not stored"));
  }
  return {};
}

std::expected<void, std::string> delete_refresh_token() {
  auto service = open_service();
  if (!service) return std::unexpected(service.error());

  Error error;
  const gboolean removed = secret_service_clear_sync(
      service->get(), schema(), entry_attributes().get(), nullptr, error.out());
  if (error) {
    if (g_error_matches(error.get(), SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT)) return {};
    return std::unexpected(describe(error.get()));
  }
  if (!removed && any_collection_locked(service->get())) {
    return std::unexpected(unreachable("the keyring is locked"));
  }
  return {};
}

}  // namespace lumeno::keychain
