// A shared library opened when a feature first needs it rather than at program start: the HEIF
// decoder and the HTTP client pull in some forty libraries between them, which a run that only
// hashes or scans would otherwise map, relocate and keep resident.
#pragma once

#include <dlfcn.h>

#include <cstring>
#include <expected>
#include <initializer_list>
#include <string>

namespace lumeno {

class LazyLibrary {
 public:
  // Fails with "{soname}: {loader's reason}".
  [[nodiscard]] static std::expected<LazyLibrary, std::string> open(const char* soname) {
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* reason = ::dlerror();
      return std::unexpected(std::string(soname) + ": " + (reason ? reason : "cannot be loaded"));
    }
    return LazyLibrary(handle, soname);
  }

  // Stores the address of `name` in `out`, whose type is the function's own prototype. Fails with
  // "{soname}: no function {name}".
  template <class Fn>
  [[nodiscard]] std::expected<void, std::string> bind(Fn*& out, const char* name) const {
    void* symbol = ::dlsym(handle_, name);
    if (symbol == nullptr) return std::unexpected(soname_ + ": no function " + name);
    static_assert(sizeof(Fn*) == sizeof(void*));
    std::memcpy(&out, &symbol, sizeof out);
    return {};
  }

  // The first failure of a table of bind() calls, so a loader can bind every function in one
  // expression and fail with one message.
  [[nodiscard]] static std::expected<void, std::string> all_bound(
      std::initializer_list<std::expected<void, std::string>> results) {
    for (const auto& result : results) {
      if (!result) return result;
    }
    return {};
  }

 private:
  LazyLibrary(void* handle, std::string soname) : handle_(handle), soname_(std::move(soname)) {}

  // Never closed: the functions bound from it are used for the rest of the program's life.
  void* handle_;
  std::string soname_;
};

}  // namespace lumeno
