// A typewriter letter; see TypeLetter.h.
#include "game/minigames/TypeLetter.h"

#include "engine/core/base/RandomGenerator.h"
#include "engine/scene/display/text/Instance_Text.h"
#include "engine/scene/script/LuaBinding.h"
#include "game/minigames/TypeWord.h"

#include <cmath>

using namespace TarnEngine;

TARN_IMPLEMENT_RINSTANCECLASS(TypeLetter, Instance_Movie, RObjectFactory<TypeLetter>, L"TypeLetter",
                              &TypeLetter::RegisterLua)

void TypeLetter::RegisterLua(lua_State* state)
{
    LuaClassDef def(state);
    def.AddParent(Instance_Movie::StaticScriptName());
    def.SetConstructor(&LuaConstruct<TypeLetter>);
    def.Build(StaticScriptName());
}

void TypeLetter::SetCharacter(wchar_t c)
{
    character = c;
    // The character is stored even without a "text" child; the display changes only when that
    // child is an Instance_Text.
    if (auto* text = RObjectCast<Instance_Text>(InstanceOf(FindChildByPath(L"text"))))
        text->SetText(std::wstring(1, c));
}

void TypeLetter::LaunchOff()
{
    state = StateFlyingOff;
    angle = PoolRandomRange(60.0f, 90.0f) * 0.017453292f;
    // The truncated draw is odd about half the time. An odd draw mirrors the angle about the
    // vertical, so a letter that would rise to the right rises to the left instead: a draw of 70
    // becomes 110 once mirrored.
    if (int32_t(PoolRandomRange(0.0f, 10.0f)) % 2 == 1)
        angle = float(M_PI) - angle;
    // FlyOffStep works each position out from this start and the frame count, so no error builds
    // up between frames.
    startX = x;
    startY = y;
    frameCounter = 0;
}

bool TypeLetter::Aim(TypeWord* target, float px, float py, float vx, float vy)
{
    // These are cleared first, so a refused aim leaves a letter that neither moves nor counts
    // frames.
    stepX = stepY = 0.0f;
    frameCounter = 0;
    const float speedX = vx * FramesPerSecond;
    const float speedY = vy * FramesPerSecond;
    const float climb = -HomingClimb * FramesPerSecond;
    if (!target || speedY == climb)
        return false;
    // The letter climbs at a fixed speed while the slot moves at the word's speed, and t is when
    // their heights meet. Example: y 500, py 200 and vy 1 give speedY 60 and climb −540, so t =
    // −300 / −600 = 0.5 s, which is 30 frames.
    const float t = (py - y) / (climb - speedY);
    // A slot already passed, or one falling away faster than the letter climbs, gives t ≤ 0; the
    // negated test also drops NaN.
    if (!(t > 0.0f) || !std::isfinite(t))
        return false;
    const float frames = t * FramesPerSecond;
    // Less than one frame away, or so far that the count would not fit: no flight to make.
    if (!(frames >= 1.0f) || frames > 1.0e6f)
        return false;
    // The horizontal speed covers the gap in time t and keeps pace with the word's drift. A gap of
    // 60 over 0.5 s with vx 0 gives 120 pixels per second, which is 2 per frame.
    const float u = (px - x) / t + speedX;
    stepX = u / FramesPerSecond;
    stepY = -HomingClimb;
    // Truncation drops a fractional last frame, so the letter can stop up to one step short of the
    // slot.
    frameCounter = uint32_t(frames);
    word = target->movieHandle;
    state = StateHoming;
    return true;
}

bool TypeLetter::FlyOffStep()
{
    // The position comes in closed form from the frame count: the launch velocity, plus gravity
    // pulling toward larger y. At frame 60, on a straight-up angle, the letter is 300 − 125 = 175
    // pixels above its start.
    const float t = float(frameCounter) / FramesPerSecond;
    const float px = startX + TumbleSpeed * std::cos(angle) * t;
    const float py = startY - TumbleSpeed * std::sin(angle) * t + 0.5f * TumbleGravity * t * t;
    SetPosition(px, py);
    ++frameCounter;
    return frameCounter % 10 == 0;
}

bool TypeLetter::HomingStep(bool& effectDue)
{
    effectDue = false;
    // The guard keeps the unsigned count from wrapping below zero; a homing letter whose count is
    // 0 arrives on its first step.
    if (frameCounter > 0)
        --frameCounter;
    SetPosition(x + stepX, y + stepY);
    if (frameCounter == 0)
        return true;
    // Effects come on every tenth remaining frame and never on the arrival step.
    effectDue = frameCounter % 10 == 0;
    return false;
}
