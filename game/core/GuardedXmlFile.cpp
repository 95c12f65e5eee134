// Guarded player-data documents; see GuardedXmlFile.h.
#include "game/core/GuardedXmlFile.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/core/diagnostics/Logger.h"
#include "engine/core/files/ProtectedXmlFile.h"
#include "engine/core/files/SettingsStore.h"
#include "engine/core/text/TextConversion.h"
#include "engine/core/text/TextHelpers.h"
#include "engine/core/xml/XmlNode.h"
#include "game/core/GameLog.h"

using namespace TarnEngine;

namespace
{

enum class Kind
{
    None,
    File,
    Folder,
    Other,
    Unknown
};

// What the name leads to (a link followed: a player may keep the file
// elsewhere), or what has the name itself.
Kind kindOf(const std::wstring& path, bool followLink = true)
{
    struct stat info;
    const std::string system = SettingsFileIo::ToSystemPath(path);
    if ((followLink ? ::stat(system.c_str(), &info) : ::lstat(system.c_str(), &info)) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Kind::None : Kind::Unknown;
    if (S_ISREG(info.st_mode))
        return Kind::File;
    if (S_ISDIR(info.st_mode))
        return Kind::Folder;
    return Kind::Other;
}

// A name the player can read, with the time it was set aside: the file's
// name, ".damaged-", the date and time, and a count when that is taken.
std::wstring asideName(const std::wstring& filePath, int attempt)
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
    std::wstring name = filePath + L".damaged-";
    for (const char* c = stamp; *c; ++c)
        name += static_cast<wchar_t>(*c);
    if (attempt > 0)
        name += L"-" + std::to_wstring(attempt);
    return name;
}

// What the system said of the last failed call, as " (No space left on
// device)"; empty when it said nothing. Taken right after the call.
std::wstring systemReason()
{
    const int error = errno;
    if (error == 0)
        return std::wstring();
    char text[128] = {};
    const char* said = strerror_r(error, text, sizeof text);
    return L" (" + Utf8ToWString(said ? said : text) + L")";
}

// Creates, writes, flushes and closes a new file; removes it on failure.
bool writeNewFile(SettingsFileIo& io, const std::wstring& filePath, const uint8_t* data, size_t size,
                  std::wstring& why)
{
    io.Remove(filePath);
    errno = 0;
    const int file = io.Create(filePath);
    if (file < 0)
    {
        why = L"the temporary file could not be created" + systemReason();
        return false;
    }
    errno = 0;
    bool ok = io.Write(file, data, size);
    if (!ok)
        why = L"the temporary file could not be written" + systemReason();
    if (ok)
    {
        errno = 0;
        if (!(ok = io.Sync(file)))
            why = L"the temporary file could not be flushed to disk" + systemReason();
    }
    // A close can report a write that failed late.
    errno = 0;
    if (!io.Close(file) && ok)
    {
        ok = false;
        why = L"the temporary file could not be closed" + systemReason();
    }
    if (!ok)
        io.Remove(filePath);
    return ok;
}

} // namespace

GuardedXmlFile::GuardedXmlFile(SettingsStore& store, std::wstring fileName, std::wstring rootName)
    : store(store), fileName(std::move(fileName)), rootName(std::move(rootName))
{
}

bool GuardedXmlFile::SameTree(const XmlNode& a, const XmlNode& b)
{
    if (!(a.name == std::wstring_view(b.name)) || a.text != b.text || !(a.attributes == b.attributes) ||
        a.children.size() != b.children.size())
        return false;
    for (size_t i = 0; i < a.children.size(); ++i)
        if (!SameTree(*a.children[i], *b.children[i]))
            return false;
    return true;
}

