/* The interface of the slide-effect library (libUiFeatureEffect.so,
   UiFeatureEffect.dll on Windows): its three exported functions, the
   animation object they hand out, the effect job and the callback through
   which the library reaches the control it animates. Plain C so that the
   library and its users need not share a compiler. */
#ifndef UI_FEATURE_EFFECT_H
#define UI_FEATURE_EFFECT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One transition. The pixels hold the new picture only (0xAARRGGBB with
   premultiplied alpha, top-down rows of width * 4 bytes); while the effect
   runs the library rewrites them frame by frame, so that the picture comes in
   over whatever the host paints beneath it, and the last frame is the picture
   again, unchanged. The pixels belong to the host and must stay valid until
   the effect has ended or the animation was cleared. */
typedef struct UiEffectJob {
    uintptr_t key;     /* the animated control's own address; names the job */
    uintptr_t bitmap;  /* the host's bitmap; opaque to the library */
    uintptr_t surface; /* the host's drawing surface; opaque to the library */
    uint32_t width;
    uint32_t height;
    uint32_t* pixels;
    uint32_t effect;   /* effect number, 2 to 79 */
    uint32_t duration; /* length in units of 10 ms: 50 is half a second */
    uint32_t showIn;   /* 1: the picture is animated in (appears) */
} UiEffectJob;

typedef struct UiEffectCallback UiEffectCallback;

/* Implemented by the host (the animated control). The library calls every
   slot on the thread that called run, from inside that call or from the frame
   timer's tick, never from a thread of its own. */
typedef struct UiEffectCallbackVtbl {
    /* The effect starts: its number and its number of frames. */
    void (*OnEffectBegin)(UiEffectCallback* self, uint32_t effect, uint32_t frames);
    /* The effect is over (finished non-zero); the pixels hold the picture. */
    void (*OnEffectEnd)(UiEffectCallback* self, int32_t finished, uint32_t effect);
    /* A new frame is in the pixels: repaint now. */
    void (*OnEffectDraw)(UiEffectCallback* self);
    /* The library's clock: the host calls tick(context) on the same thread
       every intervalMs milliseconds until KillFrameTimer. Non-zero when armed.
       A second call replaces the first timer. */
    int32_t (*SetFrameTimer)(UiEffectCallback* self, uint32_t intervalMs, void (*tick)(void* context),
                             void* context);
    void (*KillFrameTimer)(UiEffectCallback* self);
} UiEffectCallbackVtbl;

struct UiEffectCallback {
    const UiEffectCallbackVtbl* vtbl;
};

typedef struct UiEffectAnimation UiEffectAnimation;

/* The animation object; all slots on the host's window thread. */
typedef struct UiEffectAnimationVtbl {
    /* Adds a job (copied; a job with the same key replaces the older one).
       Non-zero when accepted. */
    int32_t (*AppendAnimation)(UiEffectAnimation* self, const UiEffectJob* job);
    /* Not used; returns 0. */
    int32_t (*Reserved)(UiEffectAnimation* self);
    /* Drops every job and ends a running effect at once: the frame timer is
       killed and no callback follows. */
    void (*ClearAllAnimation)(UiEffectAnimation* self);
    /* Runs the added jobs through callback (flags 0). The callback must stay
       valid until OnEffectEnd or ClearAllAnimation. Non-zero when started. */
    int32_t (*Animation)(UiEffectAnimation* self, UiEffectCallback* callback, uint32_t flags);
} UiEffectAnimationVtbl;

struct UiEffectAnimation {
    const UiEffectAnimationVtbl* vtbl;
};

/* Exported functions, looked up by these names. */
#define UI_EFFECT_GET_ANIMATION "GetAnimation"
#define UI_EFFECT_RELEASE_ANIMATION "ReleaseAnimation"
#define UI_EFFECT_SUPPORTED_TYPES "GetSurportAnimationType"

/* A new animation object, or null. */
typedef UiEffectAnimation* (*FnGetAnimation)(void);
/* Releases *animation (clearing it first) and sets *animation to null;
   returns 1, or 0 for a null argument. */
typedef int32_t (*FnReleaseAnimation)(UiEffectAnimation** animation);
/* The kinds of transition the library draws, as a comma-separated list. */
typedef const char* (*FnGetSurportAnimationType)(void);

UiEffectAnimation* GetAnimation(void);
int32_t ReleaseAnimation(UiEffectAnimation** animation);
const char* GetSurportAnimationType(void);

/* Base name of the library next to the executable. Its file takes the
   system's usual form for a shared library of that name: libUiFeatureEffect.so
   on Linux, UiFeatureEffect.dll on Windows. */
#define UI_EFFECT_LIBRARY_BASE_NAME "UiFeatureEffect"

#ifdef __cplusplus
}
#endif

#endif
