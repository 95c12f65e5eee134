// Effect instances, spawning by name and the particle system's services to the display tree; see
// Instance_Effect.h. The script methods are in Instance_EffectLua.cpp.
#include "engine/scene/effects/Instance_Effect.h"

#include "engine/graphics/canvas/IRenderCanvas.h"
#include "engine/scene/definitions/nuggets/REffectNugget.h"
#include "engine/scene/display/image/Instance_Image.h"
#include "engine/scene/display/movie/Instance_Movie.h"
#include "engine/scene/effects/EffectLibrary.h"
#include "engine/scene/effects/ParticleManager.h"
#include "engine/scene/effects/RPfxAppearanceActions.h"
#include "engine/scene/ui/UserInterface.h"

namespace TarnEngine
{

// Registers Instance_Effect as a class derived from Instance_Base, made through RObjectFactory
// under the script name "Effect".
TARN_IMPLEMENT_RINSTANCECLASS(Instance_Effect, Instance_Base, RObjectFactory<Instance_Effect>, L"Effect",
                              &Instance_Effect::RegisterLua)

namespace
{

// Only the material's mask bits reach the particles: masked in, mask clear, masked out.
constexpr uint32_t MaskFlags = 0x70000;
// Half the side of the bounding square that ComputeBounds reports, in both directions from the
// origin.
constexpr float FarCorner = 1000000.0f;

// The display instance of a handle of the user interface's table, else null.
Instance_Base* displayInstance(const InstanceHandle& handle)
{
    const UserInterface* ui = UserInterface::Get();
    // A handle from any other table, or any handle while there is no user interface, resolves to
    // null.
    if (!ui || handle.table != &ui->instanceTable)
        return nullptr;
    return InstanceOf(handle);
}

// The next generated name's serial: the manager's counter, or a counter of the process while
// there is no manager.
uint32_t nextNameSerial()
{
    static uint32_t withoutManager = 0;
    ParticleManager* manager = ParticleManager::Get();
    // With a manager its own counter is used, so the first generated name ends in 1; the static
    // counter is used only while no manager exists.
    return manager ? ++manager->generatedNameSerial : ++withoutManager;
}

// What the particle actions ask about the instance that runs their effect.
class DisplayTreeOwner final : public IEffectOwnerServices
{
public:
    bool GetOwnerPosition(const InstanceHandle& owner, float& x, float& y) override
    {
        const Instance_Base* instance = displayInstance(owner);
        if (!instance)
            return false;
        // These are the instance's own x and y fields, taken as they are without applying any
        // parent transform.
        x = instance->x;
        y = instance->y;
        return true;
    }

    bool GetScatterImage(const InstanceHandle& owner, ScatterImage& image) override
    {
        const Instance_Image* picture = scatterImage(owner);
        if (!picture)
            return false;
        image.width = pixels(picture->width);
        image.height = pixels(picture->height);
        image.scaleX = picture->scaleX;
        image.scaleY = picture->scaleY;
        return true;
    }

    bool HitTestScatterPixel(const InstanceHandle& owner, int32_t x, int32_t y) override
    {
        Instance_Image* picture = scatterImage(owner);
        // Negative coordinates are rejected before the cast, so -1 never turns into a huge
        // unsigned index.
        return picture && x >= 0 && y >= 0 && picture->HitTestPixel(uint32_t(x), uint32_t(y));
    }

private:
    // The first child of the owner's parent movie, when it is an image.
    static Instance_Image* scatterImage(const InstanceHandle& owner)
    {
        const Instance_Base* instance = displayInstance(owner);
        const auto* movie =
            instance ? RObjectCast<Instance_Movie>(displayInstance(instance->parent)) : nullptr;
        // The child's type is checked before the cast; a movie with no children, or whose first
        // child is not an image, gives null.
        if (!movie || movie->children.empty() || movie->children.front()->type != INSTANCE_IMAGE)
            return nullptr;
        return RObjectCast<Instance_Image>(movie->children.front());
    }

