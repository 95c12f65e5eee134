// Running effects: spawning, ageing through phases, killing, the pool and
// weak references, clones, and what a particle hands to the renderer.
#include "tests/scene/effects/EffectFixture.h"

#include "engine/graphics/device/DirectXDevice.h"
#include "engine/scene/definitions/DefinitionMap.h"
#include "engine/scene/effects/RPfxAppearanceActions.h"
#include "engine/scene/ui/UserInterface.h"
#include "platform/raster/RasterDevice.h"
#include "platform/raster/RasterSystem.h"

#include <cmath>

namespace EffectTest
{
namespace
{

using namespace TarnEngine::Effects;

using ParticleEffects = EffectFixture;

// Returns the markup for a SetScaleAction with a constant Scale, so each phase in the tests below
// can be told apart by the scaleX it leaves behind.
std::string Scale(double value)
{
    return E("SetScaleAction", E("Scale", C(value)));
}

// A lifetime of 1.0 stepped in quarters: the particle lives through three steps and dies in the
// fourth, when its age reaches 1.0 exactly, not one step later.
TEST_F(ParticleEffects, AParticleDiesInTheStepItsAgeReachesItsLifetime)
{
    auto fx = Make(Effect(Template("name=\"p\" autoemit=\"true\" lifetime=\"1.0\"", "")));
    ASSERT_NE(fx, nullptr);
    fx->StartAutoEmit();
    ASSERT_EQ(fx->liveCount, 1);
    Particle* root = fx->GetRootParticle(*fx->templates[0]);
    ASSERT_NE(root, nullptr);
    EXPECT_FLOAT_EQ(root->lifetime, 1.0f);
    // Each of these steps returns true because the root is still live; after three of them its age
    // is 0.75, below the lifetime.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(fx->Step(0.25f));
    EXPECT_FLOAT_EQ(root->age, 0.75f);
    // This step brings age to 0.75 + 0.25 = 1.0, equal to the lifetime, so the particle dies in
    // it; with nothing live, Step returns false and the root lookup gives null.
    EXPECT_FALSE(fx->Step(0.25f));
    EXPECT_EQ(fx->liveCount, 0);
    EXPECT_EQ(fx->GetRootParticle(*fx->templates[0]), nullptr);
}

// Four phases start at 0, 0.05, 0.1 and 0.15, and each sets its own scale, so scaleX shows which
// phase ran last.
TEST_F(ParticleEffects, PhaseBoundariesCrossedInOneFrameRunTheLaterPhases)
{
    auto fx = Make(Effect(Template("name=\"p\" autoemit=\"true\" lifetime=\"9\"",
                                   Item("event=\"0\"", Scale(2)) + Item("event=\"0.05\"", Scale(3)) +
                                       Item("event=\"0.1\"", Scale(4)) + Item("event=\"0.15\"", Scale(5)))));
    ASSERT_NE(fx, nullptr);
    fx->StartAutoEmit();
    Particle* p = fx->GetRootParticle(*fx->templates[0]);
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->scaleX, 2.0f); // the first phase runs at spawn
    // Age 0.07 has passed 0.05 but not 0.1, so only the second phase has run and the scale is 3.
    EXPECT_TRUE(fx->Step(0.07f));
    EXPECT_FLOAT_EQ(p->scaleX, 3.0f);
    // 0.07 + 0.5 = 0.57 passes both 0.1 and 0.15; the 0.15 phase runs after the 0.1 phase, so its
    // scale of 5 is what remains.
    EXPECT_TRUE(fx->Step(0.5f)); // through 0.1 and 0.15 at once
    EXPECT_FLOAT_EQ(p->scaleX, 5.0f);
    EXPECT_FLOAT_EQ(p->age, 0.57f);
    // After the jump the particle is listed once, at the head of the live list of phases[3], the
    // 0.15 phase, and not in the lists of the phases it skipped.
    EXPECT_EQ(Live(*fx->templates[0]), std::vector<Particle*>{p});
    EXPECT_EQ(fx->templates[0]->phases[3]->live.next, p);
}

// Two actions share event 0.5 on layers 0 and 1: a move toward the effect origin whose
// AutoDestroyDistance of 100 kills the particle once it is that close, and a scale of 7.
TEST_F(ParticleEffects, AnActionThatKillsEndsTheRestOfThePhase)
{
    const std::string toward =
        E("SetVelocityTowardAction", E("PosX", C(0)) + E("PosY", C(0)) + E("OriginFrame", "effect") +
                                         E("Magnitude", C(1)) + E("RadialMagnitude", C(1)) +
                                         E("AutoDestroyDistance", "100"));
    auto fx = Make(Effect(
        Template("name=\"p\" autoemit=\"true\" lifetime=\"9\"",
                 Item("layer=\"0\" event=\"0.5\"", toward) + Item("layer=\"1\" event=\"0.5\"", Scale(7)))));
    ASSERT_NE(fx, nullptr);
    fx->StartAutoEmit();
    Particle* p = fx->GetRootParticle(*fx->templates[0]);
    ASSERT_NE(p, nullptr);
    // With vx 100, a step of 0.25 moves the particle to x = 25; the 0.5 event has not been
    // reached, so nothing kills it yet.
    p->vx = 100.0f;
    EXPECT_TRUE(fx->Step(0.25f));
    EXPECT_FLOAT_EQ(p->x, 25.0f);
    // The serial is kept so the kill can be counted: each kill raises it by one.
    const uint32_t serial = p->serial;
    EXPECT_FALSE(fx->Step(0.3f)); // in reach at 0.55: killed before the scale and the move
    // A rise of exactly one shows the record was killed once.
    EXPECT_EQ(p->serial, serial + 1);
    // Scale is still the default 1 and x is still 25, so neither the layer 1 action nor the 0.3 s
    // move ran after the kill.
    EXPECT_FLOAT_EQ(p->scaleX, 1.0f);
    EXPECT_FLOAT_EQ(p->x, 25.0f);
}

// For both the creation event and phase 0, an action with AutoDestroyDistance 1 at the effect
// origin kills the particle while Spawn is still making it.
TEST_F(ParticleEffects, AParticleKilledWhileItIsMadeIsNotLinkedAnywhere)
{
    const std::string toward =
        E("SetVelocityTowardAction", E("OriginFrame", "effect") + E("AutoDestroyDistance", "1"));
    for (const char* event : {"creation", "0"})
    {
        SCOPED_TRACE(event);
        auto fx = Make(Effect(
            Template("name=\"p\" autoemit=\"true\"", Item(std::string("event=\"") + event + "\"", toward))));
        ASSERT_NE(fx, nullptr);
        fx->StartAutoEmit();
        // The autoemitted root was killed during spawn, so no particle is counted and the template
        // has no root.
        EXPECT_EQ(fx->liveCount, 0);
        EXPECT_EQ(fx->GetRootParticle(*fx->templates[0]), nullptr);
        // One hundred spawns that each die during creation must all return null and must not build
        // up in the live count or any live list.
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(fx->Spawn(*fx->templates[0], nullptr, 0.0f), nullptr);
        EXPECT_EQ(fx->liveCount, 0);
        EXPECT_TRUE(Live(*fx->templates[0]).empty());
        EXPECT_FALSE(fx->Step(0.1f));
    }
}

// Two destruction actions: the first would kill the particle, which is already dying, and the
// second sets scale 3, so the test can see whether the rest of the list still runs.
TEST_F(ParticleEffects, AnActionThatKillsAtDeathDoesNotKillTwice)
{
    const std::string toward =
        E("SetVelocityTowardAction", E("OriginFrame", "effect") + E("AutoDestroyDistance", "1"));
    auto fx =
        Make(Effect(Template("name=\"p\" lifetime=\"0.1\"", Item("event=\"destruction\"", toward) +
                                                                Item("event=\"destruction\"", Scale(3)))));
    ASSERT_NE(fx, nullptr);
    Particle* p = fx->Spawn(*fx->templates[0], nullptr, 0.0f);
    ASSERT_NE(p, nullptr);
    const uint32_t serial = p->serial;
    // With a lifetime of 0.1, this single step of 0.1 ends the particle.
    EXPECT_FALSE(fx->Step(0.1f));
    // The serial rises by one, not two, so the kill inside the destruction action did not count as
    // a second death.
    EXPECT_EQ(p->serial, serial + 1);
    EXPECT_EQ(fx->liveCount, 0);
    EXPECT_FLOAT_EQ(p->scaleX, 3.0f); // every destruction action ran
    // The record went back to the pool once: it is reused once, then a new one comes.
    Particle* again = fx->Spawn(*fx->templates[0], nullptr, 0.0f);
    Particle* other = fx->Spawn(*fx->templates[0], nullptr, 0.0f);
    // The first spawn after the death takes the pooled record back; the next one needs a new
    // record because the pool held it only once.
    EXPECT_EQ(again, p);
    EXPECT_NE(other, p);
}

// The child's Scale is read against its emitter's time; the mixed-case name "eMiTtEr" is still
// taken as the emitter source, since the scale tracks the emitter's age.
TEST_F(ParticleEffects, EmitterTimeOfAChildWhoseEmitterDiedIsZero)
{
    // MinParticles and MaxParticles are both 1, and an Interval of 100 is longer than the test
    // runs, so the root emits a single child.
    const std::string burst =
        E("ExplosionEmitterAction",
          E("ParticleType", "c") + E("Interval", C(100)) + E("MinParticles", "1") + E("MaxParticles", "1"));
    const std::string follow = E("SetScaleAction", E("Scale", L(0, 0, 10, 10)) + E("TimeSource", "eMiTtEr"));
    auto fx = Make(Effect(Template("name=\"p\" autoemit=\"true\" lifetime=\"0.5\"", Item("", burst)) +
                          Template("name=\"c\" lifetime=\"10\"", Item("", follow))));
    ASSERT_NE(fx, nullptr);
    fx->StartAutoEmit();
    // Two live particles: the root and the one child it burst out at spawn.
    ASSERT_EQ(fx->liveCount, 2);
    Particle* child = Live(*fx->templates[1]).at(0);
    // At spawn the emitter's age is 0, so the child's scale is 0.
    EXPECT_FLOAT_EQ(child->scaleX, 0.0f);
    EXPECT_TRUE(fx->Step(0.25f));
    EXPECT_FLOAT_EQ(child->scaleX, 0.25f); // the emitter's age
    EXPECT_NE(child->parent.Get(), nullptr);
    EXPECT_TRUE(fx->Step(0.25f)); // the emitter dies first
    EXPECT_EQ(child->parent.Get(), nullptr);
    // Once the emitter is dead, its reference reads null and the emitter time counts as 0, so the
    // scale falls back to 0 even though the child's own age is 0.5.
    EXPECT_FLOAT_EQ(child->scaleX, 0.0f);
    EXPECT_FLOAT_EQ(child->age, 0.5f);
}

// Weak references: killing a particle clears every ParticleRef to it, and when the record is
// reused those older refs stay null.
TEST_F(ParticleEffects, AReusedRecordInvalidatesEveryEarlierReference)
{
    auto fx = Make(Effect(Template("name=\"p\"", "")));
    ASSERT_NE(fx, nullptr);
    Particle* first = fx->Spawn(*fx->templates[0], nullptr, 0.0f);
    ASSERT_NE(first, nullptr);
    // A ref taken while the first particle is live, to be checked after the kill and after reuse.
    const ParticleRef ref = first->Ref();
    Particle* child = fx->Spawn(*fx->templates[0], first, 0.0f);
    EXPECT_EQ(child->parent.Get(), first);
    EXPECT_EQ(ref.Get(), first);
    // The kill clears both the ref held here and the child's parent ref, which point at the same
    // record.
    fx->Kill(*first, 0.0f);
    EXPECT_EQ(ref.Get(), nullptr);
    EXPECT_EQ(child->parent.Get(), nullptr);
    EXPECT_FALSE(first->IsLive());
    fx->Kill(*first, 0.0f); // already in the pool: nothing happens
    // The second Kill changed nothing, so only the child is still counted.
    EXPECT_EQ(fx->liveCount, 1);
    Particle* reused = fx->Spawn(*fx->templates[0], nullptr, 0.0f);
    EXPECT_EQ(reused, first); // the record freed last is taken first
    // The record is live again, yet refs from before the kill still read null; only a Ref taken
    // after the reuse, as on the next check, resolves to it.
    EXPECT_EQ(ref.Get(), nullptr);
    EXPECT_EQ(child->parent.Get(), nullptr);
    EXPECT_EQ(reused->Ref().Get(), reused);
    EXPECT_EQ(fx->liveCount, 2);
}

// A child takes its start position from its parent but not the parent's velocity, colour or frame.
// It takes the effect's target, its template's lifetime and the result of its creation actions.
TEST_F(ParticleEffects, SpawnStartsFromTheParentAndTheTarget)
{
    auto fx = Make(Effect(Template("name=\"p\" lifetime=\"3\"", Item("event=\"creation\"", Scale(2)))));
    ASSERT_NE(fx, nullptr);
    fx->targetX = 5.0f;
    fx->targetY = 6.0f;
    // A parent is spawned, then given values that differ from the defaults so the test can see
    // which ones the child copies.
    Particle* parent = fx->Spawn(*fx->templates[0], nullptr, 0.0f);
    ASSERT_NE(parent, nullptr);
    parent->x = 40.0f;
    parent->y = 30.0f;
    parent->vx = 9.0f;
    parent->red = 0.5f;
    parent->frame = 4;
    Particle* child = fx->Spawn(*fx->templates[0], parent, 0.0f);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->x, 40.0f);
    EXPECT_EQ(child->y, 30.0f);
    // vx, red and frame start at their defaults of 0, 1 and 0, not at the parent's 9, 0.5 and 4.
    EXPECT_EQ(child->vx, 0.0f);
    EXPECT_EQ(child->red, 1.0f);
    EXPECT_EQ(child->frame, 0u);
    EXPECT_EQ(child->targetX, 5.0f);
    EXPECT_EQ(child->targetY, 6.0f);
    EXPECT_FLOAT_EQ(child->scaleX, 2.0f);
    EXPECT_FLOAT_EQ(child->lifetime, 3.0f);
    EXPECT_EQ(child->owner, fx->templates[0].get());
}

