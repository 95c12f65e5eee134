// The hint pop-up; see HintPopup.h.
#include "game/ui/HintPopup.h"

#include "engine/core/diagnostics/Logger.h"
#include "engine/scene/display/text/Instance_Text.h"
#include "engine/scene/script/LuaBinding.h"
#include "engine/scene/ui/ScreenMgr.h"
#include "engine/scene/ui/UserInterface.h"

#include <cmath>

using namespace TarnEngine;

TARN_IMPLEMENT_RINSTANCECLASS(HintPopup, Screen, RObjectFactory<HintPopup>, L"HintPopup",
                              &HintPopup::RegisterLua)

namespace
{

uint32_t g_closingSerial = 0;

void screenSize(uint32_t& width, uint32_t& height)
{
    const UserInterface* ui = UserInterface::Get();
    width = ui ? uint32_t(std::max(ui->screenWidth, 0)) : 0;
    height = ui ? uint32_t(std::max(ui->screenHeight, 0)) : 0;
}

} // namespace

HintPopup::HintPopup() = default;

HintPopup::~HintPopup()
{
    // The backdrop goes with the pop-up, but must not call it on the way.
    const UserInterface* ui = UserInterface::Get();
    if (ui && backdrop.table == &ui->instanceTable)
        if (auto* back = RObjectCast<Instance_Movie>(InstanceOf(backdrop)))
            if (back->GetEventHandler() == static_cast<IInstanceEventHandler*>(this))
                back->SetEventHandler(nullptr);
}

void HintPopup::RegisterLua(lua_State* state)
{
    LuaClassDef def(state);
    def.AddParent(Screen::StaticScriptName());
    def.SetConstructor(&LuaConstruct<HintPopup>);
    def.Build(StaticScriptName());
}

void HintPopup::PlaceAt(float px, float py)
{
    uint32_t screenWidth = 0, screenHeight = 0;
    screenSize(screenWidth, screenHeight);
    const bool onScreen = px >= 0.0f && py >= 0.0f;
    if (onScreen)
        MoveTo(std::floor(px), std::floor(py));
    else
        MoveTo(float(screenWidth) * 0.5f, float(screenHeight) * 0.5f);

    const wchar_t* label = py > float(screenHeight / 2) ? L"on_top" : L"on_bottom";
    if (!onScreen)
        label = L"on_center";
    else if (px < SideMargin)
        label = L"on_right";
    else if (px > float(screenWidth) - SideMargin)
        label = L"on_left";
    uint32_t frame = 0;
    if (LookupLabelFrame(label, frame))
        SetFrame(frame);
}

void HintPopup::Setup(const std::wstring& newTitle, const std::wstring& newText, float px, float py,
                      int32_t newId, float timeout)
{
    id = newId;
    PlaceAt(px, py);
    title = newTitle;
    text = newText;
    // A click anywhere behind the pop-up reaches it. The backdrop never owns it.
    if (auto* back = RObjectCast<Instance_Movie>(InstanceOf(backdrop)))
        back->SetEventHandler(this);
    if (timeout > 0.0f)
    {
        SetTimer(TimeoutTimer, timeout, false, 0);
        timed = true;
    }
    else
    {
        RemoveTimer(TimeoutTimer);
        timed = false;
    }
}

void HintPopup::OnScreenLoaded()
{
    pad = AsMovie(FindChildByPath(L"hint_pad"));
    Instance_Base* padInstance = InstanceOf(pad);
    if (!padInstance)
        return;
    uint32_t screenWidth = 0, screenHeight = 0;
    screenSize(screenWidth, screenHeight);
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    padInstance->GetBounds(left, top, right, bottom, true);
    const std::wstring label = GetCurrentLabel();
    // The pad is kept inside the screen sideways when its balloon points up or down, and upright
    // when it points sideways: first off the right (bottom) edge, then off the left (top) one, so
    // that a pad near the left or top does not lose the start of its texts, and one too large
    // shows its start.
    const auto inside = [](float low, float high, float limit)
    {
        float shift = high > limit ? limit - high : 0.0f;
        if (low + shift < 0.0f)
            shift = -low;
        return shift;
    };
    if (label == L"on_top" || label == L"on_bottom")
        if (const float shift = inside(left, right, float(screenWidth)); shift != 0.0f)
            padInstance->SetX(std::floor(padInstance->x + shift));
    if (label == L"on_right" || label == L"on_left")
        if (const float shift = inside(top, bottom, float(screenHeight)); shift != 0.0f)
            padInstance->SetY(std::floor(padInstance->y + shift));
    if (auto* padMovie = RObjectCast<Instance_Movie>(padInstance))
    {
        if (auto* titleText = RObjectCast<Instance_Text>(InstanceOf(padMovie->FindChildByPath(L"title"))))
            titleText->SetText(title);
        if (auto* bodyText = RObjectCast<Instance_Text>(InstanceOf(padMovie->FindChildByPath(L"text"))))
            bodyText->SetText(text);
    }
}

void HintPopup::onClick()
{
    if (!timed)
        ClosePopup();
}

void HintPopup::OnMouseUp(InstanceHandle, uint32_t)
{
    onClick();
}

void HintPopup::OnMouseUpOutside(InstanceHandle, uint32_t)
{
    onClick();
}

void HintPopup::OnTimer(uint32_t)
{
    ClosePopup();
}

void HintPopup::Close(bool accepted)
{
    const int32_t state = GetScreenState();
    if (state != StateFadingOut && state != StateClosed && !closing)
    {
        closing = true;
        // Closing for good: the next pop-up with this title is a new one.
        name = L"__closing_hint_" + std::to_wstring(++g_closingSerial);
        RemoveTimer(TimeoutTimer);
    }
    Screen::Close(accepted);
}

void HintPopup::ClosePopup()
{
    if (closing)
        return;
    Close(false);
    if (lua_State* state = LuaBinding::GetState())
    {
        lua_pushnumber(state, lua_Number(id));
        LuaRaiseGlobalEvent(state, "HintClosed", 1);
    }
}

void ShowHintPopup(const std::wstring& title, const std::wstring& text, float x, float y, int32_t id,
                   float timeout)
{
    ScreenMgr* screens = ScreenMgr::Get();
    auto* dialogs = screens ? RObjectCast<Instance_Movie>(InstanceOf(screens->GetDialogsHandle())) : nullptr;
    if (!dialogs)
        return;
    const std::wstring screenName = title.empty() ? HintPopup::DefinitionName : title;
    const bool existed = dialogs->FindChildByPath(screenName).IsValid();
    // Made unopened and opened only as a pop-up: a definition of another class would otherwise
    // stay on screen as a modal backdrop that nothing closes.
    const InstanceHandle made = screens->OpenScreen(HintPopup::DefinitionName, screenName, false, true);
    auto* popup = RObjectCast<HintPopup>(InstanceOf(made));
    if (!popup)
    {
        if (Instance_Base* stray = InstanceOf(made); stray && !existed)
        {
            if (ILogger* logger = ILogger::Get())
                logger->Log(LogGame, __FILE__, __LINE__, L"\"%s\" is no hint pop-up",
                            std::wstring(HintPopup::DefinitionName));
            stray->Delete(true);
        }
        return;
    }
    if (!existed)
        popup->Open(true);
    popup->Setup(title, text, x, y, id, timeout);
}
