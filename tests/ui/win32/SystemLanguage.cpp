// The system language on Windows is that of the user's default locale: a
// test can only check whether it is the one it wants.
#include <string>

#include "SystemFacts.h"
#include "platform/Locale.h"

bool UseSystemLanguage(CUiTest&, const char* posixLocale)
{
    const std::string locale(posixLocale);
    return locale.substr(0, locale.find('_')) == platform::GetUserLanguageCode();
}

const char* SystemLanguageLimit()
{
    return "the user's default locale decides it, which a test cannot change for its own process";
}
