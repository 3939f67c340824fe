#include "platform/gtk/gl_renderer.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstring>

namespace kivo::platform::gtk {

namespace {

// A display of our own, initialised for the question and terminated after it, with the context
// and surface made on it.
struct EglProbe {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  EGLSurface surface = EGL_NO_SURFACE;

  EglProbe() = default;
  EglProbe(const EglProbe&) = delete;
  EglProbe& operator=(const EglProbe&) = delete;
  ~EglProbe() {
    if (display == EGL_NO_DISPLAY) return;
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
    if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
    eglTerminate(display);
  }
};

EGLDisplay own_display() {
  // The surfaceless platform needs no window system and is not the display GTK or the web
  // engine hold in this process, so terminating it disturbs neither.
  if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
    return eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

}  // namespace

std::string gl_renderer_name() {
  EglProbe probe;
  probe.display = own_display();
  if (probe.display == EGL_NO_DISPLAY) return {};
  EGLint major = 0, minor = 0;
  if (!eglInitialize(probe.display, &major, &minor)) {
    probe.display = EGL_NO_DISPLAY;
    return {};
  }
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return {};
  const EGLint config_attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                      EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  if (!eglChooseConfig(probe.display, config_attributes, &config, 1, &configs) || configs < 1) return {};
  const EGLint context_attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  probe.context = eglCreateContext(probe.display, config, EGL_NO_CONTEXT, context_attributes);
  if (probe.context == EGL_NO_CONTEXT) return {};
  const EGLint surface_attributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
  probe.surface = eglCreatePbufferSurface(probe.display, config, surface_attributes);
  if (probe.surface == EGL_NO_SURFACE) return {};
  if (!eglMakeCurrent(probe.display, probe.surface, probe.surface, probe.context)) return {};
  const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return name ? std::string(name, std::strlen(name)) : std::string();
}

}  // namespace kivo::platform::gtk
