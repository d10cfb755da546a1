// Process-wide libcurl set-up, the TLS trust setting, and the two one-shot
// requests: FetchText (small body into memory) and ProbeRemoteFile (HEAD).
#pragma once

#include <cstdint>
#include <string>

typedef void CURL;

// curl_global_init with SSL and socket set-up; call once before any request
// and before other threads start. False when libcurl could not initialise.
bool HttpGlobalInit();
// curl_global_cleanup; call once at exit after every transfer has ended.
void HttpGlobalCleanup();

// CA bundle trusted for HTTPS. Defaults to the TARNWICK_CA_BUNDLE build
// setting; empty means the system store. Certificate and host-name checks stay
// on either way. Thread-safe; takes effect for requests started afterwards.
void SetCaBundle(const std::string& file);
std::string GetCaBundle();

// Applies the trust setting above to an easy handle (used by every request).
void ApplyTlsSettings(CURL* handle);

// Time limits of a segment attempt in seconds (defaults: 180 without a single
// byte received, 5 to connect). An attempt that keeps receiving has no time
// limit: a slow link is progress, a silent one is a stall. Tests shorten them;
// the installer never changes them.
void SetSegmentTimeouts(long stallSeconds, long connectSeconds);
long GetSegmentStallTimeout();
long GetSegmentConnectTimeout();

// Lower-case scheme of a URL ("https" of "HTTPS://host/x"), empty when the
// text does not begin with one.
std::string UrlScheme(const std::string& url);
// True for the only schemes a transfer may use: "http" and "https".
bool IsTransferScheme(const std::string& scheme);

// Limits an easy handle to the URL's own scheme, for the request and for every
// redirect: an answer can neither downgrade a transfer (https to http) nor
// move it to another protocol (file:, smb:, ...). Returns the libcurl code;
// CURLE_UNSUPPORTED_PROTOCOL, with nothing set, when the URL's scheme is not
// http or https. The caller performs the request only after CURLE_OK.
int ApplySchemeSettings(CURL* handle, const std::string& url);

// Blocking GET of a small text (3 s limit), redirects kept to the URL's
// scheme. Returns the whole answer or an empty text: the text counts only
// when the transfer ended without error and its end is known to be the
// answer's end, that is its length equals the Content-Length the server
// announced or, without one, the body came in chunked encoding (or over
// HTTP/2 or later); a body that merely ended with the connection could have
// been cut and is refused. An HTTP error answer (status >= 400), a cut or
// over-long answer, a refused redirect and any other failure give an empty
// text; curlCode, when given, receives the libcurl code (CURLE_PARTIAL_FILE
// for an answer whose end is not the announced one). An answer over 1 MiB is
// no text either, and is not downloaded: an announced length over 1 MiB ends
// the transfer before the body (CURLE_FILESIZE_EXCEEDED), a body without one
// ends once more than 1 MiB arrived (CURLE_WRITE_ERROR). Only one call may
// run at a time (the text buffer is process-wide).
std::string FetchText(const std::string& url, int* curlCode = nullptr);

// Blocking HEAD request following up to 3 redirects of the URL's own scheme
// (3 s limit). Returns the
// size of the final answer's body, or 0 when none was learned (failure, HTTP
// error status, no Content-Length, or an empty file). When the server sends a
// modification time it is stored in the install context under the URL's file
// name (CInstallPublic::SetFileTime) and, when serverTime is given, returned
// there too (0 when the server sent none or the probe failed).
int64_t ProbeRemoteFile(const std::string& url, int64_t* serverTime = nullptr);

// The two halves of ProbeRemoteFile, for callers that perform the handle
// themselves (ProbeRemoteFiles runs many in one multi handle).
// CreateProbeHandle: an easy handle set up for the probe of url (HEAD, the
// limits, redirects and trust above), or null when it cannot be (a scheme
// other than http or https, no memory). The caller frees it.
CURL* CreateProbeHandle(const std::string& url);
// ReadProbeResult: the size ProbeRemoteFile returns for a handle of
// CreateProbeHandle whose transfer ended with the libcurl code performCode;
// stores the server time as ProbeRemoteFile does. Does not free the handle.
int64_t ReadProbeResult(CURL* handle, const std::string& url, int performCode, int64_t* serverTime = nullptr);

// An HTTP date (IMF-fixdate, "Sun, 06 Nov 1994 08:49:37 GMT") of a time in
// seconds since 1970, as If-Range carries it.
std::string FormatHttpDate(int64_t time);