// Destruction actions run in the step in which the particle dies, and what they emit is stepped in
// that same frame.
TEST_F(ParticleEffects, DestructionActionsRunAsAParticleDies)
{
    const std::string place =
        E("MovePositionAction", E("PosX", C(50)) + E("PosY", C(60)) + E("OriginFrame", "Effect"));
    const std::string burst =
        E("ExplosionEmitterAction",
          E("ParticleType", "c") + E("Interval", C(1)) + E("MinParticles", "3") + E("MaxParticles", "3"));
    // The root is moved to (50, 60) when it is created; when it dies after 0.1 s, its destruction
    // action bursts exactly three "c" particles.
    auto fx = Make(Effect(Template("name=\"p\" autoemit=\"true\" lifetime=\"0.1\"",
                                   Item("event=\"creation\"", place) + Item("event=\"destruction\"", burst)) +
                          Template("name=\"c\" lifetime=\"5\"", "")));
    ASSERT_NE(fx, nullptr);
    fx->StartAutoEmit();
    EXPECT_EQ(fx->liveCount, 1);
    EXPECT_TRUE(fx->Step(0.1f));
    // The root has died and its three children are live, so the count is 3.
    EXPECT_EQ(fx->liveCount, 3);
    for (Particle* c : Live(*fx->templates[1]))
    {
        // Each child starts where the dying root was, at (50, 60).
        EXPECT_EQ(c->x, 50.0f);
        EXPECT_EQ(c->y, 60.0f);
        // The emitter is already dead when the children are made, so their parent refs read null.
        EXPECT_EQ(c->parent.Get(), nullptr);
        EXPECT_FLOAT_EQ(c->age, 0.1f); // stepped in the frame they were made
    }
}

