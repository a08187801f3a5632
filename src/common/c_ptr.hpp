// The owner of a C handle that one library function frees: CPtr<curl_slist, curl_slist_free_all>,
// CPtr<WebKitApplicationInfo, webkit_application_info_unref>. GLib's handles have theirs, built on
// this, in glib_ptr.hpp.
#pragma once

#include <memory>

namespace lumeno {

template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* handle) const {
    Free(handle);
  }
};
template <class T, auto Free>
using CPtr = std::unique_ptr<T, FreeWith<Free>>;

}  // namespace lumeno
