// libcurl, loaded when first used. Linking libcurl into web_muno.cgi would make every
// request load some thirty shared libraries (TLS, LDAP, Kerberos, SSH, ...) only for the
// few pages that talk to the network (the background picture, SMS sending). Instead this
// file defines the libcurl entry points the program calls and forwards each to the real
// library, which is opened with dlopen on the first call. Code keeps including
// <curl/curl.h> and calling curl_* as usual; a function not forwarded here shows up as
// an undefined reference at link time: add it below in the same way.
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

void* library() {
  static void* handle = [] {
    void* h = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!h) h = dlopen("libcurl-gnutls.so.4", RTLD_NOW | RTLD_LOCAL);
    return h;
  }();
  return handle;
}

// The real function of that name, or nullptr when libcurl cannot be loaded.
template <typename Fn>
Fn real(const char* name) {
  void* h = library();
  return h ? reinterpret_cast<Fn>(dlsym(h, name)) : nullptr;
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
  static auto fn = real<CURLcode (*)(long)>("curl_global_init");
  return fn ? fn(flags) : CURLE_FAILED_INIT;
}

void curl_global_cleanup(void) {
  static auto fn = real<void (*)(void)>("curl_global_cleanup");
  if (fn) fn();
}

CURL* curl_easy_init(void) {
  static auto fn = real<CURL* (*)(void)>("curl_easy_init");
  return fn ? fn() : nullptr;
}

// Every option takes one argument whose type follows from the option's number range.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  static auto fn = real<CURLcode (*)(CURL*, CURLoption, ...)>("curl_easy_setopt");
  if (!fn) return CURLE_FAILED_INIT;
  va_list ap;
  va_start(ap, option);
  CURLcode rc;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    long v = va_arg(ap, long);
    rc = fn(curl, option, v);
  } else if (option < CURLOPTTYPE_OFF_T) {
    void* v = va_arg(ap, void*);
    rc = fn(curl, option, v);
  } else if (option < CURLOPTTYPE_BLOB) {
    curl_off_t v = va_arg(ap, curl_off_t);
    rc = fn(curl, option, v);
  } else {
    void* v = va_arg(ap, void*);
    rc = fn(curl, option, v);
  }
  va_end(ap);
  return rc;
}

CURLcode curl_easy_perform(CURL* curl) {
  static auto fn = real<CURLcode (*)(CURL*)>("curl_easy_perform");
  return fn ? fn(curl) : CURLE_FAILED_INIT;
}

void curl_easy_cleanup(CURL* curl) {
  static auto fn = real<void (*)(CURL*)>("curl_easy_cleanup");
  if (fn) fn(curl);
}

void curl_easy_reset(CURL* curl) {
  static auto fn = real<void (*)(CURL*)>("curl_easy_reset");
  if (fn) fn(curl);
}

// Every info item is read through one pointer.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  static auto fn = real<CURLcode (*)(CURL*, CURLINFO, ...)>("curl_easy_getinfo");
  if (!fn) return CURLE_FAILED_INIT;
  va_list ap;
  va_start(ap, info);
  void* p = va_arg(ap, void*);
  va_end(ap);
  return fn(curl, info, p);
}

const char* curl_easy_strerror(CURLcode code) {
  static auto fn = real<const char* (*)(CURLcode)>("curl_easy_strerror");
  return fn ? fn(code) : "libcurl could not be loaded";
}

char* curl_easy_escape(CURL* curl, const char* s, int length) {
  static auto fn = real<char* (*)(CURL*, const char*, int)>("curl_easy_escape");
  return fn ? fn(curl, s, length) : nullptr;
}

char* curl_easy_unescape(CURL* curl, const char* s, int length, int* outlength) {
  static auto fn = real<char* (*)(CURL*, const char*, int, int*)>("curl_easy_unescape");
  return fn ? fn(curl, s, length, outlength) : nullptr;
}

void curl_free(void* p) {
  static auto fn = real<void (*)(void*)>("curl_free");
  if (fn) fn(p);
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* s) {
  static auto fn = real<struct curl_slist* (*)(struct curl_slist*, const char*)>("curl_slist_append");
  return fn ? fn(list, s) : nullptr;
}

void curl_slist_free_all(struct curl_slist* list) {
  static auto fn = real<void (*)(struct curl_slist*)>("curl_slist_free_all");
  if (fn) fn(list);
}

char* curl_version(void) {
  static auto fn = real<char* (*)(void)>("curl_version");
  return fn ? fn() : const_cast<char*>("libcurl not loaded");
}

curl_mime* curl_mime_init(CURL* easy) {
  static auto fn = real<curl_mime* (*)(CURL*)>("curl_mime_init");
  return fn ? fn(easy) : nullptr;
}

void curl_mime_free(curl_mime* mime) {
  static auto fn = real<void (*)(curl_mime*)>("curl_mime_free");
  if (fn) fn(mime);
}

curl_mimepart* curl_mime_addpart(curl_mime* mime) {
  static auto fn = real<curl_mimepart* (*)(curl_mime*)>("curl_mime_addpart");
  return fn ? fn(mime) : nullptr;
}

CURLcode curl_mime_data(curl_mimepart* part, const char* data, size_t size) {
  static auto fn = real<CURLcode (*)(curl_mimepart*, const char*, size_t)>("curl_mime_data");
  return fn ? fn(part, data, size) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_type(curl_mimepart* part, const char* type) {
  static auto fn = real<CURLcode (*)(curl_mimepart*, const char*)>("curl_mime_type");
  return fn ? fn(part, type) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_name(curl_mimepart* part, const char* name) {
  static auto fn = real<CURLcode (*)(curl_mimepart*, const char*)>("curl_mime_name");
  return fn ? fn(part, name) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_encoder(curl_mimepart* part, const char* encoding) {
  static auto fn = real<CURLcode (*)(curl_mimepart*, const char*)>("curl_mime_encoder");
  return fn ? fn(part, encoding) : CURLE_FAILED_INIT;
}

CURLcode curl_mime_headers(curl_mimepart* part, struct curl_slist* headers, int take_ownership) {
  static auto fn = real<CURLcode (*)(curl_mimepart*, struct curl_slist*, int)>("curl_mime_headers");
  return fn ? fn(part, headers, take_ownership) : CURLE_FAILED_INIT;
}

}  // extern "C"
