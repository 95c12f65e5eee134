// The message box; see UIMessageBox.h.
#include "game/ui/UIMessageBox.h"

#include "engine/core/diagnostics/Logger.h"
#include "engine/graphics/text/FontDesc.h"
#include "engine/scene/display/text/Instance_Text.h"
#include "engine/scene/script/LuaBinding.h"
#include "engine/scene/script/Preprocessor.h"
#include "engine/scene/script/ScriptRegistry.h"
#include "engine/scene/ui/ScreenMgr.h"
#include "engine/scene/ui/UserInterface.h"
#include "engine/scene/widgets/Button.h"
#include "game/core/GameLog.h"
#include "game/core/GameQuestions.h"
#include "game/ui/DialogKeys.h"

#include <algorithm>
#include <optional>
#include <vector>

using namespace TarnEngine;

// Implements the message box screen and the calls that open it from game code, from GameQuestions
// requests and from the script function "MsgBox". Each of these goes through openBox, which finds
// a box by caption among the dialogs or makes one from the definition. Setup then fills the
// caption, message and side labels and shows only the sides that have a label. A key or button
// press records the side in result, disables the buttons and closes the screen. OnRemoved later
// hands that stored answer once to the callback, the listener and the script table.
TARN_IMPLEMENT_RINSTANCECLASS(UIMessageBox, Screen, RObjectFactory<UIMessageBox>, L"UIMessageBox",
                              &UIMessageBox::RegisterLua)

namespace
{

// Indexed by side (0 left, 1 centre, 2 right), matching ResultLeft to ResultRight, so a side
// number is also the answer.
constexpr const wchar_t* kButtonNames[3] = {L"btn_left", L"btn_center", L"btn_right"};
constexpr const wchar_t* kLabelNames[3] = {L"lbl_left", L"lbl_center", L"lbl_right"};

// Names given to boxes that have started closing, so that none is found by its caption again.
uint32_t g_closingSerial = 0;

// A text argument of "MsgBox": a string (UTF-8) or nil; anything else does not read.
bool readText(lua_State* state, int index, std::wstring& out)
{
    // The type is checked first, so a number or table in a text slot fails and lowers the count in
    // luaMsgBox.
    const int kind = lua_type(state, index);
    if (kind != LUA_TSTRING && kind != LUA_TNIL)
        return false;
    return LuaGetWStringArg(state, out, index) == 1;
}

// MsgBox(table, id, caption, message, left, centre, right): a question whose answer goes to the
// table's "HandleMsgBox". Wrong arguments do nothing, without a script error.
int luaMsgBox(lua_State* state)
{
    LuaStrongTable table;
    int id = 0;
    std::wstring texts[5];
    if (!lua_istable(state, 1) || lua_type(state, 2) != LUA_TNUMBER)
        return 0;
    // Each reader adds one on success, so seven means the table, the id and all five texts were
    // read. A table given as a label leaves six, and no box is shown.
    int read = LuaTableRefFromStack(state, table, 1) + LuaGetIntArg(state, id, 2);
    for (int i = 0; i < 5; ++i)
        read += readText(state, 3 + i, texts[i]) ? 1 : 0;
    if (read == 7)
        ShowScriptMessageBox(id, texts[0], texts[1], texts[2], texts[3], texts[4], table);
    return 0;
}

// An unset optional becomes null, which hides that side's button.
const wchar_t* label(const std::optional<std::wstring>& text)
{
    return text ? text->c_str() : nullptr;
}

// The game's questions (GameQuestions.h) as message boxes.
bool showRequest(const MessageBoxRequest& request)
{
    // The text pointers are used only during this call, and the result says whether a box was
    // made.
    return ShowMessageBox(request.callback, request.listener, request.id, request.caption.c_str(),
                          request.message.c_str(), label(request.left), label(request.center),
                          label(request.right)) != nullptr;
}

} // namespace

UIMessageBox::UIMessageBox()
{
    // A listener that goes first is forgotten by the box.
    UIMessageBoxListener::WatchPlace(&listener);
}

UIMessageBox::~UIMessageBox()
{
    // Ends the watch started in the constructor before the member goes away.
    UIMessageBoxListener::UnwatchPlace(&listener);
    scriptTable.Reset();
}

void UIMessageBox::RegisterLua(lua_State* state)
{
    LuaClassDef def(state);
    def.AddParent(Screen::StaticScriptName());
    def.SetConstructor(&LuaConstruct<UIMessageBox>);
    def.Build(StaticScriptName());
}

Button* UIMessageBox::sideButton(int side)
{
    // side must be 0, 1 or 2; there is no range check.
    return RObjectCast<Button>(InstanceOf(FindChildByPath(kButtonNames[side])));
}

