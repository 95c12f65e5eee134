// The profile file's writer: a thread of its own that proves and writes what
// the game thread prepared (GuardedXmlFile::Prepare), so that a save as play
// goes never holds a frame up while the document is printed and proven and
// the file written, read back and flushed to disk. The game thread keeps the
// document; the writer gets a copy of it taken when the save was made, so
// the two never share it. Saves are written in the order they were
// made; one waiting behind a write under way is replaced by a newer one, which
// holds all it held. Each save holds the close watchdog off until it is on
// disk, and the writer is drained before the game ends, so the last save is
// never lost at exit. The outcomes come back to the game thread (TakeOutcomes),
// which logs them and tells the player; the writer logs nothing itself.
#pragma once

#include "game/core/GuardedXmlFile.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Platform
{
class CloseDeadlineHold;
}

class ProfileWriter
{
public:
    struct Outcome
    {
        bool saved = false;
        // Refused before anything was written: the document would not read
        // back the same, or not fit in a file.
        bool refused = false;
        std::wstring why;                // why it was not saved
        std::vector<std::wstring> notes; // what else is worth saying
    };

    ProfileWriter();
    // Writes what is waiting, then stops.
    ~ProfileWriter();
    ProfileWriter(const ProfileWriter&) = delete;
    ProfileWriter& operator=(const ProfileWriter&) = delete;

    // Hands a prepared save to the writer for the file; a save still waiting
    // is dropped for it (outside the lock and on this thread: its copy can be
    // large). The file must outlive the writer's work (Finish).
    void Post(GuardedXmlFile& file, GuardedXmlFile::Prepared prepared);
    // Waits until nothing is waiting or being written.
    void Finish();
    // Whether a save is waiting or being written.
    bool Busy();
    // The outcomes of the saves written since the last call, in order.
    std::vector<Outcome> TakeOutcomes();

private:
    struct Job
    {
        GuardedXmlFile* file = nullptr;
        GuardedXmlFile::Prepared prepared;
        // From the moment the save is handed over until it is on disk.
        std::unique_ptr<Platform::CloseDeadlineHold> hold;
    };
    void run();

    std::mutex lock;
    std::condition_variable changed;
    std::optional<Job> waiting;
    bool writing = false;
    bool stopping = false;
    std::vector<Outcome> outcomes;
    std::thread thread;
};