namespace
{

// The UTF-16 code units of a printed text in the file, counted as
// WStringToUtf16Le writes them (a character it cannot carry counts as the
// U+FFFD it becomes); `whole` says whether the reader gets the text back
// exactly. The reader takes the units up to the first zero one and widens
// them, so it does for a text of Unicode scalar values none of which is zero,
// and for no other: a surrogate or a value past U+10FFFF is replaced on the
// way, a zero cuts the text short. One pass, with no copy.
size_t fileUnits(std::wstring_view text, bool& whole)
{
    size_t pairs = 0;
    uint32_t bad = 0;
    for (const wchar_t w : text)
    {
        const uint32_t c = static_cast<uint32_t>(w);
        pairs += c - 0x10000u <= 0xFFFFFu;
        bad |= uint32_t(c == 0) | uint32_t(c - 0xD800u < 0x800u) | uint32_t(c > 0x10FFFFu);
    }
    whole = bad == 0;
    return text.size() + pairs;
}

// Writes a whole text (fileUnits) as UTF-16LE bytes, as WStringToUtf16Le does.
void putUnits(std::wstring_view text, uint8_t* out)
{
    for (const wchar_t w : text)
    {
        uint32_t c = static_cast<uint32_t>(w);
        if (c >= 0x10000)
        {
            c -= 0x10000;
            const uint32_t high = 0xD800 | (c >> 10);
            out[0] = uint8_t(high);
            out[1] = uint8_t(high >> 8);
            out += 2;
            c = 0xDC00 | (c & 0x3FF);
        }
        out[0] = uint8_t(c);
        out[1] = uint8_t(c >> 8);
        out += 2;
    }
}

// The UTF-8 text the reader would parse for a printed text (it takes the
// deciphered payload as UTF-16 up to its first zero unit, widens it and
// parses its UTF-8 form); false when the text would not come through those
// steps whole.
bool readerText(const std::wstring& text, std::string& narrow)
{
    bool whole = false;
    fileUnits(text, whole);
    if (!whole)
        return false;
    narrow = WStringToUtf8(text);
    return true;
}

// The tree the reader gives for a printed text; null when it would not read.
std::unique_ptr<XmlNode> readBackText(const std::wstring& text)
{
    std::string narrow;
    if (!readerText(text, narrow))
        return nullptr;
    auto back = std::make_unique<XmlNode>();
    if (!ParseXmlText(*back, narrow.c_str(), true))
        return nullptr;
    return back;
}

// A copy of everything of a tree that its text and the proof's comparison
// hold.
std::unique_ptr<XmlNode> copyTree(const XmlNode& node)
{
    auto copy = std::make_unique<XmlNode>();
    copy->name = node.name;
    copy->text = node.text;
    copy->attributes = node.attributes;
    copy->empty = node.empty;
    copy->children.reserve(node.children.size());
    for (const std::unique_ptr<XmlNode>& child : node.children)
        copy->children.push_back(copyTree(*child));
    return copy;
}

const wchar_t kWouldNotReadBack[] =
    L"the document would not read back the same (a text the file cannot hold)";

} // namespace

void GuardedXmlFile::Prepare(const XmlNode& root, Prepared& prepared)
{
    // The proof's parse keeps white space, a mode the parser holds for the
    // whole process and keeps once set: it is set here, on the thread that
    // owns the documents, as a save made at once sets it, and not at some
    // moment of the writer's.
    static const bool whiteSpaceKept = []
    {
        XmlNode probe;
        return ParseXmlText(probe, "<a/>", true);
    }();
    (void)whiteSpaceKept;
    prepared.document = copyTree(root);
}

