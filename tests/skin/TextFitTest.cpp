// Every text of the installer's windows fits its control in every language of
// Language.ini and in a pseudo-language 40 % longer than English: the layouts'
// translated texts, the texts the code puts into controls, the slides and the
// main window's agreement line. Texts are translated with the build's
// catalogs through the installer's own language switch. The names given for
// screen readers and window titles are in every catalog.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "PseudoLanguage.h"
#include "TextFit.h"
#include "core/LanguageText.h"
#include "core/Singleton.h"
#include "core/TextHelpers.h"
#include "support/TempDir.h"
#include "ui/Download.h"
#include "ui/SlideShow.h"
#include "ui/toolkit/UIlib.h"
#include "ui/toolkit/headless/HeadlessBackend.h"

namespace {

const std::wstring kSkinFolder = Utf8ToWide(SKIN_DIR);
const bool g_bHeadless = (UseHeadlessBackend(), CPaintManagerUI::SetResourcePath(kSkinFolder), true);

// Shown in test names and messages for the lengthened English texts.
constexpr char kPseudo[] = "pseudo";
// Buttons with centred text keep this much space to each edge.
constexpr int kButtonMargin = 8;

// The layouts and the sizes their windows show them at.
struct TWindowLayout {
    const wchar_t* file;
    int width;
    int height;
};
const TWindowLayout kLayouts[] = {
    {L"MainUI.xml", 650, 640},          // with its custom panel shown
    {L"WarnUI.xml", 454, 242},          // caution before installing
    {L"QuitUI.xml", 454, 242},          // quit question
    {L"CloseUI.xml", 454, 242},         // the download window's close question
    {L"InstallCheckUI.xml", 650, 520},  // product already installed
    {L"RestartUI.xml", 454, 262},       // restart question
    {L"NoticeUI.xml", 454, 262},        // folder and finishing notices
    {L"DownloadUI.xml", 650, 520},      // every page of the download window
    {L"Download_SubUI.xml", 570, 110},  // one row of the progress panel
};

const TWindowLayout& LayoutNamed(const std::wstring& file)
{
    const auto it = std::find_if(std::begin(kLayouts), std::end(kLayouts),
                                 [&file](const TWindowLayout& l) { return file == l.file; });
    return it != std::end(kLayouts) ? *it : kLayouts[0];
}

// Texts the windows set by code rather than from the layout's user data.
struct TCodeText {
    const wchar_t* layout;
    const wchar_t* control;  // null: the first child of the layout's root
    std::vector<std::wstring> ids;
};
const std::vector<TCodeText>& CodeTexts()
{
    static const std::vector<TCodeText> texts = {
        {L"Download_SubUI.xml", nullptr, {L"Downloading...", L"Installing...", L"Please wait a moment..."}},
        {L"NoticeUI.xml", L"TipTitle", {L"Warning", L"Installing..."}},
        {L"NoticeUI.xml", L"TipstextTitle", {L"This folder cannot be used.", L"Setup is still finishing"}},
        {L"NoticeUI.xml",
         L"Tipstext",
         {L"You are not allowed to create or change this folder. Choose another folder.",
          L"The folder is on a read-only drive. Choose another folder.",
          L"The path is too long. Choose a shorter path.",
          L"The path leads to a file, not a folder. Choose another folder.",
          L"Vantrel Reclaimix setup is still finishing in the background. Please wait a moment, "
          L"then start the installer again."}},
    };
    return texts;
}

// The main window's agreement line: laid out side by side by the window from
// the first control's left, each but the last followed by a gap.
const wchar_t* const kAgreementLine[] = {L"LicenseTps", L"LicenseClick", L"LicenseAnd", L"PrivacyClick"};
constexpr int kAgreementGap = 5;
constexpr int kContentRight = 610;

// The slide band of the download window and the illustration at its left.
constexpr int kSlideBandBottom = 296;
constexpr int kIllustrationRight = 300;

std::string Narrow(const std::wstring& s) { return WideToUtf8(s); }

// A layout built into its own paint manager, every control shown and placed
// at the window size.
class CBuiltLayout {
public:
    explicit CBuiltLayout(const TWindowLayout& layout)
    {
        CDialogBuilder builder;
        m_pRoot = builder.Create(layout.file, nullptr, &m_callback, &m_manager);
        if (m_pRoot == nullptr) {
            m_sError = Narrow(builder.GetLastError());
            return;
        }
        m_manager.AttachDialog(m_pRoot);
        ForEachControl([](CControlUI& c) { c.SetVisible(true); });
        m_pRoot->SetPos(RECT{0, 0, layout.width, layout.height});
    }
    CBuiltLayout(const CBuiltLayout&) = delete;
    CBuiltLayout& operator=(const CBuiltLayout&) = delete;

