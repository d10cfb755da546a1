// Text, path and unit helpers: file names from paths and links, folders,
// trimming, UTF-8 conversion, display units and the download-link list parser.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/PathSeparator.h"

// Paths use the system's own separator.
constexpr wchar_t kPathSeparator = platform::kPathSeparator;

std::wstring FileNameFromPath(const std::wstring& path);
std::wstring FileNameFromUrl(const std::wstring& url);
std::string FileNameFromUrl(const std::string& url);
std::wstring ParentFolder(const std::wstring& path);
bool LastComponentIs(const std::wstring& path, const std::wstring& name);
void StripTrailing(std::wstring& text, const std::wstring& piece);
void Trim(std::wstring& text, const std::wstring& set);
// The text with every character in lower case (towlower).
std::wstring LowerCase(std::wstring text);
void SplitSeconds(double seconds, int& hours, int& minutes, int& secs);
void ScaleByteUnit(double& value, std::string& unit);

// UTF-8 <-> wide text, one character per wchar_t, by the installer's one codec
// (the platform layer's, used at every OS call too): strict UTF-8 (no
// overlongs, no surrogates, nothing past U+10FFFF). On invalid input the
// reason goes to stderr and the result is empty. Never throws.
std::string WideToUtf8(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);
// The same conversion without the message, for callers that report a whole
// file once instead of every bad line. False (and out empty) on invalid input.
bool TryUtf8ToWide(const std::string& text, std::wstring& out, std::string* reason = nullptr);

bool ParseUrlList(const std::string& text, char separator, std::string& value,
                  std::map<std::string, uint32_t>& items);
