// The edit box in a headless window: selection by keys and by mouse, the
// clipboard commands and the drawn selection.
#include <gtest/gtest.h>

#include "ToolkitTestSupport.h"
#include "ui/toolkit/headless/HeadlessBackend.h"
#include "ui/toolkit/headless/HeadlessInput.h"

namespace {

class EditTest : public CTestWindowFixture {
protected:
    void SetUp() override
    {
        OpenWindow(L"keys.xml");
        if (HasFatalFailure()) return;
        m_edit = m_wnd->Find<CEditUI>(L"edit");
        ASSERT_NE(m_edit, nullptr);
        m_wnd->m_pm.SetFocus(m_edit);
        m_wnd->m_log.clear();
    }
    void Key(UINT vk, UINT mods = 0) { CHeadlessInput::PressKey(*m_wnd, vk, mods); }
    std::pair<int, int> Sel() const
    {
        int a = 0, b = 0;
        m_edit->GetSel(a, b);
        return {a, b};
    }
    // The window x coordinate of the caret position before character n.
    int XOf(int n)
    {
        m_edit->SetCaret(n);
        TBitmap32 bmp;
        CRenderEngine::RenderWindow(&m_wnd->m_pm, bmp);  // places the caret
        return m_edit->GetCaretRect().left;
    }

    CEditUI* m_edit = nullptr;
};

}  // namespace

TEST_F(EditTest, KeysMoveTheCaretAndExtendTheSelection)
{
    struct TKey {
        UINT vk;
        UINT mods;
    };
    struct TCase {
        const char* what;
        std::vector<TKey> keys;
        int selStart, selEnd, caret;
    };
    // "hello world", caret at the end (11) at the start of every case.
    const TCase cases[] = {
        {"shift+left twice", {{VK_LEFT, MK_SHIFT}, {VK_LEFT, MK_SHIFT}}, 9, 11, 9},
        {"shift+home", {{VK_HOME, MK_SHIFT}}, 0, 11, 0},
        {"home, shift+right x3",
         {{VK_HOME, 0}, {VK_RIGHT, MK_SHIFT}, {VK_RIGHT, MK_SHIFT}, {VK_RIGHT, MK_SHIFT}},
         0,
         3,
         3},
        {"home, shift+end", {{VK_HOME, 0}, {VK_END, MK_SHIFT}}, 0, 11, 11},
        {"ctrl+a", {{'A', MK_CONTROL}}, 0, 11, 11},
        {"selection, left collapses to its start", {{VK_HOME, MK_SHIFT}, {VK_LEFT, 0}}, 0, 0, 0},
        {"selection, right collapses to its end",
         {{VK_LEFT, MK_SHIFT}, {VK_LEFT, MK_SHIFT}, {VK_RIGHT, 0}},
         11,
         11,
         11},
        {"shift+left past the start stops", {{VK_HOME, 0}, {VK_LEFT, MK_SHIFT}}, 0, 0, 0},
    };
    for (const TCase& c : cases) {
        m_edit->SetText(L"hello world");
        for (const TKey& k : c.keys) Key(k.vk, k.mods);
        EXPECT_EQ(Sel(), std::make_pair(c.selStart, c.selEnd)) << c.what;
        EXPECT_EQ(m_edit->GetCaret(), c.caret) << c.what;
        EXPECT_EQ(m_edit->GetText(), L"hello world") << c.what;
    }
}

TEST_F(EditTest, TypingAndDeletingReplaceTheSelection)
{
    Key(VK_LEFT, MK_SHIFT);
    Key(VK_LEFT, MK_SHIFT);
    Key(VK_LEFT, MK_SHIFT);
    Key(VK_LEFT, MK_SHIFT);
    Key(VK_LEFT, MK_SHIFT);
    EXPECT_EQ(m_edit->GetSelText(), L"world");
    CHeadlessInput::TypeText(*m_wnd, L"there");
    EXPECT_EQ(m_edit->GetText(), L"hello there");
    Key(VK_HOME, 0);
    Key(VK_RIGHT, MK_SHIFT);
    Key(VK_DELETE);
    EXPECT_EQ(m_edit->GetText(), L"ello there");
    Key(VK_END, MK_SHIFT);
    Key(VK_BACK);
    EXPECT_EQ(m_edit->GetText(), L"");
    EXPECT_EQ(m_wnd->m_log,
              (std::vector<std::string>{"textchanged:edit", "textchanged:edit", "textchanged:edit",
                                        "textchanged:edit", "textchanged:edit", "textchanged:edit",
                                        "textchanged:edit"}));

    // The typing limit counts the selection as freed room.
    m_edit->SetText(L"12345");
    m_edit->SetMaxChar(5);
    Key(VK_LEFT, MK_SHIFT);
    Key(VK_LEFT, MK_SHIFT);
    CHeadlessInput::TypeText(*m_wnd, L"abc");
    EXPECT_EQ(m_edit->GetText(), L"123ab");
}

