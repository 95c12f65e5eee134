// The library's log: the stamp format, the line limit, the two flags and
// whole lines from many threads.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "../LinkwellTestSupport.h"
#include "linkwell/log/Log.h"

namespace
{

class LogTest : public linkwell_test::TempFolderTest
{
};

// Matches "year.month.day hour:minute:second.fraction " in groups 1 to 7. Month and day are 1 or 2
// digits without a leading zero; the time fields are "0" or a number without a leading zero. The
// fraction has up to three digits, so a time reads like "9:5:3.42".
const char* const kStamp =
    R"((\d+)\.([1-9]\d?)\.([1-9]\d?) (0|[1-9]\d?):(0|[1-9]\d?):(0|[1-9]\d?)\.(0|[1-9]\d{0,2}) )";

TEST_F(LogTest, LineCarriesAUtcStampWithoutLeadingZeros)
{
    // The time is taken before Log so the stamp's year and month can be checked against it.
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    // The first flag writes to linkwelllog.txt and the second to the debugger output, which
    // FlagsChooseTheOutputs shows is stderr here.
    linkwell::Log(true, false, "Set state %s", "eConnected");
    std::vector<std::string> lines = ReadLines("linkwelllog.txt");
    ASSERT_EQ(lines.size(), 1u);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, std::regex(std::string(kStamp) + "Set state eConnected")))
        << lines[0];
    EXPECT_EQ(std::stoi(match[1]), utc.tm_year + 1900);
    EXPECT_EQ(std::stoi(match[2]), utc.tm_mon + 1);

    linkwell::Log(true, false, "%s", "second");
    EXPECT_EQ(ReadLines("linkwelllog.txt").size(), 2u) << "the file is appended to";
}

TEST_F(LogTest, LongMessageIsCutToTheLineLimit)
{
    std::string message(10000, 'm');
    linkwell::Log(true, false, "%s", message.c_str());
    std::string text = ReadFile("linkwelllog.txt");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    // The message is 10000 characters, so it is cut. The written line plus its newline comes to
    // exactly kLogLineBytes.
    EXPECT_EQ(text.size() - 1, linkwell::kLogLineBytes - 1)
        << "the line with its terminator fills 8192 bytes";
    char line[linkwell::kLogLineBytes];
    // Formatting into a kLogLineBytes buffer returns the cut length, which is the file line
    // without its newline.
    EXPECT_EQ(linkwell::FormatLogLine(line, "%s", message.c_str()), linkwell::kLogLineBytes - 1);
}

TEST_F(LogTest, FlagsChooseTheOutputs)
{
    // With both flags false nothing is written. Only the second call's stderr output is captured.
    testing::internal::CaptureStderr();
    linkwell::Log(false, false, "nowhere");
    EXPECT_FALSE(std::filesystem::exists("linkwelllog.txt"));
    linkwell::Log(false, true, "to the debugger %d", 7);
    std::string captured = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(std::filesystem::exists("linkwelllog.txt"));
    EXPECT_TRUE(std::regex_match(captured, std::regex(std::string(kStamp) + "to the debugger 7\n")))
        << captured;
}

TEST_F(LogTest, LinesFromEightThreadsNeverInterleave)
{
    // Each thread writes 200 lines with its own letter and a filler of 300 + 50·t characters. A
    // line mixed from two writes would fail the regex or the filler checks.
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [t]
            {
                std::string filler(300 + t * 50, static_cast<char>('a' + t));
                for (int i = 0; i < kLines; ++i)
                {
                    linkwell::Log(true, false, "thread %d line %d %s end", t, i, filler.c_str());
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    std::vector<std::string> lines = ReadLines("linkwelllog.txt");
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    std::regex whole(std::string(kStamp) + R"(thread (\d) line (\d+) ([a-h]+) end)");
    std::vector<int> seen(kThreads, 0);
    for (const std::string& line : lines)
    {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, whole)) << line.substr(0, 120);
        // Groups 1 to 7 are the stamp, so group 8 is the thread, 9 the line number and 10 the
        // filler.
        int t = std::stoi(match[8]);
        EXPECT_EQ(match[10].length(), static_cast<long>(300 + t * 50));
        EXPECT_EQ(match[10].str().find_first_not_of(static_cast<char>('a' + t)), std::string::npos);
        ++seen[t];
    }
    // Every thread's 200 lines must have arrived.
    EXPECT_EQ(seen, std::vector<int>(kThreads, kLines));
}

// The request lines carry the player's user id and salt: the file is the
// owner's alone, whether the log creates it or finds it readable by others,
// and a link planted in its place is not followed.
TEST_F(LogTest, FileIsReadableByItsOwnerOnly)
{
    // With umask 022 a plain new file would get mode 0644, so a result of 0600 shows the log sets
    // the mode itself. The old umask is restored at the end.
    mode_t previous = umask(022);
    linkwell::Log(true, false, "Post url:%s params:%s", "http://relay/x", "game=3##UserId=7##Salt=secret");
    struct stat info
    {
    };
    ASSERT_EQ(stat("linkwelllog.txt", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "a new log";

    // The file is widened to 0644; the next Log must restore 0600 and still append, giving two
    // lines.
    ASSERT_EQ(chmod("linkwelllog.txt", 0644), 0);
    linkwell::Log(true, false, "again");
    ASSERT_EQ(stat("linkwelllog.txt", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "a log left readable by others";
    EXPECT_EQ(ReadLines("linkwelllog.txt").size(), 2u);

    ASSERT_EQ(unlink("linkwelllog.txt"), 0);
    {
        std::ofstream("elsewhere.txt") << "kept\n";
    }
    ASSERT_EQ(chmod("elsewhere.txt", 0644), 0);
    // A link stands where the log would go. Logging must not write through it, and the target
    // keeps its text and mode 0644.
    ASSERT_EQ(symlink("elsewhere.txt", "linkwelllog.txt"), 0);
    linkwell::Log(true, false, "through a link");
    EXPECT_EQ(ReadFile("elsewhere.txt"), "kept\n");
    ASSERT_EQ(stat("elsewhere.txt", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u) << "the link's target keeps its mode";
    umask(previous);
}

} // namespace
