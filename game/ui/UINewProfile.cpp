// The new-profile screen; see UINewProfile.h.
#include "game/ui/UINewProfile.h"

#include "engine/core/diagnostics/Logger.h"
#include "engine/core/text/StringTable.h"
#include "engine/scene/display/text/Instance_Text.h"
#include "engine/scene/script/LuaBinding.h"
#include "engine/scene/ui/ScreenMgr.h"
#include "engine/scene/widgets/Button.h"
#include "engine/scene/widgets/TextField.h"
#include "game/core/GameLog.h"
#include "game/core/IGameHost.h"
#include "game/core/ProfileStore.h"
#include "game/ui/UIProfile.h"

using namespace TarnEngine;

TARN_IMPLEMENT_RINSTANCECLASS(UINewProfile, Screen, RObjectFactory<UINewProfile>, L"UINewProfile",
                              &UINewProfile::RegisterLua)

namespace
{

// What the player did on this screen, for the game's log.
bool isBlank(const std::wstring& text)
{
    return text.find_first_not_of(L' ') == std::wstring::npos;
}

} // namespace

void UINewProfile::RegisterLua(lua_State* state)
{
    LuaClassDef def(state);
    def.AddParent(Screen::StaticScriptName());
    def.SetConstructor(&LuaConstruct<UINewProfile>);
    def.Build(StaticScriptName());
}

ProfileStore* UINewProfile::store() const
{
    IGameHost* game = IGameHost::Get();
    return game ? &game->GetProfileStore() : nullptr;
}

size_t UINewProfile::countProfiles() const
{
    const ProfileStore* profiles = store();
    return profiles ? profiles->CountProfiles() : 0;
}

TextField* UINewProfile::GetTextField() const
{
    return RObjectCast<TextField>(InstanceOf(textField));
}

void UINewProfile::OnScreenLoaded()
{
    // The first profile's frame when there is none yet.
    if (countProfiles() == 0)
        SetFrame(1);
    LogGameLine(countProfiles() == 0 ? L"new-profile screen shown for the first profile"
                                     : L"new-profile screen shown");
    // The name field.
    const InstanceHandle found = FindChildByPath(L"textfield");
    TextField* field = RObjectCast<TextField>(InstanceOf(found));
    if (!field)
        return;
    textField = found;
    // The characters a name may hold. Without a translation of the key every typeable character is
    // allowed, rather than only the letters of the key's own text.
    if (const StringTable* table = StringTable::GetKeyed(); table && table->HasText(AllowedSymbolsKey))
        field->allowedCharacters = table->GetText(AllowedSymbolsKey);
    field->allowRepeatedSpaces = true;
    field->maxLength = TextField::Unlimited;
    Instance_Base* shown = InstanceOf(field->textChild);
    if (!shown)
        shown = InstanceOf(field->FindChildByPath(L"text"));
    if (const auto* text = RObjectCast<Instance_Text>(shown); text && text->boxWidth > 0)
        field->maxTextWidth = uint32_t(text->boxWidth);
    // The OK button, enabled while the name is not blank.
    const InstanceHandle ok = FindChildByPath(L"okButton");
    if (auto* button = RObjectCast<Button>(InstanceOf(ok)))
    {
        okButton = ok;
        button->SetEnabled(!isBlank(field->GetText()));
    }
    if (auto* cancel = RObjectCast<Button>(InstanceOf(FindChildByPath(L"cancelButton"))))
        cancel->SetEnabled(countProfiles() > 0);
}

void UINewProfile::UpdateState()
{
    Screen::UpdateState();
    if (auto* button = RObjectCast<Button>(InstanceOf(okButton)))
    {
        const bool can = CanCreate();
        if (button->enabled != can)
            button->SetEnabled(can);
    }
}

std::wstring UINewProfile::GetEnteredName() const
{
    const TextField* field = GetTextField();
    if (!field)
        return std::wstring();
    const std::wstring& text = field->GetText();
    const size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos)
        return std::wstring();
    const size_t last = text.find_last_not_of(L' ');
    return text.substr(first, last - first + 1);
}

bool UINewProfile::CanCreate() const
{
    const std::wstring name = GetEnteredName();
    const ProfileStore* profiles = store();
    return !name.empty() && profiles && !profiles->ProfileExists(name);
}

void UINewProfile::CreateProfile()
{
    if (!CanCreate())
        return;
    const std::wstring name = GetEnteredName();
    ProfileStore* profiles = store();
    if (!profiles->CreateProfile(name))
        return;
    LogGameLine(L"profile \"" + name + L"\" created");
    profiles->SetCurrentProfile(name);
    if (ScreenMgr* screens = ScreenMgr::Get())
        screens->CloseScreen(UIProfile::DefinitionName, false);
}

void UINewProfile::HandleButtonPressed(Button* button)
{
    if (!button || !GetTextField())
        return;
    if (button->name == L"okButton")
    {
        // An OK that made no profile (the name changed since the button was last enabled) closes
        // like Cancel: never while there is no profile, or the game would run without one and
        // save nothing.
        CreateProfile();
        if (countProfiles() > 0)
            Close(true);
    }
    else if (button->name == L"cancelButton")
    {
        if (countProfiles() > 0)
            Close(false);
    }
}
