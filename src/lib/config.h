// The compiled-in configuration: identity, the one window at start, the page's files and
// what the page may ask of the framework.
#pragma once

#include "platform/framework.h"

namespace kivo {

inline constexpr const char* kProductName = "Kivo";
inline constexpr const char* kVersion = KIVO_VERSION;  // project() in CMakeLists.txt
inline constexpr const char* kIdentifier = "com.kivo.desktop";

// The page's files, compiled in by the build.
const platform::EmbeddedFiles& embedded_files();

// The 32 x 32 RGBA window icon, compiled in by the build.
std::span<const std::uint8_t> window_icon_rgba();

// The application context the framework is started with.
platform::AppContext generate_context(const platform::EmbeddedFiles& files);

// Runs generate_context on a thread with an 8 MiB stack and waits for it.
platform::AppContext build_context_on_thread(const platform::EmbeddedFiles& files);

}  // namespace kivo
