// Saving as play goes, as the game does it: a save hands the profile to the profile writer's
// thread and the file follows; a save that fails is told to the player once in the game's window,
// naming the reason and the folder, and again only after a save has worked since.
#include "tests/game/GameFixture.h"

#include "engine/core/app/AppPaths.h"
#include "engine/core/files/ProtectedXmlFile.h"
#include "engine/core/text/TextConversion.h"
#include "engine/core/xml/XmlNode.h"

#include <cerrno>
#include <fstream>
#include <iterator>

using namespace TarnEngine;

namespace
{

class SavingTest : public GameFixture
{
public:
    void StartAsAnn()
    {
        WriteProfileFile("Ann", "<PROFILE NAME=\"Ann\"/>");
        ASSERT_TRUE(Start());
        Frames(2);
        boxes.clear();
    }
    // The profile file's text as it is on disk now, not waiting for the writer.
    std::wstring FileAsItIs() const
    {
        std::ifstream in(ProfileFile(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::unique_ptr<XmlNode> root =
            ReadProtectedXml(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        return root ? WriteXmlText(*root) : std::wstring();
    }
    // A save as the scripts make it, and the frames in which the game hears how it went.
    void SaveAndPlayOn(const std::string& progress)
    {
        ASSERT_TRUE(Lua("svc.PlayerState.t_data = { progress = '" + progress + "' }"));
        Game().GetGameMgr().Save();
        Game().GetProfileStore().FinishSaving();
        Frames(2);
    }
};

TEST_F(SavingTest, ASaveReachesTheFileWithoutTheGameWaitingForIt)
{
    StartAsAnn();
    // The disk holds the write up: the game goes on meanwhile.
    profileWriteGate.lock();
    ASSERT_TRUE(Lua("svc.PlayerState.t_data = { progress = 'three items found' }"));
    Game().GetGameMgr().Save();
    Frames(3);
    EXPECT_EQ(FileAsItIs().find(L"three items found"), std::wstring::npos) << "written in the frame";
    profileWriteGate.unlock();
    EXPECT_NE(ProfileFileText().find(L"three items found"), std::wstring::npos);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SavingTest, AFailedSaveIsToldOnceAndAgainOnlyAfterSavingWorkedAgain)
{
    StartAsAnn();
    const std::wstring folder = Utf8ToWString(ProfileFile().parent_path().string());
    profileWriteError = ENOSPC;
    SaveAndPlayOn("lost 1");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"Progress not saved");
    EXPECT_NE(boxes[0].message.find(L"No space left on device"), std::wstring::npos) << boxes[0].message;
    EXPECT_NE(boxes[0].message.find(folder), std::wstring::npos) << boxes[0].message;
    EXPECT_EQ(boxes[0].center, std::optional<std::wstring>(L"|T|Ok"));

    // Failing again says nothing new.
    SaveAndPlayOn("lost 2");
    EXPECT_EQ(boxes.size(), 1u);

    // Saving works again, quietly; a failure after that is told again.
    profileWriteError = 0;
    SaveAndPlayOn("kept");
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_NE(ProfileFileText().find(L"kept"), std::wstring::npos);
    profileWriteError = EROFS;
    SaveAndPlayOn("lost 3");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[1].message.find(L"Read-only file system"), std::wstring::npos) << boxes[1].message;
    profileWriteError = 0;
    EXPECT_NE(ProfileFileText().find(L"kept"), std::wstring::npos);
}

} // namespace
