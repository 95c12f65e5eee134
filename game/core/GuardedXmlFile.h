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
// A save is proven before it is written: the document is printed, the text
// parsed again by the reader's own steps and the tree it gives compared with
// the document; the file's cipher runs beside that parse. A save as play goes
// is made in two steps, so that all of it can run on a thread of its own:
// Prepare (a copy of the document, taken on the thread that owns it) and
// Write (the proof and the file's steps, with nothing of the document).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/xml/XmlNode.h"

namespace TarnEngine
{
class ProtectedXmlImage;
class SettingsStore;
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

    // A document handed over to be written: a copy of it as it was when
    // the save was made, which no one else changes.
    struct Prepared
    {
        std::unique_ptr<TarnEngine::XmlNode> document;
    };
    // Takes the copy: cheap next to printing and proving the document.
    static void Prepare(const TarnEngine::XmlNode& root, Prepared& prepared);
    // Proves and writes a prepared document; false, with the reason and the
    // file as it was, when it did not reach the file, and `refused` set when
    // it was refused before anything was written (it would not read back the
    // same, or not fit in a file). Logs nothing: what is worth saying goes to
    // `notes`. Any thread, one at a time, and none while Open runs.
    bool Write(const Prepared& prepared, std::wstring& why, std::vector<std::wstring>& notes, bool& refused);
    // The folder of the file (engine path); empty without one.
    const std::wstring& GetFolder() const { return folder; }

    // The full path of the file and of its backup (engine paths); empty
    // without a folder.
    const std::wstring& GetPath() const { return path; }
    std::wstring GetBackupPath() const { return path.empty() ? path : path + L".bak"; }

    // Prints the document and proves that the reader gets the same tree
    // back from its file, building the file's image meanwhile; false, with
    // the reason and nothing built, when it would not read back the same or
    // not fit in a file.
    static bool Prove(const TarnEngine::XmlNode& root, TarnEngine::ProtectedXmlImage& image,
                      std::wstring& why);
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
    // The file's steps for a proven image.
    bool writeImage(const TarnEngine::ProtectedXmlImage& image, std::wstring& why,
                    std::vector<std::wstring>& notes);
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
