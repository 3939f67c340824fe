// A development build's page server (see gtk_dev_server.cpp); absent from shipped builds.
#pragma once

#include <webkit2/webkit2.h>

namespace kivo::platform::gtk {

#ifdef KIVO_DEV_SERVER
// Answers a request for one of the page's files with what the development server gives for it.
void serve_from_dev_server(WebKitURISchemeRequest* request);
#endif

}  // namespace kivo::platform::gtk
