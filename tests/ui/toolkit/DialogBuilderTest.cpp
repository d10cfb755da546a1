// Layout building: every control kind, names, classes, interfaces, defaults,
// fonts, the builder callback and bad layouts.
#include <gtest/gtest.h>

#include <memory>

#include "ToolkitTestSupport.h"

namespace {

// A vertical layout that reports its own class name and answers one extra interface, "AnimLayout",
// with itself; every other interface name goes to the base, so the callback test can check that a
// control built by the callback still answers "VerticalLayout".
class CSlideLayout : public CVerticalLayoutUI {
public:
    std::wstring GetClass() const override { return L"AnimLayoutUI"; }
    CControlUI* GetInterface(const std::wstring& sName) override
    {
        return sName == L"AnimLayout" ? this : CVerticalLayoutUI::GetInterface(sName);
    }
};

// Records each class name the builder asks about, in order, and builds a control only for
// "AnimLayout"; returning null for anything else, such as "Gizmo", leaves that element to the
// builder's own handling.
class CCallback : public IDialogBuilderCallback {
public:
    std::vector<std::wstring> asked;
    CControlUI* CreateControl(const wchar_t* pstrClass) override
    {
        asked.push_back(pstrClass);
        if (std::wstring(pstrClass) == L"AnimLayout") return new CSlideLayout;
        return nullptr;
    }
};

}  // namespace

