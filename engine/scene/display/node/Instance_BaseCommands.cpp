// The node's console commands and its inspection lines on the console; see Instance_Base.h.
#include "engine/scene/display/node/Instance_Base.h"

#include "engine/core/text/StringFormat.h"
#include "engine/core/text/TextHelpers.h"
#include "engine/scene/ui/UserInterface.h"

namespace TarnEngine
{

namespace
{

// Console output is dropped when there is no user interface or it has no console, so callers need
// not check for either first.
void printLine(const std::wstring& text)
{
    const UserInterface* ui = UserInterface::Get();
    if (Console* console = ui ? ui->GetConsole() : nullptr)
        console->Print(text);
}

// How many words (the command word included) each command reads; a shorter list is refused.
struct CommandShape
{
    const wchar_t* word;
    size_t words;
};

// Counts include the command word, and ExecuteCommand refuses a shorter list before parsing
// anything: "setp 10" has 2 words against 3 and does nothing. ltog and gtol need 4 because they
// read up to index 3.
constexpr CommandShape kCommands[] = {
    {L"delete", 1}, {L"inspect", 1}, {L"movetofront", 1}, {L"movetoback", 1},  {L"seta", 2},
    {L"setp", 3},   {L"setr", 2},    {L"sets", 3},        {L"setreg", 3},      {L"getbounds", 1},
    {L"ltog", 4},   {L"gtol", 4},    {L"setcolor", 2},    {L"setmaterial", 2},
};

} // namespace

// The command's shape is found first, so an unknown word or too few words returns silently; only
// after that is any argument read, which keeps every index below the checked count.
void Instance_Base::ExecuteCommand(const std::vector<std::wstring>& arguments)
{
    if (arguments.empty())
        return;
    const std::wstring& command = arguments[0];
    const CommandShape* shape = nullptr;
    for (const CommandShape& known : kCommands)
        if (command == known.word)
            shape = &known;
    if (!shape || arguments.size() < shape->words)
        return;
    // Each numeric argument is parsed as a double and then narrowed to float.
    auto number = [&](size_t i) { return float(WStringToDouble(arguments[i])); };

    // The console always deletes with false; scripts choose the flag through the Lua Delete
    // method.
    if (command == L"delete")
        Delete(false);
    else if (command == L"inspect")
        Inspect();
    else if (command == L"movetofront")
        MoveToFront();
    else if (command == L"movetoback")
        MoveToBack();
    else if (command == L"seta")
        SetOpacity(number(1));
    else if (command == L"setp")
        SetPosition(number(1), number(2));
    else if (command == L"setr")
        SetRotation(number(1));
    else if (command == L"sets")
        SetScale(number(1), number(2));
    else if (command == L"setreg")
        SetRegistrationPoint(number(1), number(2));
    else if (command == L"getbounds")
    {
        float left, top, right, bottom;
        GetBounds(left, top, right, bottom, true);
        printLine(StringPrintf(L"Bounds: %f  %f  %f  %f", double(left), double(top), double(right),
                               double(bottom)));
    }
    else if (command == L"ltog")
    {
        // Argument 1 is not read: the point is arguments 2 and 3.
        float px = number(2), py = number(3);
        LocalToGlobal(px, py);
        printLine(StringPrintf(L"Global: %f %f", double(px), double(py)));
    }
    else if (command == L"gtol")
    {
        float px = number(2), py = number(3);
        // Nothing is printed when GlobalToLocal returns false.
        if (GlobalToLocal(px, py))
            printLine(StringPrintf(L"Local: %f %f", double(px), double(py)));
    }
    else if (command == L"setcolor")
    {
        if (type == INSTANCE_IMAGE)
            SetColor(WStringToInt(arguments[1]));
        else
            printLine(L"Only works on images.");
    }
    else if (command == L"setmaterial")
    {
        // Any other material word is ignored without a message.
        if (arguments[1] == L"mask")
            SetMaterial(4);
        else if (arguments[1] == L"maskedalpha")
            SetMaterial(0x10001);
    }
}

void Instance_Base::Inspect()
{
    std::vector<const Instance_Base*> ancestors;
    // Walks up from the parent and stops at the root or after MaxTreeDepth ancestors; the reverse
    // loop below puts the root first, so a button under panel under root prints as
    // -={root.panel.button}=-.
    for (const Instance_Base* node = InstanceOf(parent); node && ancestors.size() < size_t(MaxTreeDepth);
         node = InstanceOf(node->parent))
        ancestors.push_back(node);
    std::wstring path = L"-={";
    for (auto node = ancestors.rbegin(); node != ancestors.rend(); ++node)
        path += (*node)->name + L".";
    path += name + L"}=-";
    // The script class name is added only when the class record casts to RInstanceClass.
    if (const RInstanceClass* record = RObjectCast<RInstanceClass>(GetClass()))
        path += L" (" + record->GetLuaClassName() + L")";
    printLine(path);

    float left, top, right, bottom;
    GetBounds(left, top, right, bottom, true);
    // A is opacity, P is position, S is scale and R is rotation; the four bounds follow @ as
    // left,top x right,bottom.
    printLine(StringPrintf(L"A: %.2f P: %.1f %.1f S: %.2f %.2f R: %.3f @ %.1f,%.1f x %.1f,%.1f",
                           double(opacity), double(x), double(y), double(scaleX), double(scaleY),
                           double(rotation), double(left), double(top), double(right), double(bottom)));
}

} // namespace TarnEngine
