// The box that tells the player the progress is not being saved, as the player's screens show it:
// a new profile whose first save fails is made and started at once, and starting it switches to
// the menu, which closes every modal screen open then; the box must come after that and stay.
#include "tests/game/ui/PlayerScreensFixture.h"

#include <cerrno>

namespace PlayerScreensTest
{
namespace
{

using SaveFailureBox = PlayerScreens;

TEST_F(SaveFailureBox, TheFailureOfANewProfilesSaveStaysOnScreenAsTheProfileStarts)
{
    realMessageBoxes = true;
    StartWith("Ann", "<PROFILE NAME=\"Ann\"/>");
    profileWriteError = EROFS;
    ASSERT_TRUE(Game().GetProfileStore().CreateProfile(L"Bob"));
    Game().GetProfileStore().SetCurrentProfile(L"Bob");
    Frames(30);
    EXPECT_NE(Screens().FindScreen(L"Progress not saved"), nullptr);
    profileWriteError = 0;
}

} // namespace
} // namespace PlayerScreensTest
