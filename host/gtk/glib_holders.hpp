#pragma once

#include <glib-object.h>
#include <glib.h>
#include <memory>
#include <string>
#include <utility>

namespace trevalo::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) {
      g_object_unref(object);
    }
  }
};
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// A counted reference to a GObject that says how it was got: `ref` takes a new reference (the
// caller keeps its own), `adopt` takes over one the caller owned. Copies take references of
// their own, so a callback can capture it by value.
template <typename T> class GRef {
public:
  GRef() = default;
  static GRef ref(T* object) {
    if (object != nullptr) {
      g_object_ref(object);
    }
    return GRef(object);
  }
  static GRef adopt(T* object) { return GRef(object); }
  GRef(const GRef& other) : object_(other.object_) {
    if (object_ != nullptr) {
      g_object_ref(object_);
    }
  }
  GRef(GRef&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  GRef& operator=(GRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GRef() {
    if (object_ != nullptr) {
      g_object_unref(object_);
    }
  }
  [[nodiscard]] T* get() const { return object_; }
  // Hands the reference over to a GLib owner (a destroy notify, an object's data).
  [[nodiscard]] T* release() { return std::exchange(object_, nullptr); }
  explicit operator bool() const { return object_ != nullptr; }

private:
  explicit GRef(T* object) : object_(object) {}
  T* object_ = nullptr;
};

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GBytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

inline std::string error_text(const GError* error) {
  return error != nullptr ? error->message : "unknown error";
}

} // namespace trevalo::gtk
