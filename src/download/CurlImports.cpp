// libcurl's entry points as the installer uses them, loaded on first use:
// the main window needs no network, so libcurl, OpenSSL and what they pull
// in are mapped only once a transfer or the library set-up asks for them.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "BuildSettings.h"
#include "platform/DynamicLibrary.h"

namespace {

struct _tagCurlImports {
    decltype(&curl_global_init) pGlobalInit = nullptr;
    decltype(&curl_global_cleanup) pGlobalCleanup = nullptr;
    decltype(&curl_easy_init) pEasyInit = nullptr;
    decltype(&curl_easy_cleanup) pEasyCleanup = nullptr;
    decltype(&curl_easy_setopt) pEasySetopt = nullptr;
    decltype(&curl_easy_getinfo) pEasyGetinfo = nullptr;
    decltype(&curl_easy_perform) pEasyPerform = nullptr;
    decltype(&curl_easy_strerror) pEasyStrerror = nullptr;
    decltype(&curl_easy_header) pEasyHeader = nullptr;
    decltype(&curl_slist_append) pSlistAppend = nullptr;
    decltype(&curl_slist_free_all) pSlistFreeAll = nullptr;
    decltype(&curl_multi_init) pMultiInit = nullptr;
    decltype(&curl_multi_cleanup) pMultiCleanup = nullptr;
    decltype(&curl_multi_setopt) pMultiSetopt = nullptr;
    decltype(&curl_multi_add_handle) pMultiAddHandle = nullptr;
    decltype(&curl_multi_remove_handle) pMultiRemoveHandle = nullptr;
    decltype(&curl_multi_perform) pMultiPerform = nullptr;
    decltype(&curl_multi_poll) pMultiPoll = nullptr;
    decltype(&curl_multi_info_read) pMultiInfoRead = nullptr;
    bool bLoaded = false;
};

// Set once the library has been loaded (whether or not that worked): the
// clean-up calls look here so that they never load it just to free nothing.
std::atomic<const _tagCurlImports*> g_pLoaded{nullptr};

_tagCurlImports LoadImports()
{
    _tagCurlImports imports;
    // Never unloaded, as a linked library would not be: libcurl and OpenSSL
    // leave exit handlers behind that need their code.
    // Held by a static, so that it stays reachable (no leak to a checker).
    static platform::CDynamicLibrary* const s_library = new platform::CDynamicLibrary();
    platform::CDynamicLibrary* library = s_library;
    if (!library->LoadSystemLibrary(TARNWICK_CURL_LIBRARY)) {
        std::fprintf(stderr, "download: cannot load %s: %s\n", TARNWICK_CURL_LIBRARY,
                     library->GetLastError().c_str());
        return imports;
    }
    imports.bLoaded =
        library->GetExportAs("curl_global_init", imports.pGlobalInit) &&
        library->GetExportAs("curl_global_cleanup", imports.pGlobalCleanup) &&
        library->GetExportAs("curl_easy_init", imports.pEasyInit) &&
        library->GetExportAs("curl_easy_cleanup", imports.pEasyCleanup) &&
        library->GetExportAs("curl_easy_setopt", imports.pEasySetopt) &&
        library->GetExportAs("curl_easy_getinfo", imports.pEasyGetinfo) &&
        library->GetExportAs("curl_easy_perform", imports.pEasyPerform) &&
        library->GetExportAs("curl_easy_strerror", imports.pEasyStrerror) &&
        library->GetExportAs("curl_easy_header", imports.pEasyHeader) &&
        library->GetExportAs("curl_slist_append", imports.pSlistAppend) &&
        library->GetExportAs("curl_slist_free_all", imports.pSlistFreeAll) &&
        library->GetExportAs("curl_multi_init", imports.pMultiInit) &&
        library->GetExportAs("curl_multi_cleanup", imports.pMultiCleanup) &&
        library->GetExportAs("curl_multi_setopt", imports.pMultiSetopt) &&
        library->GetExportAs("curl_multi_add_handle", imports.pMultiAddHandle) &&
        library->GetExportAs("curl_multi_remove_handle", imports.pMultiRemoveHandle) &&
        library->GetExportAs("curl_multi_perform", imports.pMultiPerform) &&
        library->GetExportAs("curl_multi_poll", imports.pMultiPoll) &&
        library->GetExportAs("curl_multi_info_read", imports.pMultiInfoRead);
    if (!imports.bLoaded)
        std::fprintf(stderr, "download: %s lacks a function the installer needs\n", TARNWICK_CURL_LIBRARY);
    return imports;
}

// Loads on the first call from any thread; later calls only read.
const _tagCurlImports& Curl()
{
    static const _tagCurlImports s_imports = LoadImports();
    g_pLoaded.store(&s_imports);
    return s_imports;
}

// The imports when the library was loaded before, else null (nothing of it
// can exist to be freed).
const _tagCurlImports* CurlIfLoaded()
{
    const _tagCurlImports* imports = g_pLoaded.load();
    return imports != nullptr && imports->bLoaded ? imports : nullptr;
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags)
{
    const _tagCurlImports& c = Curl();
    return c.bLoaded ? c.pGlobalInit(flags) : CURLE_FAILED_INIT;
}

void curl_global_cleanup(void)
{
    if (const _tagCurlImports* c = CurlIfLoaded()) c->pGlobalCleanup();
}

CURL* curl_easy_init(void)
{
    const _tagCurlImports& c = Curl();
    return c.bLoaded ? c.pEasyInit() : nullptr;
}

void curl_easy_cleanup(CURL* curl)
{
    // A handle that exists came from the library: it is loaded to free it.
    if (curl == nullptr) return;
    const _tagCurlImports& c = Curl();
    if (c.bLoaded) c.pEasyCleanup(curl);
}

CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...)
{
    const _tagCurlImports& c = Curl();
    if (!c.bLoaded) return CURLE_FAILED_INIT;
    // An option's number tells the type of its one argument (the
    // CURLOPTTYPE_ ranges of curl.h), and it is passed on as that type.
    va_list args;
    va_start(args, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        result = c.pEasySetopt(curl, option, va_arg(args, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        result = c.pEasySetopt(curl, option, va_arg(args, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        using FnAny = void (*)();
        result = c.pEasySetopt(curl, option, va_arg(args, FnAny));
    } else if (option < CURLOPTTYPE_BLOB) {
        result = c.pEasySetopt(curl, option, va_arg(args, curl_off_t));
    } else {
        result = c.pEasySetopt(curl, option, va_arg(args, void*));
    }
    va_end(args);
    return result;
}

CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...)
{
    const _tagCurlImports& c = Curl();
    if (!c.bLoaded) return CURLE_FAILED_INIT;
    // Every piece of information is written through one pointer.
    va_list args;
    va_start(args, info);
    const CURLcode result = c.pEasyGetinfo(curl, info, va_arg(args, void*));
    va_end(args);
    return result;
}

CURLcode curl_easy_perform(CURL* curl)
{
    const _tagCurlImports& c = Curl();
    return c.bLoaded ? c.pEasyPerform(curl) : CURLE_FAILED_INIT;
}

const char* curl_easy_strerror(CURLcode code)
{
    const _tagCurlImports& c = Curl();
    return c.bLoaded ? c.pEasyStrerror(code) : "libcurl could not be loaded";
}

CURLHcode curl_easy_header(CURL* easy, const char* name, size_t index, unsigned int origin, int request,
                           struct curl_header** hout)
{
    const _tagCurlImports& c = Curl();
    return c.bLoaded ? c.pEasyHeader(easy, name, index, origin, request, hout) : CURLHE_NOT_BUILT_IN;
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* data)
{
    const _tagCurlImports& c = Curl();
    return c.bLoaded ? c.pSlistAppend(list, data) : nullptr;
}

void curl_slist_free_all(struct curl_slist* list)
{
    if (list == nullptr) return;
    const _tagCurlImports& c = Curl();
    if (c.bLoaded) c.pSlistFreeAll(list);
}

CURLM* curl_multi_init(void)
{
    const _tagCurlImports& c = Curl();
    return c.bLoaded ? c.pMultiInit() : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi)
{
    if (multi == nullptr) return CURLM_BAD_HANDLE;
    const _tagCurlImports& c = Curl();
    return c.bLoaded ? c.pMultiCleanup(multi) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_setopt(CURLM* multi, CURLMoption option, ...)
{
    const _tagCurlImports& c = Curl();
    if (!c.bLoaded) return CURLM_BAD_HANDLE;
    // The same type ranges as the easy options.
    va_list args;
    va_start(args, option);
    CURLMcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        result = c.pMultiSetopt(multi, option, va_arg(args, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        result = c.pMultiSetopt(multi, option, va_arg(args, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        using FnAny = void (*)();
        result = c.pMultiSetopt(multi, option, va_arg(args, FnAny));
    } else {
        result = c.pMultiSetopt(multi, option, va_arg(args, curl_off_t));
    }
    va_end(args);
    return result;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy)
{
    const _tagCurlImports& c = Curl();
    return c.bLoaded ? c.pMultiAddHandle(multi, easy) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* easy)
{
    const _tagCurlImports& c = Curl();
    return c.bLoaded ? c.pMultiRemoveHandle(multi, easy) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running)
{
    const _tagCurlImports& c = Curl();
    return c.bLoaded ? c.pMultiPerform(multi, running) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_poll(CURLM* multi, struct curl_waitfd extra[], unsigned int extraCount, int timeoutMs,
                          int* ready)
{
    const _tagCurlImports& c = Curl();
    return c.bLoaded ? c.pMultiPoll(multi, extra, extraCount, timeoutMs, ready) : CURLM_BAD_HANDLE;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* queued)
{
    const _tagCurlImports& c = Curl();
    return c.bLoaded ? c.pMultiInfoRead(multi, queued) : nullptr;
}

}  // extern "C"
