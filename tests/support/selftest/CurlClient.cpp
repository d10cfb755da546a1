// libcurl easy-interface client used by the fixture checks.
#include "support/selftest/CurlClient.h"

#include <cctype>

namespace {

// The libcurl write callback: returning the full size*count accepts all the data, and any smaller
// value would abort the transfer.
size_t AppendBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// Called once for each header line, including the status line and the closing blank line, which
// have no colon and are skipped. "Content-Range: bytes 0-9/10\r\n" is stored as "content-range"
// with the value "bytes 0-9/10". After a followed redirect, both answers' headers share the map
// and later ones overwrite earlier ones.
size_t ParseHeader(char* data, size_t size, size_t count, void* user) {
  std::string strLine(data, size * count);
  size_t nColon = strLine.find(':');
  if (nColon != std::string::npos) {
    std::string strName = strLine.substr(0, nColon);
    for (char& c : strName) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    std::string strValue = strLine.substr(nColon + 1);
    size_t nBegin = strValue.find_first_not_of(" \t");
    size_t nEnd = strValue.find_last_not_of(" \t\r\n");
    strValue = nBegin == std::string::npos ? "" : strValue.substr(nBegin, nEnd - nBegin + 1);
    (*static_cast<std::map<std::string, std::string>*>(user))[strName] = strValue;
  }
  return size * count;
}

}  // namespace

// On a failed init the default result returns, with code CURLE_FAILED_INIT. NOSIGNAL keeps libcurl
// from using signals, since requests also run on other threads. FILETIME asks for Last-Modified,
// so nFileTime stays -1 without it.
CurlResult CurlRequest(const std::string& url, const CurlOptions& options) {
  CurlResult result;
  CURL* pCurl = curl_easy_init();
  if (!pCurl) return result;
  curl_easy_setopt(pCurl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(pCurl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(pCurl, CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(pCurl, CURLOPT_FILETIME, 1L);
  curl_easy_setopt(pCurl, CURLOPT_WRITEFUNCTION, AppendBody);
  curl_easy_setopt(pCurl, CURLOPT_WRITEDATA, &result.strBody);
  curl_easy_setopt(pCurl, CURLOPT_HEADERFUNCTION, ParseHeader);
  curl_easy_setopt(pCurl, CURLOPT_HEADERDATA, &result.mapHeaders);
  if (!options.strRange.empty()) curl_easy_setopt(pCurl, CURLOPT_RANGE, options.strRange.c_str());
  if (options.bHead) curl_easy_setopt(pCurl, CURLOPT_NOBODY, 1L);
  if (options.bFollow) curl_easy_setopt(pCurl, CURLOPT_FOLLOWLOCATION, 1L);
  if (!options.strCaFile.empty()) curl_easy_setopt(pCurl, CURLOPT_CAINFO, options.strCaFile.c_str());
  result.code = curl_easy_perform(pCurl);
  // Status, file time and length are read even after a failed transfer; the status is 0 when no
  // answer arrived, and the length is -1 when unknown.
  curl_easy_getinfo(pCurl, CURLINFO_RESPONSE_CODE, &result.nStatus);
  curl_easy_getinfo(pCurl, CURLINFO_FILETIME, &result.nFileTime);
  curl_off_t nLength = -1;
  curl_easy_getinfo(pCurl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &nLength);
  result.nContentLength = nLength;
  curl_easy_cleanup(pCurl);
  return result;
}