    // Sizes reach the actions as signed pixels.
    static int32_t pixels(uint32_t size) { return size > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(size); }
};

Instance_Effect* asEffect(Instance_Base* instance)
{
    // Null when the instance is not an Instance_Effect.
    return RObjectCast<Instance_Effect>(instance);
}

} // namespace

// ---- The instance.

Instance_Effect::Instance_Effect()
{
    type = INSTANCE_EFFECT;
}

Instance_Effect::~Instance_Effect()
{
    // The effect is released first, and then any start timer is cancelled so that the service
    // holds no live timer for this instance.
    effect.reset();
    cancelStartTimer();
}

void Instance_Effect::Initialize(const std::wstring& instanceName)
{
    Instance_Base::Initialize(instanceName);
    // The type is set again after the base initialisation, so the instance goes on reporting
    // INSTANCE_EFFECT.
    type = INSTANCE_EFFECT;
}

void Instance_Effect::Draw(const Matrix3& parentMatrix, float parentAlpha)
{
    // Without an effect nothing is drawn, not even the canvas layers.
    if (!visible || !effect)
        return;
    const float alpha = opacity * parentAlpha;
    const Matrix3 world = Matrix3::Multiply(GetLocalMatrix(), parentMatrix);
    // Canvas layers are drawn only when a canvas exists and is visible, and an empty pass is
    // skipped.
    const bool layers = canvas && canvas->GetVisible();
    if (layers && !canvas->IsPassEmpty(0))
        canvas->Render(world, 0);
    // Of the material, only the bits in MaskFlags are passed to the particles.
    effect->Draw(world, alpha, material & MaskFlags);
    if (layers && !canvas->IsPassEmpty(1))
        canvas->Render(world, 1);
}

void Instance_Effect::ComputeBounds()
{
    // The four corners span ±1000000 on both axes.
    corners[0] = {FarCorner, FarCorner};
    corners[1] = {FarCorner, -FarCorner};
    corners[2] = {-FarCorner, FarCorner};
    corners[3] = {-FarCorner, -FarCorner};
}

void Instance_Effect::CopyFrom(const Instance_Base& source)
{
    Instance_Base::CopyFrom(source);
    // The old selection pointed into the effect that is being replaced, so it is cleared first.
    select(nullptr);
    const auto* other = RObjectCast<Instance_Effect>(const_cast<Instance_Base*>(&source));
    if (!other || !other->effect)
    {
        // A source that is not an effect instance, or that has no effect, leaves the copy without
        // one.
        effect.reset();
        return;
    }
    // A clone has no particles; the copy starts its own roots, or its first update would end it.
    SetEffect(other->effect->Clone());
    // The target point is copied over from the source's effect.
    effect->targetX = other->effect->targetX;
    effect->targetY = other->effect->targetY;
    effect->StartAutoEmit();
}

void Instance_Effect::OnTimer(InstanceHandle timer)
{
    // Only the current start timer counts; notices from any other timer are ignored.
    if (!timer.Equals(startTimer))
        return;
    startPending = false;
    // The service repeats a timer until it is removed; the start needs one notice.
    cancelStartTimer();
}

void Instance_Effect::cancelStartTimer()
{
    // The handle's table is the service's: only the service that made the timer may be asked, as
    // a replaced one took its table with it.
    TimerService* service = TimerService::Get();
    // The service is asked only when a handle exists and the current service has the identity of
    // the one that issued it; in every case the local record is cleared.
    if (service && startTimer.table && service->GetIdentity() == startTimerService)
        service->Cancel(startTimer);
    // Once cleared, a second call does nothing more.
    startTimer = {};
    startTimerService = 0;
}

void Instance_Effect::SetEffect(std::unique_ptr<ParticleEffect> running)
{
    select(nullptr);
    effect = std::move(running);
    SetEffectOwner();
}

void Instance_Effect::SetEffectOwner()
{
    // The owner handle is typed as INSTANCE_EFFECT, which SpawnParticleEffect also checks.
    if (effect)
        effect->owner = AsType(handle, INSTANCE_EFFECT);
}

bool Instance_Effect::UpdateEffect(float dt)
{
    // A waiting effect reports itself alive without being stepped.
    if (startPending)
        return true;
    if (!effect)
        return false;
    return effect->Step(dt);
}

void Instance_Effect::StartAfterDelay(float delay)
{
    // Any earlier start timer is cancelled first, so at most one start is pending.
    cancelStartTimer();
    TimerService* service = TimerService::Get();
    startTimer = service ? service->AddTimer(delay, this) : InstanceHandle{};
    startTimerService = service ? service->GetIdentity() : 0;
    // Without a timer nothing would ever start the effect, nor would it ever end.
    startPending = startTimer.IsValid();
}

void Instance_Effect::Hold()
{
    // Unlike StartAfterDelay, nothing clears this wait apart from a later StartAfterDelay.
    cancelStartTimer();
    startPending = true;
}

void Instance_Effect::SetEffectTarget(float targetX, float targetY)
{
    if (!effect)
        return;
    effect->targetX = targetX;
    effect->targetY = targetY;
}

float Instance_Effect::GetEffectTargetX() const
{
    // Both target getters return 0 when there is no effect.
    return effect ? effect->targetX : 0.0f;
}

float Instance_Effect::GetEffectTargetY() const
{
    return effect ? effect->targetY : 0.0f;
}

void Instance_Effect::select(Particle* particle)
{
    selectedParticle = particle;
    // The serial is stored so that GetSelectedParticle can tell when the particle record has been
    // reused for another particle.
    selectedParticleSerial = particle ? particle->serial : 0;
}

bool Instance_Effect::SelectRootParticle()
{
    select(nullptr);
    if (!effect)
        return false;
    // Only the first auto-emitting template, in template order, is tried; if its root particle is
    // null the result is false.
    for (const auto& particleTemplate : effect->templates)
        if (particleTemplate->autoEmit)
        {
            select(effect->GetRootParticle(*particleTemplate));
            break;
        }
    return selectedParticle != nullptr;
}

bool Instance_Effect::SelectAutoEmitParticle(const std::wstring& templateName)
{
    select(nullptr);
    // Without an effect or a matching template the selection stays empty.
    const ParticleTemplate* particleTemplate = effect ? effect->FindTemplate(templateName) : nullptr;
    if (particleTemplate)
        select(effect->GetRootParticle(*particleTemplate));
    return selectedParticle != nullptr;
}

Particle* Instance_Effect::GetSelectedParticle() const
{
    // All three checks must hold: the pointer is set, the serial still matches, and the particle
    // is live.
    return selectedParticle && selectedParticle->serial == selectedParticleSerial &&
                   selectedParticle->IsLive()
               ? selectedParticle
               : nullptr;
}

void Instance_Effect::SetSelectedParticlePosition(float px, float py, bool parentSpace)
{
    Particle* particle = GetSelectedParticle();
    if (!particle)
        return;
    // Only the local translation is removed, not rotation or scale: with a translation of (100,
    // 50), a px of 130 becomes 30.
    if (parentSpace)
    {
        const Matrix3& local = GetLocalMatrix();
        px -= local.m[2][0];
        py -= local.m[2][1];
    }
    particle->x = px;
    particle->y = py;
}

void Instance_Effect::SetSelectedParticleVelocity(float vx, float vy)
{
    if (Particle* particle = GetSelectedParticle())
    {
        particle->vx = vx;
        particle->vy = vy;
    }
}

int32_t Instance_Effect::GetLiveParticleCount() const
{
    // 0 when there is no effect.
    return effect ? effect->liveCount : 0;
}

void Instance_Effect::SetParticleColor(const std::wstring& templateName, uint32_t colour)
{
    const ParticleTemplate* particleTemplate = effect ? effect->FindTemplate(templateName) : nullptr;
    // Finds the action labelled "color"; it counts only when it is an RPfxSetColorRGBAction, and
    // otherwise nothing changes.
    auto* action = particleTemplate
                       ? RObjectCast<Effects::RPfxSetColorRGBAction>(particleTemplate->FindAction(L"color"))
                       : nullptr;
    if (!action)
        return;
    // For 0x336699 the channels become 51, 102 and 153; bits above the low 24 are ignored.
    action->params.red.SetConstant(float((colour >> 16) & 0xFF));
    action->params.green.SetConstant(float((colour >> 8) & 0xFF));
    action->params.blue.SetConstant(float(colour & 0xFF));
}

// ---- Spawning.

InstanceHandle SpawnParticleEffect(const std::wstring& effectName, Instance_Movie* parent,
                                   InstanceHandle& out, const std::wstring& instanceName, float x, float y)
{
    // The output is zeroed first, so every early return gives the zero handle.
    out = {};
    EffectLibrary* library = EffectLibrary::Get();
    if (!library || !parent)
        return out;
    // The file is loaded only when the library does not hold the effect yet; a failed load ends
    // here.
    if (!library->Contains(effectName) && !library->Load(effectName))
        return out;
    std::unique_ptr<ParticleEffect> running = library->CreateEffect(effectName);
    if (!running)
        return out;
    std::wstring name = instanceName;
    // For example, "Sparkle" with serial 7 becomes "Sparkle7".
    if (name.empty())
        name = effectName + std::to_wstring(int32_t(nextNameSerial()));
    Instance_Base* made = nullptr;
    Instance_Movie::CreateInstanceCore(parent, L"", name, true, Instance_Effect::StaticClass(), &made);
    Instance_Effect* instance = asEffect(made);
    // Fails when the made object is not an effect, or when its handle does not resolve as an
    // INSTANCE_EFFECT.
    if (!instance || !AsType(instance->handle, INSTANCE_EFFECT).IsValid())
    {
        // Made but not registered (no user interface): nothing could ever reach it.
        if (made)
            parent->RemoveAndQueueDelete(made);
        // Returning destroys `running` together with the unique_ptr.
        return out; // the effect goes with `running`
    }
    // SetEffect also writes the owner handle into the effect before the auto-emitting templates
    // start.
    instance->SetEffect(std::move(running));
    instance->SetPosition(x, y);
    instance->effect->StartAutoEmit();
    out = instance->handle;
    return out;
}

InstanceHandle SpawnCursorEffect(Instance_Movie* root, const std::wstring& effectName, float x, float y,
                                 float targetX, float targetY)
{
    InstanceHandle spawned;
    SpawnParticleEffect(effectName, root, spawned, L"", x, y);
    // A zero handle resolves to null, so the target is set only on success.
    if (Instance_Effect* instance = asEffect(displayInstance(spawned)))
        instance->SetEffectTarget(targetX, targetY);
    return spawned;
}

void InstallEffectServices(ParticleManager& manager)
{
    // A static owner keeps the pointer given to the manager valid for the rest of the process.
    static DisplayTreeOwner owner;
    manager.SetOwnerServices(&owner);

    EffectNuggetServices services;
    services.spawn = [](const std::wstring& effectName, Instance_Movie* parent,
                        const std::wstring& instanceName, float x, float y)
    {
        InstanceHandle spawned;
        // The out handle is a local; only the returned handle reaches the nugget.
        return SpawnParticleEffect(effectName, parent, spawned, instanceName, x, y);
    };
    services.hold = [](Instance_Base* instance)
    {
        if (Instance_Effect* effect = asEffect(instance))
            effect->Hold();
    };
    services.startAfterDelay = [](Instance_Base* instance, float delay)
    {
        if (Instance_Effect* effect = asEffect(instance))
            effect->StartAfterDelay(delay);
    };
    services.update = [](Instance_Base* instance, float dt)
    {
        Instance_Effect* effect = asEffect(instance);
        // Instances that are not effects report false.
        return effect && effect->UpdateEffect(dt);
    };
    SetEffectNuggetServices(std::move(services));
}

} // namespace TarnEngine
