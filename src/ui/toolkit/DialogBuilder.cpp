// CDialogBuilder: pugixml walk over a layout, control factory and attribute application.
#include "ui/toolkit/DialogBuilder.h"

#include <cstdio>
#include <functional>
#include <map>
#include <pugixml.hpp>
#include <vector>

#include "core/TextHelpers.h"
#include "platform/FileSystem.h"
#include "ui/toolkit/ButtonUI.h"
#include "ui/toolkit/CheckBoxUI.h"
#include "ui/toolkit/ComboUI.h"
#include "ui/toolkit/ContainerUI.h"
#include "ui/toolkit/EditUI.h"
#include "ui/toolkit/HorizontalLayoutUI.h"
#include "ui/toolkit/LabelUI.h"
#include "ui/toolkit/ListLabelElementUI.h"
#include "ui/toolkit/OptionUI.h"
#include "ui/toolkit/PaintManagerUI.h"
#include "ui/toolkit/ProgressUI.h"
#include "ui/toolkit/TextUI.h"
#include "ui/toolkit/UIParse.h"
#include "ui/toolkit/VerticalLayoutUI.h"

namespace {

// Converts pugixml's UTF-8 strings to wide strings; a null pointer becomes an empty string rather
// than being dereferenced.
std::wstring W(const char* s) { return Utf8ToWide(s != nullptr ? s : ""); }

CControlUI* CreateStockControl(const std::wstring& name)
{
    // The table is built once, on the first call, and then shared by every later build. Each entry
    // allocates a fresh control that nothing else owns until it is added to a container or
    // returned. Element names that are not keys give null, so the caller can offer them to the
    // callback.
    static const std::map<std::wstring, std::function<CControlUI*()>> factory = {
        {L"Control", [] { return new CControlUI; }},
        {L"Container", [] { return new CContainerUI; }},
        {L"VerticalLayout", [] { return new CVerticalLayoutUI; }},
        {L"HorizontalLayout", [] { return new CHorizontalLayoutUI; }},
        {L"Label", [] { return new CLabelUI; }},
        {L"Text", [] { return new CTextUI; }},
        {L"Button", [] { return new CButtonUI; }},
        {L"Option", [] { return new COptionUI; }},
        {L"CheckBox", [] { return new CCheckBoxUI; }},
        {L"Edit", [] { return new CEditUI; }},
        {L"Combo", [] { return new CComboUI; }},
        {L"ListLabelElement", [] { return new CListLabelElementUI; }},
        {L"Progress", [] { return new CProgressUI; }},
    };
    auto it = factory.find(name);
    return it != factory.end() ? it->second() : nullptr;
}

// One build pass: it carries the source name for messages, the callback, the optional paint
// manager and the `<Default>` lists seen so far in this layout.
class CBuildRun {
public:
    // `warnings` is held by reference and counted up in place, so the run must not outlive the
    // counter it was given (Create keeps both on its stack).
    CBuildRun(const std::wstring& source, IDialogBuilderCallback* cb, CPaintManagerUI* pm, int& warnings)
        : m_source(source), m_cb(cb), m_pm(pm), m_warnings(warnings)
    {
    }

    void Warn(const std::string& what)
    {
        ++m_warnings;
        std::fprintf(stderr, "toolkit: layout %s: %s\n", WideToUtf8(m_source).c_str(), what.c_str());
    }

    void ApplyWindow(const pugi::xml_node& node)
    {
        // Each attribute is handled on its own. An unknown name warns and continues, so it never
        // also gets the bad-value warning below; each attribute warns at most once.
        for (const pugi::xml_attribute& a : node.attributes()) {
            std::wstring name = W(a.name()), value = W(a.value());
            RECT rc;
            SIZE sz;
            bool ok = true;
            if (name == L"size") {
                // Values are parsed even without a paint manager, so a malformed size is reported
                // whether or not there is a window to apply it to.
                ok = ParseSize(value, sz);
                if (ok && m_pm) m_pm->SetInitSize(sz.cx, sz.cy);
            } else if (name == L"caption") {
                ok = ParseRect(value, rc);
                if (ok && m_pm) m_pm->SetCaptionRect(rc);
            } else if (name == L"roundcorner") {
                ok = ParseSize(value, sz);
                if (ok && m_pm) m_pm->SetRoundCorner(sz.cx, sz.cy);
            } else if (name == L"accname") {
                if (m_pm) m_pm->SetAccessibleWindowName(value);
            } else if (name == L"acclabel") {
                if (m_pm) m_pm->SetAccessibleWindowLabel(value);
            } else if (name == L"accdescribedby") {
                std::vector<std::wstring> names;
                ok = ParseNameList(value, names);
                if (ok && m_pm) m_pm->SetAccessibleWindowDescribedBy(std::move(names));
            } else if (name == L"mininfo" || name == L"maxinfo" || name == L"sizebox" ||
                       name == L"showdirty" || name == L"bktrans" || name == L"layered" || name == L"alpha" ||
                       name == L"showshadow") {
                // Window-system extras this toolkit does not offer; accepted.
            } else {
                Warn("unknown window attribute '" + std::string(a.name()) + "'");
                continue;
            }
            // `ok` starts true, so names that take their value as it stands (accname, acclabel,
            // the accepted extras) never produce a bad-value warning.
            if (!ok)
                Warn("bad value '" + std::string(a.value()) + "' for window attribute '" + a.name() + "'");
        }
    }

