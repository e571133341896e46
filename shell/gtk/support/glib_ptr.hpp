#pragma once
// Ownership of GLib memory and reference-counted GLib/GObject values, visible at every construction site:
// `adopt_ref(p)` takes over a reference the caller owns, `retain_ref(p)` adds one, `GUniquePtr` frees.

#include <glib-object.h>

#include <cstddef>
#include <memory>
#include <utility>

namespace lurdek::shell::gtk {

// How a reference-counted type is referenced and released; GObject types use the default.
template <class T>
struct RefTraits {
  static T* ref(T* p) { return static_cast<T*>(g_object_ref(p)); }
  static void unref(T* p) { g_object_unref(p); }
};

template <>
struct RefTraits<GBytes> {
  static GBytes* ref(GBytes* p) { return g_bytes_ref(p); }
  static void unref(GBytes* p) { g_bytes_unref(p); }
};

template <>
struct RefTraits<GVariant> {
  static GVariant* ref(GVariant* p) { return g_variant_ref(p); }
  static void unref(GVariant* p) { g_variant_unref(p); }
};

template <>
struct RefTraits<GMainLoop> {
  static GMainLoop* ref(GMainLoop* p) { return g_main_loop_ref(p); }
  static void unref(GMainLoop* p) { g_main_loop_unref(p); }
};

// One owned reference (or none).
template <class T>
class GRef {
 public:
  GRef() = default;
  GRef(std::nullptr_t) {}
  GRef(const GRef& other) : p_(other.p_ ? RefTraits<T>::ref(other.p_) : nullptr) {}
  GRef(GRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ~GRef() { reset(); }

  GRef& operator=(GRef other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }

  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Hands the reference to the caller.
  [[nodiscard]] T* release() { return std::exchange(p_, nullptr); }
  void reset() {
    if (T* p = std::exchange(p_, nullptr)) RefTraits<T>::unref(p);
  }

  template <class U>
  friend GRef<U> adopt_ref(U* p);

 private:
  explicit GRef(T* adopted) : p_(adopted) {}
  T* p_ = nullptr;
};

// Takes over a reference the caller already owns (a "transfer full" result).
template <class T>
GRef<T> adopt_ref(T* p) {
  return GRef<T>(p);
}

// Adds a reference of its own (a "transfer none" result the holder must keep).
template <class T>
GRef<T> retain_ref(T* p) {
  return adopt_ref(p ? RefTraits<T>::ref(p) : nullptr);
}

// Takes ownership of a floating GInitiallyUnowned (a fresh widget) or adds a reference to a normal one.
template <class T>
GRef<T> sink_ref(T* p) {
  return adopt_ref(p ? static_cast<T*>(g_object_ref_sink(p)) : nullptr);
}

// How GLib memory of a type is freed; plain memory (strings) goes back with g_free.
template <class T>
struct GFree {
  void operator()(T* p) const { g_free(p); }
};
template <>
struct GFree<GError> {
  void operator()(GError* p) const { g_error_free(p); }
};
template <>
struct GFree<GKeyFile> {
  void operator()(GKeyFile* p) const { g_key_file_free(p); }
};

template <class T>
using GUniquePtr = std::unique_ptr<T, GFree<T>>;

// A string list made by g_strsplit and friends.
struct GStrvFree {
  void operator()(char** p) const { g_strfreev(p); }
};
using GStrvPtr = std::unique_ptr<char*, GStrvFree>;

// Receives a GError through the usual `GError**` out-parameter.
class GErrorOut {
 public:
  GError** out() { return &error_; }
  ~GErrorOut() {
    if (error_) g_error_free(error_);
  }
  explicit operator bool() const { return error_ != nullptr; }
  const char* message() const { return error_ && error_->message ? error_->message : "unknown error"; }
  const GError* get() const { return error_; }

 private:
  GError* error_ = nullptr;
};

}  // namespace lurdek::shell::gtk
