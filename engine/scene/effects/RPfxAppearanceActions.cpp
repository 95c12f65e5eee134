// The appearance actions; see RPfxAppearanceActions.h.
#include "engine/scene/effects/RPfxAppearanceActions.h"

#include <cmath>

#include "engine/core/xml/XmlNode.h"
#include "engine/scene/effects/Particle.h"

namespace TarnEngine
{
namespace Effects
{

// The six appearance actions are each bound here to RPfxActionBase as their base, with an
// RObjectFactory of their own type.
TARN_IMPLEMENT_RCLASS(RPfxSetScaleAction, RPfxActionBase, RObjectFactory<RPfxSetScaleAction>)
TARN_IMPLEMENT_RCLASS(RPfxSetUniformScaleAction, RPfxActionBase, RObjectFactory<RPfxSetUniformScaleAction>)
TARN_IMPLEMENT_RCLASS(RPfxSetScaleFromVelocityAction, RPfxActionBase,
                      RObjectFactory<RPfxSetScaleFromVelocityAction>)
TARN_IMPLEMENT_RCLASS(RPfxSetOpacityAction, RPfxActionBase, RObjectFactory<RPfxSetOpacityAction>)
TARN_IMPLEMENT_RCLASS(RPfxSetColorRGBAction, RPfxActionBase, RObjectFactory<RPfxSetColorRGBAction>)
TARN_IMPLEMENT_RCLASS(RPfxSetColorHSVAction, RPfxActionBase, RObjectFactory<RPfxSetColorHSVAction>)

namespace
{

// Clamped into [low, high]; NaN gives low.
float clampTo(float value, float low, float high)
{
    // Example: clamping into [0, 1] turns -5 into 0 and 2 into 1. The test is negated because NaN
    // fails every comparison, so it cannot slip through to the second line.
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

float divided(float value, float range)
{
    // A range above 0 rescales the curve's value: a curve authored in 0..255 with range 255 turns
    // 128 into about 0.5. A range of 0 or below leaves the value as it is.
    return range > 0.0f ? value / range : value;
}

bool mirrored(int32_t inversion, float speed)
{
    using A = RPfxSetScaleFromVelocityAction;
    if (inversion == A::InvertAlways)
        return true;
    // A speed of exactly 0 is not positive, so it is judged with the negative side.
    // InvertWhenNegative mirrors a component at rest; InvertWhenPositive does not.
    return speed > 0.0f ? inversion == A::InvertWhenPositive : inversion == A::InvertWhenNegative;
}

} // namespace

// Six-sector conversion with hue in degrees, and saturation and value expected in [0, 1]. Example:
// hue 90, saturation 1, value 1 gives sector 1, f 0.5, p 0 and q 0.5, so red 0.5, green 1, blue 0.
void HsvToRgb(float hue, float saturation, float value, float& red, float& green, float& blue)
{
    // Hue goes round: -30 is 330 and 390 is 30. Below 0 the sectors would count from the wrong end.
    hue = std::isfinite(hue) ? std::fmod(hue, 360.0f) : 0.0f;
    if (hue < 0.0f)
        hue += 360.0f;
    // Each sector spans 60 degrees, and f is the position inside it, from 0 up to just under 1.
    const int sector = int(hue) / 60;
    const float f = hue / 60.0f - float(sector);
    const float p = value * (1.0f - saturation);
    const float q = value * (1.0f - saturation * f);
    const float t = value * (1.0f - saturation * (1.0f - f));
    // The modulo keeps the switch in range when the wrap above rounds a tiny negative hue up to
    // exactly 360, which would give sector 6.
    switch (sector % 6)
    {
    case 0:
        red = value, green = t, blue = p;
        break;
    case 1:
        red = q, green = value, blue = p;
        break;
    case 2:
        red = p, green = value, blue = t;
        break;
    case 3:
        red = p, green = q, blue = value;
        break;
    case 4:
        red = t, green = p, blue = value;
        break;
    default:
        red = value, green = p, blue = q;
        break;
    }
}

// ---- RPfxSetScaleAction

bool RPfxSetScaleAction::ReadParameters(const XmlNode& element)
{
    RPfxActionBase::ReadParameters(element);
    // Both axes read the one Scale curve, so this action always scales the same on X and Y.
    ReadCurve(element, L"Scale", params.scale);
    return true;
}

void RPfxSetScaleAction::Apply(Particle& particle, float t, float)
{
    particle.scaleX = particle.scaleY = params.scale.Evaluate(t);
}

void RPfxSetScaleAction::CopyTo(RPfxActionBase& target) const
{
    // The base part is copied first. params follow only when the target casts to this class; any
    // other target gets just the base fields.
    RPfxActionBase::CopyTo(target);
    if (auto* twin = RObjectCast<RPfxSetScaleAction>(&target))
        twin->params = params;
}

// ---- RPfxSetUniformScaleAction

bool RPfxSetUniformScaleAction::ReadParameters(const XmlNode& element)
{
    RPfxActionBase::ReadParameters(element);
    ReadCurve(element, L"ScaleX", params.scaleX);
    ReadCurve(element, L"ScaleY", params.scaleY);
    return true;
}

void RPfxSetUniformScaleAction::Apply(Particle& particle, float t, float)
{
    // Each axis has its own curve, and both are sampled at the same t.
    particle.scaleX = params.scaleX.Evaluate(t);
    particle.scaleY = params.scaleY.Evaluate(t);
}

void RPfxSetUniformScaleAction::CopyTo(RPfxActionBase& target) const
{
    RPfxActionBase::CopyTo(target);
    if (auto* twin = RObjectCast<RPfxSetUniformScaleAction>(&target))
        twin->params = params;
}

// ---- RPfxSetScaleFromVelocityAction

bool RPfxSetScaleFromVelocityAction::ReadParameters(const XmlNode& element)
{
    static const wchar_t* const inversions[] = {L"never", L"whenpositive", L"whennegative", L"always"};
    RPfxActionBase::ReadParameters(element);
    ReadCurve(element, L"XScaleForSpeed", params.xScaleForSpeed);
    ReadCurve(element, L"YScaleForSpeed", params.yScaleForSpeed);
    // Any other word means "never".
    if (element.FindChild(L"XInversion"))
        params.xInversion = ReadWord(element, L"XInversion", inversions, 4, InvertNever);
    // As with XInversion, each inversion is read only when its element is present, so a missing
    // one keeps the value params already had.
    if (element.FindChild(L"YInversion"))
        params.yInversion = ReadWord(element, L"YInversion", inversions, 4, InvertNever);
    return true;
}

void RPfxSetScaleFromVelocityAction::Apply(Particle& particle, float, float)
{
    // The curves are sampled at the speed, not at t. A particle moving at speed 50 gets
    // xScaleForSpeed(50) on X, whatever its age.
    const float speed = VectorLength(particle.vx, particle.vy);
    particle.scaleX = params.xScaleForSpeed.Evaluate(speed);
    particle.scaleY = params.yScaleForSpeed.Evaluate(speed);
    // Mirroring tests each velocity component on its own. With vx -3 and WhenNegative, X is
    // flipped even when vy is positive.
    if (mirrored(params.xInversion, particle.vx))
        particle.scaleX = -particle.scaleX;
    if (mirrored(params.yInversion, particle.vy))
        particle.scaleY = -particle.scaleY;
}

void RPfxSetScaleFromVelocityAction::CopyTo(RPfxActionBase& target) const
{
    RPfxActionBase::CopyTo(target);
    if (auto* twin = RObjectCast<RPfxSetScaleFromVelocityAction>(&target))
        twin->params = params;
}

// ---- RPfxSetOpacityAction

bool RPfxSetOpacityAction::ReadParameters(const XmlNode& element)
{
    RPfxActionBase::ReadParameters(element);
    ReadCurve(element, L"Opacity", params.opacity);
    // Range divides the sampled opacity in Apply; see divided.
    ReadReal(element, L"Range", params.range);
    return true;
}

void RPfxSetOpacityAction::Apply(Particle& particle, float t, float)
{
    particle.opacity = divided(params.opacity.Evaluate(t), params.range);
}

void RPfxSetOpacityAction::CopyTo(RPfxActionBase& target) const
{
    RPfxActionBase::CopyTo(target);
    if (auto* twin = RObjectCast<RPfxSetOpacityAction>(&target))
        twin->params = params;
}

// ---- RPfxSetColorRGBAction

bool RPfxSetColorRGBAction::ReadParameters(const XmlNode& element)
{
    RPfxActionBase::ReadParameters(element);
    ReadCurve(element, L"Red", params.red);
    ReadCurve(element, L"Green", params.green);
    ReadCurve(element, L"Blue", params.blue);
    ReadReal(element, L"Range", params.range);
    return true;
}

void RPfxSetColorRGBAction::Apply(Particle& particle, float t, float)
{
    // One shared range rescales all three channels, so curves authored in 0..255 with range 255
    // end up in 0..1.
    particle.red = divided(params.red.Evaluate(t), params.range);
    particle.green = divided(params.green.Evaluate(t), params.range);
    particle.blue = divided(params.blue.Evaluate(t), params.range);
}

void RPfxSetColorRGBAction::CopyTo(RPfxActionBase& target) const
{
    RPfxActionBase::CopyTo(target);
    if (auto* twin = RObjectCast<RPfxSetColorRGBAction>(&target))
        twin->params = params;
}

// ---- RPfxSetColorHSVAction

bool RPfxSetColorHSVAction::ReadParameters(const XmlNode& element)
{
    RPfxActionBase::ReadParameters(element);
    ReadCurve(element, L"Hue", params.hue);
    ReadCurve(element, L"Saturation", params.saturation);
    ReadCurve(element, L"Value", params.value);
    ReadReal(element, L"HueDispersion", params.hueDispersion);
    ReadReal(element, L"SatDispersion", params.satDispersion);
    ReadReal(element, L"ValDispersion", params.valDispersion);
    return true;
}

void RPfxSetColorHSVAction::Apply(Particle& particle, float t, float)
{
    // Each channel adds a fresh Spread of its dispersion on every call and is then clamped: hue to
    // [0, 360], saturation and value to [0, 1]. Hue is clamped, not wrapped, so 350 plus a spread
    // of 15 stops at 360, which HsvToRgb treats as hue 0.
    const float hue = clampTo(params.hue.Evaluate(t) + Spread(params.hueDispersion), 0.0f, 360.0f);
    const float saturation =
        clampTo(params.saturation.Evaluate(t) + Spread(params.satDispersion), 0.0f, 1.0f);
    const float value = clampTo(params.value.Evaluate(t) + Spread(params.valDispersion), 0.0f, 1.0f);
    // The result overwrites red, green and blue; opacity is left alone.
    HsvToRgb(hue, saturation, value, particle.red, particle.green, particle.blue);
}

void RPfxSetColorHSVAction::CopyTo(RPfxActionBase& target) const
{
    RPfxActionBase::CopyTo(target);
    if (auto* twin = RObjectCast<RPfxSetColorHSVAction>(&target))
        twin->params = params;
}

} // namespace Effects
} // namespace TarnEngine
