// RAII owners for the GLib, GObject and GIO handles every folder holds: object references, strings
// and memory from g_malloc, errors (and the GError** out-parameter), variants and their iterators,
// bytes, key files, hash tables, lists and string vectors; and a signal connection that owns the
// data its handler is given.
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <string>

#include "common/c_ptr.hpp"

namespace lumeno {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
// Owns one reference of a GObject.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns (a "transfer full" return value).
template <class T>
GObjectPtr<T> adopt(T* object) {
  return GObjectPtr<T>(object);
}
// Adds a reference of our own to a borrowed object.
template <class T>
GObjectPtr<T> retain(T* object) {
  return GObjectPtr<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

// Memory from g_malloc: strings (gchar*) and byte buffers (guchar* from g_base64_decode, …).
template <class T>
using GMallocPtr = CPtr<T, g_free>;
using GCharPtr = GMallocPtr<gchar>;
// A NULL-terminated string vector (gchar**), freed with its strings.
using GStrvPtr = CPtr<gchar*, g_strfreev>;

using GErrorPtr = CPtr<GError, g_error_free>;
// GVariant is reference counted but not a GObject: it needs its own owner.
using GVariantPtr = CPtr<GVariant, g_variant_unref>;
using GVariantIterPtr = CPtr<GVariantIter, g_variant_iter_free>;
using GBytesPtr = CPtr<GBytes, g_bytes_unref>;
using GKeyFilePtr = CPtr<GKeyFile, g_key_file_free>;
using GHashTablePtr = CPtr<GHashTable, g_hash_table_unref>;

// Lists whose elements are borrowed (gtk_container_get_children, gtk_window_list_toplevels, …):
// only the links are freed.
using GListPtr = CPtr<GList, g_list_free>;
using GSListPtr = CPtr<GSList, g_slist_free>;
namespace glib_detail {
inline void free_object_list(GList* list) {
  g_list_free_full(list, g_object_unref);
}
inline void free_string_slist(GSList* list) {
  g_slist_free_full(list, g_free);
}
}  // namespace glib_detail
// A list that owns a reference of each GObject in it.
using GObjectListPtr = CPtr<GList, glib_detail::free_object_list>;
// A list that owns each gchar* in it (gtk_file_chooser_get_filenames, …).
using GStringSListPtr = CPtr<GSList, glib_detail::free_string_slist>;

// For APIs that report failure through a GError** out-parameter. It owns what they report, so
// it can be neither copied nor moved.
class GErrorOut {
 public:
  GErrorOut() = default;
  GErrorOut(const GErrorOut&) = delete;
  GErrorOut& operator=(const GErrorOut&) = delete;
  ~GErrorOut() {
    if (error_) g_error_free(error_);
  }
  GError** out() { return &error_; }
  explicit operator bool() const { return error_ != nullptr; }
  const GError* get() const { return error_; }
  std::string message() const { return error_ ? error_->message : std::string(); }

 private:
  GError* error_ = nullptr;
};

// Connects `handler` to `signal` of `instance` and hands it `data` as its last argument. The
// connection owns `data`: it is deleted when the handler is disconnected or the instance goes,
// whether or not the signal ever fired.
template <class T>
gulong connect_owned(gpointer instance, const char* signal, GCallback handler,
                     std::unique_ptr<T> data) {
  return g_signal_connect_data(
      instance, signal, handler, data.release(),
      +[](gpointer owned, GClosure*) { delete static_cast<T*>(owned); }, G_CONNECT_DEFAULT);
}

}  // namespace lumeno