// A clone has its own templates, actions and phases, all pointing back into the clone; running it
// never touches the definition it was cloned from.
TEST_F(ParticleEffects, ClonesOwnTheirTemplatesPhasesAndActions)
{
    // Registering "dot" lets the template's image attribute resolve, so the clone can be checked
    // for one image.
    images[L"dot"] = EffectImage{};
    const std::string xml =
        Effect(Template("name=\"emitter\" autoemit=\"true\" image=\"dot\" regx=\"3\" regy=\"4\" "
                        "additive=\"false\" lifetime=\"2\"",
                        Item("label=\"emit\"",
                             E("StreamEmitterAction", E("ParticleType", "spark") + E("Rate", C(30)))) +
                            Item("event=\"creation\" label=\"born\"", Scale(2)) +
                            Item("event=\"destruction\" label=\"gone\"", Scale(3)) +
                            Item("event=\"1\" layer=\"1\" label=\"late\"", Scale(4))) +
               Template("name=\"spark\" lifetime=\"0.5\"", ""));
    const ParticleEffect* definition = Definition(xml);
    ASSERT_NE(definition, nullptr);
    std::unique_ptr<ParticleEffect> clone = definition->Clone();
    ASSERT_EQ(clone->templates.size(), 2u);
    const ParticleTemplate& from = *definition->templates[0];
    const ParticleTemplate& to = *clone->templates[0];
    // The template's effect pointer is the clone, not the definition.
    EXPECT_EQ(to.effect, clone.get());
    EXPECT_EQ(to.name, L"emitter");
    EXPECT_FLOAT_EQ(to.lifetime, 2.0f);
    EXPECT_EQ(to.regX, 3);
    EXPECT_EQ(to.regY, 4);
    EXPECT_TRUE(to.autoEmit);
    EXPECT_FALSE(to.additive);
    EXPECT_EQ(to.images.size(), 1u);
    ASSERT_EQ(to.actions.size(), from.actions.size());
    for (size_t i = 0; i < to.actions.size(); ++i)
    {
        // Each action is a different object with the same class and label. It is owned by the
        // clone's template, and its index matches its position in the actions list.
        EXPECT_NE(to.actions[i].get(), from.actions[i].get());
        EXPECT_EQ(to.actions[i]->GetClass(), from.actions[i]->GetClass());
        EXPECT_EQ(to.actions[i]->owner, &to);
        EXPECT_EQ(to.actions[i]->label, from.actions[i]->label);
        EXPECT_EQ(to.actions[i]->index, int32_t(i));
    }
    ASSERT_EQ(to.phases.size(), from.phases.size());
    for (size_t i = 0; i < to.phases.size(); ++i)
    {
        EXPECT_EQ(to.phases[i]->owner, &to);
        EXPECT_EQ(to.phases[i]->start, from.phases[i]->start);
        EXPECT_EQ(to.phases[i]->end, from.phases[i]->end);
        ASSERT_EQ(to.phases[i]->actions.size(), from.phases[i]->actions.size());
        for (size_t k = 0; k < to.phases[i]->actions.size(); ++k)
            EXPECT_EQ(to.phases[i]->actions[k], to.actions[size_t(from.phases[i]->actions[k]->index)].get());
    }
    // The creation and destruction lists each hold one action, the clone's own "born" and "gone"
    // found by label.
    ASSERT_EQ(to.creation.actions.size(), 1u);
    EXPECT_EQ(to.creation.actions[0], to.FindAction(L"born"));
    ASSERT_EQ(to.destruction.actions.size(), 1u);
    EXPECT_EQ(to.destruction.actions[0], to.FindAction(L"gone"));

    // Running the clone emits into its own templates and leaves the definition alone.
    clone->StartAutoEmit();
    // Thirty frames at 60 per second is half a second; at Rate 30 that is about fifteen sparks,
    // and the check asks only for more than five.
    for (int i = 0; i < 30; ++i)
        clone->Step(1.0f / 60.0f);
    EXPECT_GT(Live(*clone->templates[1]).size(), 5u);
    // The definition's templates have no live particles and its count is still 0 after the clone
    // has run.
    for (const auto& t : definition->templates)
        EXPECT_TRUE(Live(*t).empty());
    EXPECT_EQ(definition->liveCount, 0);

    // A clone of a clone runs the same way.
    std::unique_ptr<ParticleEffect> again = clone->Clone();
    // A clone made from a running clone starts with nothing live.
    EXPECT_EQ(again->liveCount, 0);
    again->StartAutoEmit();
    EXPECT_EQ(again->liveCount, 2); // the root and its first spark
}

