// The profile file and its operations; see ProfileStore.h.
#include "game/core/ProfileStore.h"

#include "engine/core/diagnostics/Logger.h"
#include "engine/core/files/ProtectedXmlFile.h"
#include "engine/core/files/SettingsStore.h"
#include "engine/core/xml/XmlNode.h"
#include "game/core/GameLog.h"
#include "game/core/GuardedXmlFile.h"
#include "game/core/ProfileWriter.h"
#include "platform/system/CloseSignals.h"

using namespace TarnEngine;

// kBackupName must match what GuardedXmlFile::GetBackupPath builds: the file's path with ".bak"
// added.
const wchar_t* const ProfileStore::kFileName = L"brq.xml";
const wchar_t* const ProfileStore::kBackupName = L"brq.xml.bak";

namespace
{
const std::wstring kRoot = L"ROOT";
const std::wstring kProfile = L"PROFILE";
const std::wstring kName = L"NAME";
const std::wstring kCurrentName = L"CURRENT_PROFILE_NAME";
const std::wstring kCurrentMode = L"CURRENT_MODE";

std::wstring nameOf(const XmlNode& node)
{
    // A child without NAME gives an empty name, which listing and counting skip.
    const std::wstring* name = node.FindAttribute(kName);
    return name ? *name : std::wstring();
}
} // namespace

ProfileStore::ProfileStore() = default;

ProfileStore::~ProfileStore()
{
    // The last save is written before the file and its store go.
    writer.reset();
}

SettingsStore* ProfileStore::store() const
{
    // The store set by SetSettingsStore wins; otherwise the engine's, which may be null, and Open
    // then reads nothing and starts an empty document.
    return settings ? settings : SettingsStore::Get();
}

bool ProfileStore::Open()
{
    // Nothing may be written while the file is read.
    FinishSaving();
    // The old document, file and path go first, so nothing of an earlier open survives a failed
    // one.
    document.reset();
    file.reset();
    path.clear();
    SettingsStore* files = store();
    // NoFolder stands when there is no settings store, so Open then returns false.
    GuardedXmlFile::Opened opened = GuardedXmlFile::Opened::NoFolder;
    if (files)
    {
        file = std::make_unique<GuardedXmlFile>(*files, kFileName, kRoot);
        document = file->Open(opened);
        path = file->GetPath();
    }
    else
        LogGameLine(L"profile file: there are no settings folders; nothing is read or saved");
    if (!document)
        document = std::make_unique<XmlNode>(kRoot);
    // A damaged file counts as existing even though its document starts empty; Missing, NotAFile
    // and NoFolder give false.
    switch (opened)
    {
    case GuardedXmlFile::Opened::Read:
    case GuardedXmlFile::Opened::FromBackup:
    case GuardedXmlFile::Opened::Damaged:
        return true;
    default:
        return false;
    }
}

bool ProfileStore::Save()
{
    if (!document)
        return false;
    if (!file)
    {
        LogGameLine(L"profile file: not saved, it was never opened");
        return false;
    }
    // The saves handed to the writer go first: the file takes them in order.
    FinishSaving();
    Platform::CloseDeadlineHold hold;
    std::wstring why;
    // This write lands after every queued one, so the file ends holding this document.
    const bool saved = file->Save(*document, &why);
    tellOutcome(saved, why);
    return saved;
}

bool ProfileStore::SaveInBackground()
{
    if (!document)
        return false;
    if (!file)
    {
        LogGameLine(L"profile file: not saved, it was never opened");
        return false;
    }
    Platform::CloseDeadlineHold hold;
    // Without a folder the failure is reported at once on this thread rather than left for the
    // writer.
    if (file->GetPath().empty())
    {
        const std::wstring why = L"the saved-games folder cannot be had";
        ReportProblem(LogGame, __FILE__, __LINE__,
                      L"profile file \"" + std::wstring(kFileName) + L"\" not saved: " + why +
                          L"; the file stays as it was");
        tellOutcome(false, why);
        return false;
    }
    // The game thread only copies the document: printing it, proving it and
    // writing the file are the writer's.
    GuardedXmlFile::Prepared prepared;
    // The copy is the save: changes made to the document after this line do not reach it.
    GuardedXmlFile::Prepare(*document, prepared);
    // The writer thread is made on the first background save; until then PollSaves and
    // FinishSaving do nothing.
    if (!writer)
        writer = std::make_unique<ProfileWriter>();
    writer->Post(*file, std::move(prepared));
    // Polling here collects the outcomes of earlier saves the writer has already finished.
    PollSaves();
    return true;
}

void ProfileStore::PollSaves()
{
    if (!writer)
        return;
    for (const ProfileWriter::Outcome& outcome : writer->TakeOutcomes())
    {
        for (const std::wstring& note : outcome.notes)
            LogGameLine(note);
        const std::wstring said =
            L"profile file \"" + path + L"\" not saved: " + outcome.why + L"; the file stays as it was";
        // Example of a run: failed, failed, saved, failed gives reported, logged, logged as saved,
        // reported; a refusal neither starts nor ends such a run, since it skips the flag.
        if (outcome.saved)
            LogGameLine(L"profile file: saved");
        else if (outcome.refused)
        {
            // A document that cannot be stored is said every time, as a save made at once says it.
            ReportProblem(LogGame, __FILE__, __LINE__, said);
            tellOutcome(false, outcome.why);
            continue;
        }
        else if (writesFailing)
            // Saves come with every find: standard error hears of a run of failures once.
            LogGameLine(said);
        else
            ReportProblem(LogGame, __FILE__, __LINE__, said);
        writesFailing = !outcome.saved;
        tellOutcome(outcome.saved, outcome.why);
    }
}

