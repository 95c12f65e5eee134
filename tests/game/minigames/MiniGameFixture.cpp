// The mini-games' content for the game fixture; see MiniGameFixture.h.
#include "tests/game/minigames/MiniGameFixture.h"

#include "engine/media/sound/ISoundManager.h"
#include "engine/scene/display/movie/Instance_Movie.h"
#include "engine/scene/ui/ScreenMgr.h"
#include "tests/common/SoundFiles.h"

#include <fstream>
#include <sstream>

using namespace TarnEngine;

namespace
{

// Reads the whole file in binary mode, so there is no newline translation and a file that is
// edited in memory and written back keeps its other bytes unchanged.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Builds one text instance that lives from frame 0 to 1000. The last two numbers of the transform
// are its x and y offsets. For example, text("lbl_title", "", 0, 10) gives a 300 by 40
// left-aligned box at (0, 10). The depth is always 1. Name, value and align go into the attribute
// values exactly as given.
std::string text(const std::string& name, const std::string& value, int x, int y, int w = 300, int h = 40,
                 const std::string& align = "left")
{
    return "<Instance type=\"text\" instancename=\"" + name + "\" text=\"" + value +
           "\" face=\"DejaVu Sans\" size=\"16\" color=\"0xFFFFFFFF\" align=\"" + align + "\" width=\"" +
           std::to_string(w) + "\" height=\"" + std::to_string(h) +
           "\" depth=\"1\" create=\"0\" death=\"1000\" regx=\"0\" regy=\"0\"><Frame transform=\"1,0,-0,1," +
           std::to_string(x) + "," + std::to_string(y) + "\" alpha=\"100\"/></Instance>";
}

// Builds an instance of another definition, named `name` in its parent, at (x, y) with the same
// frame span as text(). The depth defaults to 2; the typewriter board passes 0 for its paper and 3
// for its hud.
std::string child(const std::string& name, const std::string& definition, int x, int y, int depth = 2)
{
    return "<Instance type=\"library\" instancename=\"" + name + "\" definition=\"" + definition +
           "\" depth=\"" + std::to_string(depth) +
           "\" create=\"0\" death=\"1000\" regx=\"0\" regy=\"0\"><Frame transform=\"1,0,-0,1," +
           std::to_string(x) + "," + std::to_string(y) + "\" alpha=\"100\"/></Instance>";
}

// Builds a movie definition of `length` frames at 30 fps around the given instances, labels and
// events. The trailing newline keeps each definition on its own line when several are
// concatenated.
std::string movie(const std::string& name, int length, const std::string& body)
{
    return "<Definition type=\"movie\" name=\"" + name + "\" length=\"" + std::to_string(length) +
           "\" fps=\"30\">" + body + "</Definition>\n";
}

// Builds a libraries_meta entry that ties the definition `name` to the movie class `className`.
// The minigame writers below emit one entry per board, pad, word, letter or button definition.
std::string classOf(const std::string& name, const std::string& className)
{
    return "<Definition name=\"" + name + "\"><Nuggets><MovieClassNugget><MovieClassName>" + className +
           "</MovieClassName></MovieClassNugget></Nuggets></Definition>\n";
}

// Prepended to every XML file written here.
const char* const kHeader = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

} // namespace

