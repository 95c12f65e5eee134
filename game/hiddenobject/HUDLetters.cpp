// The letter row; see HUDLetters.h.
#include "game/hiddenobject/HUDLetters.h"

#include "engine/scene/display/text/Instance_Text.h"
#include "engine/scene/script/LuaBinding.h"
#include "game/hiddenobject/HOScreen.h"
#include "game/hiddenobject/ISpyBoard.h"
#include "game/hiddenobject/ISpyItem.h"

#include <algorithm>

using namespace TarnEngine;

TARN_IMPLEMENT_RINSTANCECLASS(HUDLetters, Instance_Movie, RObjectFactory<HUDLetters>, L"HUDLetters",
                              &HUDLetters::RegisterLua)

namespace
{

using LetterDelegate = MethodDelegate1<HUDLetters, void, ISpyItem*>;
using RefillDelegate = MethodDelegate1<HUDLetters, void, ISpyBoard*>;

// Returns null for an empty handle, an instance already unloaded or one that is not a movie, so
// callers never touch a slot that is being torn down.
Instance_Movie* liveMovie(const InstanceHandle& handle)
{
    Instance_Base* instance = InstanceOf(handle);
    return instance && !instance->unloaded ? RObjectCast<Instance_Movie>(instance) : nullptr;
}

} // namespace

HUDLetters::~HUDLetters()
{
    // Takes this row's delegates off the board before the object goes, so a later find or board
    // load does not call into a deleted row.
    unsubscribe();
}

void HUDLetters::Initialize(const std::wstring& instanceName)
{
    // Drops any earlier owner, so GetOwner returns null until SetOwner is called.
    owner.Release();
    Instance_Movie::Initialize(instanceName);
    // The row handles its own events; OnLoad and OnUnload also hear other instances, hence their
    // check against this.
    SetEventHandler(this);
}

void HUDLetters::OnLoad(InstanceHandle instance)
{
    if (InstanceOf(instance) != static_cast<Instance_Base*>(this))
        return;
    // Twelve slots at a fifteenth of the width each: a row 300 wide gives a step of 20, slot 11 at
    // x 220, and the last three steps stay empty.
    const float step = ComputeWidth(false) / 15.0f;
    for (int i = 0; i < SlotCount; ++i)
    {
        slots[i] = AsMovie(
            Instance_Movie::CreateChild(this, L"mov_letter", L"letter_" + std::to_wstring(i), nullptr));
        if (Instance_Movie* slot = liveMovie(slots[i]))
        {
            slot->SetX(float(i) * step);
            // Slots stay hidden until a refill finds a letter for their position.
            slot->SetVisible(false);
        }
    }
}

void HUDLetters::OnUnload(InstanceHandle instance)
{
    if (InstanceOf(instance) == static_cast<Instance_Base*>(this))
        unsubscribe();
}

void HUDLetters::unsubscribe()
{
    // The board is read before the reference is released; if it is already gone, its events went
    // with it and there is nothing to remove.
    Instance_Movie* movie = subscribed.Get();
    subscribed.Release();
    auto* board = movie ? RObjectCast<ISpyBoard>(movie) : nullptr;
    if (!board)
        return;
    const LetterDelegate letter(this, &HUDLetters::OnLetterFound);
    const RefillDelegate refill(this, &HUDLetters::Refill);
    // Remove is repeated until it reports no match, so a delegate appended more than once is
    // removed every time.
    while (board->letterFoundEvent.Remove(letter))
    {
    }
    while (board->boardLoadedEvent.Remove(refill))
    {
    }
}

void HUDLetters::SetOwner(HOScreen* screen)
{
    // A weak reference: the row does not keep the screen alive, and GetOwner yields null once the
    // screen is gone.
    owner = WeakPtr<Instance_Movie>(screen);
}

HOScreen* HUDLetters::GetOwner() const
{
    Instance_Movie* movie = owner.Get();
    return movie && !movie->unloaded ? RObjectCast<HOScreen>(movie) : nullptr;
}