bool GuardedXmlFile::Prove(const XmlNode& root, ProtectedXmlImage& image, std::wstring& why)
{
    // Proven through the reader's own steps, which costs far less than
    // deciphering the image again; the image is made from the very text
    // proven.
    std::wstring text = WriteXmlText(root);
    bool whole = false;
    const size_t units = fileUnits(text, whole);
    // The reader refuses a larger file: it would be written and never read again.
    const uint64_t size = ProtectedXmlImageSize(2 * units);
    if (size > kMaxSettingsFileBytes)
    {
        const auto mebibytes = [](uint64_t bytes) { return std::to_wstring((bytes + (1u << 20) - 1) >> 20); };
        why = L"the profile would take " + mebibytes(size) + L" MiB, more than the " +
              mebibytes(kMaxSettingsFileBytes) + L" MiB a profile file may hold";
        return false;
    }
    if (!whole)
    {
        why = kWouldNotReadBack;
        return false;
    }
    ProtectedXmlImage built(2 * units);
    putUnits(text, built.Text());
    // The cipher is serial and takes about a third of the parse: it runs
    // beside it, and its work is thrown away when the proof fails.
    struct Sealer
    {
        std::thread thread;
        ~Sealer()
        {
            if (thread.joinable())
                thread.join();
        }
    } sealer;
    try
    {
        sealer.thread = std::thread([&built] { built.Seal(); });
    }
    catch (const std::system_error&)
    {
        // No thread to be had: sealed after the proof.
    }
    std::string narrow = WStringToUtf8(text);
    std::wstring().swap(text);
    auto back = std::make_unique<XmlNode>();
    const bool same = ParseXmlText(*back, narrow.c_str(), true) && SameTree(*back, root);
    if (sealer.thread.joinable())
        sealer.thread.join();
    else if (same)
        built.Seal();
    if (!same)
    {
        why = kWouldNotReadBack;
        return false;
    }
    image = std::move(built);
    return true;
}

std::unique_ptr<XmlNode> GuardedXmlFile::keepWritable(std::unique_ptr<XmlNode> root,
                                                      const std::wstring& filePath, const std::string& parsed,
                                                      bool replaced)
{
    if (replaced)
    {
        // Bytes that were no text became U+FFFD: names once apart may now be one, and the next
        // save would write over what they were. The file as it was keeps a name of its own.
        const std::wstring kept = keepCopy(filePath);
        LogGameLine(L"profile file: \"" + filePath + L"\" holds bytes that are not text, read as U+FFFD" +
                    (kept.empty() ? std::wstring(L" (no copy of it could be kept)")
                                  : L"; the file as it was kept as \"" + kept + L"\""));
    }
    const std::wstring text = WriteXmlText(*root);
    // A file a save wrote prints back as the very text it was parsed from: the reader would give
    // the same tree again, so no second parse is needed (the usual case, on every start).
    if (std::string narrow; !parsed.empty() && readerText(text, narrow) && narrow == parsed)
        return root;
    std::unique_ptr<XmlNode> back = readBackText(text);
    if (back && SameTree(*back, *root))
        return root;
    // The file holds what no save can write back the same (text beside
    // elements, a name the file cannot carry, written by some other hand).
    // Every save of that tree would be refused, and all play since lost: the
    // game goes on with the tree as a save writes it, and the file as it was
    // keeps a name of its own.
    std::unique_ptr<XmlNode> again = back ? readBackText(WriteXmlText(*back)) : nullptr;
    if (!again || !SameTree(*again, *back))
        return nullptr;
    // A file whose bytes were replaced has its copy already.
    const std::wstring kept = replaced ? std::wstring() : keepCopy(filePath);
    LogGameLine(L"profile file: \"" + filePath +
                L"\" holds what a save cannot write back the same; read as a save writes it" +
                (replaced       ? std::wstring()
                 : kept.empty() ? std::wstring(L" (no copy of it could be kept)")
                                : L", the file as it was kept as \"" + kept + L"\""));
    return back;
}

std::unique_ptr<XmlNode> GuardedXmlFile::readDocument(const std::wstring& filePath, bool dropTemporary)
{
    std::vector<uint8_t> bytes;
    SettingsFileIo& io = store.Io();
    // What a killed save left behind is never read.
    if (dropTemporary)
        io.Remove(TemporaryName(filePath));
    if (!io.ReadAll(filePath, bytes))
        return nullptr;
    std::string parsed;
    bool replaced = false;
    std::unique_ptr<XmlNode> root = ReadProtectedXml(bytes.data(), bytes.size(), &parsed, &replaced);
    if (!root || !(root->name == std::wstring_view(rootName)))
        return nullptr;
    return keepWritable(std::move(root), filePath, parsed, replaced);
}