TEST_F(EditTest, ClipboardCopyCutAndPaste)
{
    CHeadlessBackend* backend = CHeadlessBackend::Current();
    ASSERT_NE(backend, nullptr);
    backend->SetClipboardText(L"");
    // Copy leaves the text alone; cut removes the selection.
    Key(VK_HOME, 0);
    Key(VK_END, MK_SHIFT);
    Key('C', MK_CONTROL);
    EXPECT_EQ(backend->GetClipboardText(), L"hello world");
    EXPECT_EQ(m_edit->GetText(), L"hello world");
    Key(VK_HOME, 0);
    for (int i = 0; i < 6; ++i) Key(VK_RIGHT, MK_SHIFT);
    Key('X', MK_CONTROL);
    EXPECT_EQ(backend->GetClipboardText(), L"hello ");
    EXPECT_EQ(m_edit->GetText(), L"world");
    // Paste replaces the selection; control characters are dropped.
    Key(VK_END, 0);
    Key('V', MK_CONTROL);
    EXPECT_EQ(m_edit->GetText(), L"worldhello ");
    Key('A', MK_CONTROL);
    backend->SetClipboardText(L"/opt/\tproduct\n");
    Key('V', MK_CONTROL);
    EXPECT_EQ(m_edit->GetText(), L"/opt/product");
    // Without Ctrl the letter keys do nothing (their text comes as characters).
    Key('A', 0);
    EXPECT_EQ(Sel(), std::make_pair(12, 12));

    // A read-only box copies but neither cuts nor pastes; a password box gives nothing away.
    m_edit->SetReadOnly(true);
    Key('A', MK_CONTROL);
    Key('C', MK_CONTROL);
    EXPECT_EQ(backend->GetClipboardText(), L"/opt/product");
    backend->SetClipboardText(L"other");
    Key('X', MK_CONTROL);
    Key('V', MK_CONTROL);
    EXPECT_EQ(m_edit->GetText(), L"/opt/product");
    EXPECT_EQ(backend->GetClipboardText(), L"other");
    m_edit->SetReadOnly(false);
    m_edit->SetPasswordMode(true);
    m_edit->SetText(L"secret");
    Key('A', MK_CONTROL);
    Key('C', MK_CONTROL);
    Key('X', MK_CONTROL);
    EXPECT_EQ(backend->GetClipboardText(), L"other");
    EXPECT_EQ(m_edit->GetText(), L"secret");
}

TEST_F(EditTest, MouseClickPlacesTheCaretAndADragSelects)
{
    int x2 = XOf(2), x7 = XOf(7);
    ASSERT_LT(x2, x7);
    // A click between two characters puts the caret there.
    CHeadlessInput::Click(*m_wnd, POINT{x2 + 1, 15});
    EXPECT_EQ(m_edit->GetCaret(), 2);
    EXPECT_EQ(Sel(), std::make_pair(2, 2));
    // A drag selects from the press to the release.
    CHeadlessInput::Drag(*m_wnd, POINT{x7, 15}, POINT{x2, 15});
    EXPECT_EQ(Sel(), std::make_pair(2, 7));
    EXPECT_EQ(m_edit->GetSelText(), L"llo w");
    EXPECT_EQ(m_edit->GetCaret(), 2);
    // Moving without the button held changes nothing.
    CHeadlessInput::MoveMouse(*m_wnd, POINT{x7 + 20, 15});
    EXPECT_EQ(Sel(), std::make_pair(2, 7));
}

TEST_F(EditTest, SelectionIsDrawnHighlightedWhileFocused)
{
    auto highlighted = [this]() {
        TBitmap32 bmp;
        EXPECT_TRUE(CRenderEngine::RenderControl(m_edit, bmp));
        int n = 0;
        for (uint32_t px : bmp.pixels) n += px == 0xFF3399FFu;
        return n;
    };
    EXPECT_EQ(highlighted(), 0);
    Key('A', MK_CONTROL);
    int all = highlighted();
    EXPECT_GT(all, 200);
    Key(VK_HOME, 0);
    Key(VK_RIGHT, MK_SHIFT);
    int one = highlighted();
    EXPECT_GT(one, 0);
    EXPECT_LT(one, all / 4);
    // The selection stays but is not shown without the focus.
    Key('A', MK_CONTROL);
    m_wnd->m_pm.SetFocus(nullptr);
    EXPECT_EQ(highlighted(), 0);
    EXPECT_EQ(m_edit->GetSelText(), L"hello world");
}
