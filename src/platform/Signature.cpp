// The signing key compiled into the build, the same on every system (its
// meaning differs: see Signature.h).
#include "platform/Signature.h"

#include "BuildSettings.h"

namespace platform {

const std::string& GetBuildSigningKey()
{
    static const std::string key = TARNWICK_SIGNING_KEY_PEM;
    return key;
}

}  // namespace platform
