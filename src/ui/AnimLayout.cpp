// AnimLayout: the effect job from a rendering of the control, the frames
// painted over its rectangle and the end of a transition.
#include "ui/AnimLayout.h"

#include <cstdlib>

#include "ui/UiEffectManager.h"
#include "ui/toolkit/PaintManagerUI.h"
#include "ui/toolkit/RenderEngine.h"
#include "ui/toolkit/WindowWnd.h"

namespace {

// Half a second, in the library's units of 10 ms.
constexpr uint32_t kEffectDuration = 50;
constexpr uint32_t kShowIn = 1;

}  // namespace

AnimLayout::AnimLayout() : AnimLayout(IUiEffectManagerImpl::Instance()) {}

AnimLayout::AnimLayout(IUiEffectManagerImpl& manager) : m_manager(manager)
{
    // Without a loaded library m_pAnimation stays null, so StartEffect always returns false.
    if (m_manager.IsLoaded()) m_pAnimation = m_manager.GetAnimation();
}

AnimLayout::~AnimLayout()
{
    if (m_pAnimation != nullptr) {
        // Ends a running effect at once: no callback follows.
        m_pAnimation->vtbl->ClearAllAnimation(m_pAnimation);
        m_manager.ReleaseAnimation(&m_pAnimation);
        m_pAnimation = nullptr;
    }
    KillFrameTimer();
    FreeEffectSurface();
}

std::wstring AnimLayout::GetClass() const { return L"AnimLayoutUI"; }

CControlUI* AnimLayout::GetInterface(const std::wstring& sName)
{
    if (sName == L"AnimLayout") return this;
    return CVerticalLayoutUI::GetInterface(sName);
}

bool AnimLayout::SetAttribute(const std::wstring& sName, const std::wstring& sValue)
{
    return CVerticalLayoutUI::SetAttribute(sName, sValue);
}

void AnimLayout::DoPaint(IUIRender& render, const RECT& rcPaint)
{
    // With no effect running, or no bitmap yet, the control paints as an ordinary container.
    if (!m_bRunning || !m_pBitmap) {
        CVerticalLayoutUI::DoPaint(render, rcPaint);
        return;
    }
    RECT rc;
    if (!IntersectRect(rc, rcPaint, m_rcItem)) return;
    render.PushClip(rc);
    // The whole frame is drawn over m_rcItem, and the clip limits it to the part that needs
    // painting.
    render.DrawBitmap(m_rcItem, *m_pBitmap, 255);
    render.PopClip();
}

int AnimLayout::DrawEffectNumber()
{
    int effect = 0;
    do {
        // rand() % 78 is 0 to 77, so effect is 2 to 79; any excluded value is drawn again.
        effect = std::rand() % 78 + 2;
    } while (effect == 25 || effect == 77 || effect == 78);
    return effect;
}

bool AnimLayout::StartEffect()
{
    if (m_bRunning || m_pAnimation == nullptr) return false;
    m_pSurface = std::make_unique<TMemorySurface>();
    auto bitmap = std::make_unique<TBitmap32>();
    if (!CRenderEngine::RenderControl(this, *bitmap, CRenderEngine::GetWindowScale())) {
        // On failure the new surface is dropped, and the bitmap goes with its local owner, so the
        // control stays as it was.
        m_pSurface.reset();
        return false;
    }
    m_pBitmap = std::move(bitmap);
    // The displaced stock bitmap is kept so that FreeEffectSurface can select it back.
    m_pOldBitmap = m_pSurface->Select(m_pBitmap.get());

    UiEffectJob job{};
    job.key = reinterpret_cast<uintptr_t>(this);
    job.bitmap = reinterpret_cast<uintptr_t>(m_pBitmap.get());
    job.surface = reinterpret_cast<uintptr_t>(m_pSurface.get());
    job.width = static_cast<uint32_t>(m_pBitmap->iWidth);
    job.height = static_cast<uint32_t>(m_pBitmap->iHeight);
    job.pixels = m_pBitmap->pixels.data();
    job.effect = static_cast<uint32_t>(DrawEffectNumber());
    job.duration = kEffectDuration;
    job.showIn = kShowIn;
    m_pAnimation->vtbl->AppendAnimation(m_pAnimation, &job);

    // Set before Animation, so any paint that follows already draws the bitmap.
    m_bRunning = true;
    m_pAnimation->vtbl->Animation(m_pAnimation, GetEffectCallback(), 0);
    return true;
}

void AnimLayout::OnEffectBegin(uint32_t, uint32_t) {}

void AnimLayout::OnEffectDraw()
{
    Invalidate();
    if (m_pManager == nullptr) return;
    // Invalidate alone only queues a repaint; UpdateWindow paints the frame at once.
    if (CWindowWnd* wnd = CWindowWnd::FromHandle(m_pManager->GetPaintWindow())) wnd->UpdateWindow();
}

void AnimLayout::OnEffectEnd(int32_t flag, uint32_t)
{
    // Only a nonzero flag ends the effect; with 0 the bitmap keeps being painted.
    if (flag == 0) return;
    m_bRunning = false;
    FreeEffectSurface();
    Invalidate();
}

void AnimLayout::FreeEffectSurface()
{
    // The displaced bitmap goes back into the surface before both are freed.
    if (m_pSurface) m_pSurface->Select(m_pOldBitmap);
    m_pOldBitmap = nullptr;
    m_pBitmap.reset();
    m_pSurface.reset();
}
