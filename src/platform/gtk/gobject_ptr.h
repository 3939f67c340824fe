// Owners for GLib handles.
#pragma once

#include <glib-object.h>

#include <memory>

namespace kivo::platform::gtk {

// Deleter for GObjectPtr. The null check makes it do nothing for an empty handle.
struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Frees strings that GLib hands over to the caller, such as the results of g_build_filename.
struct GFreeDeleter {
  void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

// Frees a GError filled in by a failing GLib call, and ignores null.
struct GErrorDeleter {
  void operator()(GError* e) const {
    if (e) g_error_free(e);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

}  // namespace kivo::platform::gtk
