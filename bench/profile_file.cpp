// The profile file against TinyXML on the same tree, on the disk and on a
// memory file system. A save (print, check that the text reads back as the
// same tree, protect, write and flush, backup, read the file back and
// compare) is set against TinyXML doing the same proof the plain way:
// printing the tree as UTF-8 text, parsing that text again (white space kept,
// as a proof of the player's texts must) and writing it with a flush. An open
// (read, check, decipher, parse) is set against TinyXML parsing the plain
// file. The engine's bare protected save (no check, no backup) is measured
// too, as the floor the format itself sets (its cipher is serial), and the
// game thread's share of a save made as play goes (what SaveInBackground
// costs the frame; the writer thread does the rest), on this document and on
// one four times its size.
// Each case runs in a process of its own, forked from one that built the
// documents, with a folder of its own, after a flush of what earlier cases
// left to write and a warm-up: what one case leaves behind (the allocator's
// state, files, TinyXML's global white-space mode, the disk's write-back)
// never lands on the next, so that each ratio measures what it names.
// The file holds 5 profiles, each with a script state of 10,000 values and a
// hidden-object state of 200 items (a 12 MB file).
// Recorded (Release, gcc, ext4 and tmpfs on a shared 8-core machine; three
// runs each, the old and the new save in alternating processes, loads 9-30):
// the save, proven and written at once, was 1.73-2.21x the anchor and is
// 1.20-1.43x (tmpfs 1.20-1.37x; at loads 28-30, where its cipher finds no free
// core beside the parse, up to 1.76x); the game thread's share of a save as
// play goes was 147-174 ms and is 10-11 ms, for the document four times as
// large 611-646 ms and 35-37 ms; the open stays 2.0-2.6x (goal 3x). What the
// save does beyond the anchor: the conversion of TinyXML's tree into the
// engine's and its comparison with the document (about a quarter of the
// parse), the file's cipher (serial, a third of the parse: it runs on a
// second thread beside the parse), the read-back of the written file and two
// flushes of the folder, which the saving convention asks for.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <tinyxml.h>
#include <unistd.h>
#include <vector>

#include "engine/core/files/ProtectedXmlFile.h"
#include "engine/core/files/SettingsStore.h"
#include "engine/core/text/TextHelpers.h"
#include "engine/core/xml/XmlNode.h"
#include "engine/scene/script/LuaMgr.h"
#include "engine/scene/script/LuaTableXml.h"
#include "game/core/ProfileStore.h"

namespace
{

using namespace TarnEngine;
namespace fs = std::filesystem;

constexpr int kProfiles = 5;
constexpr int kScriptValues = 10000;
constexpr int kItems = 200;

// A script state of 10,000 values: flags, counters, names and nested tables.
const char kBuild[] = R"(
function build(seed, total)
    local t = { flags = {}, counts = {}, names = {}, scenes = {} }
    local n = 0
    for i = 1, 2000 do t.flags["flag_" .. i] = (i + seed) % 3 == 0; n = n + 1 end
    for i = 1, 3000 do t.counts[i] = i * 7 + seed + i / 8; n = n + 1 end
    for i = 1, 2000 do t.names["item_" .. i] = "name & <" .. i .. "> of " .. seed; n = n + 1 end
    local s = 0
    while n < total do
        s = s + 1
        local scene = { visited = true, tries = s, x = s * 0.25 }
        t.scenes["scene_" .. s] = scene
        n = n + 4
    end
    return t
end
)";

