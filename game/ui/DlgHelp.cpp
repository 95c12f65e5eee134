// The help screen; see DlgHelp.h.
#include "game/ui/DlgHelp.h"

#include "engine/core/diagnostics/Logger.h"
#include "engine/core/xml/XmlDocumentCache.h"
#include "engine/scene/display/text/Instance_Text.h"
#include "engine/scene/widgets/Button.h"

using namespace TarnEngine;

// Scripts see the help screen as a Screen.
TARN_IMPLEMENT_RINSTANCECLASS(DlgHelp, Screen, RObjectFactory<DlgHelp>, L"Screen", nullptr)

void DlgHelp::ReadPages(const XmlNode& root, std::vector<HelpPage>& pages)
{
    for (const std::unique_ptr<XmlNode>& child : root.children)
    {
        // The limit is checked before the name test, so once MaxPages entries are kept the loop
        // stops; non-Entry elements are skipped and never count toward it.
        if (pages.size() >= MaxPages)
            break;
        if (child->GetName() != L"Entry")
            continue;
        HelpPage page;
        child->GetAttribute(L"title", page.title);
        child->GetAttribute(L"text", page.text);
        pages.push_back(std::move(page));
    }
}

// Gives null when the handle resolves to nothing or to a non-Button, and ShowPage and
// HandleButtonPressed skip a missing button on that null.
Button* DlgHelp::button(const InstanceHandle& handle) const
{
    return RObjectCast<Button>(InstanceOf(handle));
}

void DlgHelp::OnScreenLoaded()
{
    // Each load starts again at the first page.
    currentPage = 0;
    titleText = AsText(FindChildByPath(L"lbl_title"));
    bodyText = AsText(FindChildByPath(L"lbl_text"));
    previousButton = FindChildByPath(L"btn_prev");
    nextButton = FindChildByPath(L"btn_next");
    // Names of absent buttons are joined with commas, e.g. "btn_prev, btn_next" when both are
    // absent; the screen still works without them.
    std::wstring missing;
    for (const auto& [handle, childName] :
         {std::pair{previousButton, L"btn_prev"}, std::pair{nextButton, L"btn_next"}})
        if (!button(handle))
            missing += std::wstring(missing.empty() ? L"" : L", ") + childName;
    if (!missing.empty())
        if (ILogger* logger = ILogger::Get())
            logger->Log(LogGame, __FILE__, __LINE__, L"help screen \"%s\" lacks %s", definitionName, missing);

    // Cleared before loading, so a failed load leaves zero pages and ShowPage is not called; the
    // texts keep what they showed.
    pages.clear();
    const XmlNode* root = LoadXmlDocument(FileName);
    if (!root)
        return;
    ReadPages(*root, pages);
    ShowPage();
}

void DlgHelp::ShowPage()
{
    // Zero pages give 0 >= 0, so nothing is set.
    if (currentPage >= pages.size())
        return;
    const HelpPage& page = pages[currentPage];
    if (auto* text = RObjectCast<Instance_Text>(InstanceOf(titleText)))
        text->SetText(page.title);
    if (auto* text = RObjectCast<Instance_Text>(InstanceOf(bodyText)))
        text->SetText(page.text);
    // With 3 pages, index 0 disables previous and index 2 disables next; a single page disables
    // both.
    if (Button* previous = button(previousButton))
        previous->SetEnabled(currentPage != 0);
    if (Button* next = button(nextButton))
        next->SetEnabled(currentPage + 1 != pages.size());
    // The page number is logged 1-based, e.g. "help page 1 of 3".
    if (ILogger* logger = ILogger::Get())
        logger->Log(LogGame, __FILE__, __LINE__, L"help page %d of %d", int32_t(currentPage + 1),
                    int32_t(pages.size()));
}

void DlgHelp::HandleButtonPressed(Button* pressed)
{
    // The range checks repeat the enabled states, so a press at either end cannot step outside the
    // pages.
    if (pressed && pressed == button(previousButton) && currentPage > 0)
    {
        --currentPage;
        ShowPage();
        return;
    }
    if (pressed && pressed == button(nextButton) && currentPage + 1 < pages.size())
    {
        ++currentPage;
        ShowPage();
        return;
    }
    // Any other press, or a press at an end, falls through to the base screen.
    Screen::HandleButtonPressed(pressed);
}
