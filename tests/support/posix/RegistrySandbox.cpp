// The registry sandbox on Linux: the platform layer's hive files in a folder
// of the sandbox.
#include "support/RegistrySandbox.h"

#include "platform/Registry.h"
#include "platform/TextCodec.h"
#include "support/TempDir.h"

struct CRegistrySandbox::_tagState {
    CTempDir dir{"tarnwick-registry"};
};

CRegistrySandbox::CRegistrySandbox() : m_pState(std::make_unique<_tagState>())
{
    if (IsReady()) platform::CRegistryStore::SetFolder(platform::detail::FromNative(m_pState->dir.Path()));
}

CRegistrySandbox::~CRegistrySandbox()
{
    if (IsReady()) platform::CRegistryStore::SetFolder(L"");
}

bool CRegistrySandbox::IsReady() const { return !m_pState->dir.Path().empty(); }