// The profiles' document: `count` profiles built by the script above.
std::unique_ptr<XmlNode> buildDocument(lua_State* L, int count)
{
    auto document = std::make_unique<XmlNode>(L"ROOT");
    document->SetAttribute(L"CURRENT_PROFILE_NAME", L"Player 1");
    for (int p = 0; p < count; ++p)
    {
        XmlNode* profile = document->AddNewChild(L"PROFILE");
        profile->SetAttribute(L"NAME", L"Player " + std::to_wstring(p + 1));
        profile->SetAttribute(L"CURRENT_MODE", L"MODE_INTRO");
        XmlNode* settings = profile->AddNewChild(L"SETTINGS_KEY");
        for (const wchar_t* name : {L"SETTINGS_MUSIC_VOL", L"SETTINGS_SOUND_VOL", L"SETTINGS_VOICE_VOL",
                                    L"SETTINGS_TUTORIALS_ON", L"SETTINGS_FX_ON", L"SLOW_DETECTION_ON"})
            settings->SetAttribute(name, L"75");
        XmlNode* entry = profile->AddNewChild(L"GAME_STATE_ENTRY");
        lua_getglobal(L, "build");
        lua_pushnumber(L, p);
        lua_pushnumber(L, kScriptValues);
        lua_call(L, 2, 1);
        SerializeLuaTable(L, -1, L"t_data", *entry);
        lua_pop(L, 1);
        XmlNode* ispy = profile->AddNewChild(L"ISPY_STATE");
        XmlNode* board = ispy->AddNewChild(L"m_board");
        board->SetAttribute(L"value", L"kitchen");
        board->SetAttribute(L"type", L"string");
        XmlNode* items = ispy->AddNewChild(L"m_items");
        for (int i = 0; i < kItems; ++i)
        {
            XmlNode* item = items->AddNewChild(L"m_items" + std::to_wstring(i));
            for (const wchar_t* field : {L"m_name", L"m_found", L"m_state"})
            {
                XmlNode* value = item->AddNewChild(field);
                value->SetAttribute(L"value", std::to_wstring(i * 3 + p));
                value->SetAttribute(L"type", L"int");
            }
        }
        XmlNode* social = profile->AddNewChild(L"FACEBOOK_DATA");
        social->SetAttribute(L"UserID", L"1234567890123");
        social->SetAttribute(L"Enabled", L"1");
    }
    return document;
}

struct World
{
    std::unique_ptr<LuaMgr> lua;
    std::unique_ptr<XmlNode> document;
    std::unique_ptr<TiXmlDocument> tiny;

    World()
    {
        lua = std::make_unique<LuaMgr>();
        lua->Init();
        luaL_dostring(lua->GetState(), kBuild);
        document = buildDocument(lua->GetState(), kProfiles);
        tiny = std::make_unique<TiXmlDocument>();
        tiny->LinkEndChild(toTiny(*document));
    }

    static TiXmlElement* toTiny(const XmlNode& node)
    {
        auto* element = new TiXmlElement(WStringToUtf8(node.GetName()));
        for (const auto& [name, value] : node.attributes)
            element->SetAttribute(WStringToUtf8(std::wstring(name)), WStringToUtf8(std::wstring(value)));
        for (const std::unique_ptr<XmlNode>& child : node.children)
            element->LinkEndChild(toTiny(*child));
        return element;
    }
};

World& world()
{
    static World w;
    return w;
}

fs::path makeFolder(const fs::path& base)
{
    std::string pattern = (base / "pellwood-bench-profile-XXXXXX").string();
    return mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
}

fs::path memoryBase()
{
    return fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::path();
}

// The case's own folder on the disk or in memory, made when first asked for
// and removed when the case's process ends.
const fs::path& folderOf(bool onDisk)
{
    struct Folders
    {
        fs::path made[2];
        ~Folders()
        {
            std::error_code ignored;
            for (const fs::path& folder : made)
                if (!folder.empty())
                    fs::remove_all(folder, ignored);
        }
    };
    static Folders folders;
    fs::path& folder = folders.made[onDisk];
    if (folder.empty())
        folder = makeFolder(onDisk ? fs::temp_directory_path() : memoryBase());
    return folder;
}

std::unique_ptr<SettingsStore> storeFor(const fs::path& folder)
{
    std::wstring engine = folder.wstring() + L"/";
    for (wchar_t& c : engine)
        if (c == L'/')
            c = L'\\';
    auto lookup = [engine](bool) { return engine; };
    return std::make_unique<SettingsStore>(lookup, lookup);
}

// A profile store over the case's folder holding the document, with the
// file and its backup in place: the state of every save after the first.
struct Saver
{
    std::unique_ptr<SettingsStore> store;
    ProfileStore profiles;
    XmlNode& source;

