// One document of the player's data in the saved-games folder (the profile
// file), read and written in the engine's protected form so that no save and
// no damage can cost the player what was stored:
// - a save is printed, read back and compared before it may replace the
//   file, goes through a flushed temporary file and a rename, and first keeps
//   the file it replaces as "<name>.bak" (a second link, or a copy, renamed
//   over the old backup), so the file itself is never missing once it exists;
// - a file that does not read is moved aside under a name of its own (never
//   written over) and the backup is read in its place;
// - a file that reads but holds what no save could write back the same (made
//   by another hand), or whose bytes were not all text (replaced in reading),
//   is taken as a save would write it, so that saves still work, and keeps a
//   second name holding it as it was.
// A save is made in two steps, so that the file's part can run on a thread of
// its own: Prepare (the document printed and checked, on the thread that owns
// the document) and Write (the file's steps, with nothing of the document).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace TarnEngine
{
class ByteBuffer;
class SettingsStore;
class XmlNode;
} // namespace TarnEngine

class GuardedXmlFile
{
public:
    enum class Opened
    {
        Missing,    // no file: nothing to read
        Read,       // the file read
        FromBackup, // the file was damaged and set aside; the backup read
        Damaged,    // the file (and its backup) did not read: nothing to read
        NotAFile,   // something other than a file has the name
        NoFolder    // the saved-games folder cannot be had
    };

    GuardedXmlFile(TarnEngine::SettingsStore& store, std::wstring fileName, std::wstring rootName);

    // The document of the file (or its backup), null when there is none;
    // what happened in `opened`. A document whose root is not the expected
    // one counts as damaged.
    std::unique_ptr<TarnEngine::XmlNode> Open(Opened& opened);
    // Writes the document; false (logged, and the reason in `why` when
    // given) when it did not reach the file, the file then being byte for
    // byte as it was.
    bool Save(const TarnEngine::XmlNode& root, std::wstring* why = nullptr);

    // A document ready to be written: its text as UTF-16LE bytes.
    struct Prepared
    {
        std::vector<uint8_t> units;
    };
    // Prints the document and checks that it reads back as the same tree
    // and fits in a file; false, with the reason, when it would not.
    static bool Prepare(const TarnEngine::XmlNode& root, Prepared& prepared, std::wstring& why);
    // The file's steps for a prepared document; false, with the reason and
    // the file as it was, when it did not reach the file. Logs nothing: what
    // is worth saying goes to `notes`. Any thread, one at a time, and none
    // while Open runs.
    bool Write(const Prepared& prepared, std::wstring& why, std::vector<std::wstring>& notes);
    // The folder of the file (engine path); empty without one.
    const std::wstring& GetFolder() const { return folder; }

    // The full path of the file and of its backup (engine paths); empty
    // without a folder.
    const std::wstring& GetPath() const { return path; }
    std::wstring GetBackupPath() const { return path.empty() ? path : path + L".bak"; }

    // Builds the protected image of the document when it reads back as the
    // same tree; false, with nothing built, when it would not.
    static bool ReadsBackAs(const TarnEngine::XmlNode& root, TarnEngine::ByteBuffer& image);
    // Whether two trees hold the same elements, attributes and texts.
    static bool SameTree(const TarnEngine::XmlNode& a, const TarnEngine::XmlNode& b);

private:
    // Reads a file of the folder into a document with the expected root;
    // null when it is missing, unreadable or not such a document.
    std::unique_ptr<TarnEngine::XmlNode> readDocument(const std::wstring& filePath, bool dropTemporary);
    // The document as read (`parsed`: the text it was parsed from), or, when
    // a save could not write it back the same, the tree a save writes (the
    // file keeping a copy under a name of its own); null when neither is to
    // be had.
    std::unique_ptr<TarnEngine::XmlNode> keepWritable(std::unique_ptr<TarnEngine::XmlNode> root,
                                                      const std::wstring& filePath, const std::string& parsed,
                                                      bool replaced);
    // Gives the file a second name of its own, leaving it where it is; the
    // name, or empty when that could not be done.
    std::wstring keepCopy(const std::wstring& filePath);
    // Gives a damaged file a new name of its own; the name, or empty when
    // it could not be moved.
    std::wstring setAside(const std::wstring& filePath);
    // Keeps the file as its backup without taking it away.
    bool makeBackup(std::wstring& why);
    // Logs and says why a save did not reach the file.
    void reportFailure(const std::wstring& why) const;

    TarnEngine::SettingsStore& store;
    std::wstring fileName;
    std::wstring rootName;
    std::wstring folder;
    std::wstring path;
    // A damaged file that could not be moved aside is never replaced.
    bool damagedInPlace = false;
};