// The tree is attached to the paint manager before any lookup by name, and a clean layout must
// build with no warnings at all.
TEST(DialogBuilder, BuildsEveryControlKindWithClassesAndInterfaces)
{
    CPaintManagerUI pm;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(L"all.xml", nullptr, nullptr, &pm);
    ASSERT_NE(root, nullptr) << Narrow(builder.GetLastError());
    EXPECT_EQ(builder.GetWarningCount(), 0);
    ASSERT_TRUE(pm.AttachDialog(root));

    // Each named control must report this class name, answer this interface name with its own
    // pointer and answer an unknown interface name with null.
    struct {
        const wchar_t* name;
        const wchar_t* cls;
        const wchar_t* iface;
    } cases[] = {
        {L"root", L"VerticalLayoutUI", L"VerticalLayout"},
        {L"titlebar", L"HorizontalLayoutUI", L"HorizontalLayout"},
        {L"title", L"LabelUI", L"Label"},
        {L"body", L"ContainerUI", L"Container"},
        {L"text1", L"TextUI", L"Text"},
        {L"okbtn", L"ButtonUI", L"Button"},
        {L"opt1", L"OptionUI", L"Option"},
        {L"chk", L"CheckBoxUI", L"CheckBox"},
        {L"edit", L"EditUI", L"Edit"},
        {L"combo", L"ComboUI", L"Combo"},
        {L"progress", L"ProgressUI", L"Progress"},
        {L"redbox", L"ControlUI", L"Control"},
    };
    for (const auto& c : cases) {
        CControlUI* p = pm.FindControl(c.name);
        ASSERT_NE(p, nullptr) << Narrow(c.name);
        EXPECT_EQ(p->GetClass(), c.cls) << Narrow(c.name);
        EXPECT_EQ(p->GetInterface(c.iface), p) << Narrow(c.name);
        EXPECT_EQ(p->GetInterface(L"NoSuchInterface"), nullptr) << Narrow(c.name);
    }
    // Derived kinds answer their bases' interfaces as well.
    EXPECT_NE(pm.FindControl(L"chk")->GetInterface(L"Option"), nullptr);
    EXPECT_NE(pm.FindControl(L"chk")->GetInterface(L"Button"), nullptr);
    // Interfaces follow the class chain only upwards: a plain button is not a check box.
    EXPECT_EQ(pm.FindControl(L"okbtn")->GetInterface(L"CheckBox"), nullptr);

    // Parent links and container access.
    CControlUI* body = pm.FindControl(L"body");
    EXPECT_EQ(body->GetParent(), root);
    auto* box = static_cast<CContainerUI*>(body->GetInterface(L"Container"));
    // The body holds ten children, so valid indexes run from 0 to 9; both 10 and -1 give null
    // rather than a stray item.
    EXPECT_EQ(box->GetCount(), 10);
    EXPECT_EQ(box->GetItemAt(0), pm.FindControl(L"redbox"));
    EXPECT_EQ(box->GetItemAt(10), nullptr);
    EXPECT_EQ(box->GetItemAt(-1), nullptr);

    // Attributes as the layout gives them.
    EXPECT_EQ(pm.FindControl(L"title")->GetUserData(), L"Title key");
    EXPECT_EQ(pm.FindControl(L"title")->GetText(), L"Title");
    EXPECT_FALSE(pm.FindControl(L"hidden")->IsVisible());
    EXPECT_EQ(pm.FindControl(L"root")->GetBkImage(), L"file='bg.png'");
    EXPECT_EQ(static_cast<CProgressUI*>(pm.FindControl(L"progress"))->GetValue(), 25);
    EXPECT_TRUE(static_cast<CCheckBoxUI*>(pm.FindControl(L"chk"))->GetCheck());
    EXPECT_TRUE(static_cast<COptionUI*>(pm.FindControl(L"opt1"))->IsSelected());
    auto* combo = static_cast<CComboUI*>(pm.FindControl(L"combo"));
    ASSERT_EQ(combo->GetCount(), 3);
    // The escape is the wide form of the character the file stores as UTF-8, so this checks that
    // the file's bytes are decoded rather than widened one by one.
    EXPECT_EQ(combo->GetItemAt(2)->GetText(), L"Fran\u00e7ais");  // UTF-8 in the file
    EXPECT_EQ(combo->GetItemAt(1)->GetUserData(), L"de");
    EXPECT_NE(combo->GetItemAt(0)->GetInterface(L"ListLabelElement"), nullptr);
    // Items are given, but none is chosen, so the selection stays at -1.
    EXPECT_EQ(combo->GetCurSel(), -1);

    // Window attributes, fonts and defaults reach the paint manager.
    EXPECT_EQ(pm.GetInitSize().cx, 300);
    EXPECT_EQ(pm.GetCaptionRect().bottom, 30);
    EXPECT_EQ(pm.GetRoundCorner().cx, 6);
    // Font id 2 is the size-20, bold, underlined font; id 1 is checked only for not being bold.
    EXPECT_EQ(pm.GetFontInfo(2).iSize, 20);
    EXPECT_TRUE(pm.GetFontInfo(2).bBold);
    EXPECT_TRUE(pm.GetFontInfo(2).bUnderline);
    EXPECT_FALSE(pm.GetFontInfo(1).bBold);
    auto* ok = static_cast<CButtonUI*>(pm.FindControl(L"okbtn"));
    EXPECT_EQ(ok->GetTextColor(), 0xFFFFFFFFu);  // from <Default name="Button">
    EXPECT_EQ(ok->GetFont(), 1);
    auto* label = static_cast<CLabelUI*>(pm.FindControl(L"title"));
    EXPECT_EQ(label->GetTextColor(), 0xFFFFFFFFu);
    // The label carries font 2, so a font named on the control itself shows here, while the
    // button's font 1 sits beside the colour its Default element gives.
    EXPECT_EQ(label->GetFont(), 2);
}

