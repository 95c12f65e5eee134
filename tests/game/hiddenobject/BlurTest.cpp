// The scene blur: the fit operations, and the screen's pause and blurer switches.
#include "game/hiddenobject/SceneBlur.h"
#include "tests/game/hiddenobject/ScreenFixture.h"

namespace BoardTest
{
namespace
{

using SceneBlurScreen = ScreenFixture;

// A movie made from the default definition has no size, so fitting it leaves both scales at 1. A
// movie with content is scaled until its computed size equals the requested 64 x 32.
TEST_F(SceneBlurScreen, FitSkipsInstancesOfSizeZero)
{
    auto* empty =
        RObjectCast<Instance_Movie>(InstanceOf(Instance_Movie::CreateChildFromDefault(root, L"empty")));
    ASSERT_NE(empty, nullptr);
    SceneBlur::FitSize(empty, 100.0f, 50.0f);
    EXPECT_EQ(empty->GetScaleX(), 1.0f);
    EXPECT_EQ(empty->GetScaleY(), 1.0f);
    auto* blank = RObjectCast<Instance_Movie>(
        InstanceOf(Instance_Movie::CreateChild(root, L"mov_white_blank", L"blank", nullptr)));
    ASSERT_NE(blank, nullptr);
    SceneBlur::FitSize(blank, 64.0f, 32.0f);
    EXPECT_FLOAT_EQ(blank->ComputeWidth(false), 64.0f);
    EXPECT_FLOAT_EQ(blank->ComputeHeight(false), 32.0f);
}

// The blur image is checked first in its opened state: hidden, with input off, and as wide as the
// fixture's 1024-pixel screen. The table then walks through all four pairs of blurer and pause.
TEST_F(SceneBlurScreen, PauseAndBlurerTable)
{
    HOScreen* screen = OpenScreen();
    ASSERT_NE(screen, nullptr);
    Instance_Image* blur = screen->GetBlurImage();
    ASSERT_NE(blur, nullptr);
    EXPECT_FALSE(blur->visible) << "the board-ready step unpauses";
    EXPECT_FALSE(blur->inputEnabled);
    EXPECT_FLOAT_EQ(blur->ComputeWidth(false), 1024.0f);

    struct Row
    {
        bool blurer;
        bool paused;
        bool imageVisible;
        float opacity;
        bool maskVisible;
    };
    // Without the blurer, pausing shows the image fully opaque and unpausing hides it at 0.75.
    // With the blurer the image stays visible, and the cursor mask shows only in the unpaused row.
    const Row rows[] = {
        {false, true, true, 1.0f, false},
        {false, false, false, 0.75f, false},
        {true, true, true, 1.0f, false},
        {true, false, true, 0.75f, true},
    };
    for (const Row& row : rows)
    {
        // Binds the screen to the script name that the EnableBlurer calls below use.
        SetGlobal("theScreen", screen);
        ASSERT_TRUE(Run(row.blurer ? "theScreen:EnableBlurer(true)" : "theScreen:EnableBlurer(false)"));
        // The pause arrives as a screen notification whose value is "1" or "0". It comes after the
        // blurer switch, so each row checks the state left by both.
        screens->NotifyScreens(L"PAUSE", row.paused ? L"1" : L"0");
        EXPECT_EQ(blur->visible, row.imageVisible) << row.blurer << row.paused;
        EXPECT_FLOAT_EQ(blur->opacity, row.opacity) << row.blurer << row.paused;
        const Instance_Base* mask = InstanceOf(screen->GetCursorMask());
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(mask->visible, row.maskVisible) << row.blurer << row.paused;
    }
    // The blurer's materials.
    ASSERT_TRUE(Run("theScreen:EnableBlurer(true)"));
    // Turning the blurer on adds a flag to material 1 on the blur image and a different flag on
    // the "bg" child. Turning it off returns both to 1.
    EXPECT_EQ(blur->material, 1u | 0x40000u);
    EXPECT_EQ(On<Instance_Base>(screen, L"bg")->material, 1u | 0x20000u);
    ASSERT_TRUE(Run("theScreen:EnableBlurer(false)"));
    EXPECT_EQ(blur->material, 1u);
    EXPECT_EQ(On<Instance_Base>(screen, L"bg")->material, 1u);
    EXPECT_FALSE(screen->HasCaptureTarget()) << "no renderer: nothing is captured";
}

} // namespace
} // namespace BoardTest
