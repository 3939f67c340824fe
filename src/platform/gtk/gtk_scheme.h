// Answers to requests of the kivo:// scheme, shared by the page's files, the page's calls and a
// development build's page server.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace kivo::platform::gtk {

// Finishes the request with one body. The content type goes into the headers too, where fetch()
// sees it.
void finish_scheme_request(WebKitURISchemeRequest* request, int status, const char* content_type, GBytes* body);

// An error answer's text as the page reads it: a JSON string, with bytes that are not UTF-8
// replaced.
std::string error_as_json(const std::string& text);

}  // namespace kivo::platform::gtk
