// What the window tests need from the system itself, kept apart from the
// toolkit's headers (whose Windows-like types clash with the system's):
// the preset programs folder and a recorded installation.
#pragma once

#include <string>

// The folder the installer should preset as this user's programs folder,
// computed the system's own way (posix/, win32/); no trailing separator.
// testFolder is CUiTest's folder, whose "home" is the profile.
std::wstring ExpectedProgramsFolder(const std::string& testFolder);

class CUiTest;

// Makes the system language the installer reads (platform::GetUserLanguageCode)
// that of posixLocale ("ja_JP.UTF-8") for the rest of env's test. POSIX sets
// LANG; Windows takes it from the user's default locale, which a test cannot
// change for its own process: there it is true only when the system speaks
// that language already. False: the test should skip.
bool UseSystemLanguage(CUiTest& env, const char* posixLocale);
// Why UseSystemLanguage can fail on this system (for the skip message).
const char* SystemLanguageLimit();

// Records an installation of the product at folder in the registry.
void RecordTestInstallation(const std::wstring& folder);