    Saver(bool onDisk, XmlNode& document) : store(storeFor(folderOf(onDisk))), source(document)
    {
        profiles.SetSettingsStore(store.get());
        profiles.Open();
        // The store's own document: the same tree, moved in for the case.
        XmlNode* root = profiles.GetDocument();
        std::swap(root->children, source.children);
        std::swap(root->attributes, source.attributes);
        profiles.Save();
        profiles.Save();
    }
    ~Saver()
    {
        profiles.FinishSaving();
        XmlNode* root = profiles.GetDocument();
        std::swap(root->children, source.children);
        std::swap(root->attributes, source.attributes);
    }
};

void saveOwn(benchmark::State& state, bool onDisk)
{
    Saver saver(onDisk, *world().document);
    for (auto _ : state)
        if (!saver.profiles.Save())
            state.SkipWithError("the save failed");
}

// The game thread's share of a save made as play goes: the call alone, the
// writer thread's work waited for outside the timing.
void gameThreadShare(benchmark::State& state, XmlNode& document)
{
    Saver saver(true, document);
    for (auto _ : state)
    {
        if (!saver.profiles.SaveInBackground())
            state.SkipWithError("the save was refused");
        state.PauseTiming();
        saver.profiles.FinishSaving();
        state.ResumeTiming();
    }
}

void gameThread(benchmark::State& state, bool)
{
    gameThreadShare(state, *world().document);
}

// Four times the document: the size of a long-played profile (about 48 MB).
void gameThreadLarge(benchmark::State& state, bool)
{
    static std::unique_ptr<XmlNode> large = buildDocument(world().lua->GetState(), 4 * kProfiles);
    gameThreadShare(state, *large);
}

// The engine's own protected save of the same tree, without backup or
// check: what the protected form itself costs.
void saveEngine(benchmark::State& state, bool onDisk)
{
    World& w = world();
    auto store = storeFor(folderOf(onDisk));
    SaveProtectedXml(*w.document, *store, L"engine.xml", SettingsStore::SavedGames);
    for (auto _ : state)
        if (!SaveProtectedXml(*w.document, *store, L"engine.xml", SettingsStore::SavedGames))
            state.SkipWithError("the save failed");
}

// TinyXML's plain print of the tree, the parse of that text that proves it,
// and the write with a flush.
bool plainSave(const std::string& path)
{
    TiXmlPrinter printer;
    world().tiny->Accept(&printer);
    TiXmlDocument back;
    back.Parse(printer.CStr(), nullptr, TIXML_ENCODING_UTF8);
    if (back.Error() || !back.RootElement())
        return false;
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool ok = file >= 0 && ::write(file, printer.CStr(), printer.Size()) == ssize_t(printer.Size()) &&
                    ::fsync(file) == 0;
    if (file >= 0)
        ::close(file);
    return ok;
}

void saveAnchor(benchmark::State& state, bool onDisk)
{
    const std::string path = (folderOf(onDisk) / "anchor.xml").string();
    plainSave(path);
    for (auto _ : state)
        if (!plainSave(path))
            state.SkipWithError("the anchor's save failed");
}

void openOwn(benchmark::State& state, bool onDisk)
{
    {
        Saver saver(onDisk, *world().document);
    }
    auto store = storeFor(folderOf(onDisk));
    for (auto _ : state)
    {
        ProfileStore profiles;
        profiles.SetSettingsStore(store.get());
        if (!profiles.Open() || profiles.CountProfiles() != kProfiles)
            state.SkipWithError("the open failed");
    }
}

void openAnchor(benchmark::State& state, bool onDisk)
{
    const fs::path path = folderOf(onDisk) / "anchor.xml";
    plainSave(path.string());
    for (auto _ : state)
    {
        std::ifstream in(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        TiXmlDocument document;
        document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
        if (document.Error() || !document.RootElement())
            state.SkipWithError("the anchor's parse failed");
    }
}

// The fastest repetition's wall-clock time (milliseconds): a save waits for the disk.
class FastestRealTime : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> milliseconds;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            const std::string& base = run.run_name.function_name;
            const auto known = milliseconds.find(base);
            if (known == milliseconds.end() || run.GetAdjustedRealTime() < known->second)
                milliseconds[base] = run.GetAdjustedRealTime();
        }
    }
};

