// The social-network dialog; see UIFaceBook.h.
#include "game/social/UIFaceBook.h"

#include "engine/core/diagnostics/Logger.h"
#include "engine/core/text/StringTable.h"
#include "engine/scene/display/text/Instance_Text.h"
#include "engine/scene/script/LuaBinding.h"
#include "engine/scene/ui/ScreenMgr.h"
#include "engine/scene/ui/UserInterface.h"
#include "engine/scene/widgets/Button.h"
#include "engine/scene/widgets/CheckBox.h"
#include "game/core/GameLog.h"
#include "game/core/GameScript.h"
#include "game/core/IFaceBook.h"
#include "game/social/SocialContext.h"
#include "game/ui/DialogKeys.h"

using namespace TarnEngine;

TARN_IMPLEMENT_RINSTANCECLASS(UIFaceBook, Screen, RObjectFactory<UIFaceBook>, L"UIFaceBook",
                              &UIFaceBook::RegisterLua)

namespace
{

using Page = UIFaceBook::Page;

// The labels in the order of UIFaceBook::Page, Other last.
const wchar_t* const kPageLabels[] = {L"new_user", L"enable_connect", L"disable_connect", L"posting",
                                      L"posted",   L"error",          L"permission",      L""};
static_assert(sizeof kPageLabels / sizeof kPageLabels[0] == size_t(Page::Other) + 1, "a label for each page");

IFaceBook* faceBook()
{
    return SocialContext::Get().FaceBook();
}

} // namespace

void UIFaceBook::RegisterLua(lua_State* state)
{
    LuaClassDef def(state);
    def.AddParent(Screen::StaticScriptName());
    def.SetConstructor(&LuaConstruct<UIFaceBook>);
    def.Build(StaticScriptName());
}

UIFaceBook* UIFaceBook::Open()
{
    ScreenMgr* screens = ScreenMgr::Get();
    if (!faceBook() || !screens)
        return nullptr;
    return RObjectCast<UIFaceBook>(InstanceOf(screens->OpenScreen(DefinitionName, L"", true, true)));
}

void UIFaceBook::OpenForPost(int32_t templateId, const std::wstring& text, bool firstOffer)
{
    if (!faceBook())
        return;
    if (UIFaceBook* dialog = Open())
    {
        const PostRequest post{text, templateId};
        dialog->Setup(firstOffer ? ModeOffer : ModePost, &post);
    }
}

void UIFaceBook::OnPost(int32_t templateId, const std::wstring& text)
{
    IFaceBook* social = faceBook();
    if (!social || !(social->IsFirstOffer() || social->IsEnabled()))
        return;
    OpenForPost(templateId, text, social->IsFirstOffer());
    // Offered once: a player who does not enable it is not asked again.
    if (social->IsFirstOffer())
        social->ClearFirstOffer();
}

void UIFaceBook::Setup(int32_t newMode, const PostRequest* post)
{
    postingStarted = false;
    mode = newMode;
    if (post)
    {
        postText = post->text;
        postTemplate = post->templateId;
    }
    switch (mode)
    {
    case ModeConnect:
        StartConnect();
        break;
    case ModePost:
        StartPosting();
        break;
    case ModeDisconnect:
        ShowDisable();
        break;
    case ModeOffer:
        GotoPage(Page::NewUser);
        break;
    default:
        break;
    }
}

const wchar_t* UIFaceBook::LabelOf(Page page)
{
    return kPageLabels[size_t(page)];
}

UIFaceBook::Page UIFaceBook::CurrentPage()
{
    const std::wstring label = GetCurrentLabel();
    for (size_t page = 0; page < size_t(Page::Other); ++page)
        if (label == kPageLabels[page])
            return Page(page);
    return Page::Other;
}

bool UIFaceBook::GotoPage(Page page)
{
    const std::wstring label = LabelOf(page);
    uint32_t frame = 0;
    if (!LookupLabelFrame(label, frame))
        return false;
    // A post waiting for the object to follow the connection asks for its page again each frame.
    const bool shown = GetCurrentLabel() == label;
    SetFrame(frame);
    if (!shown)
        LogGameLine(L"social-network dialog: page " + label);
    return true;
}

void UIFaceBook::StartConnect()
{
    IFaceBook* social = faceBook();
    if (!social || !GotoPage(Page::EnableConnect))
        return;
    // Idle until the restart shows: no second restart for it.
    lastStatus = IFaceBook::StatusIdle;
    social->Restart();
}

void UIFaceBook::ShowDisable()
{
    IFaceBook* social = faceBook();
    if (!social || !GotoPage(Page::DisableConnect))
        return;
    mode = ModeDisconnect;
    social->Disable();
}

