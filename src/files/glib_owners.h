// Owners for the GLib handles the file commands use.
#pragma once

#include <glib-object.h>

#include <memory>

namespace kivo::files {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectOwner = std::unique_ptr<T, GObjectUnref>;

struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
using GCharOwner = std::unique_ptr<char, GFree>;

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using GErrorOwner = std::unique_ptr<GError, GErrorFree>;

}  // namespace kivo::files
