// Bitmap numbers; see BitmapNumber.h.
#include "engine/scene/widgets/BitmapNumber.h"

#include <algorithm>
#include <cmath>

namespace TarnEngine
{

TARN_IMPLEMENT_RINSTANCECLASS(BitmapNumber, Instance_Movie, RObjectFactory<BitmapNumber>, L"BitmapNumber",
                              &BitmapNumber::RegisterLua)

namespace
{

// Does nothing when the handle no longer names a live instance, so slots whose minus or point
// child was never found are passed over.
void setVisible(const InstanceHandle& instance, bool show)
{
    if (Instance_Base* node = InstanceOf(instance))
        node->SetVisible(show);
}

// The digit itself is the frame number, so digit 7 shows frame 7; handles that are not movies are
// ignored.
void showDigit(const InstanceHandle& digit, uint32_t frame)
{
    if (Instance_Movie* movie = RObjectCast<Instance_Movie>(InstanceOf(digit)))
        movie->SetFrame(frame);
}

// Gives an empty handle when the digit is not a movie, leaving that slot without a minus or point.
InstanceHandle childHandle(Instance_Movie* movie, const wchar_t* childName)
{
    return movie ? movie->FindChildByPath(childName) : InstanceHandle{};
}

// The first image child in child order, or null; OnLoad measures the digit spacing from it.
Instance_Base* firstImage(const InstanceHandle& digit)
{
    const Instance_Movie* movie = RObjectCast<Instance_Movie>(InstanceOf(digit));
    if (!movie)
        return nullptr;
    for (Instance_Base* child : movie->children)
        if (child->type == INSTANCE_IMAGE)
            return child;
    return nullptr;
}

} // namespace

void BitmapNumber::Initialize(const std::wstring& instanceName)
{
    Instance_Movie::Initialize(instanceName);
    // The number handles its own events, which is how OnLoad reaches it.
    SetEventHandler(this);
}

void BitmapNumber::SetValue(int32_t newValue)
{
    value = newValue;
    shownCount = 0;
    // Back to the loaded position first: centring below moves from `x`, so without this each call
    // would add to the last shift.
    SetPosition(baseX, baseY);
    for (const DigitSlot& slot : slots)
    {
        if (fillWithZeros)
            showDigit(slot.digit, 0);
        setVisible(slot.digit, fillWithZeros);
        setVisible(slot.minus, false);
        setVisible(slot.point, false);
    }

    // The magnitude of the smallest int does not fit an int.
    uint64_t magnitude = newValue < 0 ? uint64_t(-int64_t(newValue)) : uint64_t(newValue);
    // Counts at least one digit, so zero shows a single 0.
    int32_t digitCount = 1;
    for (uint64_t rest = magnitude / 10; rest != 0; rest /= 10)
        ++digitCount;

    for (int32_t placed = 0; placed < digitCount; ++placed)
    {
        const uint32_t digit = uint32_t(magnitude % 10);
        magnitude /= 10;
        // Digits are placed from the units up. With six right-aligned slots, 1234 fills slots 5,
        // 4, 3, 2; left-aligned, it fills 3, 2, 1, 0. Digits with no slot are dropped and do not
        // count as shown.
        const int32_t index =
            alignment == AlignRight ? slotCount - shownCount - 1 : digitCount - shownCount - 1;
        if (index < 0 || index >= slotCount || size_t(index) >= slots.size())
            continue;
        const DigitSlot& slot = slots[size_t(index)];
        showDigit(slot.digit, digit);
        setVisible(slot.digit, true);
        // The separator follows the fourth, seventh, ... digit from the right.
        if (groupThousands && shownCount > 0 && shownCount % 3 == 0)
            setVisible(slot.point, true);
        ++shownCount;
    }

    if (alignment == AlignCentre && shownCount < slotCount)
    {
        // Centring uses the left-aligned slots and then moves the whole number. With five slots
        // and two digits, half is 1.5, so k is 1 and the anchor is slot 1 plus the half step; with
        // three digits, half is 1.0 and slot 1 is used as is.
        const float half = float(slotCount - shownCount) * 0.5f;
        const int32_t k = int32_t(half);
        const bool whole = float(k) == half;
        if (const Instance_Base* anchor =
                size_t(k) < slots.size() ? InstanceOf(slots[size_t(k)].digit) : nullptr)
            SetPosition(std::floor(x + anchor->x + (whole ? 0.0f : halfStepX)),
                        std::floor(y + anchor->y + (whole ? 0.0f : halfStepY)));
    }

    if (newValue < 0)
    {
        // For -1234 in six right-aligned slots the index is 6 - 4 = 2, the leading digit's slot;
        // left-aligned it is slot 0, also the leading digit.
        const int32_t index = alignment == AlignRight ? slotCount - shownCount : 0;
        if (index >= 0 && index < slotCount && size_t(index) < slots.size())
            setVisible(slots[size_t(index)].minus, true);
    }
}

void BitmapNumber::OnLoad(InstanceHandle instance)
{
    // Only this movie's own load rebuilds the slots.
    if (InstanceOf(instance) != static_cast<Instance_Base*>(this))
        return;
    baseX = x;
    baseY = y;
    halfStepX = halfStepY = 0.0f;
    slots.clear();
    // Slots are the children digit_0, digit_1 and so on, and stop at the first missing name, so a
    // gap ends the list.
    for (size_t index = 0; index < children.size(); ++index)
    {
        Instance_Base* digit = InstanceOf(FindChildByPath(L"digit_" + std::to_wstring(index)));
        if (!digit)
            break;
        Instance_Movie* movie = RObjectCast<Instance_Movie>(digit);
        DigitSlot slot{digit->handle, childHandle(movie, L"minus"), childHandle(movie, L"point")};
        setVisible(slot.minus, false);
        setVisible(slot.point, false);
        slots.push_back(slot);
    }
    slotCount = int32_t(slots.size());

    if (slots.size() >= 2)
    {
        Instance_Base* first = firstImage(slots[0].digit);
        Instance_Base* second = firstImage(slots[1].digit);
        if (first && second)
        {
            float l0, t0, r0, b0, l1, t1, r1, b1;
            first->GetBounds(l0, t0, r0, b0, true);
            second->GetBounds(l1, t1, r1, b1, true);
            // Half of what the second digit adds to the first one's width: images at 0..10 and
            // 12..22 give (22 - 10) * 0.5 = 6. Y is worked out the same way with the opposite
            // sign.
            halfStepX = ((std::max(r0, r1) - std::min(l0, l1)) - (r0 - l0)) * 0.5f;
            halfStepY = ((std::max(b0, b1) - std::min(t0, t1)) - (b0 - t0)) * -0.5f;
        }
    }
    // Re-applies the stored value now that the slots exist.
    SetValue(value);
}

namespace
{

// self:SetValue(number): a game whose score lives in its scripts shows it this way.
int setValue(lua_State* state)
{
    BitmapNumber* self = GetLuaSelf<BitmapNumber>(state);
    int number = 0;
    // Without a self, or when argument 2 cannot be read as an integer, the value stays as it is.
    if (self && LuaGetIntArg(state, number, 2))
        self->SetValue(int32_t(number));
    return 0;
}

} // namespace

void BitmapNumber::RegisterLua(lua_State* state)
{
    LuaClassDef def(state);
    def.AddParent(Instance_Movie::StaticScriptName());
    def.AddMethod("SetValue", &setValue);
    def.SetConstructor(&LuaConstruct<BitmapNumber>);
    def.Build(StaticScriptName());
}

} // namespace TarnEngine
