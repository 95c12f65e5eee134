// Text fields; see TextField.h.
#include "engine/scene/widgets/TextField.h"

#include "engine/core/text/TextConversion.h"
#include "engine/scene/display/text/Instance_Text.h"
#include "engine/scene/ui/UserInterface.h"
#include "engine/scene/widgets/Container.h"

#include <algorithm>

namespace TarnEngine
{

TARN_IMPLEMENT_RINSTANCECLASS(TextField, Component, RObjectFactory<TextField>, L"TextField",
                              &TextField::RegisterLua)

namespace
{

// Virtual-key codes compared against the low 16 bits of the key message in OnKeyDown.
constexpr uint32_t kBackspace = 8;
constexpr uint32_t kEnd = 35;
constexpr uint32_t kHome = 36;
constexpr uint32_t kLeft = 37;
constexpr uint32_t kRight = 39;
constexpr uint32_t kDelete = 46;

// A character that a field can hold: control characters (Backspace, Enter, Escape and Tab come as
// characters too), the C1 range and lone surrogate halves type nothing.
bool isTypable(uint32_t character)
{
    // For example, 0x09 (Tab) and 0x85 are refused here, while 0xE9 passes.
    if (character < 0x20 || (character >= 0x7F && character < 0xA0))
        return false;
    if (character >= 0xD800 && character <= 0xDFFF)
        return false;
    // Values above 0x10FFFF are not Unicode code points.
    return character <= 0x10FFFF;
}

// Script method GetText returns no value when self is not a TextField. Otherwise it pushes the
// text converted to a narrow string.
int getText(lua_State* state)
{
    const TextField* self = GetLuaSelf<TextField>(state);
    if (!self)
        return 0;
    const std::string narrow = WStringToAnsi(self->GetText());
    lua_pushlstring(state, narrow.data(), narrow.size());
    return 1;
}

} // namespace

void TextField::Initialize(const std::wstring& instanceName)
{
    InitializeOwnHandler(instanceName);
}

Instance_Text* TextField::textInstance() const
{
    return RObjectCast<Instance_Text>(InstanceOf(textChild));
}

float TextField::measure(const std::wstring& part) const
{
    Instance_Text* child = textInstance();
    return child ? float(child->MeasureText(part).width) : 0.0f;
}

// Fails with no text child or an out-of-range part. The comparison is strict, so a part exactly as
// wide as the box does not fit.
bool TextField::fits(uint32_t from, uint32_t to) const
{
    const Instance_Text* child = textInstance();
    if (!child || from > to || to > text.size())
        return false;
    return measure(text.substr(from, to - from)) < float(child->boxWidth);
}

// Keeps firstVisible fixed. It first shrinks the end until the part fits, then grows it one
// character at a time while the next one still fits. Each test measures the substring anew.
void TextField::adjustEnd()
{
    while (endVisible > firstVisible && !fits(firstVisible, endVisible))
        --endVisible;
    while (endVisible < text.size() && fits(firstVisible, endVisible + 1))
        ++endVisible;
}

// The mirror of adjustEnd with endVisible fixed: the start moves right until the part fits, then
// left as far as it still fits.
void TextField::adjustStart()
{
    while (firstVisible < endVisible && !fits(firstVisible, endVisible))
        ++firstVisible;
    while (firstVisible > 0 && fits(firstVisible - 1, endVisible))
        --firstVisible;
}

void TextField::keepCaretInView()
{
    // Characters of different widths can push the caret out of the visible part; it must stay in.
    const uint32_t length = uint32_t(text.size());
    // The clamps come first because an edit can leave indices past the end. endVisible is clamped
    // before firstVisible so that firstVisible <= endVisible holds.
    caret = std::min(caret, length);
    endVisible = std::min(endVisible, length);
    firstVisible = std::min(firstVisible, endVisible);
    // A caret right of the view makes the view end at the caret, with the start pulled forward. A
    // caret left of the view makes it start at the caret.
    if (caret > endVisible)
    {
        endVisible = caret;
        adjustStart();
    }
    if (caret < firstVisible)
    {
        firstVisible = caret;
        adjustEnd();
    }
}

void TextField::refresh()
{
    Instance_Text* child = textInstance();
    if (!child)
        return;
    // substr relies on firstVisible <= endVisible <= text length, which keepCaretInView
    // establishes before every refresh after an edit.
    child->SetText(text.substr(firstVisible, endVisible - firstVisible));
    placeCaret();
}

void TextField::placeCaret()
{
    Instance_Text* child = textInstance();
    Instance_Base* bar = InstanceOf(caretChild);
    // The caret's x is the text child's x plus the width of the visible characters before it. With
    // text "abcdef", firstVisible 2 and caret 4, it measures "cd".
    if (child && bar && firstVisible <= caret && caret <= text.size())
        bar->SetX(child->x + measure(text.substr(firstVisible, caret - firstVisible)));
}

void TextField::SetState(int32_t newState)
{
    Component::SetState(newState);
    placeCaret();
}

void TextField::restartCaret()
{
    if (auto* bar = RObjectCast<Instance_Movie>(InstanceOf(caretChild)))
        bar->SetFrame(0);
}

void TextField::OnFocus(bool isFocused)
{
    focused = isFocused;
    auto* bar = RObjectCast<Instance_Movie>(InstanceOf(caretChild));
    if (!bar)
        return;
    if (isFocused)
    {
        bar->SetVisible(true);
        bar->SetFrame(0);
        bar->SetPlaying(true);
    }
    else
    {
        bar->SetPlaying(false);
        bar->SetVisible(false);
    }
}

void TextField::SetEnabled(bool enable)
{
    Component::SetEnabled(enable);
    // Any change of the enabled flag while focused clears the focus up through the owner chain.
    // This stops key and character handling, which need focused.
    if (focused && owner)
        owner->ClearFocus(false);
}

bool TextField::insertCharacter(uint32_t character)
{
    if (!isTypable(character))
        return false;
    const wchar_t c = wchar_t(character);
    // A list of upper-case letters admits both cases, as it always has.
    const wchar_t upper = c >= L'a' && c <= L'z' ? wchar_t(c - L'a' + L'A') : c;
    if (!allowedCharacters.empty() && allowedCharacters.find(c) == std::wstring::npos &&
        allowedCharacters.find(upper) == std::wstring::npos)
        return false;
    // A space is refused when the character on either side of the caret is already a space. So "a
    // b" with the caret after the space cannot get a second one.
    if (!allowRepeatedSpaces && c == L' ' &&
        ((caret > 0 && text[caret - 1] == L' ') || (caret < text.size() && text[caret] == L' ')))
        return false;
    if (text.size() >= maxLength)
        return false;
    std::wstring candidate = text;
    candidate.insert(candidate.begin() + caret, c);
    // The width limit applies to the whole candidate text, not the visible part. With Unlimited
    // the limit becomes a huge float that no text reaches.
    if (measure(candidate) >= float(maxTextWidth))
        return false;
    text.swap(candidate);
    ++caret;
    // The view widens by one if the inserted character still fits, and always when the caret has
    // passed its end. With the caret at the end, the start is refitted; otherwise the end is
    // trimmed.
    if (fits(firstVisible, endVisible + 1))
        ++endVisible;
    if (endVisible < caret)
        ++endVisible;
    if (caret == endVisible)
        adjustStart();
    else
        adjustEnd();
    return true;
}

void TextField::OnKeyDown(InstanceHandle, uint32_t virtualKey)
{
    if (!enabled || !focused || !textInstance())
        return;
    // Only the low 16 bits carry the key code; any higher bits are dropped before the switch.
    const uint32_t key = virtualKey & 0xFFFF;
    restartCaret();
    const uint32_t length = uint32_t(text.size());
    switch (key)
    {
    case kBackspace:
        if (caret > 0 && !text.empty())
        {
            text.erase(caret - 1, 1);
            // The deleted character lay just left of the view, which is possible because caret >
            // 0. Every index shifts down by one and the view keeps its width.
            if (caret == firstVisible)
            {
                --firstVisible;
                --endVisible;
                --caret;
            }
            else
            {
                --caret;
                endVisible = std::min(endVisible, uint32_t(text.size()));
                adjustEnd();
            }
        }
        break;
    case kDelete:
        if (caret < length && !text.empty())
        {
            text.erase(caret, 1);
            endVisible = std::min(endVisible, uint32_t(text.size()));
            adjustEnd();
        }
        break;
    case kHome:
    {
        // visibleCount is taken before the indices move, so that a view that cannot show the whole
        // prefix starts with as many characters as before.
        const uint32_t visibleCount = endVisible - firstVisible;
        const uint32_t oldEnd = endVisible;
        caret = firstVisible = 0;
        if (!fits(0, oldEnd))
        {
            endVisible = visibleCount;
            adjustEnd();
        }
        break;
    }
    case kEnd:
    {
        const uint32_t visibleCount = endVisible - firstVisible;
        caret = endVisible = length;
        if (!fits(firstVisible, endVisible))
        {
            // The view keeps its former character count, ending at the text end. The min keeps the
            // subtraction from wrapping when the count exceeds the length.
            firstVisible = endVisible - std::min(visibleCount, endVisible);
            adjustStart();
        }
        break;
    }
    case kLeft:
        if (caret > 0)
        {
            --caret;
            // Moving past the left edge scrolls the view by one character and refits its end for
            // the newly shown character's width.
            if (caret < firstVisible)
            {
                --firstVisible;
                adjustEnd();
            }
        }
        break;
    case kRight:
        if (caret < length)
        {
            ++caret;
            if (caret > endVisible)
            {
                ++endVisible;
                adjustStart();
            }
        }
        break;
    default:
        // Typed characters come as character messages (OnChar), which carry what the keyboard
        // layout, Shift, Caps Lock, dead keys and compose made of the keys.
        return;
    }
    // Every handled key ends the same way: clamp and scroll, redraw the visible part and caret,
    // restart the blink, play the click.
    keepCaretInView();
    refresh();
    restartCaret();
    PlayEventSound(L"tf_click");
}

void TextField::OnChar(InstanceHandle, uint32_t character)
{
    if (!enabled || !focused || !textInstance())
        return;
    if (!insertCharacter(character))
        return;
    keepCaretInView();
    refresh();
    restartCaret();
    PlayEventSound(L"tf_click");
}

void TextField::OnLoad(InstanceHandle instance)
{
    if (!IsSelf(instance))
        return;
    LoadComponent();
    textChild = AsText(FindChildByPath(L"text"));
    caretChild = AsMovie(FindChildByPath(L"bar"));
    if (UserInterface* ui = UserInterface::Get())
        ui->AddGlobalHandler(movieHandle);
    refresh();
    // Starts unfocused, so the caret movie is stopped and hidden until a press gives the field the
    // focus.
    OnFocus(false);
}

void TextField::OnMouseDown(InstanceHandle instance, uint32_t button)
{
    // Without an owner a press gives no focus, so the field never edits.
    if (enabled && button == 0 && HitTest(instance) && owner)
        owner->SetFocus(this);
}

void TextField::OnMouseEnter(InstanceHandle instance)
{
    if (enabled && HitTest(instance))
        SetState(1);
}

void TextField::OnMouseLeave(InstanceHandle instance)
{
    // Unlike the radio button, leaving resets to state 0 from any state.
    if (enabled && HitTest(instance))
        SetState(0);
}

void TextField::RegisterLua(lua_State* state)
{
    LuaClassDef def(state);
    def.AddParent(Component::StaticScriptName());
    def.AddMethod("GetText", &getText);
    def.SetConstructor(&LuaConstruct<TextField>);
    def.Build(StaticScriptName());
}

} // namespace TarnEngine
