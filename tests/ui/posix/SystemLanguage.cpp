// The system language of a POSIX system comes from the environment (LANG,
// with LC_ALL and LC_MESSAGES unset by CUiTest).
#include "SystemFacts.h"
#include "UiTestSupport.h"

bool UseSystemLanguage(CUiTest& env, const char* posixLocale)
{
    env.SetEnv("LANG", posixLocale);
    return true;
}

const char* SystemLanguageLimit() { return "LANG sets it"; }
