// The library's three exported functions; everything else in the library is
// hidden (hidden visibility and a version script on Linux, the
// module-definition file UiFeatureEffect.def on Windows).
#pragma GCC visibility push(default)
#include "UiFeatureEffect.h"
#pragma GCC visibility pop

#include <cstddef>
#include <new>

#include "EffectAnimation.h"
#include "Transitions.h"

// A host may be built by another compiler: on both 64-bit systems (one
// calling convention each, no packing) the job has this one layout.
static_assert(sizeof(UiEffectJob) == 56 && offsetof(UiEffectJob, width) == 24 &&
                  offsetof(UiEffectJob, pixels) == 32 && offsetof(UiEffectJob, showIn) == 48,
              "UiEffectJob's layout is shared with hosts built elsewhere");

extern "C" {

UiEffectAnimation* GetAnimation(void)
{
    auto* animation = new (std::nothrow) effects::CEffectAnimation();
    return animation != nullptr ? animation->Handle() : nullptr;
}

// A null pointer variable holds nothing to release: 1 with nothing done.
int32_t ReleaseAnimation(UiEffectAnimation** animation)
{
    if (animation == nullptr) {
        return 0;
    }
    effects::CEffectAnimation* object = effects::CEffectAnimation::FromHandle(*animation);
    *animation = nullptr;
    if (object != nullptr) {
        object->Release();
    }
    return 1;
}

const char* GetSurportAnimationType(void) { return effects::SupportedKindNames(); }

}  // extern "C"
