// Shared pieces of the download-window control tests: a headless window built
// from a layout text with the download window's builder callback, effect
// managers with and without the real library, and a recording paint surface.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/AnimLayout.h"
#include "ui/Download.h"
#include "ui/UiEffectManager.h"
#include "ui/toolkit/UIlib.h"

// The slide area and progress panel as the download window lays them out.
extern const wchar_t* const kSlideLayout;

// Builds the download window's own elements: "AnimLayout" on the given
// effect manager (the test chooses the library), the rest as CDownload does.
class CSlideTestCallback : public IDialogBuilderCallback {
public:
    explicit CSlideTestCallback(IUiEffectManagerImpl& manager) : m_manager(manager) {}
    CControlUI* CreateControl(const wchar_t* pstrClass) override;

private:
    IUiEffectManagerImpl& m_manager;
    CDownload m_download;
};

// A headless window of a layout text. Window thread only; the effect manager
// given must outlive it.
class CSlideTestWindow : public CWindowWnd {
public:
    CSlideTestWindow(std::wstring layout, IUiEffectManagerImpl& manager)
        : m_sLayout(std::move(layout)), m_callback(manager)
    {
    }
    CPaintManagerUI m_pm;
    template <typename T>
    T* Find(const wchar_t* name)
    {
        CControlUI* p = m_pm.FindControl(name);
        return p != nullptr ? dynamic_cast<T*>(p) : nullptr;
    }

protected:
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

private:
    std::wstring m_sLayout;
    CSlideTestCallback m_callback;
};

// Opens a 650x520 window of the layout; null when it cannot be made.
std::unique_ptr<CSlideTestWindow> OpenSlideWindow(const std::wstring& layout, IUiEffectManagerImpl& manager);

// The effect library of the build, or empty when the build has none.
std::wstring EffectLibraryPath();

// A paint surface that records what is drawn on it.
class CRecordingRender : public IUIRender {
public:
    struct TBitmapDraw {
        RECT rcDest;
        int iAlpha;
        const TBitmap32* pBitmap;
        std::vector<uint32_t> pixels;
    };
    std::vector<TBitmapDraw> m_bitmaps;
    int m_nOtherDraws = 0;

    void FillRect(const RECT&, DWORDCOLOR) override { ++m_nOtherDraws; }
    void FillRoundRect(const RECT&, int, DWORDCOLOR) override { ++m_nOtherDraws; }
    void DrawRect(const RECT&, int, DWORDCOLOR) override { ++m_nOtherDraws; }
    void DrawLine(POINT, POINT, int, DWORDCOLOR) override { ++m_nOtherDraws; }
    bool DrawImage(const RECT&, const std::wstring&) override
    {
        ++m_nOtherDraws;
        return true;
    }
    void DrawBitmap(const RECT& rcDest, const TBitmap32& bitmap, int iAlpha) override
    {
        m_bitmaps.push_back(TBitmapDraw{rcDest, iAlpha, &bitmap, bitmap.pixels});
    }
    void DrawText(const RECT&, const std::vector<TTextRun>&, UINT) override { ++m_nOtherDraws; }
    SIZE MeasureText(const std::vector<TTextRun>&, int) override { return SIZE{}; }
    void DrawFocusRect(const RECT&) override { ++m_nOtherDraws; }
    void PushClip(const RECT&) override {}
    void PopClip() override {}
};