void ProfileStore::FinishSaving()
{
    if (!writer)
        return;
    // The wait happens only while the writer is busy; outcomes are taken either way.
    if (writer->Busy())
    {
        Platform::CloseDeadlineHold hold;
        writer->Finish();
    }
    PollSaves();
}

void ProfileStore::tellOutcome(bool saved, const std::wstring& why)
{
    if (outcomeHook)
        outcomeHook(saved, why);
}

std::wstring ProfileStore::GetFolder() const
{
    return file ? file->GetFolder() : std::wstring();
}

void ProfileStore::CheckAtStartup()
{
    // Only a file that opened with an existing current profile runs the activated hook; a missing
    // file, or a damaged one read as empty, leads to the new-profile hook.
    if (Open() && FindCurrentProfile())
    {
        if (activatedHook)
            activatedHook();
    }
    else if (newProfileHook)
        newProfileHook();
}

XmlNode* ProfileStore::FindCurrentProfile() const
{
    if (!document)
        return nullptr;
    const std::wstring current = GetCurrentProfileName();
    // Every profile has a name; an empty one, which no list shows, is never current.
    if (current.empty())
        return nullptr;
    // Any child of ROOT whose NAME matches counts, not only PROFILE elements; the first match
    // wins.
    for (const std::unique_ptr<XmlNode>& child : document->children)
        if (const std::wstring* name = child->FindAttribute(kName); name && *name == current)
            return child.get();
    return nullptr;
}

std::wstring ProfileStore::GetCurrentProfileName() const
{
    if (!document)
        return std::wstring();
    const std::wstring* name = document->FindAttribute(kCurrentName);
    return name ? *name : std::wstring();
}

bool ProfileStore::CreateProfile(const std::wstring& name)
{
    if (!document || name.empty() || ProfileExists(name))
    {
        LogGameLine(!document      ? L"profile not created: the profile file is not open"
                    : name.empty() ? L"profile not created: the name is empty"
                                   : L"profile not created: a profile named \"" + name + L"\" exists");
        return false;
    }
    // The current profile changes here too: the game keeps the outgoing one's play first.
    const std::wstring outgoing = GetCurrentProfileName();
    // When the current name already equals the new one (a profile deleted and made again), the
    // hook is not called.
    if (outgoing != name && changingHook)
        changingHook(outgoing);
    XmlNode* profile = document->AddNewChild(kProfile);
    profile->SetAttribute(kName, name);
    profile->SetAttribute(kCurrentMode, L"MODE_INTRO");
    document->SetAttribute(kCurrentName, name);
    // Save's result is not passed on: true means the profile is in the document, and the outcome
    // hook and log say whether the file took it.
    Save();
    return true;
}

void ProfileStore::DeleteProfile(const std::wstring& name)
{
    if (!document || name.empty())
    {
        LogGameLine(!document ? L"profile not deleted: the profile file is not open"
                              : L"profile not deleted: the name is empty");
        return;
    }
    for (size_t i = 0; i < document->children.size(); ++i)
        if (nameOf(*document->children[i]) == name)
        {
            // Only the first match goes; the current-profile name is left as it is, so deleting
            // the current profile makes FindCurrentProfile return null until another is set.
            document->RemoveChild(i);
            // PlayerState compares this count to tell a remade profile from the deleted one.
            ++removed;
            return;
        }
    LogGameLine(L"profile not deleted: there is no profile named \"" + name + L"\"");
}

void ProfileStore::SetCurrentProfile(const std::wstring& name)
{
    if (!document || name.empty())
    {
        LogGameLine(!document ? L"current profile not set: the profile file is not open"
                              : L"current profile not set: the name is empty");
        return;
    }
    const std::wstring outgoing = GetCurrentProfileName();
    if (outgoing != name && changingHook)
        changingHook(outgoing);
    // The name is set without checking that such a profile exists, and the activated hook runs
    // even when the name did not change.
    document->SetAttribute(kCurrentName, name);
    if (activatedHook)
        activatedHook();
}

size_t ProfileStore::CountProfiles() const
{
    std::vector<std::wstring> names;
    // Only named children are counted, through the same listing.
    ListProfileNames(names);
    return names.size();
}

void ProfileStore::ListProfileNames(std::vector<std::wstring>& out) const
{
    if (!document)
        return;
    for (const std::unique_ptr<XmlNode>& child : document->children)
        if (std::wstring name = nameOf(*child); !name.empty())
            out.push_back(std::move(name));
}

bool ProfileStore::ProfileExists(const std::wstring& name) const
{
    std::vector<std::wstring> names;
    ListProfileNames(names);
    for (const std::wstring& known : names)
        if (known == name)
            return true;
    return false;
}
