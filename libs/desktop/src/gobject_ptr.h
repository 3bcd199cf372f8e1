#pragma once
// Owning pointers for GLib, GObject and WebKit references.

#include <glib-object.h>

#include <memory>

namespace desktop {

template <auto Unref>
struct Unreffer {
  template <class T>
  void operator()(T* p) const {
    Unref(p);
  }
};

inline void unref_object(gpointer p) { g_object_unref(p); }

// Owns one reference; `Unref` releases it (g_object_unref unless said otherwise).
template <class T, auto Unref = unref_object>
using GObjectPtr = std::unique_ptr<T, Unreffer<Unref>>;

using GCharPtr = std::unique_ptr<char, Unreffer<g_free>>;

}  // namespace desktop
