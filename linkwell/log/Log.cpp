// Log lines of the library (see Log.h).
#include "linkwell/log/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace linkwell
{

namespace
{

// Function-local so that its construction is thread-safe on first use.
std::mutex& logLock()
{
    static std::mutex lock;
    return lock;
}

std::size_t formatLine(char* line, const char* format, va_list args)
{
    // Wall-clock time in UTC; the fields below are printed without zero padding, milliseconds
    // included.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm utc{};
    gmtime_r(&now.tv_sec, &utc);
    int stamp = std::snprintf(line, kLogLineBytes, "%d.%d.%d %d:%d:%d.%d ", utc.tm_year + 1900,
                              utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                              static_cast<int>(now.tv_nsec / 1000000));
    // On a formatting error the line is left empty and the message is not formatted.
    if (stamp < 0)
    {
        line[0] = 0;
        return 0;
    }
    std::size_t used = static_cast<std::size_t>(stamp);
    // vsnprintf returns the length it would have written, so used can pass the buffer end; the
    // clamp below brings it back to the bytes kept.
    int message = std::vsnprintf(line + used, kLogLineBytes - used, format, args);
    if (message > 0)
    {
        used += static_cast<std::size_t>(message);
    }
    // kLogLineBytes - 1 leaves room for vsnprintf's terminator, which Log later overwrites with
    // the newline.
    if (used > kLogLineBytes - 1)
    {
        used = kLogLineBytes - 1;
    }
    return used;
}

} // namespace

std::size_t FormatLogLine(char* line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::size_t n = formatLine(line, format, args);
    va_end(args);
    return n;
}

void Log(bool toFile, bool toDebugger, const char* format, ...)
{
    // With both outputs off the line is not even formatted.
    if (!toFile && !toDebugger)
    {
        return;
    }
    char line[kLogLineBytes];
    va_list args;
    va_start(args, format);
    std::size_t n = formatLine(line, format, args);
    va_end(args);

    // One lock over both outputs keeps each line whole and in the same order in both places.
    std::lock_guard<std::mutex> hold(logLock());
    if (toDebugger)
    {
        std::fwrite(line, 1, n, stderr);
        std::fputc('\n', stderr);
    }
    if (toFile)
    {
        // The request lines carry the player's user id and salt: the file is
        // its owner's alone, and a link planted in its place is not followed.
        int fd = open("linkwelllog.txt", O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
        {
            // open's mode applies only on creation; this narrows an existing file's mode too.
            fchmod(fd, 0600);
            // n is at most kLogLineBytes - 1, so the newline replaces the terminator inside the
            // buffer.
            line[n] = '\n';
            const char* at = line;
            std::size_t left = n + 1;
            while (left > 0)
            {
                ssize_t wrote = write(fd, at, left);
                // A write cut short by a signal is retried, a partial write resumes where it
                // stopped, and any other failure drops the rest of the line.
                if (wrote < 0 && errno == EINTR)
                {
                    continue;
                }
                if (wrote <= 0)
                {
                    break;
                }
                at += wrote;
                left -= static_cast<std::size_t>(wrote);
            }
            close(fd);
        }
    }
}

} // namespace linkwell