    void ApplyFont(const pugi::xml_node& node)
    {
        int id = 0;
        // A font needs an id that parses as an integer; without one the whole `<Font>` is dropped
        // after a warning.
        if (!ParseInt(W(node.attribute("id").value()), id)) {
            Warn("<Font> without a numeric id");
            return;
        }
        TFontInfo font;
        if (node.attribute("name")) font.sName = W(node.attribute("name").value());
        int size = 0;
        // A size replaces the TFontInfo default only when present, numeric and positive; "0" or
        // "-3" leave the default in place.
        if (node.attribute("size") && ParseInt(W(node.attribute("size").value()), size) && size > 0)
            font.iSize = size;
        bool b = false;
        // Each flag replaces the default only when its value reads as a boolean.
        if (ParseBool(W(node.attribute("bold").value()), b)) font.bBold = b;
        if (ParseBool(W(node.attribute("underline").value()), b)) font.bUnderline = b;
        if (ParseBool(W(node.attribute("italic").value()), b)) font.bItalic = b;
        // The font goes to this window's manager when there is one, and to the shared table in
        // every case.
        if (m_pm != nullptr) m_pm->AddFont(id, font);
        CPaintManagerUI::AddSharedFont(id, font);
    }

    void ApplyDefault(const pugi::xml_node& node)
    {
        std::wstring name = W(node.attribute("name").value());
        std::wstring value = W(node.attribute("value").value());
        if (name.empty()) {
            Warn("<Default> without a name");
            return;
        }
        // A later `<Default>` for the same element name replaces an earlier one. It is also handed
        // to the manager so later builds against that manager can find it.
        m_defaults[name] = value;
        if (m_pm != nullptr) m_pm->AddDefaultAttributeList(name, value);
    }

    void ApplyAttributes(CControlUI* p, const std::wstring& element, const pugi::xml_node& node)
    {
        // This layout's own defaults win; the manager's list for the element is used only when
        // this layout gave none.
        std::wstring defaults;
        auto it = m_defaults.find(element);
        if (it != m_defaults.end())
            defaults = it->second;
        else if (m_pm != nullptr)
            defaults = m_pm->GetDefaultAttributeList(element);
        // Defaults are applied before the element's own attributes, so an attribute written on the
        // element is set afterwards and can replace a default value.
        if (!defaults.empty()) {
            std::vector<std::pair<std::wstring, std::wstring>> items;
            // A malformed list warns, and whatever items the parse did produce are still applied.
            if (!ParseAttributeList(defaults, items))
                Warn("malformed default attribute list for <" + WideToUtf8(element) + ">");
            for (const auto& kv : items)
                if (!p->SetAttribute(kv.first, kv.second))
                    Warn("default attribute '" + WideToUtf8(kv.first) + "' not understood by <" +
                         WideToUtf8(element) + ">");
        }
        for (const pugi::xml_attribute& a : node.attributes()) {
            if (!p->SetAttribute(W(a.name()), W(a.value())))
                Warn("attribute " + std::string(a.name()) + "=\"" + a.value() + "\" not understood by <" +
                     WideToUtf8(element) + ">, skipped");
        }
    }

