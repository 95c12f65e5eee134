// Every way of leaving the program reaches the game manager's shutdown,
// which saves a level in progress: the window's close button, the close
// signals (as the engine takes them), and SIGTERM sent to the real program,
// also with a profile so large that its save outlasts the close watchdog.
#include "tests/game/GameFixture.h"

#include "engine/core/files/SettingsStore.h"
#include "engine/core/xml/XmlNode.h"
#include "game/core/GuardedXmlFile.h"
#include "tests/platform/ProgramLaunch.h"

#include <csignal>

using namespace TarnEngine;

namespace
{

class QuittingTest : public GameFixture
{
public:
    void StartInALevel()
    {
        WriteProfileFile("Ann", "<PROFILE NAME=\"Ann\"/>");
        ASSERT_TRUE(Start());
        Game().GetGameMgr().SwitchMode(1);
        ASSERT_EQ(Game().GetGameMgr().GetCurrentModeIndex(), 1);
        ASSERT_TRUE(Lua("svc.PlayerState.t_data = { progress = 'saved on the way out' }"));
        Frames(2);
    }

    void ExpectSavedAfterTheLoopEnds()
    {
        Engine().Run();
        Stop();
        EXPECT_NE(ProfileFileText().find(L"saved on the way out"), std::wstring::npos);
    }
};

TEST_F(QuittingTest, TheCloseButtonSavesTheLevel)
{
    StartInALevel();
    windows.SendWindowEvent(Engine().GetWindow()->GetHandle(), SDL_WINDOWEVENT_CLOSE);
    ExpectSavedAfterTheLoopEnds();
}

TEST_F(QuittingTest, EachCloseSignalSavesTheLevel)
{
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP})
    {
        SCOPED_TRACE(signalNumber);
        TearDown();
        SetUp();
        StartInALevel();
        pendingCloseSignal = signalNumber;
        ExpectSavedAfterTheLoopEnds();
    }
}

#ifdef PELLWOOD_PROGRAM
// The real program on the test content, in a level whose script sets the player's state (`state`,
// a Lua expression) at the game's first tick and says so; SIGTERM once it has; the exit code (-1
// when it ended by a signal) and the profile file's text afterwards.
struct Quit
{
    int code = -1;
    std::wstring profile;
    std::string said;
};

Quit sigtermInALevel(const std::string& state)
{
    Quit quit;
    ProgramLaunch::ProgramWorld world;
    if (!world.Start())
        return quit;
    const std::filesystem::path content = world.temp.path / "content";
    std::filesystem::copy(PELLWOOD_TEST_DATA "/game", content, std::filesystem::copy_options::recursive);
    // The script enters the level at the first tick of the game and says so.
    std::ofstream(content / "input" / "script" / "main.luc", std::ios::app)
        << "\nlocal entered = false\n"
           "function __OnEvent(name)\n"
           "  if name == 'TimeTick' and not entered then\n"
           "    entered = true\n"
           "    GameManager:EnterGame()\n"
           "    svc.PlayerState.t_data = "
        << state
        << "\n"
           "    io.stderr:write('fixture: level ' .. GameManager:GetPlayerName() .. '\\n')\n"
           "  end\n"
           "end\n";
    const std::filesystem::path saves = world.temp.path / "data" / "Halcyra Games" / "Pellwood";
    std::filesystem::create_directories(saves);
    std::ofstream(saves / "brq.xml") << "<ROOT CURRENT_PROFILE_NAME=\"Ann\"><PROFILE NAME=\"Ann\"/></ROOT>";
    const std::filesystem::path errors = world.temp.path / "errors.txt";
    world.SuppressLeaksIn({"libGLX_mesa.so"});
    world.Set("PELLWOOD_LOG", "debug");
    ProgramLaunch::Process program(
        world.Launch({"-data", content.string(), "-windowed", "-nosplash"}, errors));
    EXPECT_TRUE(program.Started());
    const bool entered = program.WaitFor(
        [&] { return ProgramLaunch::readFile(errors).find("fixture: level Ann") != std::string::npos; },
        std::chrono::seconds(120));
    EXPECT_TRUE(entered) << "the level did not start; the program said:\n" << ProgramLaunch::readFile(errors);
    if (!entered)
        return quit;
    kill(program.Id(), SIGTERM);
    bool bySignal = false;
    const int code = program.WaitForExit(std::chrono::seconds(240), bySignal);
    quit.code = bySignal ? -1 : code;
    quit.said = ProgramLaunch::readFile(errors);

    std::wstring folder = saves.wstring() + L"/";
    for (wchar_t& c : folder)
        if (c == L'/')
            c = L'\\';
    const auto lookup = [folder](bool) { return folder; };
    SettingsStore store(lookup, lookup);
    GuardedXmlFile file(store, L"brq.xml", L"ROOT");
    GuardedXmlFile::Opened opened = GuardedXmlFile::Opened::Missing;
    const std::unique_ptr<XmlNode> document = file.Open(opened);
    if (document)
        quit.profile = WriteXmlText(*document);
    return quit;
}
#endif

TEST(QuittingProgramTest, SigtermDuringALevelSavesItAndEndsWithZero)
{
#ifndef PELLWOOD_PROGRAM
    GTEST_SKIP() << "the program is not built with the tests";
#else
    const Quit quit = sigtermInALevel("{ progress = 'level under way' }");
    EXPECT_EQ(quit.code, 0) << quit.said;
    EXPECT_NE(quit.profile.find(L"level under way"), std::wstring::npos);
#endif
}

TEST(QuittingProgramTest, ALargeProfileBeingSavedAtTheCloseIsSavedWholeBeforeTheProgramEnds)
{
#ifndef PELLWOOD_PROGRAM
    GTEST_SKIP() << "the program is not built with the tests";
#else
    // The player's data grown large (about 30 MB in the file): its save at the close takes far
    // longer than the close watchdog's 1.8 s, which must wait for it instead of ending the program
    // half way and losing the play.
    const Quit quit = sigtermInALevel("{ progress = 'level under way', log = (function()\n"
                                      "      local t = {}\n"
                                      "      for i = 1, 150000 do t[i] = string.rep('a', 40) .. i end\n"
                                      "      return t\n"
                                      "    end)() }");
    EXPECT_EQ(quit.code, 0) << "ended by the watchdog (-1) or failed\n" << quit.said.substr(0, 4000);
    EXPECT_NE(quit.profile.find(L"level under way"), std::wstring::npos);
    EXPECT_NE(quit.profile.find(L"aaaa150000"), std::wstring::npos) << "the whole state";
#endif
}

} // namespace