void UIMessageBox::Setup(MsgBoxCallback newCallback, UIMessageBoxListener* newListener, int32_t newId,
                         const wchar_t* caption, const wchar_t* message, const wchar_t* left,
                         const wchar_t* center, const wchar_t* right)
{
    id = newId;
    callback = newCallback;
    listener = newListener;
    // Cleared so that a reused box never delivers the answer to its previous question.
    result = ResultNone;

    std::wstring missing;
    // Names of absent children are gathered comma-separated. For example, no "caption" and no
    // "lbl_right" gives "caption, lbl_right".
    auto textChild = [&](const wchar_t* childName)
    {
        auto* text = RObjectCast<Instance_Text>(InstanceOf(FindChildByPath(childName)));
        if (!text)
            missing += std::wstring(missing.empty() ? L"" : L", ") + childName;
        return text;
    };
    if (Instance_Text* text = textChild(L"caption"))
        text->SetText(caption ? caption : L"");
    if (Instance_Text* text = textChild(L"message"))
    {
        text->SetText(message ? message : L"");
        // Clears the bottom flag and sets vertical centring, then lays the text out again so the
        // new format takes effect.
        text->SetTextFormat((text->textFormat & ~uint32_t(eTextFormatBottom)) | eTextFormatVCenter);
        text->Relayout();
    }
    const wchar_t* labels[3] = {left, center, right};
    for (int side = 0; side < 3; ++side)
    {
        Instance_Text* label = textChild(kLabelNames[side]);
        Button* button = sideButton(side);
        if (!button)
            missing += std::wstring(missing.empty() ? L"" : L", ") + kButtonNames[side];
        // A side with a label but no label child still shows its button, with whatever text the
        // definition gave it.
        if (labels[side])
        {
            if (label)
                label->SetText(labels[side]);
            // A box set up again may show a side that its last question hid.
            if (button)
                button->SetVisible(true);
        }
        else if (button)
        {
            button->SetVisible(false);
        }
    }
    // Logged at most once per box, however often it is set up again.
    if (!missing.empty() && !missingLogged)
    {
        missingLogged = true;
        LogGameLine(L"message box \"" + definitionName + L"\" lacks " + missing);
    }
    // With no button, Enter and Escape find nothing to press either.
    if (!left && !center && !right)
        LogGameLine(L"message box \"" + std::wstring(caption ? caption : L"") +
                    L"\" has no button: only a script can close it");
    // Set up again after its first update: the enabled flags follow the buttons shown now.
    if (loaded)
        enableByVisibility();
}

void UIMessageBox::SetupForTable(const LuaStrongTable& table, int32_t newId, const wchar_t* caption,
                                 const wchar_t* message, const wchar_t* left, const wchar_t* center,
                                 const wchar_t* right)
{
    // Setup never touches scriptTable, so the table is stored here before it.
    scriptTable = table;
    Setup(nullptr, nullptr, newId, caption, message, left, center, right);
}

void UIMessageBox::enableByVisibility()
{
    for (int side = 0; side < 3; ++side)
        if (Button* button = sideButton(side))
            button->SetEnabled(button->visible);
}

void UIMessageBox::OnScreenLoaded()
{
    loaded = true;
    enableByVisibility();
    // Keys go only to global handlers; the box answers Enter and Escape.
    if (UserInterface* ui = UserInterface::Get())
        ui->AddGlobalHandler(movieHandle);
}

void UIMessageBox::OnKeyDown(InstanceHandle instance, uint32_t key)
{
    if (!IsSelf(instance) || (key != Button::KeyEnter && key != Button::KeyEscape) || !DialogTakesKeys(*this))
        return;
    if (key == Button::KeyEscape)
    {
        // Escape tries only the right side; with no right button it does nothing.
        PressAsClicked(sideButton(ResultRight));
        return;
    }
    // Enter presses the first side, left to right, that accepts it. For example, a box with centre
    // and right only answers 1.
    for (int side = 0; side < 3; ++side)
        if (PressAsClicked(sideButton(side)))
            return;
}

void UIMessageBox::HandleButtonPressed(Button* button)
{
    // Presses after closing has begun are ignored, so the stored answer cannot change during the
    // fade.
    if (!button || GetScreenState() == StateFadingOut || GetScreenState() == StateClosed)
        return;
    // A button whose name matches no side leaves result unchanged, normally ResultNone, and the
    // box then closes without telling anyone.
    for (int side = 0; side < 3; ++side)
        if (button->name == kButtonNames[side])
            result = side;
    for (int side = 0; side < 3; ++side)
        if (Button* each = sideButton(side))
            each->SetEnabled(false);
    Close(false);
}

void UIMessageBox::Close(bool accepted)
{
    // Repeated calls rename only on the first, so the serial grows once per box: the first closing
    // box is "__closing_msgbox_1", the next "__closing_msgbox_2".
    const int32_t state = GetScreenState();
    if (state != StateFadingOut && state != StateClosed)
        // The question is answered: the next one with this caption gets a box of its own.
        name = L"__closing_msgbox_" + std::to_wstring(++g_closingSerial);
    Screen::Close(accepted);
}