    // Builds one element and its children; null when the element was skipped.
    CControlUI* BuildControl(const pugi::xml_node& node)
    {
        std::wstring element = W(node.name());
        // Stock names are tried before the callback, so the callback only sees element names the
        // stock table lacks.
        CControlUI* p = CreateStockControl(element);
        if (p == nullptr && m_cb != nullptr) p = m_cb->CreateControl(element.c_str());
        if (p == nullptr) {
            Warn("unknown element <" + WideToUtf8(element) + ">, skipped");
            return nullptr;
        }
        // Attributes are set before any child is added, so each item joins a container that is
        // already configured.
        ApplyAttributes(p, element, node);
        // Whether the control is a container decides if child elements are allowed at all.
        auto* box = dynamic_cast<CContainerUI*>(p);
        for (const pugi::xml_node& child : node.children()) {
            // Text, comment and other non-element nodes are passed over without a warning.
            if (child.type() != pugi::node_element) continue;
            if (box == nullptr) {
                Warn("<" + std::string(child.name()) + "> inside <" + WideToUtf8(element) +
                     ">, which holds no items");
                continue;
            }
            // Recursion in layout order. A child that builds to null is not added, and since its
            // subtree was never built, it is lost along with it.
            if (CControlUI* c = BuildControl(child)) box->Add(c);
        }
        return p;
    }

private:
    std::wstring m_source;
    IDialogBuilderCallback* m_cb;
    CPaintManagerUI* m_pm;
    int& m_warnings;
    std::map<std::wstring, std::wstring> m_defaults;
};

}  // namespace

CControlUI* CDialogBuilder::Create(const std::wstring& xml, const wchar_t*, IDialogBuilderCallback* pCallback,
                                   CPaintManagerUI* pManager, CControlUI* pParent)
{
    // Error text and warning count describe only the latest call.
    m_sLastError.clear();
    m_nWarnings = 0;
    pugi::xml_document doc;
    pugi::xml_parse_result result;
    std::wstring source = xml;
    // Layout text is recognised only by a leading '<'; leading whitespace makes the string count
    // as a file name.
    if (!xml.empty() && xml[0] == L'<') {
        source = L"(text)";
        result = doc.load_string(WideToUtf8(xml).c_str());
    } else {
        if (xml.empty()) {
            m_sLastError = L"no layout file named";
            std::fprintf(stderr, "toolkit: %s\n", WideToUtf8(m_sLastError).c_str());
            return nullptr;
        }
        // A leading '/' marks an absolute path; anything else is appended to the resource path as
        // it stands, e.g. "main.xml" becomes GetResourcePath() + "main.xml".
        std::wstring path = xml[0] == L'/' ? xml : CPaintManagerUI::GetResourcePath() + xml;
        source = path;
        // A layout decides what every button of a window does: one that
        // someone else could have written is not built (there is no layout
        // to fall back on, so the window is not made).
        std::string why;
        if (!platform::IsTrustedFile(path, why) && !why.empty()) {
            m_sLastError = L"layout " + path + L": not used: " + Utf8ToWide(why);
            std::fprintf(stderr, "toolkit: %s\n", WideToUtf8(m_sLastError).c_str());
            return nullptr;
        }
        result = doc.load_file(WideToUtf8(path).c_str());
    }
    // The message carries pugixml's description and the byte offset where parsing stopped.
    if (!result) {
        m_sLastError = L"layout " + source + L": " + Utf8ToWide(result.description()) + L" at offset " +
                       std::to_wstring(result.offset);
        std::fprintf(stderr, "toolkit: %s\n", WideToUtf8(m_sLastError).c_str());
        return nullptr;
    }

    // The run increments m_nWarnings directly, so GetWarningCount reflects this build once Create
    // returns.
    CBuildRun run(source, pCallback, pManager, m_nWarnings);
    pugi::xml_node top = doc.document_element();
    CControlUI* root = nullptr;
    // Children of `<Window>` are handled in document order. A `<Default>` or `<Font>` written
    // after the root control has not been recorded yet while that root is built, so its defaults
    // do not reach it. Only the first control element becomes the root.
    if (std::string(top.name()) == "Window") {
        run.ApplyWindow(top);
        for (const pugi::xml_node& child : top.children()) {
            if (child.type() != pugi::node_element) continue;
            std::string name = child.name();
            if (name == "Font") {
                run.ApplyFont(child);
            } else if (name == "Default") {
                run.ApplyDefault(child);
            } else if (name == "Image" || name == "Style") {
                // Preloading hints; images are loaded when first drawn.
            } else if (root == nullptr) {
                root = run.BuildControl(child);
            } else {
                run.Warn("second root control <" + name + "> ignored");
            }
        }
    } else {
        // A layout without a `<Window>` wrapper is a single control tree; there are no window
        // attributes, fonts or defaults.
        root = run.BuildControl(top);
    }
    if (root == nullptr) {
        m_sLastError = L"layout " + source + L": no control to build";
        std::fprintf(stderr, "toolkit: %s\n", WideToUtf8(m_sLastError).c_str());
        return nullptr;
    }
    // A parent that is not a container leaves the root unattached; either way the root is
    // returned.
    if (pParent != nullptr) {
        if (auto* box = dynamic_cast<CContainerUI*>(pParent)) box->Add(root);
    }
    return root;
}
