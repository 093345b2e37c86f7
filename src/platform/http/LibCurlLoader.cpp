// libcurl, loaded when the first request is made rather than when the program starts.
//
// Linked the usual way, libcurl and the two dozen libraries it needs (OpenSSL, GnuTLS, Kerberos,
// LDAP, SSH, ...) are mapped and relocated, and their initialisers run, before main(): measured
// on the remote, about 4 ms of processor time and 5 MiB of resident memory before its first
// frame, for a client that sends nothing until the first press. So this library does not link
// libcurl: the libcurl functions that HttpClientCurl.cpp calls are defined here, and the first
// call of any of them opens libcurl (dlopen) and forwards to it from then on.
//
// If libcurl cannot be opened, one warning names the reason; curl_global_init() then fails (the
// client refuses every request), handles are null and every other call does nothing.
// Thread-safe: the library is opened once (std::call_once).
#define CURL_DISABLE_TYPECHECK // the checking macros would rename the definitions below
#include <curl/curl.h>

#include <QLoggingCategory>

#include <cstdarg>
#include <dlfcn.h>
#include <mutex>

namespace {

Q_LOGGING_CATEGORY(lcCurl, "zk.platform.http")

struct LibCurl
{
    bool loaded = false;
    CURLcode (*globalInit)(long) = nullptr;
    CURL *(*easyInit)() = nullptr;
    void (*easyCleanup)(CURL *) = nullptr;
    void (*easyReset)(CURL *) = nullptr;
    CURLcode (*easySetopt)(CURL *, CURLoption, ...) = nullptr;
    CURLcode (*easyGetinfo)(CURL *, CURLINFO, ...) = nullptr;
    CURLcode (*easyPerform)(CURL *) = nullptr;
    const char *(*easyStrerror)(CURLcode) = nullptr;
    curl_slist *(*slistAppend)(curl_slist *, const char *) = nullptr;
    void (*slistFreeAll)(curl_slist *) = nullptr;
};

template<typename Function> bool resolve(void *library, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (!function)
        qCWarning(lcCurl).noquote() << "libcurl has no" << name;
    return function != nullptr;
}

const LibCurl &libCurl()
{
    static LibCurl lib;
    static std::once_flag once;
    std::call_once(once, [] {
        // Never closed: handles and libcurl's global state live until the process ends.
        void *library = dlopen("libcurl.so.4", RTLD_LAZY | RTLD_LOCAL);
        if (!library) {
            qCWarning(lcCurl).noquote() << "cannot load libcurl:" << dlerror();
            return;
        }
        LibCurl found;
        const bool all = resolve(library, "curl_global_init", found.globalInit) &&
                         resolve(library, "curl_easy_init", found.easyInit) &&
                         resolve(library, "curl_easy_cleanup", found.easyCleanup) &&
                         resolve(library, "curl_easy_reset", found.easyReset) &&
                         resolve(library, "curl_easy_setopt", found.easySetopt) &&
                         resolve(library, "curl_easy_getinfo", found.easyGetinfo) &&
                         resolve(library, "curl_easy_perform", found.easyPerform) &&
                         resolve(library, "curl_easy_strerror", found.easyStrerror) &&
                         resolve(library, "curl_slist_append", found.slistAppend) &&
                         resolve(library, "curl_slist_free_all", found.slistFreeAll);
        if (all) {
            found.loaded = true;
            lib = found;
        }
    });
    return lib;
}

} // namespace

// curl.h declares the option and the information kind, the parameters before "...", as enums.
// Clang warns that va_start() after an enum parameter is undefined where the enum would be
// promoted; these enums' values need an int, which is what they promote to, as in libcurl's own
// definitions of these two functions.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wvarargs"
#endif

extern "C" {

CURLcode curl_global_init(long flags)
{
    const LibCurl &lib = libCurl();
    return lib.loaded ? lib.globalInit(flags) : CURLE_FAILED_INIT;
}

CURL *curl_easy_init()
{
    const LibCurl &lib = libCurl();
    return lib.loaded ? lib.easyInit() : nullptr;
}

void curl_easy_cleanup(CURL *curl)
{
    const LibCurl &lib = libCurl();
    if (lib.loaded)
        lib.easyCleanup(curl);
}

void curl_easy_reset(CURL *curl)
{
    const LibCurl &lib = libCurl();
    if (lib.loaded)
        lib.easyReset(curl);
}

// The value's type follows from the option's number (CURLOPTTYPE_*): it is read as that type and
// passed on as that type.
CURLcode curl_easy_setopt(CURL *curl, CURLoption option, ...)
{
    const LibCurl &lib = libCurl();
    if (!lib.loaded)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        result = lib.easySetopt(curl, option, va_arg(args, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        result = lib.easySetopt(curl, option, va_arg(args, void *));
    } else if (option < CURLOPTTYPE_OFF_T) {
        using AnyFunction = void (*)();
        result = lib.easySetopt(curl, option, va_arg(args, AnyFunction));
    } else if (option < CURLOPTTYPE_BLOB) {
        result = lib.easySetopt(curl, option, va_arg(args, curl_off_t));
    } else {
        result = lib.easySetopt(curl, option, va_arg(args, void *));
    }
    va_end(args);
    return result;
}

// Every kind of information is written through a pointer.
CURLcode curl_easy_getinfo(CURL *curl, CURLINFO info, ...)
{
    const LibCurl &lib = libCurl();
    if (!lib.loaded)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    const CURLcode result = lib.easyGetinfo(curl, info, va_arg(args, void *));
    va_end(args);
    return result;
}

CURLcode curl_easy_perform(CURL *curl)
{
    const LibCurl &lib = libCurl();
    return lib.loaded ? lib.easyPerform(curl) : CURLE_FAILED_INIT;
}

const char *curl_easy_strerror(CURLcode code)
{
    const LibCurl &lib = libCurl();
    return lib.loaded ? lib.easyStrerror(code) : "libcurl could not be loaded";
}

curl_slist *curl_slist_append(curl_slist *list, const char *text)
{
    const LibCurl &lib = libCurl();
    return lib.loaded ? lib.slistAppend(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist *list)
{
    const LibCurl &lib = libCurl();
    if (lib.loaded)
        lib.slistFreeAll(list);
}

} // extern "C"
