// The engine's class list checked where nothing else registered a class: a child process (this test
// program run again on one test) runs the engine's registrations alone, and every class name that
// definitions, meta files, effect files and scripts may name must then be found and, for the kinds
// that data creates, make an object of that very class. In the shared test process any other test
// could have registered a class that the list dropped.
#include "engine/scene/classes/EngineRegistrations.h"
#include "engine/scene/classes/RObject.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

// The process environment, copied below so the child gets everything the parent has, plus the
// marker variable.
extern char** environ;

namespace
{

using namespace TarnEngine;

// The marker is set only in the child's environment. There it makes the parent test skip and lets
// the child test run. In an ordinary run it is unset, so the child test skips instead.
constexpr const char* childVariable = "PELLWOOD_REGISTRATIONS_CHILD";

TEST(EngineRegistrationsFresh, EveryNamedClassIsRegisteredByTheListAlone)
{
    // Without this guard, a child that ran this test would spawn a child of its own in turn.
    if (std::getenv(childVariable) != nullptr)
        GTEST_SKIP() << "inside the child run";
    // The strings own copies of every entry, so the char pointers gathered into envp stay valid
    // until posix_spawn has returned.
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
        environment.emplace_back(*e);
    environment.push_back(std::string(childVariable) + "=1");
    // envp is filled only after environment has stopped growing. A later push_back could
    // reallocate the vector and move short strings, leaving earlier data() pointers dangling. Like
    // envp, the list must end with a null pointer.
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // /proc/self/exe names this very test binary, so the child is the same program. The filter
    // picks only the child suite, and brief output prints only failing tests.
    std::string program = "/proc/self/exe", filter = "--gtest_filter=EngineRegistrationsFreshChild.*",
                brief = "--gtest_brief=1";
    // data() is used because posix_spawn takes non-const char pointers; argv is null terminated
    // like envp.
    char* argv[] = {program.data(), filter.data(), brief.data(), nullptr};
    pid_t child = -1;
    // No file actions or spawn attributes are passed, so the child writes to the same stdout and
    // stderr as the parent, and its failures appear in this test's output.
    ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    // Waits for exactly this child; any other result means the wait itself failed and status holds
    // nothing.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A crash in the child shows as a signal rather than an exit code, and is reported on its own
    // so it is not read as a failed check.
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    // gtest exits with 0 only when every selected test passed, so any failed expectation in the
    // child makes this nonzero.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the fresh process missed a class; its output is above";
}

TEST(EngineRegistrationsFreshChild, Check)
{
    if (std::getenv(childVariable) == nullptr)
        GTEST_SKIP() << "run by EngineRegistrationsFresh.EveryNamedClassIsRegisteredByTheListAlone";
    // Records are made on first use, so an empty registry means nothing in this process has asked
    // for a class yet, and every record found below came from RegisterEngineStatics alone.
    ASSERT_TRUE(RClass::GetRegistry().classes.empty()) << "something registered a class before the list ran";
    RegisterEngineStatics();
    struct Case
    {
        const wchar_t* name;
        bool makesObject; // data creates objects of it by name
    };
    // For entries marked false, the record must still be found, but CreateObject must return null,
    // as it does for RObject.
    const Case cases[] = {{L"RObject", false},
                          {L"RClass", true},
                          {L"RInstanceClass", true},
                          {L"LuaBaseSubclass<LuaObjectType>", false},
                          {L"Instance_Base", true},
                          {L"Instance_Movie", true},
                          {L"Instance_Image", true},
                          {L"Instance_Text", false},
                          {L"TextureText", true},
                          {L"BitmapText", true},
                          {L"Instance_Effect", true},
                          {L"UserInterface", false},
                          {L"Console", false},
                          {L"Component", true},
                          {L"Container", true},
                          {L"Screen", true},
                          {L"Button", true},
                          {L"TextField", true},
                          {L"CheckBox", true},
                          {L"ISlider", false},
                          {L"Slider", true},
                          {L"VSlider", true},
                          {L"RadioButton", true},
                          {L"Panel", true},
                          {L"BitmapNumber", true},
                          {L"_ScreenMgr", false},
                          {L"MultipleVideo", true},
                          {L"RNuggetBase", false},
                          {L"RMaterialNugget", true},
                          {L"RMovieClassNugget", true},
                          {L"RLuaClassNugget", true},
                          {L"RHitTestTypeNugget", true},
                          {L"RVideoNugget", true},
                          {L"RSoundEffectNugget", true},
                          {L"REffectNugget", true},
                          {L"RPfxActionBase", false},
                          {L"RPfxStreamEmitterAction", true},
                          {L"RPfxExplosionEmitterAction", true},
                          {L"RPfxMovePositionAction", true},
                          {L"RPfxRandomMoveAction", true},
                          {L"RPfxRandomMoveTargetAction", true},
                          {L"RPfxSetVelocityAction", true},
                          {L"RPfxGravityAction", true},
                          {L"RPfxSetVelocityTowardAction", true},
                          {L"RPfxPointGravityAction", true},
                          {L"RPfxSetRotationAction", true},
                          {L"RPfxSpinRotationAction", true},
                          {L"RPfxAlignRotationToVelocityAction", true},
                          {L"RPfxSetScaleAction", true},
                          {L"RPfxSetUniformScaleAction", true},
                          {L"RPfxSetScaleFromVelocityAction", true},
                          {L"RPfxSetOpacityAction", true},
                          {L"RPfxSetColorRGBAction", true},
                          {L"RPfxSetColorHSVAction", true},
                          {L"RPfxSetImageListFrameAction", true},
                          {L"RPfxSetFamilyImageListAction", true},
                          {L"RPfxImageScatterAction", true},
                          {L"RPfxSplineMoveAction", true}};
    for (const Case& c : cases)
    {
        // Copies each wide character into a char, which is enough for these plain ASCII names, so
        // the name can be compared with the narrow GetName and reads plainly in the trace.
        const std::string name(c.name, c.name + std::wcslen(c.name));
        SCOPED_TRACE(name);
        RClass* record = RClass::FindByName(c.name);
        // A missing record ends the whole child test, not just this entry, because the lines below
        // would use the null pointer.
        ASSERT_NE(record, nullptr) << "not registered";
        EXPECT_EQ(record->GetName(), name);
        RObject* made = RClass::CreateObject(c.name);
        // Comparing the flag both ways also catches a class that makes an object when data should
        // never create one.
        EXPECT_EQ(made != nullptr, c.makesObject);
        if (made)
        {
            // The object must be of the exact class asked for, not of a parent or of another class
            // under the same name.
            EXPECT_EQ(made->GetClass(), record);
        }
        // Also called when made is null, which does nothing.
        RObject::DeleteSelf(made);
    }
}

} // namespace
