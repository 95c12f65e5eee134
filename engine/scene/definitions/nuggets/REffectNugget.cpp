// The effect nugget; see REffectNugget.h.
#include "engine/scene/definitions/nuggets/REffectNugget.h"

#include "engine/core/base/RandomGenerator.h"
#include "engine/core/xml/XmlNode.h"
#include "engine/scene/definitions/DefinitionValues.h"
#include "engine/scene/display/movie/Instance_Movie.h"

#include <algorithm>

namespace TarnEngine
{

TARN_IMPLEMENT_RCLASS(REffectNugget, RNuggetBase, RObjectFactory<REffectNugget>)

namespace
{

EffectNuggetServices& services()
{
    static EffectNuggetServices installed;
    return installed;
}

} // namespace

void SetEffectNuggetServices(EffectNuggetServices replacement)
{
    services() = std::move(replacement);
}

const EffectNuggetServices& GetEffectNuggetServices()
{
    return services();
}

// An empty InstanceName falls back to the effect name, so the spawned effect is always given some
// name.
bool REffectNugget::Load(const XmlNode& element)
{
    effectName = element.GetChildText(L"EffectName");
    instanceName = element.GetChildText(L"InstanceName");
    if (instanceName.empty())
        instanceName = effectName;
    // Only the exact text "true" turns AutoPlay on; a missing child or any other spelling leaves
    // the effect held.
    autoPlay = element.GetChildText(L"AutoPlay") == L"true";
    x = float(ReadRealValue(element.GetChildText(L"EffectX")));
    y = float(ReadRealValue(element.GetChildText(L"EffectY")));
    skipFrames = ReadSignedValue(element.GetChildText(L"SkipFrames"));
    const float randomStart = float(ReadRealValue(element.GetChildText(L"RandomStart")));
    // The delay is drawn once, at load, by scaling RandomStart with a random unit fraction, so
    // every instance this nugget is applied to shares the same delay; a RandomStart of zero or
    // less gives no delay.
    startDelay = randomStart > 0.0f ? randomStart * RandomGenerator::ForThread().NextUnitFloat() : 0.0f;
    return true;
}

void REffectNugget::PostApply(Instance_Base* instance)
{
    Instance_Movie* movie = RObjectCast<Instance_Movie>(instance);
    const EffectNuggetServices& particles = services();
    // Effects are only spawned under movie instances, and only once a spawn service is installed.
    if (!movie || !particles.spawn)
        return;
    const InstanceHandle handle =
        particles.spawn(effectName, movie, instanceName.empty() ? effectName : instanceName, x, y);
    // A handle that resolves to no instance means the spawn failed, so there is nothing to hold,
    // start or advance.
    Instance_Base* effect = InstanceOf(handle);
    if (!effect)
        return;
    // Held effects go to hold; auto-played effects with a delay go to startAfterDelay; auto-played
    // effects without a delay are left as spawned.
    if (!autoPlay)
    {
        if (particles.hold)
            particles.hold(effect);
    }
    else if (startDelay > 0.0f && particles.startAfterDelay)
        particles.startAfterDelay(effect, startDelay);
    // SkipFrames is capped at MaxSkipFrames and a negative value gives no steps; for example,
    // SkipFrames 5 runs update five times with SkipStep.
    const int32_t steps = std::min(skipFrames, MaxSkipFrames);
    // An effect that ends while it is advanced has nothing left to advance.
    for (int32_t i = 0; i < steps && particles.update; ++i)
        if (!particles.update(effect, SkipStep))
            break;
}

} // namespace TarnEngine