// The base SetUp must run first, because the common content is read and rewritten below. `strings`
// is cleared because tests call TearDown and SetUp on the same fixture object, so entries from the
// previous round would otherwise reach the new translator file.
void MiniGameFixture::SetUp()
{
    GameFixture::SetUp();
    strings.clear();
    // The boards' sounds, each a few seconds long so that a check finds it still playing.
    const SoundFiles::WavSpec spec;
    // A single wav of spec.rate * 5 samples at 440 Hz serves every added sound, long enough that
    // Playing still finds it after the few frames a test runs.
    const SoundFiles::Bytes wav =
        SoundFiles::MakeWav(spec, SoundFiles::Sine(spec.rate * 5, spec.rate, 440.0, 1, 0.2));
    // std::ofstream does not create missing directories, so the sounds directory is made first.
    std::filesystem::create_directories(Content("input/sounds"));
    std::ofstream(Content("input/sounds/long.wav"), std::ios::binary)
        .write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
    // Adds the boards' sounds to the common Audio.xml. The names are the ones the tests check with
    // Playing and that the typewriter level's strings refer to.
    std::string audio = readFile(Content("input/Audio/Audio.xml"));
    std::string extra;
    for (const char* name : {"Typewriter_key", "bell_fail", "letter_fail", "success_bell", "voice_level1"})
        extra +=
            std::string("    <Sound name=\"") + name + "\" source=\"sounds\\long.wav\" class=\"Sound\"/>\n";
    extra += "    <Sound name=\"TypewriterLevel1Music\" source=\"sounds\\long.wav\" class=\"Music\"/>\n";
    extra += "    <Sound name=\"credits_music\" source=\"sounds\\long.wav\" class=\"Music\"/>\n";
    extra += "    <Sound name=\"credits_wind\" source=\"sounds\\long.wav\" class=\"Ambient\"/>\n";
    // Inserting before the last closing tag keeps the new entries inside the root element. If the
    // tag is missing, rfind gives npos and std::string::insert throws std::out_of_range.
    audio.insert(audio.rfind("</Audio>"), extra);
    WriteContent("input/Audio/Audio.xml", audio);
    WriteContent("input/audio/ambient/credits.xml",
                 std::string(kHeader) + "<Ambient><Sound name=\"credits_wind\" loop=\"1\"/></Ambient>\n");

    // The typewriter board of the common content is a plain screen: the library's own takes over.
    for (const char* file : {"input/definitions/game.xml", "input/libraries_meta.xml"})
    {
        // Drops every line that mentions the common board's name. This works only because each
        // reference sits on a line of its own. getline strips the newlines, so each kept line gets
        // "\n" back, and a last line without one gains it.
        std::string content = readFile(Content(file));
        std::istringstream lines(content);
        std::string line, kept;
        while (std::getline(lines, line))
            if (line.find("\"mov_typewriter_board\"") == std::string::npos)
                kept += line + "\n";
        WriteContent(file, kept);
    }
    // Writes the translator with the now empty `strings`, so every test starts from a file with no
    // entries.
    writeStrings();
}

// Replaces the whole map instead of merging into it, and rewrites the file at once. It must
// therefore run before Start for the program to read the entries, as Open in TypewriterTest does.
void MiniGameFixture::SetStrings(const std::map<std::string, std::string>& entries)
{
    strings = entries;
    writeStrings();
}

// std::map iterates in key order, so the same entries always produce the same file.
void MiniGameFixture::writeStrings()
{
    std::string body = std::string(kHeader) + "<Translator>\n";
    for (const auto& [key, value] : strings)
        body += "  <Entry KEY=\"" + key + "\" VALUE=\"" + value + "\"/>\n";
    body += "</Translator>\n";
    WriteContent("input/translator_en.xml", body);
}