// With no paint manager passed, nothing else holds the root, so the test owns it through a
// unique_ptr.
TEST(DialogBuilder, LayoutTextAndSubLayoutsWithoutManager)
{
    CDialogBuilder builder;
    std::unique_ptr<CControlUI> row(builder.Create(L"sub.xml"));
    ASSERT_NE(row, nullptr) << Narrow(builder.GetLastError());
    auto* box = static_cast<CContainerUI*>(row->GetInterface(L"Container"));
    ASSERT_EQ(box->GetCount(), 3);
    EXPECT_EQ(box->GetItemAt(0)->GetText(), L"Downloading...");
    auto* inner = static_cast<CContainerUI*>(box->GetItemAt(1)->GetInterface(L"Container"));
    ASSERT_NE(inner, nullptr);
    EXPECT_NE(inner->GetItemAt(0)->GetInterface(L"Progress"), nullptr);

    // Markup can be passed in place of a file name, and its single element becomes the root.
    std::unique_ptr<CControlUI> fromText(builder.Create(L"<Button name=\"x\" text=\"t\"/>"));
    ASSERT_NE(fromText, nullptr);
    EXPECT_EQ(fromText->GetName(), L"x");
}

// Each case gets a fresh manager and builder so that no error or resource from an earlier case
// carries over; every case must return null and leave a non-empty error message.
TEST(DialogBuilder, BadLayoutsFailCleanly)
{
    struct {
        const wchar_t* xml;
        const char* why;
    } cases[] = {
        {L"no-such-layout.xml", "missing file"},
        {L"broken.xml", "broken XML"},
        {L"", "no name"},
        {L"<Window size=\"10,10\"></Window>", "no control"},
        {L"<Window><Font id=\"1\"/><Default name=\"Button\" value=\"\"/></Window>", "only resources"},
        {L"<Gizmo/>", "unknown root without callback"},
    };
    for (const auto& c : cases) {
        CPaintManagerUI pm;
        CDialogBuilder builder;
        EXPECT_EQ(builder.Create(c.xml, nullptr, nullptr, &pm), nullptr) << c.why;
        EXPECT_FALSE(builder.GetLastError().empty()) << c.why;
    }
}

// Bad attributes, such as the unparsable width that leaves the fixed width at 0, and unknown
// elements each count one warning; an unknown element is dropped together with its children
// ("insidegizmo"), while later siblings ("after") are still built.
TEST(DialogBuilder, UnknownAttributesAndElementsAreSkipped)
{
    CPaintManagerUI pm;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(L"unknown.xml", nullptr, nullptr, &pm);
    ASSERT_NE(root, nullptr);
    pm.AttachDialog(root);
    // frobnicate, sparkle, width=notanumber, <Gizmo>, <AnimLayout> without a callback.
    EXPECT_EQ(builder.GetWarningCount(), 5);
    EXPECT_NE(pm.FindControl(L"b1"), nullptr);
    EXPECT_EQ(pm.FindControl(L"b1")->GetFixedWidth(), 0);
    EXPECT_EQ(pm.FindControl(L"g"), nullptr);
    EXPECT_EQ(pm.FindControl(L"insidegizmo"), nullptr);
    EXPECT_EQ(pm.FindControl(L"anim"), nullptr);
    EXPECT_NE(pm.FindControl(L"after"), nullptr);
}

// The same layout with a callback: it is asked in document order, "Gizmo" stays dropped because
// the callback returns null for it, and the layout made for "AnimLayout" still gets the file's
// attributes, including a background image whose file does not exist.
TEST(DialogBuilder, CallbackCreatesUnknownElements)
{
    CPaintManagerUI pm;
    CCallback cb;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(L"unknown.xml", nullptr, &cb, &pm);
    ASSERT_NE(root, nullptr);
    pm.AttachDialog(root);
    EXPECT_EQ(cb.asked, (std::vector<std::wstring>{L"Gizmo", L"AnimLayout"}));
    CControlUI* anim = pm.FindControl(L"anim");
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->GetClass(), L"AnimLayoutUI");
    EXPECT_EQ(anim->GetInterface(L"AnimLayout"), anim);
    EXPECT_NE(anim->GetInterface(L"VerticalLayout"), nullptr);
    EXPECT_EQ(anim->GetBkImage(), L"file='nosuchimage.png'");
}
