// The motion actions; see RPfxMotionActions.h.
#include "engine/scene/effects/RPfxMotionActions.h"

#include <cmath>

#include "engine/core/base/RandomGenerator.h"
#include "engine/core/text/TextHelpers.h"
#include "engine/core/xml/XmlNode.h"
#include "engine/scene/effects/ParticleEffect.h"
#include "engine/scene/effects/ParticleManager.h"

namespace TarnEngine
{
namespace Effects
{

TARN_IMPLEMENT_RCLASS(RPfxMovePositionAction, RPfxActionBase, RObjectFactory<RPfxMovePositionAction>)
TARN_IMPLEMENT_RCLASS(RPfxRandomMoveAction, RPfxActionBase, RObjectFactory<RPfxRandomMoveAction>)
TARN_IMPLEMENT_RCLASS(RPfxRandomMoveTargetAction, RPfxActionBase, RObjectFactory<RPfxRandomMoveTargetAction>)
TARN_IMPLEMENT_RCLASS(RPfxSetVelocityAction, RPfxActionBase, RObjectFactory<RPfxSetVelocityAction>)
TARN_IMPLEMENT_RCLASS(RPfxGravityAction, RPfxActionBase, RObjectFactory<RPfxGravityAction>)
TARN_IMPLEMENT_RCLASS(RPfxSetVelocityTowardAction, RPfxActionBase,
                      RObjectFactory<RPfxSetVelocityTowardAction>)
TARN_IMPLEMENT_RCLASS(RPfxPointGravityAction, RPfxActionBase, RObjectFactory<RPfxPointGravityAction>)
TARN_IMPLEMENT_RCLASS(RPfxSplineMoveAction, RPfxActionBase, RObjectFactory<RPfxSplineMoveAction>)

namespace
{

// The position of the instance that runs the effect, in its parent; (0, 0)
// when there is none to ask.
void ownerPosition(const RPfxActionBase& action, float& x, float& y)
{
    // The result is zeroed first and zeroed again when the query fails, so a failed query yields
    // (0, 0) whatever it wrote.
    x = y = 0.0f;
    IEffectOwnerServices* services = ParticleManager::GetOwnerServices();
    const ParticleEffect* effect = action.GetEffect();
    if (services && effect && !services->GetOwnerPosition(effect->owner, x, y))
        x = y = 0.0f;
}

// ---- scattering

// An offset along one axis of extent `extent` with `grid` points.
float scatterOffset(float extent, int32_t grid)
{
    // A grid below 1 means no grid: the offset is a continuous random Spread of half the extent.
    if (grid < 1)
        return Spread(extent / 2.0f);
    // A single grid point sits at the low edge, -extent/2, every time.
    if (grid == 1)
        return -extent / 2.0f;
    // Example: grid 3 and extent 10 give steps 2, k of 0 or 1, and offsets of -5 or 0.
    const float steps = float(int64_t(grid) - 1);
    // The grid point at +extent/2 is never chosen.
    const float k = std::floor(PoolRandomFloat(steps));
    return -extent / 2.0f + k * extent / steps;
}

void readScatter(const XmlNode& element, ScatterParameters& params)
{
    // Width and Height are curves over t. GridPoints, when present, holds the integer counts X and
    // Y.
    RPfxActionBase::ReadCurve(element, L"Width", params.width);
    RPfxActionBase::ReadCurve(element, L"Height", params.height);
    if (const XmlNode* grid = element.FindChild(L"GridPoints"))
    {
        RPfxActionBase::ReadInteger(*grid, L"X", params.gridX);
        RPfxActionBase::ReadInteger(*grid, L"Y", params.gridY);
    }
}

void scatter(ScatterParameters& params, float t, float& x, float& y)
{
    // The offsets are added to the given position, so scattering moves from wherever x and y
    // already are. Each axis is drawn independently.
    const float width = params.width.Evaluate(t);
    const float height = params.height.Evaluate(t);
    x += scatterOffset(width, params.gridX);
    y += scatterOffset(height, params.gridY);
}

// ---- angle and magnitude

void readVector(const XmlNode& element, VectorParameters& params)
{
    RPfxActionBase::ReadCurve(element, L"Angle", params.angle);
    RPfxActionBase::ReadCurve(element, L"AngleRand", params.angleRand);
    RPfxActionBase::ReadCurve(element, L"Magnitude", params.magnitude);
    RPfxActionBase::ReadCurve(element, L"MagnitudeRand", params.magnitudeRand);
}

// (0, -m) turned by the angle: angle 0 points up the screen.
void vectorOf(VectorParameters& params, float t, float& x, float& y)
{
    // Both random terms are drawn fresh on each call, so two calls at the same t can differ.
    // Example: angle 0 and magnitude 5 with no randomness give (0, -5).
    const float angle = params.angle.Evaluate(t) + Spread(params.angleRand.Evaluate(t));
    const float magnitude = params.magnitude.Evaluate(t) + Spread(params.magnitudeRand.Evaluate(t));
    x = 0.0f;
    y = -magnitude;
    RotateVector(x, y, angle * DegreesToRadians);
}

// ---- pulls towards a point

void readPull(const XmlNode& element, PullParameters& params)
{
    static const wchar_t* const origins[] = {L"screen", L"effect", L"emitter", L"target"};
    RPfxActionBase::ReadCurve(element, L"PosX", params.posX);
    RPfxActionBase::ReadCurve(element, L"PosY", params.posY);
    RPfxActionBase::ReadCurve(element, L"Magnitude", params.magnitude);
    RPfxActionBase::ReadCurve(element, L"MagnitudeRand", params.magnitudeRand);
    RPfxActionBase::ReadCurve(element, L"RadialMagnitude", params.radialMagnitude);
    params.originFrame = RPfxActionBase::ReadWord(element, L"OriginFrame", origins, 4, params.originFrame);
}

// The pull on the particle; false when its point cannot be placed (no
// emitter). `distance` is the particle's distance from the point.
bool pullOf(const RPfxActionBase& action, PullParameters& params, const Particle& particle, float t, float& x,
            float& y, float& distance)
{
    float px = params.posX.Evaluate(t);
    float py = params.posY.Evaluate(t);
    // For Screen and Target, the owner's position is subtracted from the point, and Target then
    // adds the particle's own target. Any frame other than these and Emitter, Effect included,
    // uses the point as read.
    switch (params.originFrame)
    {
    case PullParameters::OriginScreen:
    case PullParameters::OriginTarget:
    {
        float ox = 0.0f, oy = 0.0f;
        ownerPosition(action, ox, oy);
        px -= ox;
        py -= oy;
        if (params.originFrame == PullParameters::OriginTarget)
        {
            px += particle.targetX;
            py += particle.targetY;
        }
        break;
    }
    // Emitter points are relative to the particle's parent. A particle with no parent returns
    // false, so callers change nothing.
    case PullParameters::OriginEmitter:
    {
        const Particle* emitter = particle.parent.Get();
        if (!emitter)
            return false;
        px += emitter->x;
        py += emitter->y;
        break;
    }
    default:
        break;
    }
    const float dx = px - particle.x;
    const float dy = py - particle.y;
    distance = VectorLength(dx, dy);
    x = y = 0.0f;
    // At the point itself there is no direction: no pull.
    if (!(distance > 0.0f))
        return true;
    // The pull has length strength along the unit direction to the point. Example: dx 3, dy 4,
    // distance 5 and strength 2 give (1.2, 1.6). RadialMagnitude is a curve over distance, so it
    // shapes the falloff; a negative strength pushes away.
    const float inverse = 1.0f / distance;
    const float strength = params.radialMagnitude.Evaluate(distance) *
                           (params.magnitude.Evaluate(t) + Spread(params.magnitudeRand.Evaluate(t)));
    x = dx * inverse * strength;
    y = dy * inverse * strength;
    return true;
}

} // namespace

// ---- RPfxMovePositionAction

bool RPfxMovePositionAction::ReadParameters(const XmlNode& element)
{
    // OriginFrame picks what PosX and PosY are relative to. OriginFrameFactors picks which of the
    // frame's rotation and scale also apply, and it only matters for the emitter and self frames.
    static const wchar_t* const origins[] = {L"screen", L"effect", L"emitter", L"self", L"target"};
    static const wchar_t* const factors[] = {L"positiononly", L"positionrotation", L"positionscale",
                                             L"positionrotationscale"};
    RPfxActionBase::ReadParameters(element);
    ReadCurve(element, L"PosX", params.posX);
    ReadCurve(element, L"PosY", params.posY);
    params.originFrame = ReadWord(element, L"OriginFrame", origins, 5, params.originFrame);
    params.originFrameFactors =
        ReadWord(element, L"OriginFrameFactors", factors, 4, params.originFrameFactors);
    return true;
}

void RPfxMovePositionAction::Apply(Particle& particle, float t, float)
{
    float x = params.posX.Evaluate(t);
    float y = params.posY.Evaluate(t);
    // Screen and Target work as in pullOf: the point minus the owner's position, plus the
    // particle's target for Target. Effect places the particle at the point as read.
    switch (params.originFrame)
    {
    case OriginScreen:
    case OriginTarget:
    {
        float ox = 0.0f, oy = 0.0f;
        ownerPosition(*this, ox, oy);
        particle.x = x - ox;
        particle.y = y - oy;
        if (params.originFrame == OriginTarget)
        {
            particle.x += particle.targetX;
            particle.y += particle.targetY;
        }
        return;
    }
    case OriginEffect:
        particle.x = x;
        particle.y = y;
        return;
    case OriginEmitter:
    case OriginSelf:
    {
        // Self uses the particle itself as the frame, so each run moves it by the transformed
        // offset from where it already is. Emitter uses the parent and does nothing without one.
        const Particle* frame = params.originFrame == OriginSelf ? &particle : particle.parent.Get();
        if (!frame)
            return;
        const int32_t factors = params.originFrameFactors;
        // Scale is applied before rotation. Offset (10, 0) with frame scale 2 becomes (20, 0) and
        // is then turned by the frame's rotation.
        if (factors == PositionScale || factors == PositionRotationScale)
        {
            x *= frame->scaleX;
            y *= frame->scaleY;
        }
        if (factors == PositionRotation || factors == PositionRotationScale)
            RotateVector(x, y, frame->rotation);
        particle.x = frame->x + x;
        particle.y = frame->y + y;
        return;
    }
    default:
        // Any other originFrame value leaves the particle unchanged.
        return;
    }
}

void RPfxMovePositionAction::CopyTo(RPfxActionBase& target) const
{
    RPfxActionBase::CopyTo(target);
    if (auto* twin = RObjectCast<RPfxMovePositionAction>(&target))
        twin->params = params;
}

// ---- RPfxRandomMoveAction, RPfxRandomMoveTargetAction

bool RPfxRandomMoveAction::ReadParameters(const XmlNode& element)
{
    RPfxActionBase::ReadParameters(element);
    readScatter(element, params);
    return true;
}

void RPfxRandomMoveAction::Apply(Particle& particle, float t, float)
{
    // Position is scattered around its current value. RandomMoveTarget does the same to the
    // target, which Target origin frames later read.
    scatter(params, t, particle.x, particle.y);
}

void RPfxRandomMoveAction::CopyTo(RPfxActionBase& target) const
{
    RPfxActionBase::CopyTo(target);
    if (auto* twin = RObjectCast<RPfxRandomMoveAction>(&target))
        twin->params = params;
}

bool RPfxRandomMoveTargetAction::ReadParameters(const XmlNode& element)
{
    RPfxActionBase::ReadParameters(element);
    readScatter(element, params);
    return true;
}

void RPfxRandomMoveTargetAction::Apply(Particle& particle, float t, float)
{
    scatter(params, t, particle.targetX, particle.targetY);
}

void RPfxRandomMoveTargetAction::CopyTo(RPfxActionBase& target) const
{
    RPfxActionBase::CopyTo(target);
    if (auto* twin = RObjectCast<RPfxRandomMoveTargetAction>(&target))
        twin->params = params;
}

// ---- RPfxSetVelocityAction, RPfxGravityAction

bool RPfxSetVelocityAction::ReadParameters(const XmlNode& element)
{
    RPfxActionBase::ReadParameters(element);
    readVector(element, params);
    return true;
}

void RPfxSetVelocityAction::Apply(Particle& particle, float t, float)
{
    // Velocity is replaced outright by the drawn vector.
    vectorOf(params, t, particle.vx, particle.vy);
}

void RPfxSetVelocityAction::CopyTo(RPfxActionBase& target) const
{
    RPfxActionBase::CopyTo(target);
    if (auto* twin = RObjectCast<RPfxSetVelocityAction>(&target))
        twin->params = params;
}

bool RPfxGravityAction::ReadParameters(const XmlNode& element)
{
    RPfxActionBase::ReadParameters(element);
    readVector(element, params);
    return true;
}

void RPfxGravityAction::Apply(Particle& particle, float t, float)
{
    float x = 0.0f, y = 0.0f;
    vectorOf(params, t, x, y);
    // The vector is added to the acceleration, so several gravity actions on one particle sum.
    particle.ax += x;
    particle.ay += y;
}

void RPfxGravityAction::CopyTo(RPfxActionBase& target) const
{
    RPfxActionBase::CopyTo(target);
    if (auto* twin = RObjectCast<RPfxGravityAction>(&target))
        twin->params = params;
}

// ---- RPfxSetVelocityTowardAction, RPfxPointGravityAction

bool RPfxSetVelocityTowardAction::ReadParameters(const XmlNode& element)
{
    RPfxActionBase::ReadParameters(element);
    readPull(element, params);
    ReadReal(element, L"AutoDestroyDistance", params.autoDestroyDistance);
    return true;
}

void RPfxSetVelocityTowardAction::Apply(Particle& particle, float t, float dt)
{
    float x = 0.0f, y = 0.0f, distance = 0.0f;
    // When an Emitter frame has no emitter, the particle is left untouched and is never killed.
    if (!pullOf(*this, params, particle, t, x, y, distance))
        return;
    // Velocity is set to the pull itself, not accumulated. It is kept as it was when the particle
    // sits exactly on the point.
    if (distance > 0.0f)
    {
        particle.vx = x;
        particle.vy = y;
    }
    // A distance of 0, or one within the threshold, kills the particle through the effect; a
    // threshold of 0 or less never kills. Example: threshold 4 and distance 3.5 kill.
    if (params.autoDestroyDistance > 0.0f && distance <= params.autoDestroyDistance)
        if (ParticleEffect* effect = GetEffect())
            effect->Kill(particle, dt);
}

void RPfxSetVelocityTowardAction::CopyTo(RPfxActionBase& target) const
{
    RPfxActionBase::CopyTo(target);
    if (auto* twin = RObjectCast<RPfxSetVelocityTowardAction>(&target))
        twin->params = params;
}

bool RPfxPointGravityAction::ReadParameters(const XmlNode& element)
{
    RPfxActionBase::ReadParameters(element);
    readPull(element, params);
    return true;
}

void RPfxPointGravityAction::Apply(Particle& particle, float t, float)
{
    float x = 0.0f, y = 0.0f, distance = 0.0f;
    if (!pullOf(*this, params, particle, t, x, y, distance))
        return;
    // Unlike SetVelocityToward, this adds to the acceleration and never kills.
    particle.ax += x;
    particle.ay += y;
}

void RPfxPointGravityAction::CopyTo(RPfxActionBase& target) const
{
    RPfxActionBase::CopyTo(target);
    if (auto* twin = RObjectCast<RPfxPointGravityAction>(&target))
        twin->params = params;
}

// ---- RPfxSplineMoveAction

bool RPfxSplineMoveAction::ReadParameters(const XmlNode& element)
{
    RPfxActionBase::ReadParameters(element);
    ReadReal(element, L"Time", params.time);
    ReadFlag(element, L"Smooth", params.smooth);
    // The Spline text is split into paths by '|', points by ';' and coordinates by ','; a missing
    // coordinate reads as 0. Example: "0,0;10,0|10,0;10,5" gives two paths of two points each.
    const std::wstring text = ChildText(element, L"Spline");
    // Without Spline text, the existing paths are kept.
    if (text.empty())
        return true;
    params.paths.clear();
    for (const std::wstring& pathText : SplitString(text, L'|'))
    {
        std::vector<Point> points;
        for (const std::wstring& pointText : SplitString(pathText, L';'))
        {
            const std::vector<std::wstring> coordinates = SplitString(pointText, L',');
            Point point;
            point.x = coordinates.size() > 0 ? ParseEffectReal(coordinates[0]) : 0.0f;
            point.y = coordinates.size() > 1 ? ParseEffectReal(coordinates[1]) : 0.0f;
            points.push_back(point);
        }
        // A path needs two points to have a segment. Shorter ones are dropped, so an input with no
        // usable path leaves paths empty and Apply does nothing.
        if (points.size() < 2)
            continue;
        SplinePath path;
        // segmentDuration counts all n points, giving 1/3 for three points rather than 1/2.
        path.segmentDuration = 1.0f / float(points.size());
        path.points = std::move(points);
        params.paths.push_back(std::move(path));
    }
    return true;
}

void RPfxSplineMoveAction::Apply(Particle& particle, float t, float)
{
    if (params.paths.empty())
        return;
    // Time is shared evenly by every segment of every path, so longer paths take longer. Example:
    // paths of 3 and 2 points make 3 segments, and a time of 3 gives each segment one unit.
    size_t segments = 0;
    for (const SplinePath& path : params.paths)
        segments += path.points.size() - 1;
    const float segmentTime = params.time / float(segments);
    // A total time of 0 or less has no inside: the path is always at its end.
    if (!(segmentTime > 0.0f) || t > params.time)
    {
        particle.x = params.paths.back().points.back().x;
        particle.y = params.paths.back().points.back().y;
        return;
    }
    // A negative t starts at the first point. rest is then spent path by path.
    float rest = t > 0.0f ? t : 0.0f;
    for (size_t j = 0; j < params.paths.size(); ++j)
    {
        const SplinePath& path = params.paths[j];
        const std::vector<Point>& points = path.points;
        const float pathTime = float(points.size() - 1) * segmentTime;
        // Whole earlier paths are skipped by their time. The last path is never skipped, so
        // leftover time lands on it.
        if (rest >= pathTime && j + 1 < params.paths.size())
        {
            rest -= pathTime;
            continue;
        }
        if (params.smooth)
        {
            // One segment lasts 1/n of the path's time, not 1/(n-1): the path
            // reaches its last point early and stays there.
            const float unit = std::min(rest / pathTime, 1.0f);
            const Point at = path.Evaluate(unit);
            particle.x = at.x;
            particle.y = at.y;
            return;
        }
        // Linear mode finds the segment index k and the fraction f. Continuing the example, t 2.5
        // leaves rest 0.5 on the second path: steps 0.5, k 0, f 0.5, the midpoint of its two
        // points.
        const double steps = double(rest) / segmentTime;
        // Reaching exactly the last path's end also returns here, so a t equal to time can leave
        // the particle where it was.
        if (!(steps + 1.0 < double(points.size())))
            return; // past the last point: unchanged
        const size_t k = size_t(steps);
        const float f = float(steps - double(k));
        particle.x = points[k].x + (points[k + 1].x - points[k].x) * f;
        particle.y = points[k].y + (points[k + 1].y - points[k].y) * f;
        return;
    }
}

void RPfxSplineMoveAction::CopyTo(RPfxActionBase& target) const
{
    RPfxActionBase::CopyTo(target);
    if (auto* twin = RObjectCast<RPfxSplineMoveAction>(&target))
        twin->params = params;
}

} // namespace Effects
} // namespace TarnEngine
