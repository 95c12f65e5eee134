// Script preprocessor: a run, its directives, includes and macro definitions, and the system macros;
// see Preprocessor.h. The expansion of macros in text is in PreprocessorExpansion.cpp.
#include "engine/scene/script/Preprocessor.h"

#include "engine/core/diagnostics/Logger.h"
#include "engine/core/files/FileSystem.h"
#include "engine/core/text/TextConversion.h"
#include "engine/scene/script/PreprocessorContext.h"

#include <cstring>
#include <functional>
#include <unordered_map>

namespace TarnEngine
{

namespace PreprocessorInternal
{

// One table for the process, made when the first system macro is defined.
MacroMap& systemMacros()
{
    // A function-local static is built on the first call, whether that call defines or only looks
    // up, so a lookup before any definition sees an empty table.
    static MacroMap table;
    return table;
}

} // namespace PreprocessorInternal

using namespace PreprocessorInternal;

namespace
{

// One logical line starting at `pos`: physical lines are joined where a backslash, followed by
// nothing but blanks, ends one (the backslash and the line end are dropped). A line ends at LF, CR
// LF or CR. The line's leading blanks are dropped. False at the end of the text.
bool readLogicalLine(std::string_view text, size_t& pos, std::string& scratch, std::string_view& line,
                     uint32_t& physical)
{
    const size_t size = text.size();
    if (pos >= size)
        return false;
    physical = 0;
    bool joined = false;
    for (;;)
    {
        // LF first, then a CR before it; both searches run over whole words at a time.
        const char* lineFeed = static_cast<const char*>(std::memchr(text.data() + pos, '\n', size - pos));
        size_t end = lineFeed ? static_cast<size_t>(lineFeed - text.data()) : size;
        // The CR search stops at the LF, so a lone CR earlier on the line ends it there, and in CR
        // LF the CR itself marks the end.
        if (const void* carriage = std::memchr(text.data() + pos, '\r', end - pos))
            end = static_cast<size_t>(static_cast<const char*>(carriage) - text.data());
        size_t next = end;
        if (next < size)
            next += text[next] == '\r' && next + 1 < size && text[next + 1] == '\n' ? 2 : 1;
        ++physical;
        size_t contentEnd = end;
        // Trailing blanks are trimmed only to find a continuing backslash; a line that does not
        // continue keeps them, because `piece` then runs to `end`.
        while (contentEnd > pos && isBlank(text[contentEnd - 1]))
            --contentEnd;
        const bool continues = contentEnd > pos && text[contentEnd - 1] == '\\';
        const std::string_view piece = text.substr(pos, (continues ? contentEnd - 1 : end) - pos);
        pos = next;
        // A backslash on the last line of the text still ends the logical line, with the backslash
        // already dropped.
        if (!continues || pos >= size)
        {
            if (joined)
            {
                scratch += piece;
                // Here `line` views `scratch`, so it stays valid only until the caller passes the
                // same scratch to the next call.
                line = scratch;
            }
            else
            {
                line = piece;
            }
            break;
        }
        if (!joined)
            scratch.clear();
        scratch += piece;
        joined = true;
    }
    line = trimLeadingBlanks(line);
    return true;
}

// The content of a quoted directive argument: the first token when it is a string, without its
// quotes and without escape processing; anything else gives the empty text.
std::string_view quotedArgument(ScriptTokenizer& tokens)
{
    const ScriptToken token = tokens.Next();
    if (!token.Is(ScriptTokenKind::String))
        return {};
    const std::string_view core = token.Core();
    // The first and last characters, the quotes, are cut off, so an escaped quote inside keeps its
    // backslash.
    return core.substr(1, core.size() - 2);
}

} // namespace

namespace PreprocessorInternal
{

// Every message is kept in `messages` even when no logger exists. The stored line is one-based,
// while `line` counts from zero.
bool Context::report(bool error, std::string text)
{
    if (ILogger* logger = ILogger::Get())
    {
        logger->Log(LogLua, __FILE__, __LINE__, L"%s:%u: %s%s", Utf8ToWString(source), line + 1,
                    error ? L"" : L"warning: ", Utf8ToWString(text));
    }
    messages.push_back({error, std::move(text), source, line + 1});
    // The result is always false, so a caller can return it directly as a failure.
    return false;
}

bool Context::RunSource(std::string_view text)
{
    if (depth > ScriptPreprocessor::MaxIncludeDepth)
        return fail("Maximum include level.");
    size_t pos = 0;
    std::string scratch;
    // Includes have blocks of their own; their text is only checked.
    std::string includeBlock;
    // Only the top-level run uses the long-lived block buffer; each include fills a string of its
    // own.
    std::string& block = depth == 0 ? buffers.block : includeBlock;
    std::string_view logical;
    uint32_t physical = 0;
    for (;;)
    {
        // The lines up to the next directive; skipped lines still count, as empty lines.
        block.clear();
        const uint32_t blockLine = line;
        bool directive = false;
        while (readLogicalLine(text, pos, scratch, logical, physical))
        {
            if (!logical.empty() && logical[0] == '#')
            {
                directive = true;
                break;
            }
            // Lines in skipped sections of the top-level text add only their line ends, so output
            // line numbers still match the source. Include text is kept whatever the conditions,
            // so skipped parts are checked too.
            if (active || depth > 0)
                block += logical;
            // One newline per physical line replaces the dropped line end. A line joined from
            // three physical lines is followed by three newlines, so later lines keep their
            // numbers.
            block.append(physical, '\n');
            line += physical;
            if (block.size() > limit)
                return tooLarge();
        }
        if (!block.empty())
        {
            // The block is walked again from its first line.
            const uint32_t after = line;
            // `expand` and `checkIncludeBlock` advance `line` while they walk the block, so it is
            // set back to the block's first line for their messages.
            line = blockLine;
            if (!(depth > 0 ? checkIncludeBlock(block) : expand(block, output)))
                return false;
            line = after;
        }
        if (!directive)
        {
            // Only the top-level text must close its conditions. An include returns without this
            // check, so a condition it opens stays open in the including text.
            if (depth == 0 && !savedConditions.empty())
                return fail("Unexpected end of file, expected #endif.");
            return true;
        }
        if (depth == 0)
        {
            // The directive's own lines become empty lines in the output.
            output.append(physical, '\n');
            if (output.size() > limit)
                return tooLarge();
        }
        // The leading '#' is dropped; a #include here runs the whole included file before `line`
        // moves past the directive.
        if (!runDirective(logical.substr(1)))
            return false;
        line += physical;
    }
}

bool Context::checkIncludeBlock(std::string_view block)
{
    // Newlines and comments are the only tokens an include may contain outside directives; `line`
    // follows them so a failure points at the right line.
    ScriptTokenizer tokens(block);
    for (;;)
    {
        const ScriptToken token = tokens.Next();
        switch (token.kind)
        {
        case ScriptTokenKind::End:
            return true;
        case ScriptTokenKind::Newline:
            ++line;
            break;
        case ScriptTokenKind::LineComment:
            break;
        case ScriptTokenKind::BlockComment:
            line += countLineFeeds(token.Core());
            break;
        case ScriptTokenKind::Error:
            return fail("Unexpected symbols.");
        default:
            return fail("Plain text in includes.");
        }
    }
}

bool Context::runDirective(std::string_view text)
{
    ScriptTokenizer tokens(text);
    const ScriptToken nameToken = tokens.Next();
    const std::string_view name =
        nameToken.Is(ScriptTokenKind::Identifier) ? nameToken.Core() : std::string_view();

    // `condition` uses value 1 for a skipped branch and value 2 for an #else already seen. The
    // conditional directives run even in skipped sections, so nesting stays balanced there.
    const bool isIfdef = name == "ifdef";
    if (isIfdef || name == "ifndef")
    {
        const ScriptToken macro = tokens.Next();
        if (!macro.Is(ScriptTokenKind::Identifier))
            return fail("Expected identifier.");
        const bool defined = lookup(macro.Core()) != nullptr;
        savedConditions.push_back(condition);
        skippedSaved += condition & 1;
        // #ifdef of an undefined name gives 1, skipped. #ifndef of a defined name also gives 1.
        // Both other cases give 0.
        condition = defined == isIfdef ? 0 : 1;
        updateActive();
        return true;
    }
    if (name == "else")
    {
        if (savedConditions.empty())
            return fail("#else without corresponding #if<...>.");
        if (condition & 2)
            return fail("#else after #else.");
        // Example: 1 (skipped) becomes (1|2)^1 = 2, taken with #else seen; 0 becomes 3. A second
        // #else then fails on value 2.
        condition = (condition | 2) ^ 1;
        updateActive();
        return true;
    }
    if (name == "endif")
    {
        if (savedConditions.empty())
            return fail("#endif without corresponding #if<...>.");
        // The enclosing condition comes back, and its skipped bit is taken off `skippedSaved`,
        // matching what the push added.
        condition = savedConditions.back();
        savedConditions.pop_back();
        skippedSaved -= condition & 1;
        updateActive();
        return true;
    }

    const bool known =
        name == "define" || name == "undef" || name == "warning" || name == "error" || name == "include";
    // An unknown directive fails even in a skipped section; known ones are ignored there.
    if (!known)
        return fail("Unknown preprocessor directive: " + std::string(name));
    if (!active)
        return true;

    if (name == "define")
        return define(tokens, text);
    if (name == "undef")
    {
        const ScriptToken macro = tokens.Next();
        if (!macro.Is(ScriptTokenKind::Identifier))
            return fail("Expected identifier.");
        const std::string macroName(macro.Core());
        // System macros are never removed; only local definitions are erased.
        if (findIn(system, macroName))
            warn("System macro '" + macroName + "' can not be undefined.");
        else if (locals.erase(macroName) == 0)
            warn("Macro '" + macroName + "' not defined, #undef ignored.");
        return true;
    }
    if (name == "warning")
    {
        warn(std::string(quotedArgument(tokens)));
        return true;
    }
    if (name == "error")
        return fail(std::string(quotedArgument(tokens)));
    // #include is the only known name left at this point.
    return include(quotedArgument(tokens));
}

bool Context::define(ScriptTokenizer& tokens, std::string_view text)
{
    const ScriptToken nameToken = tokens.Next();
    if (!nameToken.Is(ScriptTokenKind::Identifier))
        return fail("Expected identifier.");
    const std::string name(nameToken.Core());

    ScriptMacro macro;
    const size_t after = tokens.Position();
    // A '(' right after the name makes a function-like macro. With a blank between them, as in
    // `#define F (x)`, F is object-like with the body "(x)".
    if (after < text.size() && text[after] == '(')
    {
        macro.objectLike = false;
        tokens.Next(); // the '('
        ScriptToken token = tokens.Next();
        if (!token.Is(ScriptTokenKind::CloseParen))
        {
            for (;;)
            {
                // A '#' marks its parameter variadic. Nothing but ')' may follow it, so only the
                // last parameter can be variadic. Example: `F(a, #rest)` gives parameters a and
                // rest with `variadic` set.
                const bool variadic = token.Is(ScriptTokenKind::Hash);
                if (variadic)
                    token = tokens.Next();
                if (!token.Is(ScriptTokenKind::Identifier))
                    return fail("Expected identifier.");
                macro.parameters.emplace_back(token.Core());
                macro.variadic = variadic;
                token = tokens.Next();
                if (token.Is(ScriptTokenKind::CloseParen))
                    break;
                if (variadic || !token.Is(ScriptTokenKind::Comma))
                    return fail("Expected ')'.");
                token = tokens.Next();
            }
        }
    }
    else if (after < text.size() && !isBlank(text[after]))
    {
        // A name followed by any other character, as in `#define A+1`, is rejected.
        return fail("Expected '(' or ' '.");
    }

    // The body runs to the line end or to a line comment, without the blanks around it.
    size_t bodyStart = std::string_view::npos;
    size_t bodyEnd = 0;
    for (;;)
    {
        // The body starts after the first token's leading blanks and ends where the last token
        // ends. Blanks before the line end or a line comment are dropped; with no tokens the body
        // stays empty.
        const size_t tokenStart = tokens.Position();
        const ScriptToken token = tokens.Next();
        if (token.Is(ScriptTokenKind::End) || token.Is(ScriptTokenKind::LineComment))
            break;
        if (token.Is(ScriptTokenKind::BlockComment))
            return fail("Unexpected multiline comment.");
        if (token.Is(ScriptTokenKind::Error))
            return fail("Unexpected symbols.");
        if (bodyStart == std::string_view::npos)
            bodyStart = tokenStart + token.blanks;
        bodyEnd = tokenStart + token.text.size();
    }
    if (bodyStart != std::string_view::npos)
        macro.body.assign(text.substr(bodyStart, bodyEnd - bodyStart));

    // The local definition is kept even where it warns; a system macro still wins at expansion.
    if (findIn(system, name))
        warn("System macro '" + name + "' can not be redefined.");
    if (findIn(locals, name))
        warn("Macro '" + name + "' redefinition.");
    names.Add(name);
    // A later definition of the same name replaces the earlier one.
    locals.insert_or_assign(name, std::move(macro));
    return true;
}

bool Context::include(std::string_view name)
{
    const std::string included(name);
    // The name is checked before any path is built, so '..', absolute names and names with ':' are
    // never opened.
    if (!IsScriptNameInsideFolder(name))
        return fail("Include name '" + included + "' leaves the script folder.");
    std::wstring path = L"script\\" + Utf8ToWString(name);
    for (wchar_t& c : path)
    {
        if (c == L'/')
            c = L'\\';
    }
    FileSystem* files = FileSystem::Get();
    Stream stream = files ? files->OpenStream(path) : Stream();
    if (!stream.IsValid())
        return fail("Can not include '" + included + "'.");
    // Counted over the whole run, so that a file that includes itself many times ends early.
    const uint32_t size = stream.GetSize();
    // `includedBytes` is added only after this check, so it never exceeds `limit` and the
    // subtraction cannot wrap. Example: with limit 1000 and 600 already read, a 500-byte file
    // fails.
    if (size > limit - includedBytes)
        return fail("Included text too large.");
    includedBytes += size;
    std::string text(size, '\0');
    uint32_t read = 0;
    // An empty file skips the read and runs as empty text.
    if (size && (!stream.Read(reinterpret_cast<uint8_t*>(text.data()), size, &read) || read != size))
        return fail("Can not include '" + included + "'.");

    ++depth;
    std::string savedSource = std::move(source);
    const uint32_t savedLine = line;
    source = included;
    line = 0;
    const bool ok = RunSource(text);
    // A failure is reported where it happened; the place is restored only to go on.
    if (ok)
    {
        source = std::move(savedSource);
        line = savedLine;
    }
    // Depth goes back down on failure too; only the source name and line are left at the failing
    // file.
    --depth;
    return ok;
}

} // namespace PreprocessorInternal

bool IsScriptNameInsideFolder(std::string_view name)
{
    // Empty names, names starting with a separator and any name containing ':' are refused before
    // the segments are checked.
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string_view::npos)
        return false;
    size_t start = 0;
    // Each segment between '/' or '\' is compared to "..". "a/../b" is refused, "a/..b" is
    // accepted. The loop ends once `start` passes the last segment.
    while (start <= name.size())
    {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = name.size();
        if (name.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

void DefineSystemMacroInt(std::string_view name, int32_t value)
{
    ScriptMacro macro;
    // The value is stored as decimal text and replaces any system macro of that name.
    macro.body = std::to_string(value);
    systemMacros().insert_or_assign(std::string(name), std::move(macro));
}

void DefineSystemMacroString(std::string_view name, std::wstring_view value)
{
    ScriptMacro macro;
    // The UTF-8 text is the body as it stands; no quotes are added, so it expands to bare text.
    macro.body = WStringToUtf8(value);
    systemMacros().insert_or_assign(std::string(name), std::move(macro));
}

const ScriptMacro* FindSystemMacro(std::string_view name)
{
    return findIn(systemMacros(), name);
}

std::vector<std::string> GetSystemMacroNames()
{
    std::vector<std::string> names;
    names.reserve(systemMacros().size());
    for (const auto& entry : systemMacros())
        names.push_back(entry.first);
    return names;
}

// The buffers live as long as the preprocessor, so every run reuses their storage.
ScriptPreprocessor::ScriptPreprocessor() : buffers(std::make_unique<ScriptPreprocessorBuffers>()) {}

ScriptPreprocessor::~ScriptPreprocessor() = default;

bool ScriptPreprocessor::Run(std::string_view input, std::string& output)
{
    // Messages from an earlier run are dropped first, so `messages` holds only this run's reports.
    messages.clear();
    Context context(messages, *buffers, wholeRescans, outputLimit);
    // The output is reserved at the input size plus a quarter.
    context.output.reserve(input.size() + input.size() / 4);
    if (!context.RunSource(input))
        return false;
    // The caller's `output` is replaced only on success and left as it was on failure.
    output = std::move(context.output);
    return true;
}

bool ScriptPreprocessor::DefineMacrosFromText(std::string_view text)
{
    messages.clear();
    Context context(messages, *buffers, wholeRescans, outputLimit);
    // The text runs as top-level source, and its expanded output is thrown away.
    const bool ok = context.RunSource(text);
    MacroMap& table = systemMacros();
    for (auto& [name, macro] : context.locals)
        table.try_emplace(name, std::move(macro));
    return ok;
}

} // namespace TarnEngine