// Only the first four flags count. Each true flag i places pad "anim<i>" at x = 100 + 200 * i, y =
// 100; for example, i = 2 gives (500, 100). A false flag leaves a gap, and the later pads keep
// their index in their names.
void MiniGameFixture::WriteCreditsContent(const std::vector<bool>& panels, const std::string& creditsXml)
{
    std::string screen;
    for (size_t i = 0; i < panels.size() && i < 4; ++i)
        if (panels[i])
            screen += child("anim" + std::to_string(i), "mov_credits_pad", 100 + 200 * int(i), 100);
    std::string defs = std::string(kHeader) + "<Definitions>\n";
    defs += movie("scr_credits", 1, screen);
    defs +=
        movie("mov_credits_inner", 1, text("lbl_title", "", 0, 10) + text("lbl_name", "", 0, 40, 300, 120));
    // A panel shows its entry for a while, reaches "next" and stops a little later.
    defs += movie("mov_credits_pad", 40,
                  child("pad", "mov_credits_inner", 0, 0) + "<Label name=\"next\" frame=\"20\"/>" +
                      "<Event frame=\"39\" type=\"stop\"/>");
    defs += "</Definitions>\n";
    WriteContent("credits/credits_screen.xml", defs);
    WriteContent("credits/libraries.xml",
                 std::string(kHeader) +
                     "<libraries>\n  <library file=\"credits_screen.xml\"/>\n</libraries>\n");
    WriteContent("credits/libraries_meta.xml",
                 std::string(kHeader) + "<libraries>\n" + classOf("scr_credits", "DlgCredits") +
                     classOf("mov_credits_pad", "CreditsPad") + "</libraries>\n");
    // An empty string keeps whatever input/credits.xml the common content already has.
    if (!creditsXml.empty())
        WriteContent("input/credits.xml", creditsXml);
}

// `leaveOut` names the one board child to omit: "paper", "text" or "hud". Any other value, the
// empty string included, keeps all three.
void MiniGameFixture::WriteTypewriterContent(const std::string& leaveOut)
{
    std::string board;
    if (leaveOut != "paper")
        board += child("paper", "mov_tw_paper", 180, 500, 0);
    if (leaveOut != "text")
        board += text("text", "", 200, 500, 600, 400);
    if (leaveOut != "hud")
        board += child("hud", "mov_tw_hud", 0, 0, 3);
    std::string defs = std::string(kHeader) + "<Definitions>\n";
    defs += movie("mov_typewriter_board", 1, board);
    defs += movie("mov_tw_paper", 1, "");
    // The hud has two frames and stops on frame 0. The typewriter test expects it to be sent to
    // frame 1 once the level has ended.
    defs += movie("mov_tw_hud", 2,
                  child("btn_menu", "mov_tw_button", 10, 10) + child("btn_skip", "mov_tw_button", 100, 10) +
                      child("btn_done", "mov_tw_button", 200, 10) + "<Event frame=\"0\" type=\"stop\"/>");
    defs += movie("mov_tw_button", 3, "<Event frame=\"0\" type=\"stop\"/>");
    // The word's text starts at x = -100 with width 200 and centred alignment, so it is centred on
    // the word instance's origin.
    defs += movie("mov_typewriter_word", 1, text("text", "", -100, 0, 200, 30, "center"));
    defs += movie("mov_typewriter_letter", 1, text("text", "", 0, 0, 30, 30));
    defs += "</Definitions>\n";
    WriteContent("typewriter/typewriter.xml", defs);
    WriteContent("typewriter/libraries.xml",
                 std::string(kHeader) + "<libraries>\n  <library file=\"typewriter.xml\"/>\n</libraries>\n");
    WriteContent("typewriter/libraries_meta.xml", std::string(kHeader) + "<libraries>\n" +
                                                      classOf("mov_typewriter_board", "TypeBoard") +
                                                      classOf("mov_typewriter_word", "TypeWord") +
                                                      classOf("mov_typewriter_letter", "TypeLetter") +
                                                      classOf("mov_tw_button", "Button") + "</libraries>\n");
}