    bool IsBuilt() const { return m_pRoot != nullptr; }
    const std::string& Error() const { return m_sError; }
    CPaintManagerUI& Manager() { return m_manager; }

    CLabelUI* Label(const wchar_t* name)
    {
        CControlUI* c = name != nullptr ? m_manager.FindControl(name) : FirstChild();
        return c != nullptr ? static_cast<CLabelUI*>(c->GetInterface(L"Label")) : nullptr;
    }

    void ForEachControl(const std::function<void(CControlUI&)>& fn) { Visit(m_pRoot, fn); }

private:
    CControlUI* FirstChild()
    {
        auto* box =
            m_pRoot != nullptr ? static_cast<CContainerUI*>(m_pRoot->GetInterface(L"Container")) : nullptr;
        return box != nullptr ? box->GetItemAt(0) : nullptr;
    }
    static void Visit(CControlUI* c, const std::function<void(CControlUI&)>& fn)
    {
        if (c == nullptr) return;
        fn(*c);
        if (auto* box = static_cast<CContainerUI*>(c->GetInterface(L"Container")))
            for (int i = 0; i < box->GetCount(); ++i) Visit(box->GetItemAt(i), fn);
    }

    CDownload m_callback;  // the download window's own controls
    CPaintManagerUI m_manager;
    CControlUI* m_pRoot = nullptr;
    std::string m_sError;
};

// Controls whose user data is a message id: every label kind but the items
// of a combo box, whose user data is a language code.
bool IsTranslated(CControlUI& c)
{
    return c.GetInterface(L"Label") != nullptr && !c.GetUserData().empty() &&
           c.GetClass() != L"ListLabelElementUI";
}

// Buttons that draw their text centred on a face keep an inner margin; link
// buttons (left-aligned text) do not.
int MarginOf(CLabelUI& label)
{
    return label.GetInterface(L"Button") != nullptr && (label.GetTextStyle() & DT_CENTER) != 0 ? kButtonMargin
                                                                                               : 0;
}

std::vector<std::string> LanguageCodes()
{
    CLanguageText list;
    list.LoadLanguageList(kSkinFolder);
    std::vector<std::string> codes;
    for (const auto& kv : list.GetLanguageList()) codes.push_back(Narrow(kv.second));
    return codes;
}

// Every message id a window may show: the layouts' user data, the texts set
// by code and the ids of the shipped catalogs (which hold the slides').
std::vector<std::wstring> AllMessageIds()
{
    std::vector<std::wstring> ids;
    for (const TWindowLayout& layout : kLayouts) {
        CBuiltLayout built(layout);
        built.ForEachControl([&ids](CControlUI& c) {
            if (IsTranslated(c)) ids.push_back(c.GetUserData());
        });
    }
    for (const TCodeText& text : CodeTexts()) ids.insert(ids.end(), text.ids.begin(), text.ids.end());
    for (const std::string& code : LanguageCodes()) {
        const std::vector<std::wstring> catalog =
            CatalogIds(SKIN_DIR "lang/" + code + "/LC_MESSAGES/" + code + ".mo");
        ids.insert(ids.end(), catalog.begin(), catalog.end());
    }
    return ids;
}

std::wstring Translate(const std::wstring& id) { return Singleton<CLanguageText>::Instance().Translate(id); }

// Each test runs in one language: a code of Language.ini, or the pseudo-language.
class CTextFitTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        CLanguageText& texts = Singleton<CLanguageText>::Instance();
        if (GetParam() != kPseudo) {
            texts.SelectLanguage(GetParam(), kSkinFolder + L"lang/");
            return;
        }
        // The pseudo catalog stands in for English.
        const std::string folder = m_dir.Path() + "/en/LC_MESSAGES";
        ASSERT_EQ(::mkdir((m_dir.Path() + "/en").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ASSERT_TRUE(WritePseudoCatalog(folder + "/en.mo", AllMessageIds()));
        texts.SelectLanguage("en", Utf8ToWide(m_dir.Path() + "/"));
        ASSERT_EQ(texts.Translate(L"Install Now"), PseudoTranslate(L"Install Now"));
    }
    void TearDown() override
    {
        Singleton<CLanguageText>::Instance().SelectLanguage("en", kSkinFolder + L"lang/");
    }

    // Fails the test when the text does not fit the control.
    void ExpectFits(CBuiltLayout& layout, const wchar_t* file, CLabelUI& label, const std::wstring& id)
    {
        const std::wstring text = Translate(id);
        const std::string misfit = TextMisfit(layout.Manager(), label, text, MarginOf(label));
        EXPECT_EQ(misfit, "") << Narrow(file) << " " << Narrow(label.GetName()) << " [" << GetParam()
                              << "]: \"" << Narrow(text) << "\"";
    }

    CTempDir m_dir{"tarnwick-textfit"};
};

std::vector<std::string> TestLanguages()
{
    std::vector<std::string> v = LanguageCodes();
    v.push_back(kPseudo);
    return v;
}

}  // namespace

