// The user's language on Windows: the ISO 639 name of the user's default
// locale.
#include "platform/Locale.h"

#include "platform/SystemHeaders.h"

namespace platform {

std::string GetUserLanguageCode()
{
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    if (::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SISO639LANGNAME, name, LOCALE_NAME_MAX_LENGTH) ==
        0) {
        return std::string();
    }
    // ISO 639 codes have two or three letters; anything else names none.
    std::string code;
    for (const wchar_t* p = name; *p != L'\0'; ++p) {
        const wchar_t c = *p;
        if (c >= L'a' && c <= L'z') {
            code += static_cast<char>(c);
        } else if (c >= L'A' && c <= L'Z') {
            code += static_cast<char>(c - L'A' + L'a');
        } else {
            return std::string();
        }
    }
    return code.size() >= 2 && code.size() <= 3 ? code : std::string();
}

}  // namespace platform
