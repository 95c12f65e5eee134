// A falling word; see TypeWord.h.
#include "game/minigames/TypeWord.h"

#include "engine/scene/display/text/Instance_Text.h"
#include "engine/scene/script/LuaBinding.h"

using namespace TarnEngine;

TARN_IMPLEMENT_RINSTANCECLASS(TypeWord, Instance_Movie, RObjectFactory<TypeWord>, L"TypeWord",
                              &TypeWord::RegisterLua)

void TypeWord::RegisterLua(lua_State* state)
{
    LuaClassDef def(state);
    def.AddParent(Instance_Movie::StaticScriptName());
    def.SetConstructor(&LuaConstruct<TypeWord>);
    def.Build(StaticScriptName());
}

InstanceHandle TypeWord::GetTextHandle()
{
    // The child is looked up once and cached; it is searched for again only while the handle is
    // not valid.
    if (!text.IsValid())
        text = AsText(FindChildByPath(L"text"));
    return text;
}

std::wstring TypeWord::GetText()
{
    auto* label = RObjectCast<Instance_Text>(InstanceOf(GetTextHandle()));
    return label ? label->text : std::wstring();
}

void TypeWord::show()
{
    std::wstring shown;
    // Colour codes go in front of the typed part and the untyped part. For "cat" with one letter
    // landed, the label gets TypedColour "c" UntypedColour "at". An empty word shows only the
    // untyped code.
    if (landed >= plain.size() && !plain.empty())
        shown = TypedColour + plain;
    else if (landed == 0)
        shown = UntypedColour + plain;
    else
        shown = TypedColour + plain.substr(0, landed) + UntypedColour + plain.substr(landed);
    if (auto* label = RObjectCast<Instance_Text>(InstanceOf(GetTextHandle())))
        label->SetText(shown);
}

void TypeWord::SetWord(const std::wstring& word)
{
    plain = word;
    landed = 0;
    // The label's own colour is reset, so only the codes in the text colour the letters.
    if (auto* label = RObjectCast<Instance_Text>(InstanceOf(GetTextHandle())))
        label->SetColor(0xFFFFFF);
    show();
}

bool TypeWord::AcceptLetter(wchar_t c)
{
    // Letters must land in order: a wrong letter, or any letter after the word is complete,
    // changes nothing.
    if (landed >= plain.size() || plain[landed] != c)
        return false;
    ++landed;
    show();
    // True only on the landing that completes the word, never on a later one.
    return landed == plain.size();
}

void TypeWord::LetterPosition(uint32_t k, float& px, float& py)
{
    px = py = 0.0f;
    if (k >= plain.size())
        return;
    auto* label = RObjectCast<Instance_Text>(InstanceOf(GetTextHandle()));
    if (!label)
    {
        px = x;
        py = y;
        return;
    }
    // The text is centred in the label's box, and the slot is the left edge of letter k. Example:
    // a box 200 wide, a word 80 wide and a first letter 20 wide put k = 1 at 100 − 40 + 20 = 80
    // from the label's left.
    const float w = float(label->MeasureText(plain).width);
    const float p = float(label->MeasureText(plain.substr(0, k)).width);
    const float textWidth = label->ComputeWidth(false);
    const float textHeight = label->ComputeHeight(false);
    px = x + label->x + 0.5f * textWidth - 0.5f * w + p;
    py = y + label->y + 0.5f * textHeight;
}

void TypeWord::OpacityPulse()
{
    // Opacity swings between 0.5 and 1 by a step of 1/60 each call, so each half of the pulse
    // takes 30 calls.
    const float step = 1.0f / 60.0f;
    if (!fading)
    {
        float value = opacity - step;
        if (value <= 0.5f)
        {
            value = 0.5f;
            fading = true;
        }
        SetOpacity(value);
    }
    else
    {
        float value = opacity + step;
        if (value >= 1.0f)
        {
            value = 1.0f;
            fading = false;
        }
        SetOpacity(value);
    }
}

void TypeWord::StartMoving()
{
    // Words that are already falling or finished keep their state.
    if (state == StateResting)
        state = StateFalling;
    else if (state == StateRestingInZone)
        state = StateFallingInZone;
}
