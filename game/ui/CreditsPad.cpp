// A credits panel; see CreditsPad.h.
#include "game/ui/CreditsPad.h"

#include "engine/scene/display/text/Instance_Text.h"
#include "engine/scene/script/LuaBinding.h"
#include "game/ui/WarpedText.h"

using namespace TarnEngine;

// Registers the class with a factory under "CreditsPad", so definitions can create panels by name,
// and RegisterLua for its script class.
TARN_IMPLEMENT_RINSTANCECLASS(CreditsPad, Instance_Movie, RObjectFactory<CreditsPad>, L"CreditsPad",
                              &CreditsPad::RegisterLua)

namespace
{

// A child "pad" of any type other than a movie counts as missing, and the null then makes
// findTexts and CreateReflections do nothing.
Instance_Movie* padOf(Instance_Movie& panel)
{
    Instance_Base* pad = InstanceOf(panel.FindChildByPath(L"pad"));
    return pad && pad->type == INSTANCE_MOVIE ? RObjectCast<Instance_Movie>(pad) : nullptr;
}

// An empty handle, or one that names no text, is skipped, so the mirror handles can stay empty on
// every panel not given reflections.
void setText(const InstanceHandle& handle, const std::wstring& text)
{
    if (auto* label = RObjectCast<Instance_Text>(InstanceOf(handle)))
        label->SetText(text);
}

} // namespace

CreditsPad::~CreditsPad()
{
    // A panel must not be told about itself while it goes.
    if (eventHandler == static_cast<IInstanceEventHandler*>(this))
        SetEventHandler(nullptr);
}

void CreditsPad::RegisterLua(lua_State* state)
{
    LuaClassDef def(state);
    def.AddParent(Instance_Movie::StaticScriptName());
    def.SetConstructor(&LuaConstruct<CreditsPad>);
    def.Build(StaticScriptName());
}

// Clears all four handles so that a panel initialized again looks its texts up afresh instead of
// keeping old ones.
void CreditsPad::Initialize(const std::wstring& instanceName)
{
    Instance_Movie::Initialize(instanceName);
    title = names = titleMirror = namesMirror = InstanceHandle();
    SetEventHandler(this);
}

// Only the panel's own load starts the lookup; loads of other instances that reach this handler
// are ignored.
void CreditsPad::OnLoad(InstanceHandle instance)
{
    if (InstanceOf(instance) == static_cast<Instance_Base*>(this))
        findTexts();
}

// Each handle is looked up only while it is empty, so a call after a partial lookup fills just the
// gap and a call after a full one returns at once.
void CreditsPad::findTexts()
{
    if (title.IsValid() && names.IsValid())
        return;
    Instance_Movie* pad = padOf(*this);
    if (!pad)
        return;
    if (!title.IsValid())
        title = AsText(pad->FindChildByPath(L"lbl_title"));
    if (!names.IsValid())
        names = AsText(pad->FindChildByPath(L"lbl_name"));
}

void CreditsPad::SetTexts(const std::wstring& titleText, const std::wstring& namesText)
{
    findTexts();
    setText(title, titleText);
    setText(titleMirror, titleText);
    setText(names, namesText);
    setText(namesMirror, namesText);
}

void CreditsPad::CreateReflections()
{
    Instance_Movie* pad = padOf(*this);
    if (!pad)
        return;
    findTexts();
    titleMirror = CreateWarpedCopy(pad, RObjectCast<Instance_Text>(InstanceOf(title)), L"lbl_titlem", MirrorY,
                                   TitleMirrorOpacity);
    namesMirror = CreateWarpedCopy(pad, RObjectCast<Instance_Text>(InstanceOf(names)), L"lbl_namesm", MirrorY,
                                   NamesMirrorOpacity);
}