TEST(TextFitLanguages, EveryShippedLanguageHasItsCatalog)
{
    const std::vector<std::string> codes = LanguageCodes();
    ASSERT_GT(codes.size(), 1u) << "no language list in " SKIN_DIR;
    for (const std::string& code : codes) {
        if (code == "en") continue;  // the message ids are English
        EXPECT_FALSE(CatalogIds(SKIN_DIR "lang/" + code + "/LC_MESSAGES/" + code + ".mo").empty()) << code;
    }
}

// The names layouts give for screen readers and window titles (accname and
// accdesc of windows and controls) are message ids too: every shipped catalog
// translates them. Window titles are not drawn in a control, so no fit check
// covers them.
TEST(TextFitLanguages, EveryGivenNameIsInEveryCatalog)
{
    std::vector<std::wstring> keys;
    for (const TWindowLayout& file : kLayouts) {
        CBuiltLayout layout(file);
        ASSERT_TRUE(layout.IsBuilt()) << Narrow(file.file) << ": " << layout.Error();
        // The toolkit hands every given name to the translator: record them.
        layout.Manager().SetTextTranslator([&keys](const std::wstring& key) {
            keys.push_back(key);
            return key;
        });
        layout.Manager().GetAccessibleWindowName();
        layout.ForEachControl([](CControlUI& c) {
            _tagAccessible acc;
            c.GetAccessible(acc);
        });
    }
    for (const wchar_t* title : {L"Online installation", L"Online Download", L"Download progress"})
        ASSERT_NE(std::find(keys.begin(), keys.end(), title), keys.end()) << Narrow(title);
    for (const std::string& code : LanguageCodes()) {
        if (code == "en") continue;  // the message ids are English
        const std::vector<std::wstring> catalog =
            CatalogIds(SKIN_DIR "lang/" + code + "/LC_MESSAGES/" + code + ".mo");
        for (const std::wstring& key : keys)
            EXPECT_NE(std::find(catalog.begin(), catalog.end(), key), catalog.end())
                << code << " lacks \"" << Narrow(key) << "\"";
    }
}

TEST_P(CTextFitTest, LayoutTextsFitTheirControls)
{
    // The agreement line is laid out by the main window (see below).
    const std::vector<std::wstring> placedByCode(std::begin(kAgreementLine), std::end(kAgreementLine));
    for (const TWindowLayout& file : kLayouts) {
        CBuiltLayout layout(file);
        ASSERT_TRUE(layout.IsBuilt()) << Narrow(file.file) << ": " << layout.Error();
        int checked = 0;
        layout.ForEachControl([&](CControlUI& c) {
            if (!IsTranslated(c)) return;
            if (std::find(placedByCode.begin(), placedByCode.end(), c.GetName()) != placedByCode.end())
                return;
            ExpectFits(layout, file.file, *static_cast<CLabelUI*>(c.GetInterface(L"Label")), c.GetUserData());
            ++checked;
        });
        // Every window but the progress row has translated texts.
        if (std::wstring(file.file) != L"Download_SubUI.xml") {
            EXPECT_GT(checked, 0) << Narrow(file.file);
        }
    }
}

TEST_P(CTextFitTest, TextsSetByCodeFitTheirControls)
{
    for (const TCodeText& text : CodeTexts()) {
        CBuiltLayout layout(LayoutNamed(text.layout));
        ASSERT_TRUE(layout.IsBuilt()) << layout.Error();
        CLabelUI* label = layout.Label(text.control);
        ASSERT_NE(label, nullptr) << Narrow(text.layout) << " "
                                  << (text.control ? Narrow(text.control) : "child 0");
        for (const std::wstring& id : text.ids) ExpectFits(layout, text.layout, *label, id);
    }
}

TEST_P(CTextFitTest, AgreementLineFitsTheMainWindow)
{
    CBuiltLayout layout(LayoutNamed(L"MainUI.xml"));
    ASSERT_TRUE(layout.IsBuilt()) << layout.Error();
    CLabelUI* first = layout.Label(kAgreementLine[0]);
    ASSERT_NE(first, nullptr);
    int right = first->GetPos().left;
    std::string parts;
    for (const wchar_t* name : kAgreementLine) {
        CLabelUI* label = layout.Label(name);
        ASSERT_NE(label, nullptr) << Narrow(name);
        const std::wstring text = Translate(label->GetUserData());
        const SIZE size = CRenderEngine::GetTextSize(&layout.Manager(), text, label->GetFont());
        if (right != first->GetPos().left) right += kAgreementGap;
        right += size.cx;
        parts += " " + Narrow(name) + "=" + std::to_string(size.cx);
        EXPECT_LE(size.cy, label->GetHeight())
            << Narrow(name) << " [" << GetParam() << "]: \"" << Narrow(text) << "\"";
    }
    EXPECT_LE(right, kContentRight) << "[" << GetParam() << "] agreement line from x=" << first->GetPos().left
                                    << ":" << parts;
}

