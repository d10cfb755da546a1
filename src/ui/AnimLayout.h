// AnimLayout: the slide area of the download window, a vertical layout that
// brings a new look (background and children) in with a transition drawn by
// the effect library.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/UiEffectCallback.h"
#include "ui/toolkit/Bitmap32.h"
#include "ui/toolkit/VerticalLayoutUI.h"

class IUiEffectManagerImpl;

// An off-screen drawing surface in the way the effect job expects one: it
// always has one bitmap selected, a fresh surface its own 1x1 stock bitmap;
// selecting another bitmap hands back the one it displaced.
struct TMemorySurface {
    TBitmap32 stock{1, 1, 4, std::vector<uint32_t>(1, 0)};
    TBitmap32* pSelected = &stock;

    TBitmap32* Select(TBitmap32* pBitmap)
    {
        TBitmap32* old = pSelected;
        pSelected = pBitmap;
        return old;
    }
};

// Owned by its parent in the layout tree; window thread only, including
// every callback of the library (they come from the frame timer on the window
// loop). While an effect runs the control owns the surface and the bitmap
// whose pixels the library rewrites, and paints that bitmap instead of
// itself; when the effect ends they are freed and it paints as a container.
// Without the library it never animates. The manager must outlive it.
class AnimLayout : public CVerticalLayoutUI, public CUiEffectCallback {
public:
    // Uses the process-wide effect manager (made here on first use).
    AnimLayout();
    // Uses the given manager (tests choose the library).
    explicit AnimLayout(IUiEffectManagerImpl& manager);
    ~AnimLayout() override;

    std::wstring GetClass() const override;
    CControlUI* GetInterface(const std::wstring& sName) override;
    bool SetAttribute(const std::wstring& sName, const std::wstring& sValue) override;
    void DoPaint(IUIRender& render, const RECT& rcPaint) override;

    // Starts a transition to the control as it looks now. False (and the
    // control simply shows its new look) while one runs, without the
    // library, or when the control cannot be rendered.
    bool StartEffect();
    bool IsEffectRunning() const { return m_bRunning; }
    // The pixels of the running effect, or null.
    const TBitmap32* GetEffectBitmap() const { return m_pBitmap.get(); }
    bool HasAnimation() const { return m_pAnimation != nullptr; }

    // The next transition number: 2 to 79 without 25, 77 and 78, from
    // std::rand (never seeded, so each run draws the same sequence).
    static int DrawEffectNumber();

    void OnEffectBegin(uint32_t effect, uint32_t frames) override;
    void OnEffectEnd(int32_t flag, uint32_t effect) override;
    void OnEffectDraw() override;

private:
    // Puts the displaced bitmap back, then frees the bitmap and the surface
    // of an effect.
    void FreeEffectSurface();

    IUiEffectManagerImpl& m_manager;
    UiEffectAnimation* m_pAnimation = nullptr;
    bool m_bRunning = false;
    std::unique_ptr<TMemorySurface> m_pSurface;
    std::unique_ptr<TBitmap32> m_pBitmap;
    TBitmap32* m_pOldBitmap = nullptr;
};
