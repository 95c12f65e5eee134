// The profile file's writer thread; see ProfileWriter.h.
#include "game/core/ProfileWriter.h"

#include "platform/system/CloseSignals.h"

#include <system_error>

ProfileWriter::ProfileWriter() = default;

ProfileWriter::~ProfileWriter()
{
    Finish();
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    changed.notify_all();
    if (thread.joinable())
        thread.join();
}

void ProfileWriter::Post(GuardedXmlFile& file, GuardedXmlFile::Prepared prepared)
{
    Job job;
    job.file = &file;
    job.prepared = std::move(prepared);
    job.hold = std::make_unique<Platform::CloseDeadlineHold>();
    std::optional<Job> superseded;
    {
        std::lock_guard<std::mutex> guard(lock);
        // Started with the first save: a run that never saves has no thread.
        if (!thread.joinable())
        {
            try
            {
                thread = std::thread([this] { run(); });
            }
            catch (const std::system_error&)
            {
                // No thread to be had: the save is written here and now, as before there was one.
                Outcome outcome;
                outcome.saved = job.file->Write(job.prepared, outcome.why, outcome.notes, outcome.refused);
                outcomes.push_back(std::move(outcome));
                return;
            }
        }
        // The older save goes outside the lock: its copy can be large.
        superseded = std::move(waiting);
        waiting = std::move(job);
    }
    changed.notify_all();
}

void ProfileWriter::Finish()
{
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [this] { return !waiting && !writing; });
}

bool ProfileWriter::Busy()
{
    std::lock_guard<std::mutex> guard(lock);
    return waiting || writing;
}

std::vector<ProfileWriter::Outcome> ProfileWriter::TakeOutcomes()
{
    std::lock_guard<std::mutex> guard(lock);
    std::vector<Outcome> taken;
    taken.swap(outcomes);
    return taken;
}

void ProfileWriter::run()
{
    std::unique_lock<std::mutex> guard(lock);
    for (;;)
    {
        changed.wait(guard, [this] { return waiting || stopping; });
        if (!waiting)
            return;
        Job job = std::move(*waiting);
        waiting.reset();
        writing = true;
        guard.unlock();
        Outcome outcome;
        outcome.saved = job.file->Write(job.prepared, outcome.why, outcome.notes, outcome.refused);
        job = Job();
        guard.lock();
        writing = false;
        outcomes.push_back(std::move(outcome));
        changed.notify_all();
    }
}