// MakeSprite picks the frame's image, builds the transform, packs the colour and combines the
// material. It returns false when the template has no image.
TEST_F(ParticleEffects, SpritesCarryTheImageTransformColourAndMaterial)
{
    EffectImage dot;
    // The placement maps the unit square centred on the origin to a 16 by 16 rectangle from (-8,
    // -8).
    dot.placement = Renderer::MakeRectMatrix(-8, -8, 16, 16);
    images[L"dot"] = dot;
    images[L"ring"] = dot;
    // "ring" shares the placement but draws from a different part of the texture.
    images[L"ring"].rect = SpriteRect{0.5f, 0.0f, 1.0f, 0.5f};
    const std::string family =
        E("SetFamilyImageListAction",
          E("ImageNames", E("ImageName", E("Image", "dot")) + E("ImageName", E("Image", "ring"))));
    auto fx = Make(Effect(Template("name=\"a\" regx=\"4\" regy=\"0\"", Item("", family)) +
                          Template("name=\"b\" additive=\"false\"", Item("", family)) +
                          Template("name=\"none\"", "")));
    ASSERT_NE(fx, nullptr);
    Particle* p = fx->Spawn(*fx->templates[0], nullptr, 0.0f);
    p->x = 100.0f;
    p->y = 50.0f;
    p->scaleX = p->scaleY = 2.0f;
    p->rotation = 3.1415926f / 2.0f;
    p->frame = 3; // modulo two images: "ring"
    p->opacity = 0.5f;
    p->red = 1.0f;
    p->green = 0.5f;
    p->blue = 2.0f; // held at 255
    Matrix3 parent;
    // The parent transform is a translation by (10, 20), applied last.
    parent.SetTranslation(10.0f, 20.0f);
    ParticleSprite sprite;
    ASSERT_TRUE(ParticleEffect::MakeSprite(*fx->templates[0], *p, parent, 0.5f, eMaterialMaskedIn, sprite));
    // Frame 3 modulo two images selects index 1, "ring".
    EXPECT_EQ(sprite.image, &fx->templates[0]->images[1]);
    // Template "a" sets no additive attribute, so it draws additive, combined with the masked-in
    // flag that was passed in.
    EXPECT_EQ(sprite.material, uint32_t(eMaterialAdditive | eMaterialMaskedIn));
    // The colour is packed as ARGB: red 1.0 gives FF, green 0.5 gives 127.5, cut to 7F, and blue
    // 2.0 is held at FF; the alpha 63.75 is cut to 3F.
    EXPECT_EQ(sprite.colour, 0x3FFF7FFFu); // alpha 0.5 * 255 * 0.5 = 63.75
    // Corner (0.5, 0.5): placed at (8, 8), pivot (4, 8), scaled (8, 16), turned
    // a quarter clockwise (-16, 8), moved (84, 58), parent (94, 78).
    const SpritePoint corner = Renderer::TransformPoint({0.5f, 0.5f}, sprite.matrix);
    EXPECT_NEAR(corner.x, 94.0f, 1e-3f);
    EXPECT_NEAR(corner.y, 78.0f, 1e-3f);
    const SpritePoint centre = Renderer::TransformPoint({0.0f, 0.0f}, sprite.matrix);
    // The centre: pivot (-4, 0), scaled (-8, 0), turned (0, -8), moved and placed (110, 62).
    EXPECT_NEAR(centre.x, 110.0f, 1e-3f);
    EXPECT_NEAR(centre.y, 62.0f, 1e-3f);

    // Values out of range: opacity 7 is held at FF, red -1 at 0, green NaN becomes 0, and blue
    // keeps its default of 1, so the result is 0xFF0000FF.
    Particle* q = fx->Spawn(*fx->templates[1], nullptr, 0.0f);
    q->opacity = 7.0f;
    q->red = -1.0f;
    q->green = std::nanf("");
    ASSERT_TRUE(ParticleEffect::MakeSprite(*fx->templates[1], *q, Matrix3{}, 1.0f, 0, sprite));
    // Template "b" sets additive="false" and the material argument is 0, so only the alpha
    // material is left.
    EXPECT_EQ(sprite.material, uint32_t(eMaterialAlpha));
    EXPECT_EQ(sprite.colour, 0xFF0000FFu); // channels held in 0..255, NaN as 0
    // With an identity parent and the particle's default position, scale and rotation, the corner
    // (-0.5, -0.5) lands at the placement's corner (-8, -8).
    const SpritePoint plain = Renderer::TransformPoint({-0.5f, -0.5f}, sprite.matrix);
    EXPECT_NEAR(plain.x, -8.0f, 1e-4f);
    EXPECT_NEAR(plain.y, -8.0f, 1e-4f);

    Particle* r = fx->Spawn(*fx->templates[2], nullptr, 0.0f);
    // The "none" template has no image, so MakeSprite returns false.
    EXPECT_FALSE(ParticleEffect::MakeSprite(*fx->templates[2], *r, Matrix3{}, 1.0f, 0, sprite));
}