TEST_P(CTextFitTest, SlideTextsFitTheSlideBand)
{
    CBuiltLayout layout(LayoutNamed(L"DownloadUI.xml"));
    ASSERT_TRUE(layout.IsBuilt()) << layout.Error();
    CPaintManagerUI& manager = layout.Manager();
    CLabelUI* title = layout.Label(L"Download_PageAnima_Title");
    CLabelUI* body = layout.Label(L"Download_PageAnima_Text");
    ASSERT_NE(title, nullptr);
    ASSERT_NE(body, nullptr);
    // The show runs 1, 2, 3, 1, ...: three turns show every slide.
    for (int turn = 0; turn < 3; ++turn) {
        ShowNextSlide(manager);
        const std::string slide = "slide " + std::to_string(GetSlideCounter()) + " [" + GetParam() + "]";
        for (CLabelUI* label : {title, body}) {
            EXPECT_EQ(TextMisfit(manager, *label, label->GetText()), "")
                << slide << " " << Narrow(label->GetName()) << ": \"" << Narrow(label->GetText()) << "\"";
            EXPECT_GE(label->GetPos().left, kIllustrationRight) << slide << " " << Narrow(label->GetName());
        }
        EXPECT_LE(title->GetPos().bottom, body->GetPos().top) << slide;
        const int textBottom = body->GetPos().top + TextHeight(manager, *body, body->GetText());
        EXPECT_LE(textBottom, kSlideBandBottom) << slide << ": the text ends at y=" << textBottom;
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, CTextFitTest, ::testing::ValuesIn(TestLanguages()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// The check itself: texts that overflow a control in either direction, or a
// word a wrapping control would cut, are reported; texts that fit are not.
TEST(TextFitCheck, ReportsWhatDoesNotFit)
{
    const std::wstring layoutText =
        LR"(<Window><Font id="0" name="Noto Sans" size="14"/><Container>)"
        LR"(<Label name="line" float="true" pos="0,0,120,24" font="0"/>)"
        LR"(<Label name="padded" float="true" pos="0,0,120,24" font="0" textpadding="30,0,30,0"/>)"
        LR"(<Text name="para" float="true" pos="0,0,120,44" font="0"/>)"
        LR"(<Button name="button" float="true" pos="0,0,120,34" font="0"/>)"
        LR"(</Container></Window>)";
    CPaintManagerUI manager;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(layoutText, nullptr, nullptr, &manager);
    ASSERT_NE(root, nullptr) << WideToUtf8(builder.GetLastError());
    manager.AttachDialog(root);
    root->SetPos(RECT{0, 0, 200, 100});
    auto label = [&manager](const wchar_t* name) {
        return static_cast<CLabelUI*>(manager.FindControl(name)->GetInterface(L"Label"));
    };
    const int wide = CRenderEngine::GetTextSize(&manager, L"Installation", 0).cx;
    ASSERT_GT(wide, 60);
    ASSERT_LT(wide, 104);  // fits 120 less two margins of 8, not 120 less 2 x 30
    struct {
        const wchar_t* control;
        const wchar_t* text;
        int margin;
        const char* expected;  // start of the report; "" when the text fits
    } cases[] = {
        {L"line", L"Installation", 0, ""},
        {L"line", L"Installation Installation", 0, "one line "},
        {L"padded", L"Installation", 0, "one line "},
        {L"para", L"Installation Installation", 0, ""},                       // two lines
        {L"para", L"Installation Installation Installation", 0, "wrapped "},  // three
        {L"para", L"Installationinstallation", 0, "word \"Installationinstallation\""},
        {L"para", L"インストールしています。しばらくお待ちください。", 0, "wrapped "},
        {L"para", L"インストール中", 0, ""},
        {L"button", L"Installation", kButtonMargin, ""},
        {L"button", L"Installation", 30, "one line "},
    };
    for (const auto& c : cases) {
        const std::string report = TextMisfit(manager, *label(c.control), c.text, c.margin);
        if (*c.expected == '\0') {
            EXPECT_EQ(report, "") << WideToUtf8(c.control) << ": " << WideToUtf8(c.text);
        } else {
            EXPECT_EQ(report.rfind(c.expected, 0), 0u)
                << WideToUtf8(c.control) << ": " << WideToUtf8(c.text) << " -> " << report;
        }
    }
}
