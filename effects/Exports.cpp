// The library's three exported functions; everything else in the library is
// hidden (the build sets hidden visibility).
#pragma GCC visibility push(default)
#include "UiFeatureEffect.h"
#pragma GCC visibility pop

#include <new>

#include "EffectAnimation.h"
#include "Transitions.h"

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
