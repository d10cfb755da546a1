// The user's message language from the locale environment variables.
#include "platform/Locale.h"

#include <cstdlib>

namespace platform {

std::string GetUserLanguageCode()
{
    const char* value = nullptr;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* text = std::getenv(variable);
        if (text != nullptr && text[0] != '\0') {
            value = text;
            break;
        }
    }
    if (value == nullptr) {
        return std::string();
    }
    // language[_territory][.codeset][@modifier]
    std::string code;
    for (const char* p = value; *p != '\0' && *p != '_' && *p != '.' && *p != '@'; ++p) {
        const char c = *p;
        if (c >= 'a' && c <= 'z') {
            code += c;
        } else if (c >= 'A' && c <= 'Z') {
            code += static_cast<char>(c - 'A' + 'a');
        } else {
            return std::string();
        }
    }
    // "C" and "POSIX" name no language; ISO 639 codes have two or three letters.
    if (code.size() < 2 || code.size() > 3) {
        return std::string();
    }
    return code;
}

}  // namespace platform
