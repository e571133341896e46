#pragma once
// libcurl, loaded at the first request: the program starts without it and its TLS libraries, which
// nothing needs before a Stavrik is asked.

#include <curl/curl.h>

namespace lurdek::app {

struct CurlLibrary {
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
};

// Loaded and set up (curl_global_init) once per process, from whichever thread asks first, and kept
// until the process ends; null when the library cannot be loaded or set up.
const CurlLibrary* curl_library();

}  // namespace lurdek::app