// A renderer over a small software device whose frame the test reads back.
struct SmallScreen
{
    // Fills each texture it recreates with 4 by 4 opaque white pixels; it reports failure if the
    // allocation or the lock fails.
    struct White : Recreater
    {
        bool Recreate(IResourceTexture* texture) override
        {
            if (!texture->Allocate({4, 4}))
                return false;
            void* bits = nullptr;
            int32_t pitch = 0;
            if (!texture->Lock(&bits, &pitch, false))
                return false;
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < 4; ++x)
                    static_cast<uint32_t*>(bits)[y * uint32_t(pitch / 4) + x] = 0xFFFFFFFFu;
            texture->Unlock();
            return true;
        }
    };

    // Builds a raster system with one adapter, flagged for hardware transform and lighting, and a
    // null presenter. Sleep does nothing, and the logical screen is 64 by 64.
    SmallScreen()
    {
        Raster::AdapterInfo adapter;
        adapter.caps.devCaps = Raster::Value::DevCapsHwTransformAndLight;
        Raster::SystemOptions options;
        options.adapters = {adapter};
        options.presenters = [](SDL_Window*) { return std::make_unique<Raster::NullPresenter>(); };
        auto system = std::make_shared<Raster::RasterSystem>(options);
        DeviceServices services;
        services.createSystem = [system] { return system; };
        services.sleep = [](uint32_t) {};
        services.logicalScreenSize = [](uint32_t& w, uint32_t& h)
        {
            w = 64;
            h = 64;
        };
        auto made = std::make_unique<DirectXDevice>(services);
        // Each step runs only if the previous ones worked, and the texture is made only when all
        // of them did.
        ok = made->Init(nullptr, false);
        // The raw device pointer is taken before ownership moves into the renderer, which keeps
        // the device alive from then on.
        device = made.get();
        renderer = std::make_unique<Renderer>();
        ok = ok && renderer->Init(std::move(made), nullptr);
        if (ok)
        {
            // Each frame is cleared to opaque black, so any pixel that is not drawn reads as
            // 0x000000.
            device->SetClearParams(true, 0xFF000000);
            texture = renderer->CreateDynamicTexture(&white);
        }
    }
    ~SmallScreen()
    {
        // The texture is released while the renderer that created it still exists.
        texture.Release();
        renderer.reset();
    }
    uint32_t Pixel(uint32_t x, uint32_t y)
    {
        std::shared_ptr<Raster::RasterSurface> target;
        device->GetRasterDevice()->GetRenderTarget(0, target);
        // Reads render target 0 in row-major order, with Width as the row stride.
        return target->Pixels()[size_t(y) * target->Width() + x];
    }

    White white;
    DirectXDevice* device = nullptr;
    std::unique_ptr<Renderer> renderer;
    RefPtr<IResourceTexture> texture;
    bool ok = false;
};

