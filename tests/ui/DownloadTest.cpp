// The download window's builder callback: which element names make which
// controls.
#include <gtest/gtest.h>

#include <memory>

#include "UiTestSupport.h"
#include "core/TextHelpers.h"
#include "ui/AnimLayout.h"
#include "ui/Download.h"
#include "ui/DownloadUI.h"

namespace {

// What a name should make: None expects a null result, Panel a CDownloadUI, Slides an AnimLayout.
enum class E_MADE { None, Panel, Slides };

struct TNameCase {
    const wchar_t* name;
    E_MADE made;
};

// Only the exact-case "DownloadCtrl" makes the panel, while "AnimLayout" matches in any case; a
// trailing space, a longer or shorter name, an unrelated control name or an empty name makes
// nothing.
const TNameCase kNames[] = {
    {L"DownloadCtrl", E_MADE::Panel},  {L"downloadctrl", E_MADE::None}, {L"DOWNLOADCTRL", E_MADE::None},
    {L"AnimLayout", E_MADE::Slides},   {L"animlayout", E_MADE::Slides}, {L"ANIMLAYOUT", E_MADE::Slides},
    {L"aNiMlAyOuT", E_MADE::Slides},   {L"AnimLayoutUI", E_MADE::None}, {L"Anim", E_MADE::None},
    {L"DownloadCtrl ", E_MADE::None},  {L"Download", E_MADE::None},     {L"", E_MADE::None},
    {L"VerticalLayout", E_MADE::None}, {L"Progress", E_MADE::None},
};

}  // namespace

TEST(DownloadTest, CreateControlByElementName)
{
    CUiTest env;
    CDownload callback;
    for (const TNameCase& c : kNames) {
        // The unique_ptr owns each created control, so it is deleted at the end of its case.
        std::unique_ptr<CControlUI> made(callback.CreateControl(c.name));
        switch (c.made) {
            case E_MADE::None:
                EXPECT_EQ(made, nullptr) << WideToUtf8(c.name);
                break;
            case E_MADE::Panel:
                // ASSERT ends the test when nothing was made, so the GetClass call further down
                // never runs on null.
                ASSERT_NE(made, nullptr) << WideToUtf8(c.name);
                EXPECT_NE(dynamic_cast<CDownloadUI*>(made.get()), nullptr) << WideToUtf8(c.name);
                break;
            case E_MADE::Slides:
                ASSERT_NE(made, nullptr) << WideToUtf8(c.name);
                EXPECT_NE(dynamic_cast<AnimLayout*>(made.get()), nullptr) << WideToUtf8(c.name);
                // The made layout calls its class "AnimLayoutUI", though that name asked for
                // directly makes nothing.
                EXPECT_EQ(made->GetClass(), L"AnimLayoutUI");
                break;
        }
    }
    // A null name makes nothing either.
    EXPECT_EQ(callback.CreateControl(nullptr), nullptr);
}
