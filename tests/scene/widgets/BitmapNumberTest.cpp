// Bitmap numbers: which slots show which digits, signs and separators for each alignment, the
// smallest int, and the centring offset.
#include "tests/scene/widgets/InputFixture.h"

#include "engine/scene/widgets/BitmapNumber.h"

#include <climits>
#include <cmath>

namespace WidgetTest
{
namespace
{

class BitmapNumbers : public WidgetFixture
{
protected:
    // A number with `count` digit slots 20 pixels apart, each with a 16-pixel picture.
    BitmapNumber* MakeNumber(int count, float px = 0, float py = 0)
    {
        // The number is placed directly under the fixture's root at (px, py), so its loaded
        // position is exactly what the centring test compares against.
        BitmapNumber* number = Make<BitmapNumber>(root, L"score", L"", px, py);
        for (int i = 0; i < count; ++i)
        {
            // Slot i sits 20 * i pixels to the right. Each slot gets a 16 x 24 picture plus
            // "minus" and "point" children, which Shown reads as the sign and the separator.
            Instance_Movie* digit = Movie(number, L"digit_" + std::to_wstring(i), 20.0f * float(i), 0);
            Leaf(digit, L"picture", INSTANCE_IMAGE, 0, 0, 16, 24);
            Movie(digit, L"minus");
            Movie(digit, L"point");
        }
        // Loading comes only after every digit child exists, so the slots the number lists are the
        // ones built in this loop.
        Load(number);
        return number;
    }