TEST_F(ParticleEffects, DrawHandsEveryParticleToTheRenderer)
{
    SmallScreen screen;
    ASSERT_TRUE(screen.ok);
    EffectImage square;
    square.texture = screen.texture;
    square.placement = Renderer::MakeRectMatrix(-2, -2, 4, 4);
    square.filtering = false;
    images[L"square"] = square;
    // "p" has the 4 by 4 white square as its image; "bare" has none.
    auto fx = Make(Effect(Template("name=\"p\" image=\"square\"", "") + Template("name=\"bare\"", "")));
    ASSERT_NE(fx, nullptr);
    Particle* a = fx->Spawn(*fx->templates[0], nullptr, 0.0f);
    a->x = 10.0f;
    a->y = 10.0f;
    a->red = 0.0f;
    a->opacity = 0.5f;
    Particle* b = fx->Spawn(*fx->templates[0], nullptr, 0.0f);
    b->x = 30.0f;
    b->y = 40.0f;
    fx->Spawn(*fx->templates[1], nullptr, 0.0f); // no image: not drawn

    ASSERT_TRUE(screen.device->BeginFrame());
    screen.renderer->SetInFrame(true);
    Matrix3 parent;
    parent.SetTranslation(4.0f, 2.0f);
    // Draws with a parent translation of (4, 2), full opacity and no extra material flags.
    fx->Draw(parent, 1.0f, 0);
    // Two quads of four vertices each; the imageless particle adds none.
    EXPECT_EQ(screen.renderer->GetQueuedVertexCount(), 8u);
    screen.renderer->Flush();
    // Additive white scaled by the colour onto black.
    EXPECT_EQ(screen.Pixel(14, 12) & 0xFFFFFF, 0x007F7Fu);
    // Particle b at (34, 42) has the default colour, so it is drawn full white.
    EXPECT_EQ(screen.Pixel(34, 42) & 0xFFFFFF, 0xFFFFFFu);
    // (20, 20) lies outside both squares and keeps the black clear colour.
    EXPECT_EQ(screen.Pixel(20, 20) & 0xFFFFFF, 0x000000u);
    screen.renderer->SetInFrame(false);
    screen.device->EndFrame();
}

