/*
 * Keeps named commands in a tree of namespaces, each holding a map of functions, and runs command
 * lines against it. Registration splits a dotted name, creates any missing namespaces and stores a
 * Function that has either a native handler or a script table. HandleConsoleFunction walks the
 * same tree and checks the parameter count. It then calls the handler or the scripting interface,
 * and finally asks the host to invalidate the device. Print keeps a bounded list of lines, and the
 * console registers itself as handler of its own built-ins.
 */
#include "engine/core/diagnostics/Console.h"

#include <algorithm>
#include <limits>

#include "engine/core/diagnostics/Logger.h"
#include "engine/core/text/StringFormat.h"
#include "engine/core/text/TextConversion.h"
#include "engine/core/text/TextHelpers.h"

namespace TarnEngine
{

namespace
{

// Null until SetMainConsoleLookup runs, so GetMainConsole returns null until then.
MainConsoleLookup g_mainConsole = nullptr;

} // namespace

void SetMainConsoleLookup(MainConsoleLookup lookup)
{
    g_mainConsole = lookup;
}

Console* GetMainConsole()
{
    return g_mainConsole ? g_mainConsole() : nullptr;
}

Console::Console(IConsoleHost* host, IConsoleScripting* scripting) : host_(host), scripting_(scripting)
{
    // The console is the handler of its own built-ins, so ExecuteCommand below receives these
    // three names.
    RegisterFunction(L"exit", this, 0);
    RegisterFunction(L"echo", this, 1);
    RegisterFunction(L"?", this, 0);
    Print(L"Use \"?\" to print a list of registered functions");
    if (scripting_)
        scripting_->ConsoleCreated(*this);
}

Console::~Console()
{
    // Script tables are released while scripting_ is still attached, before the scripting is told
    // the console is going.
    releaseScripts(root_);
    if (scripting_)
        scripting_->ConsoleDestroyed(*this);
    // The log prints into the console it was given; it must not print into a dead one.
    if (ILogger* logger = ILogger::Get())
        logger->ForgetConsole(*this);
}

void Console::SetScripting(IConsoleScripting* scripting)
{
    // Setting the same scripting again returns early, so it does not get a Destroyed and Created
    // pair for no change.
    if (scripting == scripting_)
        return;
    if (scripting_)
        scripting_->ConsoleDestroyed(*this);
    scripting_ = scripting;
    if (scripting_)
        scripting_->ConsoleCreated(*this);
}

void Console::releaseScripts(Namespace& space)
{
    for (auto& [name, function] : space.functions)
    {
        // Walks every namespace depth-first; native functions have scriptTable 0 and are skipped.
        if (function.scriptTable > 0 && scripting_)
            scripting_->ReleaseScriptTable(function.scriptTable);
    }
    for (auto& [name, child] : space.namespaces)
        releaseScripts(*child);
}

bool Console::addFunction(const std::wstring& name, Function function)
{
    if (name.empty())
        return false;
    const std::vector<std::wstring> parts = SplitString(name, L'.', true);
    if (parts.empty())
        return false;
    for (const std::wstring& part : parts)
    {
        if (part.empty())
            return false;
    }
    Namespace* space = &root_;
    for (size_t i = 0; i + 1 < parts.size(); ++i)
    {
        // operator[] creates the missing namespace entry. A namespace made here stays even if the
        // final emplace fails as a duplicate.
        std::unique_ptr<Namespace>& child = space->namespaces[parts[i]];
        if (!child)
        {
            child = std::make_unique<Namespace>();
            child->name = parts[i];
        }
        space = child.get();
    }
    if (function.parameterCount < 0)
        function.parameterCount = 0;
    function.name = parts.back();
    // emplace leaves an existing entry alone, so a second registration of "a.b" returns false and
    // the first one keeps working.
    return space->functions.emplace(parts.back(), std::move(function)).second;
}

bool Console::RegisterFunction(const std::wstring& name, IConsoleHandler* handler, int32_t parameterCount)
{
    // A null handler is refused because dispatch reads a null handler as meaning a script
    // function.
    if (!handler)
        return false;
    Function function;
    function.parameterCount = parameterCount;
    function.handler = handler;
    return addFunction(name, std::move(function));
}

bool Console::RegisterLuaFunction(const std::wstring& name, int32_t parameterCount, int scriptTable)
{
    if (scriptTable <= 0)
        return false;
    Function function;
    function.parameterCount = parameterCount;
    function.scriptTable = scriptTable;
    return addFunction(name, std::move(function));
}

void Console::UnregisterFunction(const std::wstring& name)
{
    if (name.empty())
        return;
    const std::vector<std::wstring> parts = SplitString(name, L'.', true);
    if (parts.empty())
        return;
    for (const std::wstring& part : parts)
    {
        if (part.empty())
            return;
    }
    Namespace* space = &root_;
    for (size_t i = 0; i + 1 < parts.size(); ++i)
    {
        // find is used instead of operator[] so that unregistering an unknown name creates no
        // namespaces; any missing part returns silently.
        auto child = space->namespaces.find(parts[i]);
        if (child == space->namespaces.end())
            return;
        space = child->second.get();
    }
    auto function = space->functions.find(parts.back());
    if (function == space->functions.end())
        return;
    // The strong script reference is dropped before the entry is erased; empty namespaces are left
    // in the tree.
    if (function->second.scriptTable > 0 && scripting_)
        scripting_->ReleaseScriptTable(function->second.scriptTable);
    space->functions.erase(function);
}

void Console::HandleConsoleFunction(const std::wstring& line)
{
    // At most two parts are taken here, only to isolate the dotted name; the real argument split
    // happens after lookup.
    const std::vector<std::wstring> words = SplitString(line, L' ', true, 2);
    if (words.empty())
        return;
    // Script lines return before the device invalidation at the end, unlike every other outcome.
    if (line[0] == L'/')
    {
        if (scripting_)
            scripting_->DoString(line.substr(1));
        return;
    }
    const std::wstring& first = words[0];
    const std::vector<std::wstring> parts = SplitString(first, L'.', true);
    const Namespace* space = &root_;
    for (size_t i = 0; i + 1 < parts.size(); ++i)
    {
        auto child = space->namespaces.find(parts[i]);
        if (child == space->namespaces.end())
        {
            Print(StringPrintf(L"Couldn't find namespace for function %s", first));
            return;
        }
        space = child->second.get();
    }
    // A name that splits into no parts is reported as not found instead of indexing an empty
    // vector.
    const auto found = parts.empty() ? space->functions.end() : space->functions.find(parts.back());
    if (found == space->functions.end())
    {
        Print(StringPrintf(L"Function \"%s\" wasn't found", first));
    }
    else
    {
        // Copied out: the handler may unregister the function it runs.
        const Function function = found->second;
        // A count as large as the type allows cannot be met; it must not overflow on the way.
        const int mostParts = function.parameterCount < std::numeric_limits<int32_t>::max()
                                  ? function.parameterCount + 1
                                  : std::numeric_limits<int32_t>::max();
        // The split allows the name plus parameterCount parts, so the last parameter takes the
        // rest of the line: "echo hello world" with count 1 gives {"echo", "hello world"}.
        const std::vector<std::wstring> arguments = SplitString(line, L' ', true, mostParts);
        // Fewer parts than name plus count is an error; with count 1, a bare "echo" gives one part
        // against the two required.
        if (arguments.size() < static_cast<size_t>(function.parameterCount) + 1)
        {
            Print(StringPrintf(L"Invalid Param Count - Function \"%s\" uses %d parameters", first,
                               function.parameterCount));
        }
        else if (function.handler)
        {
            // The argument vector starts with the name exactly as typed, dotted prefix included,
            // which is what handlers compare against.
            function.handler->ExecuteCommand(arguments, InstanceHandle{});
        }
        else if (scripting_)
        {
            std::vector<std::string> narrow;
            narrow.reserve(arguments.size());
            for (const std::wstring& argument : arguments)
                narrow.push_back(WStringToUtf8(argument));
            // Script functions receive the same parts converted to UTF-8, the name again first.
            scripting_->CallConsoleFunction(function.scriptTable, narrow);
        }
    }
    // Runs after a lookup failure and a count error too, not only after a successful call.
    if (host_)
        host_->InvalidateDevice();
}

void Console::Print(const std::wstring& text)
{
    // At 8192 lines the oldest 1024 are erased before the push, leaving 7169.
    if (lines_.size() >= MaxLines)
        lines_.erase(lines_.begin(), lines_.begin() + TrimmedLines);
    lines_.push_back(text);
}

std::wstring Console::listFunctions() const
{
    std::wstring listing;
    // Lists root functions and one namespace level below; functions in deeper namespaces are not
    // shown.
    for (const auto& [name, function] : root_.functions)
        listing += StringPrintf(L"%s ( %d arg(s) )\n", name, function.parameterCount);
    for (const auto& [spaceName, space] : root_.namespaces)
    {
        for (const auto& [name, function] : space->functions)
            listing += StringPrintf(L"%s.%s ( %d arg(s) )\n", spaceName, name, function.parameterCount);
    }
    return listing;
}

void Console::ExecuteCommand(const std::vector<std::wstring>& arguments, const InstanceHandle&)
{
    if (arguments.empty())
        return;
    const std::wstring& command = arguments[0];
    if (command == L"echo")
    {
        if (arguments.size() > 1)
            Print(arguments[1]);
    }
    else if (command == L"?")
    {
        const std::wstring text =
            StringPrintf(L"Console functions:\n-----------------------------------\n%s\n\n", listFunctions());
        // The listing is split on newlines because each printed entry is a single line.
        for (const std::wstring& part : SplitString(text, L'\n', true))
            Print(part);
    }
    else if (command == L"exit")
    {
        if (host_)
            host_->RequestClose();
    }
}

} // namespace TarnEngine
