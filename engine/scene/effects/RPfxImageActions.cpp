// The image actions; see RPfxImageActions.h.
#include "engine/scene/effects/RPfxImageActions.h"

#include "engine/core/base/RandomGenerator.h"
#include "engine/core/text/TextHelpers.h"
#include "engine/core/xml/XmlNode.h"
#include "engine/scene/effects/ParticleEffect.h"
#include "engine/scene/effects/ParticleManager.h"

namespace TarnEngine
{
namespace Effects
{

// The three image actions are bound to RPfxActionBase, each with its own factory.
TARN_IMPLEMENT_RCLASS(RPfxSetImageListFrameAction, RPfxActionBase,
                      RObjectFactory<RPfxSetImageListFrameAction>)
TARN_IMPLEMENT_RCLASS(RPfxSetFamilyImageListAction, RPfxActionBase,
                      RObjectFactory<RPfxSetFamilyImageListAction>)
TARN_IMPLEMENT_RCLASS(RPfxImageScatterAction, RPfxActionBase, RObjectFactory<RPfxImageScatterAction>)

// ---- RPfxSetImageListFrameAction

bool RPfxSetImageListFrameAction::ReadParameters(const XmlNode& element)
{
    RPfxActionBase::ReadParameters(element);
    // A non-empty FrameSequence such as "2,0,1" replaces the whole list. An empty or missing one
    // keeps the current list.
    const std::wstring sequence = ChildText(element, L"FrameSequence");
    if (!sequence.empty())
    {
        params.frameSequence.clear();
        for (const std::wstring& frame : SplitString(sequence, L','))
            params.frameSequence.push_back(ParseEffectInteger(frame));
    }
    ReadCurve(element, L"Rate", params.rate);
    return true;
}

void RPfxSetImageListFrameAction::Apply(Particle& particle, float t, float)
{
    ParticleEffect* effect = GetEffect();
    if (params.frameSequence.empty() || !effect)
        return;
    // Two values are kept per particle for this action. Slot 0 is the age at which the next frame
    // is due, and slot 1 is the index of that frame in the sequence.
    ActionState& clock = *effect->GetActionState(particle, this, 0, particle.age);
    ActionState& counter = *effect->GetActionState(particle, this, 1, 0.0f);
    // Nothing happens until the particle's age reaches the due age. A NaN due age also stops here.
    if (!(clock.value <= particle.age))
        return;
    // The counter is kept modulo the sequence's length, so it stays exact.
    const size_t length = params.frameSequence.size();
    // Example: with sequence {3, 5, 7} and counter 2, frame 7 is shown and the counter wraps to 0,
    // so frame 3 comes next.
    const size_t next = size_t(counter.value) % length;
    particle.frame = uint32_t(params.frameSequence[next]);
    counter.value = float((next + 1) % length);
    // The next frame is due 1 / rate later, with rate sampled at t. A rate of 10 advances about
    // ten frames per unit of age.
    clock.value = particle.age + 1.0f / params.rate.Evaluate(t);
}

void RPfxSetImageListFrameAction::CopyTo(RPfxActionBase& target) const
{
    RPfxActionBase::CopyTo(target);
    if (auto* twin = RObjectCast<RPfxSetImageListFrameAction>(&target))
        twin->params = params;
}

// ---- RPfxSetFamilyImageListAction

bool RPfxSetFamilyImageListAction::ReadParameters(const XmlNode& element)
{
    RPfxActionBase::ReadParameters(element);
    const XmlNode* names = element.FindChild(L"ImageNames");
    if (!names)
        return true;
    // Only ImageName children count. Each adds the text of its Image child, in document order.
    for (const auto& entry : names->children)
        if (EqualsNoCase(entry->GetName(), L"ImageName"))
            params.imageNames.push_back(ChildText(*entry, L"Image"));
    return true;
}

void RPfxSetFamilyImageListAction::ApplyAtLoad(ParticleTemplate& particleTemplate)
{
    // The template's image list is replaced, not extended. Names that fail to resolve are dropped,
    // so later images move down: with A, B and C where B is unknown, index 1 becomes C.
    particleTemplate.images.clear();
    for (const std::wstring& name : params.imageNames)
    {
        EffectImage image;
        if (ResolveEffectImage(name, image))
            particleTemplate.images.push_back(std::move(image));
    }
}

void RPfxSetFamilyImageListAction::CopyTo(RPfxActionBase& target) const
{
    RPfxActionBase::CopyTo(target);
    if (auto* twin = RObjectCast<RPfxSetFamilyImageListAction>(&target))
        twin->params = params;
}

// ---- RPfxImageScatterAction

void RPfxImageScatterAction::Apply(Particle& particle, float, float)
{
    IEffectOwnerServices* services = ParticleManager::GetOwnerServices();
    const ParticleEffect* effect = GetEffect();
    IEffectOwnerServices::ScatterImage image;
    // Without owner services, an effect, or a scatter image for the effect's owner, the particle
    // stays where it is.
    if (!services || !effect || !services->GetScatterImage(effect->owner, image))
        return;
    // Up to Tries random pixels are tested. The first hit sets the position, scaled from image
    // pixels by the image's scale.
    for (int i = 0; i < Tries; ++i)
    {
        const int32_t x = PoolRandomInt(0, image.width);
        const int32_t y = PoolRandomInt(0, image.height);
        if (services->HitTestScatterPixel(effect->owner, x, y))
        {
            particle.x = float(x) * image.scaleX;
            particle.y = float(y) * image.scaleY;
            return;
        }
    }
    // When every try misses, the particle goes to the image centre. Integer halving means a width
    // of 5 gives pixel 2.
    particle.x = float(image.width / 2) * image.scaleX;
    particle.y = float(image.height / 2) * image.scaleY;
}

} // namespace Effects
} // namespace TarnEngine
