// Implementation of AppPaths.h over POSIX calls, the XDG folders of platform/system and the font folders of
// platform/text.
#include "engine/core/app/AppPaths.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "engine/core/text/TextHelpers.h"
#include "platform/system/Paths.h"
#include "platform/text/FontFolders.h"

namespace TarnEngine
{

namespace
{

// Guards the name below, so a reader on another thread never sees it half-assigned while
// SetApplicationName writes it.
std::mutex g_applicationNameLock;
std::wstring g_applicationName;

// The longest path the system takes, in bytes without the terminating zero.
constexpr size_t kLongestOsPath = PATH_MAX - 1;

bool isSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

// Hands back a copy made under the lock, so the caller's string stays valid after a later
// SetApplicationName.
std::wstring applicationName()
{
    std::lock_guard<std::mutex> guard(g_applicationNameLock);
    return g_applicationName;
}

// An empty path is false without calling stat. stat follows symbolic links, so a link to a folder
// counts as a folder.
bool isFolder(const std::string& osPath)
{
    struct stat st;
    return !osPath.empty() && stat(osPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entry of folder whose name equals name ignoring case; the smallest such name when there are
// several, so the choice does not depend on the order the folder lists them in. Empty when none.
std::string findEntryIgnoringCase(const std::string& folder, const std::string& name)
{
    // An empty folder means the current one. resolveCase passes it when the first component of a
    // relative path is missing.
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr)
        return {};
    const std::wstring wanted = ToLower(Utf8ToWString(name));
    std::string best;
    while (const dirent* entry = readdir(dir))
    {
        const std::string candidate = entry->d_name;
        const std::wstring wide = Utf8ToWString(candidate);
        // The size test skips most entries before lowering. Example: for "data", the entries
        // "Data" and "DATA" both match, and "DATA" wins because 'A' sorts before 'a' byte-wise.
        if (wide.size() == wanted.size() && ToLower(wide) == wanted && (best.empty() || candidate < best))
            best = candidate;
    }
    closedir(dir);
    return best;
}

// Walks the path component by component, replacing each one that does not exist by an entry of the
// same name ignoring case.
std::string resolveCase(const std::string& path)
{
    // done always ends in the separators already passed, so findEntryIgnoringCase gets a folder
    // text and candidate joins without adding one. Example: with only /home/u/game/maps on disk,
    // "/home/u/Game/Maps" becomes "/home/u/game/maps".
    std::string done;
    size_t i = 0;
    const size_t n = path.size();
    while (i < n && path[i] == '/')
        ++i;
    done = path.substr(0, i);
    while (i < n)
    {
        size_t end = path.find('/', i);
        if (end == std::string::npos)
            end = n;
        size_t next = end;
        while (next < n && path[next] == '/')
            ++next;
        const std::string component = path.substr(i, end - i);
        // The run of slashes is copied as written, so doubled separators survive the walk.
        const std::string separators = path.substr(end, next - end);
        std::string candidate = done + component;
        struct stat st;
        // "." and ".." are never looked up. lstat is used, so a dangling link still counts as
        // present and is not replaced.
        if (component != "." && component != ".." && lstat(candidate.c_str(), &st) != 0)
        {
            const std::string found = findEntryIgnoringCase(done, component);
            // The unmatched component and everything after it keep the caller's spelling, which is
            // the spelling a folder made later will get.
            if (found.empty())
                return done + path.substr(i);
            candidate = done + found;
        }
        done = candidate + separators;
        i = next;
    }
    return done;
}

// Takes the first listed font folder that exists; empty when none does.
std::wstring fontsFolder()
{
    // The list fontconfig gives is built once for the whole program.
    for (const std::string& path : Platform::SystemFontFolders())
        if (isFolder(path))
            return FromOsPath(path);
    return {};
}

} // namespace

void SetApplicationName(const std::wstring& name)
{
    std::lock_guard<std::mutex> guard(g_applicationNameLock);
    g_applicationName = name;
}

// The exact spelling is tried with one lstat first, so the folder scans of resolveCase run only
// for a path that is missing. An empty path comes back empty.
std::string ToOsPath(const std::wstring& path)
{
    std::string os = WStringToUtf8(path);
    for (char& c : os)
        if (c == '\\')
            c = '/';
    struct stat st;
    if (os.empty() || lstat(os.c_str(), &st) == 0)
        return os;
    return resolveCase(os);
}

std::wstring FromOsPath(const std::string& path)
{
    std::wstring out = Utf8ToWString(path);
    ReplaceChar(out, L'/', L'\\');
    return out;
}

std::wstring GetCurrentFolder()
{
    return FromOsPath(Platform::CurrentFolder());
}

std::wstring GetModulePath()
{
    return FromOsPath(Platform::ProgramPath());
}

bool HasColon(const std::wstring& path)
{
    return path.find(L':') != std::wstring::npos;
}

bool IsAbsolutePath(const std::wstring& path)
{
    return HasColon(path) || (!path.empty() && isSeparator(path[0]));
}

bool IsPlainRelativeName(const std::wstring& name)
{
    if (name.empty() || name[0] == L'.')
        return false;
    // The set is built with an explicit length of 4, so the embedded NUL is among the rejected
    // characters. A plain literal would stop at it.
    if (name.find_first_of(std::wstring(L":\\/\0", 4)) != std::wstring::npos)
        return false;
    // ".." is rejected anywhere in the name, so "a..b" fails too.
    return name.find(L"..") == std::wstring::npos;
}

size_t FindFileNamePart(const std::wstring& path)
{
    const size_t n = path.size();
    size_t pos = 0;
    // A network name: the server and the share are not components.
    while (n - pos >= 2 && path[pos] == L'\\' && path[pos + 1] == L'\\')
    {
        // Skips the two backslashes, the server, the separators and the share. For
        // "\\\\srv\\share\\f.txt", pos stops at the backslash before "f.txt".
        pos += 2;
        while (pos < n && !isSeparator(path[pos]))
            ++pos;
        while (pos < n && isSeparator(path[pos]))
            ++pos;
        while (pos < n && !isSeparator(path[pos]))
            ++pos;
    }
    // Each run of separators and colons moves pos to the text after it. For "C:a.txt" pos ends at
    // 2. For "C:dir\\" it reaches the end, the component is empty, and the result is npos.
    for (;;)
    {
        const size_t next = path.find_first_of(L"\\/:", pos);
        if (next == std::wstring::npos)
            break;
        pos = next;
        while (pos < n && (isSeparator(path[pos]) || path[pos] == L':'))
            ++pos;
        if (pos >= n)
            break;
    }
    const std::wstring_view component(path.data() + pos, n - pos);
    if (component.empty() || component == L"." || component == L"..")
        return std::wstring::npos;
    return pos;
}

std::wstring GetFolderPart(const std::wstring& path)
{
    const size_t pos = FindFileNamePart(path);
    return pos == std::wstring::npos ? path : path.substr(0, pos);
}

std::wstring RemoveExtension(const std::wstring& fileName)
{
    // Searches the whole text, not just the last component, so it expects a bare file name.
    const size_t dot = fileName.rfind(L'.');
    return dot == std::wstring::npos ? fileName : fileName.substr(0, dot);
}

// Example: "a\\b\\c\\" becomes "a\\b\\". A lone "\\" stays "\\", and a text with no backslash is
// left as it is.
void RemoveLastPathPart(std::wstring& path)
{
    ReplaceChar(path, L'/', L'\\');
    const bool trailing = !path.empty() && path.back() == L'\\';
    if (trailing)
        path.pop_back();
    const size_t last = path.rfind(L'\\');
    if (last != std::wstring::npos)
        path.resize(last);
    if (trailing)
        path += L'\\';
}

// A backslash is added only when neither side has one. "a" plus "b" gives "a\\b", and an empty
// path plus "b" gives "\\b".
void AppendPathPart(std::wstring& path, const std::wstring& part)
{
    std::wstring tail = part;
    ReplaceChar(tail, L'/', L'\\');
    const bool pathEnds = !path.empty() && path.back() == L'\\';
    const bool partBegins = !tail.empty() && tail[0] == L'\\';
    if (!pathEnds && !partBegins)
        path += L'\\';
    path += tail;
}

std::wstring ResolvePath(const std::wstring& base, const std::wstring& relative)
{
    std::wstring result = base;
    ReplaceChar(result, L'/', L'\\');
    std::wstring rel = relative;
    ReplaceChar(rel, L'/', L'\\');
    // Example: base "C:\\game" with "..\\data\\.\\maps" goes to "C:", then "C:\\data", skips ".",
    // and ends at "C:\\data\\maps".
    for (const std::wstring& part : SplitString(rel, L'\\', true, -1))
    {
        if (part.empty() || part == L".")
            continue;
        if (part == L"..")
            RemoveLastPathPart(result);
        else
            AppendPathPart(result, part);
    }
    return result;
}

std::wstring ResolveFromCurrentFolder(const std::wstring& relative)
{
    return ResolvePath(GetCurrentFolder(), relative);
}

bool CreateFolderChain(const std::wstring& path)
{
    // Example: "\\tmp\\a\\b\\" checks, and makes when missing, "\\tmp", then "\\tmp\\a", then
    // "\\tmp\\a\\b", parents before children.
    for (size_t i = 0; i < path.size(); ++i)
    {
        // A prefix of 0 characters is the root of an absolute path, which is always there.
        if (!isSeparator(path[i]) || i == 0)
            continue;
        // Each prefix goes through ToOsPath, so a folder that already exists under another letter
        // case is reused instead of made again.
        const std::string os = ToOsPath(path.substr(0, i));
        if (os.size() > kLongestOsPath)
            return false;
        struct stat st;
        if (stat(os.c_str(), &st) != 0)
        {
            // Only a missing entry is made. Any other stat error, such as a denied search
            // permission, ends the chain with false.
            if (errno != ENOENT || mkdir(os.c_str(), 0755) != 0)
                return false;
        }
        else if (!S_ISDIR(st.st_mode))
            return false;
    }
    return true;
}

bool EnsureFolder(const std::wstring& folder, bool create)
{
    if (create)
        return CreateFolderChain(folder);
    return isFolder(ToOsPath(folder));
}

std::wstring GetSpecialFolder(int shellFolder, bool create)
{
    std::wstring folder;
    switch (shellFolder)
    {
    case kShellFolderLocalAppData:
        folder = FromOsPath(Platform::LocalAppDataFolder());
        break;
    case kShellFolderProfile:
        folder = FromOsPath(Platform::UserProfileFolder());
        break;
    case kShellFolderFonts:
        folder = fontsFolder();
        break;
    default:
        return {};
    }
    // The backslash is added because CreateFolderChain only makes folders that end before a
    // separator. Without it the last folder would not be made.
    if (folder.empty() || !EnsureFolder(folder + L'\\', create))
        return {};
    return folder;
}

std::wstring GetUserFolder(bool create, int shellFolder, const std::wstring& subPath,
                           const std::wstring& fallback)
{
    // The special folder itself is always made. The create flag only decides whether the game's
    // own folder below it is made.
    const std::wstring special = GetSpecialFolder(shellFolder, true);
    std::wstring folder;
    if (!special.empty())
    {
        const std::wstring name = applicationName();
        if (name.empty())
            return {};
        folder = special + subPath + name + L'\\';
    }
    else
        folder = fallback;
    return EnsureFolder(folder, create) ? folder : std::wstring();
}

std::wstring GetSavedGamesFolder(bool create)
{
    // The known saved-games folder is made when missing, as the shell does for it.
    const std::wstring known = FromOsPath(Platform::SavedGamesFolder());
    const std::wstring name = applicationName();
    // The known folder is made regardless of create. Any failure on this route drops to the
    // profile-based folder below.
    if (!known.empty() && !name.empty() && CreateFolderChain(known + L'\\'))
    {
        const std::wstring folder = known + L"\\Halcyra Games\\" + name + L'\\';
        if (EnsureFolder(folder, create))
            return folder;
    }
    return GetUserFolder(create, kShellFolderProfile, L"\\Saved Games\\Halcyra Games\\", L".\\Saved Games\\");
}

std::wstring GetLocalDataFolder(bool create)
{
    return GetUserFolder(create, kShellFolderLocalAppData, L"\\Halcyra Games\\", L".\\Local Data\\");
}

std::wstring GetFontsFolder()
{
    return GetSpecialFolder(kShellFolderFonts, false);
}

bool WildcardMatch(const std::wstring& text, const std::wstring& pattern, bool caseSensitive)
{
    if (pattern.empty())
        return true;
    const std::wstring t = caseSensitive ? text : ToLower(text);
    const std::wstring p = caseSensitive ? pattern : ToLower(pattern);
    // Greedy matching that, on a mismatch, lets the most recent '*' take one more character. Earlier
    // stars never need to be revisited, so the time stays bounded by text length times pattern length.
    size_t ti = 0, pi = 0;
    // starPattern is the pattern index just after the latest '*', and starText is where that
    // star's run currently ends in the text.
    size_t starPattern = std::wstring::npos, starText = 0;
    while (ti < t.size())
    {
        if (pi < p.size() && p[pi] == L'*')
        {
            starPattern = ++pi;
            starText = ti;
        }
        else if (pi < p.size() && (p[pi] == L'?' || p[pi] == t[ti]))
        {
            ++pi;
            ++ti;
        }
        else if (starPattern != std::wstring::npos)
        {
            pi = starPattern;
            // The latest star swallows one more character and matching resumes after it. Example:
            // "abcbd" against "a*bd" retries from text positions 2 and 3, then matches "bd".
            ti = ++starText;
        }
        else
            return false;
    }
    // Trailing stars match an empty run, so "ab" matches "ab**".
    while (pi < p.size() && p[pi] == L'*')
        ++pi;
    return pi == p.size();
}

} // namespace TarnEngine
