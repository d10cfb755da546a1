// libcurl global set-up, TLS trust, the scheme limit of every transfer and
// the one-shot requests FetchText and ProbeRemoteFile.
#include "download/HttpTransfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "BuildSettings.h"
#include "core/InstallPublic.h"
#include "core/Singleton.h"
#include "core/TextHelpers.h"

namespace {

std::mutex g_mtxCa;
std::string g_strCaBundle = TARNWICK_CA_BUNDLE;

std::atomic<long> g_nSegmentStallTimeout{180};
std::atomic<long> g_nSegmentConnectTimeout{5};

// FetchText's process-wide buffer; FetchText runs on one thread at a time,
// the lock only keeps the buffer consistent if that rule is broken.
std::mutex g_mtxText;
std::string g_strText;

// A settings text is a few hundred bytes; a body past this size is not one,
// and growing the buffer without end would exhaust memory inside libcurl.
constexpr size_t kMaxTextBytes = 1 << 20;

size_t AppendText(char* data, size_t size, size_t count, void* user)
{
    std::string& text = *static_cast<std::string*>(user);
    if (text.size() + size * count > kMaxTextBytes) {
        return 0;  // ends the transfer (CURLE_WRITE_ERROR); FetchText drops the text
    }
    text.append(data, size * count);
    return size * count;
}

size_t DiscardBody(char*, size_t size, size_t count, void*) { return size * count; }

// With progress on and no callback libcurl prints its own meter to stderr;
// nothing of a request may reach the standard streams.
int QuietProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return 0; }

std::string Lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Whether the body FetchText received is the whole answer: the announced
// length when there is one; otherwise only a framed end (the last chunk of
// chunked encoding, or the stream end of HTTP/2 and later) tells an answer
// from one cut when the connection closed.
bool IsWholeAnswer(CURL* curl, size_t received)
{
    curl_off_t announced = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
        announced >= 0) {
        return static_cast<curl_off_t>(received) == announced;
    }
    long version = 0;
    if (curl_easy_getinfo(curl, CURLINFO_HTTP_VERSION, &version) == CURLE_OK &&
        version >= CURL_HTTP_VERSION_2_0) {
        return true;
    }
    struct curl_header* encoding = nullptr;
    // Request -1: the headers of the last answer, after any redirect.
    if (curl_easy_header(curl, "Transfer-Encoding", 0, CURLH_HEADER, -1, &encoding) != CURLHE_OK ||
        encoding == nullptr || encoding->value == nullptr) {
        return false;
    }
    return Lower(encoding->value).find("chunked") != std::string::npos;
}

}  // namespace

std::string UrlScheme(const std::string& url)
{
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) {
        return std::string();
    }
    const bool valid = std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
    return valid ? Lower(url.substr(0, colon)) : std::string();
}

bool IsTransferScheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

int ApplySchemeSettings(CURL* handle, const std::string& url)
{
    const std::string scheme = UrlScheme(url);
    if (!IsTransferScheme(scheme)) {
        return CURLE_UNSUPPORTED_PROTOCOL;
    }
#if LIBCURL_VERSION_NUM >= 0x075500  // 7.85.0: the protocol lists by name
    CURLcode code = curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, scheme.c_str());
    if (code == CURLE_OK) {
        code = curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, scheme.c_str());
    }
#else
    const long mask = scheme == "https" ? CURLPROTO_HTTPS : CURLPROTO_HTTP;
    CURLcode code = curl_easy_setopt(handle, CURLOPT_PROTOCOLS, mask);
    if (code == CURLE_OK) {
        code = curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS, mask);
    }
#endif
    return code;
}

bool HttpGlobalInit() { return curl_global_init(CURL_GLOBAL_SSL | CURL_GLOBAL_WIN32) == CURLE_OK; }

void HttpGlobalCleanup() { curl_global_cleanup(); }

void SetCaBundle(const std::string& file)
{
    std::lock_guard<std::mutex> lock(g_mtxCa);
    g_strCaBundle = file;
}

std::string GetCaBundle()
{
    std::lock_guard<std::mutex> lock(g_mtxCa);
    return g_strCaBundle;
}

void ApplyTlsSettings(CURL* handle)
{
    // Verification is libcurl's default; set it anyway so no other default
    // (an environment, a build) can weaken it.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string ca = GetCaBundle();
    if (!ca.empty()) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, ca.c_str());
    }
}

void SetSegmentTimeouts(long stallSeconds, long connectSeconds)
{
    g_nSegmentStallTimeout = stallSeconds;
    g_nSegmentConnectTimeout = connectSeconds;
}