void UIMessageBox::OnRemoved()
{
    // A box closed without a button press has nothing to report.
    if (result == ResultNone)
        return;
    // Told once: whatever the receivers do, this box has answered.
    const int32_t answer = result;
    result = ResultNone;
    const MsgBoxCallback toldCallback = callback;
    if (toldCallback)
        toldCallback(id, answer);
    // The callback may have taken the listener away (it is then forgotten).
    if (UIMessageBoxListener* toldListener = listener)
        toldListener->HandleMsgBox(id, answer);
    // With a local copy, a receiver that resets or replaces scriptTable does not change which
    // table is called.
    const LuaStrongTable table = scriptTable;
    if (table.GetMethod("HandleMsgBox"))
    {
        lua_State* state = table.GetState();
        lua_pushnumber(state, lua_Number(id));
        lua_pushnumber(state, lua_Number(answer));
        // Three arguments: one that GetMethod left beside the method, then id and answer.
        LuaPCall(state, 3, 0);
    }
}

UIMessageBox* AsUIMessageBox(RObject* object)
{
    return RObjectCast<UIMessageBox>(object);
}

namespace
{

UIMessageBox* openBox(const wchar_t* caption)
{
    ScreenMgr* screens = ScreenMgr::Get();
    // Without a screen manager or a dialogs movie no box can be made, and null is returned.
    auto* dialogs = screens ? RObjectCast<Instance_Movie>(InstanceOf(screens->GetDialogsHandle())) : nullptr;
    if (!dialogs)
        return nullptr;
    // A null or empty caption names the box "dlg_msgbox", so all captionless questions share one
    // box.
    const std::wstring screenName = caption && *caption ? caption : UIMessageBox::DefinitionName;
    // Checked before OpenScreen, because after that call the child would always be found.
    const bool existed = dialogs->FindChildByPath(screenName).IsValid();
    // Made unopened and opened only as a box: a definition of another class would otherwise stay
    // on screen as a modal backdrop that nothing closes.
    const InstanceHandle made = screens->OpenScreen(UIMessageBox::DefinitionName, screenName, false, true);
    UIMessageBox* box = AsUIMessageBox(InstanceOf(made));
    // A box that was already there is set up again but not opened again.
    if (existed)
        return box;
    if (box)
        box->Open(true);
    else if (Instance_Base* stray = InstanceOf(made))
    {
        LogGameLine(L"\"" + std::wstring(UIMessageBox::DefinitionName) + L"\" is no message box");
        // Whatever the definition made is deleted, so it cannot stay on screen.
        stray->Delete(true);
    }
    return box;
}

} // namespace

UIMessageBox* ShowMessageBox(MsgBoxCallback callback, UIMessageBoxListener* listener, int32_t id,
                             const wchar_t* caption, const wchar_t* message, const wchar_t* left,
                             const wchar_t* center, const wchar_t* right)
{
    UIMessageBox* box = openBox(caption);
    if (box)
    {
        // A question from game code drops any script table left from an earlier script question on
        // this box.
        box->scriptTable.Reset();
        box->Setup(callback, listener, id, caption, message, left, center, right);
    }
    return box;
}

UIMessageBox* ShowScriptMessageBox(int32_t id, const wchar_t* caption, const wchar_t* message,
                                   const wchar_t* left, const wchar_t* center, const wchar_t* right,
                                   const LuaStrongTable& table)
{
    UIMessageBox* box = openBox(caption);
    if (box)
        box->SetupForTable(table, id, caption, message, left, center, right);
    return box;
}

UIMessageBox* ShowScriptMessageBox(int32_t id, const std::wstring& caption, const std::wstring& message,
                                   const std::wstring& left, const std::wstring& center,
                                   const std::wstring& right, const LuaStrongTable& table)
{
    // An empty label becomes null, so that side's button is hidden.
    auto label = [](const std::wstring& text) { return text.empty() ? nullptr : text.c_str(); };
    return ShowScriptMessageBox(id, caption.c_str(), message.c_str(), label(left), label(center),
                                label(right), table);
}

void RegisterMessageBoxScript()
{
    // The show function is set on every call, ahead of the guard; the rest runs only once.
    SetMessageBoxShow(&showRequest);
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    UIMessageBox::StaticClass();
    RegisterScriptFunction("MsgBox", &luaMsgBox);
    // These constants equal the answers that scripts receive in "HandleMsgBox".
    DefineSystemMacroInt("MB_LEFT", UIMessageBox::ResultLeft);
    DefineSystemMacroInt("MB_CENTER", UIMessageBox::ResultCenter);
    DefineSystemMacroInt("MB_RIGHT", UIMessageBox::ResultRight);
}