// Reads a whole file from the sample input directory; if the file cannot be opened, it returns an
// empty string.
std::string readSampleFile(const char* relative)
{
    std::string bytes;
    if (std::FILE* file =
            std::fopen((std::string(PELLWOOD_SOURCE_DIR "/sample/input/") + relative).c_str(), "rb"))
    {
        char buffer[4096];
        // Reads in 4096-byte chunks and stops when fread returns 0, at end of file or on error.
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            bytes.append(buffer, n);
        std::fclose(file);
    }
    return bytes;
}

TEST_F(ParticleEffects, TheSampleSparkleRunsAndEnds)
{
    // Its picture comes from the sample's definitions.
    UserInterface ui;
    // The UI supplies the definition map into which the sample's scene definitions are loaded.
    ASSERT_TRUE(ui.Init());
    const std::string scene = readSampleFile("definitions/scene.xml");
    auto definitions = ParseXmlFileBytes(reinterpret_cast<const uint8_t*>(scene.data()), scene.size(), false);
    ASSERT_NE(definitions, nullptr);
    uint32_t added = 0, appended = 0;
    // Loading scene.xml first lets the spark's image be found when the effect is built.
    ASSERT_TRUE(LoadDefinitionFile(*definitions, *ui.GetDefinitionMap(), added, appended));
    library.SetImageResolver(nullptr);
    const std::string xml = readSampleFile("effects/sparkle.xml");
    ASSERT_FALSE(xml.empty());
    auto fx = Make(xml);
    ASSERT_NE(fx, nullptr);
    ASSERT_EQ(fx->templates.size(), 2u);
    const ParticleTemplate* spark = fx->FindTemplate(L"spark");
    ASSERT_NE(spark, nullptr);
    EXPECT_EQ(spark->images.size(), 1u);
    EXPECT_NE(RObjectCast<RPfxSetColorRGBAction>(spark->FindAction(L"color")), nullptr);
    EXPECT_EQ(spark->phases.size(), 2u); // stronger gravity after the first second
    fx->StartAutoEmit();
    int frames = 0;
    int most = 0;
    // The 600-frame cap ends the loop after ten simulated seconds, so an effect that never ends
    // fails the test instead of hanging.
    while (fx->Step(1.0f / 60.0f) && frames < 600)
    {
        ++frames;
        most = std::max(most, fx->liveCount);
    }
    // Three seconds of emission and the last sparks' 1.5 s.
    EXPECT_GE(frames, 4 * 60);
    EXPECT_LE(frames, 5 * 60);
    // The peak live count shows that many sparks were alive at the same time, not only a few at
    // once.
    EXPECT_GT(most, 50);
}

} // namespace
} // namespace EffectTest