std::wstring GuardedXmlFile::keepCopy(const std::wstring& filePath)
{
    SettingsFileIo& io = store.Io();
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const std::wstring aside = asideName(filePath, attempt);
        if (kindOf(aside, false) != Kind::None)
            continue;
        // A second name of the file, which a save's rename does not touch;
        // a copy where links are missing.
        bool kept = io.Link(filePath, aside);
        if (!kept && kindOf(aside, false) == Kind::None)
        {
            std::vector<uint8_t> bytes;
            std::wstring why;
            kept = io.ReadAll(filePath, bytes) && writeNewFile(io, aside, bytes.data(), bytes.size(), why);
        }
        if (kept)
        {
            io.SyncFolder(folder);
            return aside;
        }
        break;
    }
    return std::wstring();
}

std::wstring GuardedXmlFile::setAside(const std::wstring& filePath)
{
    SettingsFileIo& io = store.Io();
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const std::wstring aside = asideName(filePath, attempt);
        if (kindOf(aside, false) != Kind::None)
            continue;
        // A second name first, so that nothing that exists is ever replaced;
        // where links are missing, a rename to the name just found free.
        if (io.Link(filePath, aside))
        {
            if (io.Remove(filePath))
            {
                io.SyncFolder(folder);
                return aside;
            }
            // The file stays where it is; its second name goes again.
            io.Remove(aside);
            break;
        }
        if (kindOf(aside, false) != Kind::None)
            continue;
        if (io.Rename(filePath, aside))
        {
            io.SyncFolder(folder);
            return aside;
        }
        break;
    }
    return std::wstring();
}

std::unique_ptr<XmlNode> GuardedXmlFile::Open(Opened& opened)
{
    damagedInPlace = false;
    if (!store.GetFolder(SettingsStore::SavedGames, true, folder))
    {
        path.clear();
        LogGameLine(L"profile file: the saved-games folder cannot be had; nothing is read or saved");
        opened = Opened::NoFolder;
        return nullptr;
    }
    path = folder + fileName;
    switch (kindOf(path))
    {
    case Kind::None:
        // A player who removed the file keeps that choice: the backup is not
        // brought back.
        opened = Opened::Missing;
        return nullptr;
    case Kind::Folder:
    case Kind::Other:
        LogGameLine(L"profile file: \"" + path +
                    L"\" is not a file; it is left alone and nothing can be saved");
        opened = Opened::NotAFile;
        return nullptr;
    default:
        break;
    }
    if (std::unique_ptr<XmlNode> root = readDocument(path, true))
    {
        opened = Opened::Read;
        return root;
    }

    const std::wstring aside = setAside(path);
    if (aside.empty())
    {
        damagedInPlace = true;
        LogGameLine(L"profile file: \"" + path +
                    L"\" does not read and could not be set aside; it is not saved over");
    }
    else
        LogGameLine(L"profile file: \"" + path + L"\" does not read; set aside as \"" + aside + L"\"");

    const std::wstring backup = GetBackupPath();
    if (kindOf(backup) == Kind::File)
    {
        if (std::unique_ptr<XmlNode> root = readDocument(backup, true))
        {
            LogGameLine(L"profile file: read the backup \"" + backup + L"\" in its place");
            opened = Opened::FromBackup;
            return root;
        }
        const std::wstring backupAside = setAside(backup);
        LogGameLine(L"profile file: the backup \"" + backup + L"\" does not read either" +
                    (backupAside.empty() ? std::wstring() : L"; set aside as \"" + backupAside + L"\"") +
                    L"; starting without profiles");
    }
    else
        LogGameLine(L"profile file: there is no backup; starting without profiles");
    opened = Opened::Damaged;
    return nullptr;
}