bool HUDLetters::ReadLetter(ISpyItem* letter, int32_t& index, std::wstring& text)
{
    if (!letter)
        return false;
    int32_t position = 0;
    if (!letter->GetLuaTable().GetFieldValue("i_idx", position))
        return false;
    // Computed wide: i_idx may be the smallest integer.
    const int64_t zeroBased = int64_t(position) - 1;
    // i_idx is 1-based: 1 gives index 0, while 0 or below is rejected.
    if (zeroBased < 0)
        return false;
    std::wstring name;
    if (!letter->GetLuaTable().GetFieldValue("s_name", name))
        return false;
    // Outputs are written only on success, so a failed read leaves the caller's values as they
    // were.
    index = int32_t(zeroBased);
    text = name;
    return true;
}

bool HUDLetters::BuildWord(const std::vector<ISpyItem*>& letters, std::wstring& word)
{
    // Positions with no letter stay blanks in the word.
    std::wstring buffer(SlotCount, L' ');
    int32_t highest = 0;
    for (ISpyItem* letter : letters)
    {
        int32_t index = 0;
        std::wstring text;
        if (!ReadLetter(letter, index, text) || index >= SlotCount)
            return false;
        // The name is decoded text: its first character, whole (one outside the Basic
        // Multilingual Plane stays one character).
        buffer[size_t(index)] = text.empty() ? L'\0' : text[0];
        highest = std::max(highest, index);
    }
    // Letters at positions 0, 1 and 3 give "AB C"; an empty list leaves a single blank.
    buffer.resize(size_t(highest) + 1);
    // A letter with an empty name wrote a null there; the word ends before it, dropping any later
    // positions.
    const size_t end = buffer.find(L'\0');
    if (end != std::wstring::npos)
        buffer.resize(end);
    word = buffer;
    return true;
}

void HUDLetters::Refill(ISpyBoard*)
{
    HOScreen* screen = GetOwner();
    ISpyBoard* board = screen ? screen->GetBoard() : nullptr;
    if (!board)
        return;
    // Subscribes only when the owner's board differs from the one already holding delegates, so
    // refilling twice for the same board appends nothing new.
    if (subscribed.Get() != static_cast<Instance_Movie*>(board))
    {
        unsubscribe();
        board->letterFoundEvent.Append(new LetterDelegate(this, &HUDLetters::OnLetterFound));
        // Refill is also hooked to the board's load event, so the row refills itself whenever that
        // board loads.
        board->boardLoadedEvent.Append(new RefillDelegate(this, &HUDLetters::Refill));
        subscribed = WeakPtr<Instance_Movie>(board);
    }
    for (ISpyItem* letter : board->GetLetters())
    {
        int32_t index = 0;
        std::wstring text;
        if (!ReadLetter(letter, index, text) || index >= SlotCount)
            continue;
        Instance_Movie* slot = liveMovie(slots[index]);
        if (!slot)
            continue;
        // A letter counts as found when its state is ITEM_HIDDEN; only found letters show their
        // text holder.
        const bool found = letter->GetState() == ITEM_HIDDEN;
        // The slot's "letter" movie holds a text child also named "letter".
        Instance_Movie* holder = liveMovie(AsMovie(slot->FindChildByPath(L"letter")));
        if (holder)
        {
            if (auto* label =
                    RObjectCast<Instance_Text>(InstanceOf(AsText(holder->FindChildByPath(L"letter")))))
                label->SetText(text);
            holder->SetVisible(found);
        }
        const uint32_t frames = slot->GetNumFrames();
        // Found letters jump to the slot's last frame; the frames check keeps frames - 1 from
        // wrapping when the slot has no frames.
        slot->SetFrame(found && frames > 0 ? frames - 1 : 0);
        slot->SetVisible(true);
    }
}

void HUDLetters::OnLetterFound(ISpyItem* letter)
{
    int32_t index = 0;
    std::wstring text;
    if (!ReadLetter(letter, index, text) || index >= SlotCount)
        return;
    Instance_Movie* slot = liveMovie(slots[index]);
    if (!slot)
        return;
    // A live find plays the slot's animation from the start, where a refill jumps straight to the
    // end.
    slot->SetFrame(0);
    slot->SetPlaying(true);
    slot->SetVisible(true);
    if (Instance_Movie* holder = liveMovie(AsMovie(slot->FindChildByPath(L"letter"))))
        holder->SetVisible(true);
}

void HUDLetters::RegisterLua(lua_State* state)
{
    LuaClassDef def(state);
    def.AddParent(Instance_Movie::StaticScriptName());
    def.SetConstructor(&LuaConstruct<HUDLetters>);
    def.Build(StaticScriptName());
}