    // One character a slot: the digit shown, '.' for a hidden digit; then '-' and ',' when the
    // slot's minus or point shows.
    static std::string Shown(BitmapNumber& number)
    {
        std::string text;
        for (const BitmapNumber::DigitSlot& slot : number.slots)
        {
            const auto* digit = RObjectCast<Instance_Movie>(InstanceOf(slot.digit));
            // requestedFrame is the digit itself: frame 7 gives '7'. A slot showing 1 with its
            // minus and point visible reads "1-, ".
            text += digit->visible ? char('0' + digit->requestedFrame) : '.';
            if (InstanceOf(slot.minus)->visible)
                text += '-';
            if (InstanceOf(slot.point)->visible)
                text += ',';
            text += ' ';
        }
        return text;
    }
};

TEST_F(BitmapNumbers, DigitsSignsAndSeparators)
{
    struct Case
    {
        int32_t value;
        int32_t alignment;
        bool group;
        bool zeros;
        const char* shown;
    };
    // -1234 left-aligned and grouped reads "1-, 2 3 4 . ". The minus and the thousands separator
    // sit on the slot with the 1, and the fifth slot stays hidden. 123456 needs six slots but only
    // five exist, so left and centre alignment hide everything. The next test shows that right
    // alignment behaves differently.
    const Case cases[] = {
        {-1234, BitmapNumber::AlignLeft, true, false, "1-, 2 3 4 . "},
        {42, BitmapNumber::AlignRight, false, false, ". . . 4 2 "},
        {42, BitmapNumber::AlignRight, false, true, "0 0 0 4 2 "},
        {42, BitmapNumber::AlignLeft, false, false, "4 2 . . . "},
        {0, BitmapNumber::AlignLeft, false, false, "0 . . . . "},
        {123456, BitmapNumber::AlignLeft, false, false, ". . . . . "},
        {123456, BitmapNumber::AlignCentre, false, false, ". . . . . "},
        {-7, BitmapNumber::AlignRight, false, false, ". . . . 7- "},
        {-98765, BitmapNumber::AlignRight, true, false, "9- 8, 7 6 5 "},
    };
    // A single number serves every case, so each SetValue has to clear whatever the previous case
    // showed.
    BitmapNumber* number = MakeNumber(5);
    for (const Case& c : cases)
    {
        number->alignment = c.alignment;
        number->groupThousands = c.group;
        number->fillWithZeros = c.zeros;
        number->SetValue(c.value);
        EXPECT_EQ(Shown(*number), c.shown) << c.value;
    }
}

TEST_F(BitmapNumbers, RightAlignedOverflowShowsTheLastDigits)
{
    BitmapNumber* number = MakeNumber(4);
    number->alignment = BitmapNumber::AlignRight;
    // Six digits into four right-aligned slots keep only the last four, and shownCount counts
    // slots used, not digits in the value.
    number->SetValue(123456);
    EXPECT_EQ(Shown(*number), "3 4 5 6 ");
    EXPECT_EQ(number->shownCount, 4);
}

TEST_F(BitmapNumbers, TheSmallestIntHasItsMagnitude)
{
    BitmapNumber* number = MakeNumber(12);
    number->alignment = BitmapNumber::AlignLeft;
    number->groupThousands = true;
    // 2147483648 is not representable as a positive int32. The expected digits show that the full
    // magnitude is still displayed, with the minus on slot 0.
    number->SetValue(INT_MIN); // -2147483648
    EXPECT_EQ(number->shownCount, 10);
    const auto digitAt = [&](size_t slot)
    { return RObjectCast<Instance_Movie>(InstanceOf(number->slots[slot].digit))->requestedFrame; };
    const uint32_t expected[] = {2, 1, 4, 7, 4, 8, 3, 6, 4, 8};
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(digitAt(i), expected[i]) << i;
    EXPECT_TRUE(InstanceOf(number->slots[0].minus)->visible);
    // The separators fall after slots 0, 3 and 6, as in 2,147,483,648. The last slot has none.
    EXPECT_TRUE(InstanceOf(number->slots[0].point)->visible) << "2,147,483,648";
    EXPECT_TRUE(InstanceOf(number->slots[3].point)->visible);
    EXPECT_TRUE(InstanceOf(number->slots[6].point)->visible);
    EXPECT_FALSE(InstanceOf(number->slots[9].point)->visible);
}

TEST_F(BitmapNumbers, CentringMovesByTheSlotOffsetAndHalfAStep)
{
    BitmapNumber* number = MakeNumber(5, 100.5f, 40.0f);
    EXPECT_FLOAT_EQ(number->halfStepX, 10.0f) << "(36 - 16) / 2";
    EXPECT_FLOAT_EQ(number->halfStepY, 0.0f);
    number->alignment = BitmapNumber::AlignCentre;
    // Two digits in five slots leave h = (5 - 2) / 2 = 1.5. The number shifts by slot 1's 20
    // pixels plus a 10-pixel half step, and the result is floored: floor(130.5) = 130.
    number->SetValue(42); // h = 1.5: slot 1's offset and half a step
    EXPECT_FLOAT_EQ(number->x, std::floor(100.5f + 20.0f + 10.0f));
    EXPECT_FLOAT_EQ(number->y, 40.0f);
    // Three digits give h = (5 - 3) / 2 = 1, so the shift is slot 1's 20 pixels alone:
    // floor(120.5) = 120.
    number->SetValue(123); // h = 1: slot 1's offset alone
    EXPECT_FLOAT_EQ(number->x, std::floor(100.5f + 20.0f));
    number->SetValue(12345);
    // With all five slots used, x returns to the unfloored 100.5 it was loaded with.
    EXPECT_FLOAT_EQ(number->x, 100.5f) << "all slots used: the loaded position";
}

using BitmapNumberDefinitions = InputFixture;

TEST_F(BitmapNumberDefinitions, DigitMoviesShowTheirDigitFrames)
{
    // Five 10-frame digit movies 20 pixels apart, each with "minus" and "point".
    BitmapNumber* number = Create<BitmapNumber>(root, L"w_number", L"score", 100, 40);
    ASSERT_NE(number, nullptr);
    ASSERT_EQ(number->slotCount, 5);
    number->groupThousands = true;
    // No alignment is set here, and the digits still land from slot 0 onward, so the definition's
    // default packs them to the left.
    number->SetValue(-1234);
    std::string frames;
    for (const BitmapNumber::DigitSlot& slot : number->slots)
    {
        const auto* digit = RObjectCast<Instance_Movie>(InstanceOf(slot.digit));
        // This reads currentFrame rather than requestedFrame, which checks that the digit movies
        // built from the definition actually show the frame.
        frames += digit->visible ? char('0' + digit->currentFrame) : '.';
    }
    EXPECT_EQ(frames, "1234.");
    EXPECT_TRUE(InstanceOf(number->slots[0].minus)->visible);
    EXPECT_TRUE(InstanceOf(number->slots[0].point)->visible) << "1,234";
    EXPECT_FALSE(InstanceOf(number->slots[1].point)->visible);
}

TEST_F(BitmapNumberDefinitions, ScriptsSetTheNumber)
{
    BitmapNumber* number = Create<BitmapNumber>(root, L"w_number", L"score", 100, 40);
    ASSERT_NE(number, nullptr);
    SetGlobal("score", number);
    ASSERT_TRUE(Run("score:SetValue(305)"));
    EXPECT_EQ(number->value, 305);
    // shownCount 3 is the digit count of 305.
    EXPECT_EQ(number->shownCount, 3);
    // A value that is not a number leaves the number as it was.
    ASSERT_TRUE(Run("score:SetValue('many')"));
    EXPECT_EQ(number->value, 305);
}

TEST_F(BitmapNumbers, NoDigitChildrenShowNothing)
{
    BitmapNumber* number = MakeNumber(0);
    // With no digit children, SetValue has no slot to touch and nothing is counted.
    number->SetValue(77);
    EXPECT_TRUE(number->slots.empty());
    EXPECT_EQ(number->shownCount, 0);
}

} // namespace
} // namespace WidgetTest