bool GuardedXmlFile::makeBackup(std::wstring& why)
{
    SettingsFileIo& io = store.Io();
    const std::wstring backup = GetBackupPath();
    const std::wstring temporary = TemporaryName(backup);
    io.Remove(temporary);
    // A second name of the file costs nothing and leaves it where it is; a
    // copy where the file system has no links.
    if (!io.Link(path, temporary))
    {
        std::vector<uint8_t> bytes;
        if (!io.ReadAll(path, bytes))
        {
            why = L"the file it replaces could not be read for its backup";
            return false;
        }
        if (!writeNewFile(io, temporary, bytes.data(), bytes.size(), why))
        {
            why = L"the backup could not be made: " + why;
            return false;
        }
    }
    if (!io.Rename(temporary, backup))
    {
        io.Remove(temporary);
        why = L"the backup could not be put in place";
        return false;
    }
    return true;
}

bool GuardedXmlFile::Save(const XmlNode& root, std::wstring* reason)
{
    std::wstring why;
    std::vector<std::wstring> notes;
    ProtectedXmlImage image;
    bool ok = false;
    if (path.empty())
        why = L"the saved-games folder cannot be had";
    else
        ok = Prove(root, image, why) && writeImage(image, why, notes);
    for (const std::wstring& note : notes)
        LogGameLine(note);
    if (!ok)
        reportFailure(why);
    if (reason)
        *reason = why;
    return ok;
}

bool GuardedXmlFile::Write(const Prepared& prepared, std::wstring& why, std::vector<std::wstring>& notes,
                           bool& refused)
{
    refused = false;
    if (path.empty())
    {
        why = L"the saved-games folder cannot be had";
        return false;
    }
    ProtectedXmlImage image;
    if (!prepared.document || !Prove(*prepared.document, image, why))
    {
        if (!prepared.document)
            why = L"there is no document";
        refused = true;
        return false;
    }
    return writeImage(image, why, notes);
}

void GuardedXmlFile::reportFailure(const std::wstring& why) const
{
    ReportProblem(LogGame, __FILE__, __LINE__,
                  L"profile file \"" + (path.empty() ? fileName : path) + L"\" not saved: " + why +
                      L"; the file stays as it was");
}

bool GuardedXmlFile::writeImage(const ProtectedXmlImage& image, std::wstring& why,
                                std::vector<std::wstring>& notes)
{
    const std::wstring temporary = TemporaryName(path);
    SettingsFileIo& io = store.Io();
    if (damagedInPlace)
    {
        // The damaged file goes aside before anything replaces it.
        const std::wstring aside = setAside(path);
        if (aside.empty())
        {
            why = L"the damaged file there could not be set aside";
            return false;
        }
        damagedInPlace = false;
        notes.push_back(L"profile file: the damaged \"" + path + L"\" is now set aside as \"" + aside +
                        L"\"");
    }
    bool ok = writeNewFile(io, temporary, image.Data(), image.Size(), why);
    if (ok)
    {
        std::vector<uint8_t> written;
        if (!io.ReadAll(temporary, written) || written.size() != image.Size() ||
            std::memcmp(written.data(), image.Data(), image.Size()) != 0)
        {
            io.Remove(temporary);
            why = L"the written file did not read back the same";
            ok = false;
        }
    }
    const bool backedUp = ok && kindOf(path) == Kind::File;
    if (backedUp)
    {
        ok = makeBackup(why);
        // The backup is on disk before the file it keeps is replaced.
        if (ok && !io.SyncFolder(folder))
        {
            why = L"the folder could not be flushed to disk";
            ok = false;
        }
        if (!ok)
            io.Remove(temporary);
    }
    if (ok)
    {
        errno = 0;
        if (!io.Rename(temporary, path))
        {
            why = L"the file could not be replaced" + systemReason();
            io.Remove(temporary);
            ok = false;
        }
    }
    if (!ok)
        return false;
    // The new file is complete and in place; the flush makes the rename
    // survive a power cut. Its failure cannot undo the save.
    if (!io.SyncFolder(folder))
        notes.push_back(
            L"profile file: saved, but the folder could not be flushed to disk" +
            (backedUp ? L"; the previous file is kept as \"" + GetBackupPath() + L"\"" : std::wstring()));
    return true;
}
