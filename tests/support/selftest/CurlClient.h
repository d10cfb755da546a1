// A minimal libcurl client for the fixture checks: one request, everything
// the answer carried.
#pragma once

#include <curl/curl.h>

#include <map>
#include <string>

struct CurlResult {
  CURLcode code = CURLE_FAILED_INIT;
  long nStatus = 0;
  long nFileTime = -1;
  long long nContentLength = -1;
  std::string strBody;
  std::map<std::string, std::string> mapHeaders;  // lower-case names, last value wins
  std::string Header(const std::string& name) const {
    auto it = mapHeaders.find(name);
    return it == mapHeaders.end() ? "" : it->second;
  }
};

struct CurlOptions {
  std::string strRange;  // "N-" etc. without "bytes="
  bool bHead = false;
  bool bFollow = false;
  std::string strCaFile;  // empty: system store
};

CurlResult CurlRequest(const std::string& url, const CurlOptions& options);
inline CurlResult CurlGet(const std::string& url, const std::string& range, bool follow = false) {
  CurlOptions options;
  options.strRange = range;
  options.bFollow = follow;
  return CurlRequest(url, options);
}
inline CurlResult CurlHead(const std::string& url) {
  CurlOptions options;
  options.bHead = true;
  return CurlRequest(url, options);
}
