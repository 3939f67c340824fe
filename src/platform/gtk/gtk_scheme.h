// Answers to requests of the kivo:// scheme, shared by the page's files, the page's calls and a
// development build's page server.
#pragma once

#include <webkit2/webkit2.h>

namespace kivo::platform::gtk {

// Finishes the request with one body. The content type goes into the headers too, where fetch()
// sees it; `handoff_refused` marks a shared-memory handoff the host would not take.
void finish_scheme_request(WebKitURISchemeRequest* request, int status, const char* content_type, GBytes* body,
                           const char* handoff_refused = nullptr);

}  // namespace kivo::platform::gtk