long GetSegmentStallTimeout() { return g_nSegmentStallTimeout; }
long GetSegmentConnectTimeout() { return g_nSegmentConnectTimeout; }

std::string FetchText(const std::string& url, int* curlCode)
{
    std::lock_guard<std::mutex> lock(g_mtxText);
    g_strText.clear();
    if (curlCode != nullptr) {
        *curlCode = CURLE_FAILED_INIT;
    }
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        return std::string();
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HEADER, 0L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 3L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 3L);
    curl_easy_setopt(curl, CURLOPT_DNS_CACHE_TIMEOUT, 3L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendText);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &g_strText);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, QuietProgress);
    curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(0));
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // An error page is not settings text.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    // An announced length over the limit ends the transfer before its body;
    // without one, AppendText ends it once the limit is passed.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxTextBytes));
    ApplyTlsSettings(curl);
    int code = ApplySchemeSettings(curl, url);
    if (code == CURLE_OK) {
        code = curl_easy_perform(curl);
    }
    // A transfer that ended cleanly may still have been cut (a connection
    // closed before the announced length, or an unframed body).
    if (code == CURLE_OK && !IsWholeAnswer(curl, g_strText.size())) {
        code = CURLE_PARTIAL_FILE;
    }
    curl_easy_cleanup(curl);
    if (curlCode != nullptr) {
        *curlCode = code;
    }
    // Part of a settings text is not settings: a list cut after some of its
    // links would install a subset.
    if (code != CURLE_OK) {
        g_strText.clear();
    }
    return g_strText;
}

std::string FormatHttpDate(int64_t time)
{
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The civil date from days since 1970-01-01 in the proleptic Gregorian
    // calendar, counted in 400-year eras from 0000-03-01; no C library call, so
    // every system and every time zone setting gives the same text.
    constexpr int64_t kSecondsPerDay = 86400;
    int64_t days = time / kSecondsPerDay;
    int64_t seconds = time % kSecondsPerDay;
    if (seconds < 0) {
        seconds += kSecondsPerDay;
        --days;
    }
    const int64_t weekday = ((days % 7) + 11) % 7;  // 1970-01-01 was a Thursday
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t dayOfEra = z - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;  // 0 = March
    const int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    if (year < 0 || year > 9999) {
        return std::string();
    }
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[weekday], static_cast<int>(day),
                  kMonths[month - 1], static_cast<int>(year), static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}

CURL* CreateProbeHandle(const std::string& url)
{
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        return nullptr;
    }
    bool ok = curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK;
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 3L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 3L);
    curl_easy_setopt(curl, CURLOPT_DNS_CACHE_TIMEOUT, 3L);
    ok = ok && curl_easy_setopt(curl, CURLOPT_FILETIME, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(curl, CURLOPT_HEADER, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(curl, CURLOPT_NOBODY, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardBody) == CURLE_OK;
    // A redirect's own length is not the file's size, and an error answer's
    // length is no size at all.
    ok = ok && curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L) == CURLE_OK;
    ok = ok && curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L) == CURLE_OK;
    // The URL's scheme for the probe and its redirects; a link of any other
    // scheme (file:, smb:, ...) is never asked.
    ok = ok && ApplySchemeSettings(curl, url) == CURLE_OK;
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (!ok) {
        curl_easy_cleanup(curl);
        return nullptr;
    }
    ApplyTlsSettings(curl);
    return curl;
}

int64_t ReadProbeResult(CURL* curl, const std::string& url, int performCode, int64_t* serverTime)
{
    if (serverTime != nullptr) {
        *serverTime = 0;
    }
    if (performCode != CURLE_OK) {
        return 0;
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400) {
        return 0;
    }
    long fileTime = -1;
    if (curl_easy_getinfo(curl, CURLINFO_FILETIME, &fileTime) == CURLE_OK && fileTime >= 0) {
        Singleton<CInstallPublic>::Instance().SetFileTime(FileNameFromUrl(url),
                                                          static_cast<int64_t>(fileTime));
        if (serverTime != nullptr) {
            *serverTime = static_cast<int64_t>(fileTime);
        }
    }
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 1) {
        if (serverTime != nullptr) {
            *serverTime = 0;
        }
        return 0;
    }
    return static_cast<int64_t>(length);
}

int64_t ProbeRemoteFile(const std::string& url, int64_t* serverTime)
{
    if (serverTime != nullptr) {
        *serverTime = 0;
    }
    CURL* curl = CreateProbeHandle(url);
    if (curl == nullptr) {
        return 0;
    }
    const int code = curl_easy_perform(curl);
    const int64_t size = ReadProbeResult(curl, url, code, serverTime);
    curl_easy_cleanup(curl);
    return size;
}