// Runs one case in a child process and adds its fastest time to `times`.
void runApart(const std::string& name, std::map<std::string, double>& times)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return;
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(channel[0]);
        // What earlier cases left to write goes to the disk before this one starts.
        ::sync();
        // TinyXML's white-space mode is global: the proof keeps white space, and so does the anchor's.
        TiXmlBase::SetCondenseWhiteSpace(false);
        FastestRealTime reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter, "^" + name + "/");
        std::string said;
        for (const auto& [bench, ms] : reporter.milliseconds)
            said += bench + " " + std::to_string(ms) + "\n";
        std::fflush(stdout);
        const bool written = ::write(channel[1], said.data(), said.size()) == ssize_t(said.size());
        ::close(channel[1]);
        // The case's folder goes with the statics.
        std::exit(written ? 0 : 1);
    }
    ::close(channel[1]);
    std::string heard;
    char buffer[512];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        heard.append(buffer, size_t(got));
    ::close(channel[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    size_t at = 0;
    for (size_t end; (end = heard.find('\n', at)) != std::string::npos; at = end + 1)
    {
        const std::string line = heard.substr(at, end - at);
        const size_t space = line.rfind(' ');
        if (space != std::string::npos)
            times[line.substr(0, space)] = std::atof(line.c_str() + space + 1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const struct
    {
        const char* name;
        void (*run)(benchmark::State&, bool);
        bool bothPlaces;
        // Set for the game thread's share, whose iterations wait for the writer untimed.
        int iterations;
    } cases[] = {{"save", saveOwn, true, 0},
                 {"save_engine", saveEngine, true, 0},
                 {"save_anchor", saveAnchor, true, 0},
                 {"open", openOwn, true, 0},
                 {"open_anchor", openAnchor, true, 0},
                 {"game_thread", gameThread, false, 10},
                 {"game_thread_large", gameThreadLarge, false, 3}};
    std::vector<std::string> names;
    for (bool onDisk : {true, false})
    {
        if (!onDisk && memoryBase().empty())
            continue;
        for (const auto& c : cases)
        {
            if (!onDisk && !c.bothPlaces)
                continue;
            const std::string name = std::string(onDisk ? "disk/" : "tmpfs/") + c.name;
            names.push_back(name);
            benchmark::internal::Benchmark* bench = benchmark::RegisterBenchmark(name.c_str(), c.run, onDisk)
                                                        ->Repetitions(5)
                                                        ->UseRealTime()
                                                        ->Unit(benchmark::kMillisecond);
            if (c.iterations > 0)
                bench->Iterations(c.iterations);
            else
                bench->MinWarmUpTime(0.3);
        }
    }
    int count = argc;
    benchmark::Initialize(&count, argv);
    const std::string filter = benchmark::GetBenchmarkFilter();
    // Built once, before any case's process is forked: every case starts from the same state.
    world();
    std::map<std::string, double> times;
    for (const std::string& name : names)
        if (filter.empty() || filter == "all" || filter == "." ||
            std::regex_search(name + "/", std::regex(filter)))
            runApart(name, times);

    const auto ratio = [&](const std::string& a, const std::string& b, const char* what)
    {
        const auto own = times.find(a);
        const auto anchor = times.find(b);
        if (own != times.end() && anchor != times.end())
            std::printf("%s %.2fx\n", what, own->second / anchor->second);
    };
    for (const char* where : {"disk", "tmpfs"})
    {
        const std::string at = where;
        char label[256];
        std::snprintf(label, sizeof label,
                      "%s save / TinyXML print + parse + write + fsync (goal <= 1.3x):", where);
        ratio(at + "/save", at + "/save_anchor", label);
        std::snprintf(label, sizeof label, "%s open / TinyXML read + parse (goal <= 3x):", where);
        ratio(at + "/open", at + "/open_anchor", label);
        std::snprintf(label, sizeof label, "%s bare protected save, for reference / TinyXML save:", where);
        ratio(at + "/save_engine", at + "/save_anchor", label);
    }
    ratio("disk/game_thread", "disk/save_anchor",
          "game thread's share of a save as play goes / TinyXML save, for reference:");
    for (const char* name : {"disk/game_thread", "disk/game_thread_large"})
        if (const auto found = times.find(name); found != times.end())
            std::printf("%s: %.1f ms on the game thread\n", name, found->second);
    return 0;
}
