// A stand-in reporting module that records the level events of a running program: entering and
// leaving levels, good and bad actions, power-ups, statistics and the parameters set before them.
// The game's end-to-end test puts it on the program's library path as libFernlink.so; each report
// becomes one UTF-8 line of the file named by PELLWOOD_LEVEL_REPORTS (nothing is written without it).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

// Encodes each wchar_t as UTF-8 by its value alone, choosing one to four bytes by range; for
// example é (0xE9) is below 0x800, so it becomes 0xC0|(0xE9>>6) = 0xC3 followed by
// 0x80|(0xE9&0x3F) = 0xA9.
std::string narrow(const wchar_t* text)
{
    std::string out;
    // A null pointer and an empty string both give an empty result, because the loop stops before
    // reading anything.
    for (; text != nullptr && *text != 0; ++text)
    {
        const uint32_t c = static_cast<uint32_t>(*text);
        if (c < 0x80)
            out += char(c);
        else if (c < 0x800)
            out += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
        else if (c < 0x10000)
            out += {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
        else
            out += {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)), char(0x80 | ((c >> 6) & 0x3F)),
                    char(0x80 | (c & 0x3F))};
    }
    return out;
}

// The parameters set for the next report (ordinal 22), written with it.
std::string pending;

// When PELLWOOD_LEVEL_REPORTS is unset or empty this returns before clearing pending, so the
// parameters stay until the next ordinal_22 replaces them.
void record(const std::string& line)
{
    const char* path = std::getenv("PELLWOOD_LEVEL_REPORTS");
    if (path == nullptr || *path == 0)
        return;
    // The file is opened in append mode for each report and closed again, so nothing stays open
    // between calls. If the open fails, the line is lost but pending is still cleared.
    if (FILE* file = std::fopen(path, "a"))
    {
        // The pending parameters follow the report on the same line, each as " [key=value]".
        std::fprintf(file, "%s%s\n", line.c_str(), pending.c_str());
        std::fclose(file);
    }
    pending.clear();
}

// "%g" keeps six significant digits: 2.5 prints as "2.5" and 1234567.0 as "1.23457e+06".
std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Builds "kind name value (fixed last)"; for example kind "bad", name L"jump", value L"3", fixed
// L"x" and last 7 give "bad jump 3 (x 7)".
void action(const char* kind, const wchar_t* fixed, const wchar_t* name, const wchar_t* value, int32_t last)
{
    record(std::string(kind) + " " + narrow(name) + " " + narrow(value) + " (" + narrow(fixed) + " " +
           std::to_string(last) + ")");
}

} // namespace

extern "C"
{

    // The argument is never read, and the result is 1 on every call.
    __attribute__((visibility("default"))) int ordinal_1(const void*)
    {
        return 1;
    }

    // The leading double is unnamed and ignored here, as it is in each export below that takes
    // one.
    __attribute__((visibility("default"))) void ordinal_7(double, const wchar_t* level, const wchar_t* name)
    {
        record("enter " + narrow(level) + " " + narrow(name));
    }

    __attribute__((visibility("default"))) void ordinal_8(double, const wchar_t* level, const wchar_t* name,
                                                          double score, const wchar_t* reason)
    {
        // Example: level L"2", name L"cave", score 150 and reason L"done" give "exit 2 cave 150
        // done".
        record("exit " + narrow(level) + " " + narrow(name) + " " + number(score) + " " + narrow(reason));
    }

    __attribute__((visibility("default"))) void ordinal_13(double, const wchar_t* fixed, const wchar_t* name,
                                                           const wchar_t* value, int32_t last)
    {
        action("good", fixed, name, value, last);
    }

    __attribute__((visibility("default"))) void ordinal_14(double, const wchar_t* fixed, const wchar_t* name,
                                                           const wchar_t* value, int32_t last)
    {
        action("bad", fixed, name, value, last);
    }

    __attribute__((visibility("default"))) void ordinal_16(double, const wchar_t* fixed, const wchar_t* name,
                                                           const wchar_t* value, int32_t last)
    {
        action("powerup", fixed, name, value, last);
    }

    __attribute__((visibility("default"))) void ordinal_17(double, const wchar_t* fixed, const wchar_t* name,
                                                           double value, int32_t last)
    {
        // Same shape as action, but the value is a double formatted by number.
        record("stat " + narrow(name) + " " + number(value) + " (" + narrow(fixed) + " " +
               std::to_string(last) + ")");
    }

    // A count of zero or less, or a null array, leaves pending empty. Otherwise count entries are
    // read from both arrays by index.
    __attribute__((visibility("default"))) void ordinal_22(const wchar_t* const* keys,
                                                           const wchar_t* const* values, int32_t count)
    {
        // Clearing first means each call replaces the earlier parameters rather than adding to
        // them.
        pending.clear();
        for (int32_t i = 0; i < count && keys != nullptr && values != nullptr; ++i)
            pending += " [" + narrow(keys[i]) + "=" + narrow(values[i]) + "]";
    }
}
