// The user's interface language as an ISO 639 code.
#pragma once

#include <string>

namespace platform {

// The language part of the user's message locale: the first non-empty of
// LC_ALL, LC_MESSAGES and LANG decides (as setlocale does), e.g.
// "de_DE.UTF-8" -> "de", "pt_BR" -> "pt", "sr@latin" -> "sr". Lower case.
// Empty when that variable names no language ("C", "POSIX", "C.UTF-8", or
// text that is not two or three letters) or when none is set.
// On Windows the language of the user's default locale
// (LOCALE_SISO639LANGNAME), under the same rules.
std::string GetUserLanguageCode();

}  // namespace platform
