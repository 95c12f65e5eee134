// The word-guess dialog; see DlgGuess.h.
#include "game/hiddenobject/DlgGuess.h"

#include "engine/core/text/StringTable.h"
#include "engine/scene/script/LuaBinding.h"
#include "engine/scene/widgets/Button.h"
#include "engine/scene/widgets/TextField.h"
#include "game/hiddenobject/HOScreen.h"
#include "game/hiddenobject/HUDLetters.h"
#include "game/hiddenobject/HiddenObjectContext.h"
#include "game/hiddenobject/ISpyBoard.h"
#include "game/ui/UIMessageBox.h"

#include <cwctype>

using namespace TarnEngine;

// The dialog in which the player types a guess of the board's hidden word. When its screen loads,
// it fills its letter row from the owner screen's board, builds the expected word from the board's
// letters, and limits the text field to the keyed "Allowed Symbols" text. OK runs Judge, which
// compares the typed text with that word ignoring case, tells the board on a match and shows a
// message box otherwise, reporting either outcome to the context. Cancel tells the owner screen
// before closing. The owner is held weakly and counts only while it is loaded.
TARN_IMPLEMENT_RINSTANCECLASS(DlgGuess, Screen, RObjectFactory<DlgGuess>, L"DlgGuess", &DlgGuess::RegisterLua)

void DlgGuess::SetOwner(HOScreen* screen)
{
    // Held weakly; GetOwner turns it back into the screen only while the screen is alive and
    // loaded.
    owner = WeakPtr<Instance_Movie>(screen);
}

HOScreen* DlgGuess::GetOwner() const
{
    Instance_Movie* movie = owner.Get();
    // Null for a deleted or unloaded screen, so every caller checks the result.
    return movie && !movie->unloaded ? RObjectCast<HOScreen>(movie) : nullptr;
}

void DlgGuess::OnScreenLoaded()
{
    HOScreen* screen = GetOwner();
    ISpyBoard* board = screen ? screen->GetBoard() : nullptr;
    if (!board)
        return;
    if (auto* row = RObjectCast<HUDLetters>(InstanceOf(FindChildByPath(L"letters"))))
    {
        // Refill can reach code that deletes this dialog or the screen; afterwards the dialog
        // checks itself and fetches the screen and board again rather than trusting the old
        // pointers.
        const WeakPtr<LuaObjectBase> alive(this);
        row->SetOwner(screen);
        row->Refill(board);
        if (!alive.IsAlive() || !(screen = GetOwner()) || !(board = screen->GetBoard()))
            return;
    }
    // Judge refuses every guess when no word could be built.
    wordBuilt = HUDLetters::BuildWord(board->GetLetters(), word);
    if (auto* field = RObjectCast<TextField>(InstanceOf(FindChildByPath(L"lbl_text"))))
    {
        const StringTable* strings = StringTable::GetKeyed();
        // Without a keyed table the key itself becomes the allowed text.
        field->allowedCharacters = strings ? strings->GetText(L"Allowed Symbols") : L"Allowed Symbols";
    }
}

bool DlgGuess::IsSameWord(const std::wstring& expected, const std::wstring& typed)
{
    // Equal lengths first, so the loop indexes both strings in range.
    if (expected.size() != typed.size())
        return false;
    for (size_t i = 0; i < expected.size(); ++i)
        if (std::towupper(wint_t(expected[i])) != std::towupper(wint_t(typed[i])))
            return false;
    return true;
}

bool DlgGuess::Judge()
{
    const auto* field = RObjectCast<TextField>(InstanceOf(FindChildByPath(L"lbl_text")));
    if (!field)
        return false;
    HOScreen* screen = GetOwner();
    ISpyBoard* board = screen ? screen->GetBoard() : nullptr;
    // Taken now: the screen may go while the board takes the word.
    HiddenObjectContext& context = screen ? screen->GetContext() : HiddenObjectContext::Handed();
    // Without a word built from the board nothing can be guessed: an empty text would otherwise
    // match the empty word and reveal every letter.
    if (board && wordBuilt && IsSameWord(word, field->GetText()))
    {
        board->OnWordGuessed();
        context.ReportPowerUpUsed(L"guess", L"correct");
        return true;
    }
    ShowMessageBox(nullptr, nullptr, 0, L"|T|BadGuessTitle", L"|T|BadGuessText", nullptr, L"|T|Ok", nullptr);
    context.ReportPowerUpUsed(L"guess", L"wrong");
    return false;
}

void DlgGuess::HandleButtonPressed(Button* button)
{
    if (!button)
        return;
    const WeakPtr<LuaObjectBase> alive(this);
    if (button->name == L"okButton")
    {
        // The result is not used: the dialog closes with true whether the guess was right or
        // wrong.
        Judge();
        // Judge can reach the board and scripts, which may delete or unload the dialog; Close runs
        // only if it survived.
        if (alive.IsAlive() && !unloaded)
            Close(true);
    }
    else if (button->name == L"cancelButton")
    {
        // The owner completes its guess button's recharge before the dialog goes.
        if (HOScreen* screen = GetOwner())
            screen->OnGuessClosed();
        if (alive.IsAlive() && !unloaded)
            Close(false);
    }
}

// Registers the script class with Screen's script class as parent and a constructor making a
// DlgGuess.
void DlgGuess::RegisterLua(lua_State* state)
{
    LuaClassDef def(state);
    def.AddParent(Screen::StaticScriptName());
    def.SetConstructor(&LuaConstruct<DlgGuess>);
    def.Build(StaticScriptName());
}
