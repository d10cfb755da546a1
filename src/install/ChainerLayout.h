// Byte layout of the chainer section shared by the installer and a chained
// setup, with the result codes it carries. Both sides include this file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ResultCodes.h"

namespace ChainerSample {

// 32 bits on every system (a LONG on Windows); S_OK, E_PENDING and E_FAIL
// come with it.
using ::HRESULT;
static_assert(sizeof(HRESULT) == 4, "the section holds 32-bit results");

constexpr size_t kSectionSize = 0x10000;
constexpr size_t kTextChars = 260;  // UTF-16 characters of each text field

// Offsets in bytes from the start of the section.
constexpr size_t kOffDownloadFinished = 0;    // uint8, setup
constexpr size_t kOffInstallFinished = 1;     // uint8, setup
constexpr size_t kOffDownloadAbort = 2;       // uint8, installer
constexpr size_t kOffInstallAbort = 3;        // uint8, installer
constexpr size_t kOffDownloadResult = 4;      // int32, setup
constexpr size_t kOffInstallResult = 8;       // int32, setup
constexpr size_t kOffInternalError = 12;      // int32, setup
constexpr size_t kOffCurrentItem = 16;        // 260 x UTF-16, setup
constexpr size_t kOffDownloadProgress = 536;  // uint8 0..255, setup
constexpr size_t kOffInstallProgress = 537;   // uint8 0..255, setup
constexpr size_t kOffEventName = 538;         // 260 x UTF-16, installer
constexpr size_t kOffVersion = 1058;          // uint8, installer
constexpr size_t kOffMessageCode = 1060;      // uint32, setup; cleared on answer
constexpr size_t kOffMessageAnswer = 1064;    // uint32, installer
constexpr size_t kOffMessageLength = 1068;    // uint32, setup
constexpr size_t kOffMessageData = 1072;      // bytes, setup

// The question whose answer decides how the setup goes on.
constexpr uint32_t kMessageQuestion = 0x01070001;
constexpr uint32_t kAnswerYes = 6;
constexpr uint32_t kAnswerNo = 7;
constexpr uint32_t kAnswerRetry = 4;

// Names of the companion objects, after the event name.
constexpr wchar_t kAnswerEventSuffix[] = L"_send";
constexpr wchar_t kMutexSuffix[] = L"_mutex";

}  // namespace ChainerSample
