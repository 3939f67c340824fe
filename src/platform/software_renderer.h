// Whether a GL renderer's name is one of the drivers that draw on the processor. There the web
// engine's GPU compositor redraws the whole window on the processor for every frame that shows
// a change, so a web view does better painting on the processor directly.
#pragma once

#include <string_view>

namespace kivo::platform {

// True for Mesa's llvmpipe, softpipe and swrast, and for SwiftShader ("llvmpipe (LLVM 19.1.7,
// 256 bits)" is one); false for an empty name (no renderer could be asked).
bool is_software_renderer(std::string_view renderer);

}  // namespace kivo::platform