void UIFaceBook::StartPosting()
{
    IFaceBook* social = faceBook();
    if (!social || !GotoPage(Page::Posting))
        return;
    const bool wasReady = social->GetStatus() == IFaceBook::StatusReady;
    postingStarted = social->Post(postTemplate, postText);
    if (postingStarted)
    {
        // Handed over: posting until the status says otherwise. A post over a fast connection can be
        // done between two frames, and the ready status after it must still count as a change.
        lastStatus = IFaceBook::StatusPosting;
    }
    else if (wasReady && social->IsEnabled())
    {
        // A ready connection that refuses the post will refuse it again: a failure, not "posted".
        LogGameLine(L"social-network dialog: the post was refused");
        if (GotoPage(Page::Error))
            lastStatus = IFaceBook::StatusIdle;
    }
    else
    {
        // Not taken (not connected yet, or ready before the object enabled posting): the next
        // frame reads the status afresh, so that ready then posts again.
        lastStatus = NoStatusSeen;
    }
    if (postTemplate == InitialPostTemplate)
        if (auto* text = RObjectCast<Instance_Text>(InstanceOf(FindChildByPath(L"l5"))))
            text->SetText(L"|T|InitialPosting");
}

void UIFaceBook::greet(const wchar_t* key)
{
    // The name is the player's own typing: no key resolution or colour codes apply to it.
    if (auto* text = RObjectCast<Instance_Text>(InstanceOf(FindChildByPath(L"l1"))))
        text->SetLiteralText(SocialContext::Get().CurrentProfileName() + ResolveTextKey(key));
}

void UIFaceBook::OnScreenLoaded()
{
    // Keys go only to global handlers.
    if (UserInterface* ui = UserInterface::Get())
        ui->AddGlobalHandler(movieHandle);
    lastStatus = NoStatusSeen;
    if (auto* enable = RObjectCast<CheckBox>(InstanceOf(FindChildByPath(L"enable"))))
        enable->SetChecked(true);
    greet(L"|T|WouldConnect");
}

void UIFaceBook::close()
{
    Close(false);
}

void UIFaceBook::UpdateState()
{
    Screen::UpdateState();
    IFaceBook* social = faceBook();
    if (!social || GetScreenState() != StateOpen)
        return;
    // These pages wait for the player.
    const Page page = CurrentPage();
    if (page == Page::NewUser || page == Page::DisableConnect || page == Page::Error)
        return;
    // One reaction per change of status.
    const int32_t status = social->GetStatus();
    if (status == lastStatus)
        return;
    lastStatus = status;
    switch (status)
    {
    case IFaceBook::StatusWorking:
        postingStarted = false;
        break;
    case IFaceBook::StatusReady:
        RaiseScriptEvent("ConnectedToFacebook");
        if (postingStarted)
            GotoPage(Page::Posted);
        else if (mode == ModePost || mode == ModeOffer)
            StartPosting();
        else
            close();
        break;
    case IFaceBook::StatusIdle:
        postingStarted = false;
        if (mode == ModeOffer || mode == ModeConnect || mode == ModePost)
            StartConnect();
        else
            close();
        break;
    case IFaceBook::StatusStopped:
        postingStarted = false;
        ShowDisable();
        break;
    case IFaceBook::StatusFailed:
        postingStarted = false;
        if (GotoPage(Page::Error))
            lastStatus = IFaceBook::StatusIdle;
        break;
    default:
        break;
    }
}

void UIFaceBook::onNewUserPressed()
{
    auto* enable = RObjectCast<CheckBox>(InstanceOf(FindChildByPath(L"enable")));
    if (!enable)
        return;
    if (enable->ticked)
        StartPosting();
    else if (!refuseConfirmed)
    {
        greet(L"|T|ConfirmRefuse");
        refuseConfirmed = true;
    }
    else
        ShowDisable();
}

void UIFaceBook::HandleButtonPressed(Button* button)
{
    if (!button || !faceBook())
        return;
    switch (CurrentPage())
    {
    case Page::NewUser:
        onNewUserPressed();
        break;
    case Page::EnableConnect:
        // A press while connecting cancels.
        ShowDisable();
        break;
    case Page::DisableConnect:
        SocialContext::Get().SaveGame();
        close();
        break;
    case Page::Error:
        if (button->name == L"btn_connect")
            StartConnect();
        else if (button->name == L"btnCancel")
        {
            faceBook()->Disable();
            close();
        }
        break;
    case Page::Posting:
    case Page::Posted:
        close();
        break;
    case Page::Permission:
        StartConnect();
        break;
    case Page::Other:
        break;
    }
}

void UIFaceBook::OnKeyDown(InstanceHandle instance, uint32_t key)
{
    if (IsSelf(instance) && key == Button::KeyEscape && DialogTakesKeys(*this) &&
        CurrentPage() == Page::Error)
        PressAsClicked(RObjectCast<Button>(InstanceOf(FindChildByPath(L"btnCancel"))));
}

void UIFaceBook::OnRemoved()
{
    Screen::OnRemoved();
    LogGameLine(L"social-network dialog: closed");
    SocialContext::Get().ApplySettings();
}