// Lays out a 3 by 4 grid. Cell (r, c) gets a button container at (100 + 120c, 100 + 150r) and a
// roller 40 pixels lower; for example, (1, 2) gives (340, 250) and (340, 290). Each row has a
// label at x = 600 and each column a label at y = 560. Any name listed in `leaveOut` is omitted.
void MiniGameFixture::WriteOctaneContent(const std::vector<std::string>& leaveOut)
{
    // A linear scan of `leaveOut`; any listed name makes the instance absent, and names that match
    // nothing are ignored.
    const auto kept = [&](const std::string& name)
    {
        for (const std::string& left : leaveOut)
            if (left == name)
                return false;
        return true;
    };
    std::string board;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
        {
            const std::string cell = std::to_string(r) + "_" + std::to_string(c);
            if (kept("cont_" + cell))
                board += child("cont_" + cell, "mov_oct_buttons", 100 + 120 * c, 100 + 150 * r);
            if (kept("anim_" + cell))
                board += child("anim_" + cell, "mov_oct_roller", 100 + 120 * c, 140 + 150 * r);
        }
    for (int r = 0; r < 3; ++r)
        if (kept("lbl_" + std::to_string(r) + "_x"))
            board += text("lbl_" + std::to_string(r) + "_x", "", 600, 140 + 150 * r, 60, 30);
    for (int c = 0; c < 4; ++c)
        if (kept("lbl_x_" + std::to_string(c)))
            board += text("lbl_x_" + std::to_string(c), "", 100 + 120 * c, 560, 60, 30);
    std::string defs = std::string(kHeader) + "<Definitions>\n";
    defs += movie("mov_octane_board", 1, board);
    defs += movie("mov_oct_buttons", 1,
                  child("btn_up", "mov_oct_button", 0, 0) + child("btn_down", "mov_oct_button", 0, 80));
    defs += movie("mov_oct_button", 3, "<Event frame=\"0\" type=\"stop\"/>");
    defs +=
        movie("mov_oct_digits", 1, text("lbl_up", "", 0, 0, 60, 30) + text("lbl_down", "", 0, 40, 60, 30));
    // Frame 0 rests; "up" rolls over frames 1 to 4 and stops on the last frame, "down" over 5 to 8.
    defs += movie("mov_oct_roller", 10,
                  child("digits", "mov_oct_digits", 0, 0) + "<Label name=\"up\" frame=\"1\"/>" +
                      "<Label name=\"down\" frame=\"5\"/>" + "<Event frame=\"0\" type=\"stop\"/>" +
                      "<Event frame=\"4\" type=\"stop\"/>" + "<Event frame=\"9\" type=\"stop\"/>");
    defs += "</Definitions>\n";
    WriteContent("octane/octane.xml", defs);
    WriteContent("octane/libraries.xml",
                 std::string(kHeader) + "<libraries>\n  <library file=\"octane.xml\"/>\n</libraries>\n");
    WriteContent("octane/libraries_meta.xml", std::string(kHeader) + "<libraries>\n" +
                                                  classOf("mov_octane_board", "OctaneBoard") +
                                                  classOf("mov_oct_buttons", "OctaneBtnContainer") +
                                                  classOf("mov_oct_roller", "OctaneAnimController") +
                                                  classOf("mov_oct_button", "Button") + "</libraries>\n");
}

bool MiniGameFixture::StartInMenu()
{
    // The profile is written before Start, which is the only step here that can fail; on failure,
    // no frame runs.
    WriteProfileFile("Ann", "<PROFILE NAME=\"Ann\"/>");
    if (!Start())
        return false;
    // Two frames run after a successful start before control returns to the caller.
    Frames(2);
    return true;
}

// Each step can come up empty: a missing manager, no dialogs root or no child at the path relative
// to that root all give nullptr.
Instance_Movie* MiniGameFixture::Dialog(const std::wstring& name)
{
    ScreenMgr* manager = ScreenMgr::Get();
    auto* dialogs = manager ? RObjectCast<Instance_Movie>(InstanceOf(manager->GetDialogsHandle())) : nullptr;
    return dialogs ? RObjectCast<Instance_Movie>(InstanceOf(dialogs->FindChildByPath(name))) : nullptr;
}

// Without a sound manager, nothing counts as playing.
bool MiniGameFixture::Playing(const std::wstring& name)
{
    ISoundManager* manager = ISoundManager::Get();
    return manager && manager->FindPlayingSound(name).Get() != nullptr;
}

// Tests call this before an action so that a later Playing check sees only the sounds that action
// started.
void MiniGameFixture::Silence()
{
    if (ISoundManager* manager = ISoundManager::Get())
        manager->StopAll();
}
