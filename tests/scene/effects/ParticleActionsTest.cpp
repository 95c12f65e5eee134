// The particle actions: emission clocks and bursts, golden positions of
// seeded effects, each motion, rotation, appearance and image action's table
// of cases, and CopyTo for every action class.
#include "tests/scene/effects/EffectFixture.h"

#include "engine/scene/effects/RPfxAppearanceActions.h"
#include "engine/scene/effects/RPfxEmitterActions.h"
#include "engine/scene/effects/RPfxImageActions.h"
#include "engine/scene/effects/RPfxMotionActions.h"
#include "engine/scene/effects/RPfxRotationActions.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

namespace EffectTest
{
namespace
{

using namespace TarnEngine::Effects;

// One step at 60 frames per second. Tests pass it as the step to Step and as the dt to Apply, and
// the golden flight positions are computed from it, so changing it moves every expected value.
constexpr float Dt = 1.0f / 60.0f;
// Ninety degrees in radians. Angles are written in degrees in the effect text, but the tests
// compare particle rotations in radians, so Angle 90 must come out as this value.
constexpr float QuarterTurn = 90.0f * DegreesToRadians;

// Fixture for running one action by hand. It builds a small effect, spawns particles into it and
// calls the action's Apply directly, without going through Step.
class ParticleActions : public EffectFixture
{
protected:
    // An effect "t" whose only action (from `action`) sits in a phase that
    // starts at 100 s, so only the test runs it; template "c" takes emissions.
    ParticleTemplate& Rig(const std::string& action)
    {
        // Each call replaces rig and so destroys the previous effect. Templates and particles
        // returned by an earlier Rig or New must not be used after the next Rig. Template "c" lets
        // emitter actions have somewhere to put their particles.
        rig = Make(Effect(Template("name=\"t\" lifetime=\"1000\"", Item("event=\"100\"", action)) +
                          Template("name=\"c\" lifetime=\"1000\"", "")));
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only compile in functions that
        // return void, and this one returns a reference.
        EXPECT_NE(rig, nullptr);
        return *rig->templates[0];
    }
    // at(0) throws instead of reading past the end if the template was built without the action.
    RPfxActionBase& ActionOf(ParticleTemplate& t) { return *t.actions.at(0); }
    // The parent becomes the particle's emitter. Emitter-frame actions read it; without one they
    // do nothing.
    Particle& New(ParticleTemplate& t, Particle* parent = nullptr) { return *rig->Spawn(t, parent, 0.0f); }

    // Owns the effect built by Rig or Run, so spawned particles stay valid until the next rebuild
    // or the fixture's end.
    std::unique_ptr<ParticleEffect> rig;
};

// ---- emission

std::string Emitter(const std::string& templateAttributes, const std::string& action)
{
    // The root autoemits and carries the action in an item with no event, which the step runs. The
    // action's ParticleType names "spark". A lifetime of 1000 keeps every particle alive, so
    // emissionFrames can count spawns from liveCount alone.
    return Effect(Template("name=\"root\" autoemit=\"true\" lifetime=\"1000\" " + templateAttributes,
                           Item("", action)) +
                  Template("name=\"spark\" lifetime=\"1000\"", ""));
}

// The extra text is appended inside the action element, for settings such as
// SoftwareRateMultiplier.
std::string Stream(const std::string& rate, const std::string& extra = "")
{
    return E("StreamEmitterAction", E("ParticleType", "spark") + E("Rate", rate) + extra);
}

// MinParticles and MaxParticles are written as integers; the tests show the burst size drawn from
// Min up to but not including Max.
std::string Burst(const std::string& interval, int low, int high)
{
    return E("ExplosionEmitterAction", E("ParticleType", "spark") + E("Interval", interval) +
                                           E("MinParticles", std::to_string(low)) +
                                           E("MaxParticles", std::to_string(high)));
}

// The frames (0 = the start) in which sparks came out, over `frames` steps.
std::vector<int> emissionFrames(ParticleEffect& fx, int frames, float dt = Dt)
{
    // One entry per spark, holding its frame number, so a burst of three in frame 2 appears as 2,
    // 2, 2.
    std::vector<int> at;
    // Autoemission starts here; anything spawned at start is counted as frame 0, before any Step.
    fx.StartAutoEmit();
    // Sparks already counted. The difference from the new count gives this frame's spawns, which
    // relies on no spark dying.
    int before = 0;
    for (int frame = 0; frame <= frames; ++frame)
    {
        // Frame 0 takes no step, so it records only what StartAutoEmit did.
        if (frame > 0)
            fx.Step(dt);
        // The root particle is live too and is subtracted; root plus three sparks gives now = 3.
        const int now = fx.liveCount - 1;
        for (int i = before; i < now; ++i)
            at.push_back(frame);
        before = now;
    }
    return at;
}

// Rate 10 means a period of 0.1 s, six frames at 60 Hz. Over frames 0 to 60 (one second plus the
// start) that gives 10 or 11 emissions. Gaps of 5 to 7 frames allow for the period not falling on
// a frame edge.
TEST_F(ParticleActions, AStreamEmitsAtOnceThenOncePerPeriod)
{
    auto fx = Make(Emitter("", Stream(C(10))));
    ASSERT_NE(fx, nullptr);
    const std::vector<int> at = emissionFrames(*fx, 60);
    ASSERT_GE(at.size(), 10u);
    ASSERT_LE(at.size(), 11u);
    EXPECT_EQ(at[0], 0);
    for (size_t i = 1; i < at.size(); ++i)
    {
        EXPECT_GE(at[i] - at[i - 1], 5) << i;
        EXPECT_LE(at[i] - at[i - 1], 7) << i;
    }
    // A long frame emits every period that fits: at 0, then 0.125 to 1 in one go.
    auto slow = Make(Emitter("", Stream(C(8))));
    // Rate 8 is a period of 0.125 s. The single one-second step covers eight periods and emits
    // eight sparks at once, after the one from the start: nine entries.
    EXPECT_EQ(emissionFrames(*slow, 1, 1.0f), (std::vector<int>{0, 1, 1, 1, 1, 1, 1, 1, 1}));

    // Zero, negative and very small rates emit nothing at all, not even the spark at start.
    for (const char* rate : {"0", "5e-6", "-40"})
    {
        auto none = Make(Emitter("", Stream(C(std::atof(rate)))));
        EXPECT_TRUE(emissionFrames(*none, 120).empty()) << rate;
    }
    // 1e-5 emits the spark at start while 5e-6 emits none, so the cutoff between emitting and not
    // lies between these two rates.
    auto threshold = Make(Emitter("", Stream(C(1e-5))));
    EXPECT_EQ(emissionFrames(*threshold, 10).size(), 1u);
}

// The multiplier only applies with manager.reducedEffects on, and that flag is set after the
// full-rate run is finished. 60 per second over 61 frames gives about 61 sparks. At a quarter
// rate, 15 per second gives the start spark plus about 15.
TEST_F(ParticleActions, ReducedEffectsScaleTheStreamRate)
{
    const std::string action = Stream(C(60), E("SoftwareRateMultiplier", "0.25"));
    auto full = Make(Emitter("", action));
    const size_t fullCount = emissionFrames(*full, 60).size();
    manager.reducedEffects = true;
    auto reduced = Make(Emitter("", action));
    const size_t reducedCount = emissionFrames(*reduced, 60).size();
    EXPECT_NEAR(double(fullCount), 61.0, 1.0);
    EXPECT_NEAR(double(reducedCount), 16.0, 1.0);
}

// An interval of 0.5 with steps of 0.25 bursts at start, then at frames 2 and 4, three sparks
// each.
TEST_F(ParticleActions, BurstsComeEveryInterval)
{
    auto three = Make(Emitter("", Burst(C(0.5), 3, 3)));
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(emissionFrames(*three, 4, 0.25f), (std::vector<int>{0, 0, 0, 2, 2, 2, 4, 4, 4}));

    // An interval of 0 or less bursts once a step.
    for (double interval : {0.0, -1.0})
    {
        auto every = Make(Emitter("", Burst(C(interval), 2, 2)));
        // With two per burst, each frame from 0 to 3 appears twice: a burst at start and then one
        // per step.
        EXPECT_EQ(emissionFrames(*every, 3), (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3})) << interval;
    }

    // Between Min and Max, Max itself excluded.
    auto ranged = Make(Emitter("", Burst(C(0.01), 2, 5)));
    ranged->StartAutoEmit();
    std::set<int> sizes;
    int before = ranged->liveCount;
    for (int i = 0; i < 200; ++i)
    {
        ranged->Step(0.01f);
        sizes.insert(ranged->liveCount - before);
        before = ranged->liveCount;
    }
    EXPECT_EQ(sizes, (std::set<int>{2, 3, 4}));

    // ParticleType names a template that the effect lacks, so the burst spawns nothing and the
    // root stays the only live particle.
    auto nowhere = Make(Effect(
        Template("name=\"root\" autoemit=\"true\"",
                 Item("", E("ExplosionEmitterAction",
                            E("ParticleType", "none") + E("MinParticles", "5") + E("MaxParticles", "5"))))));
    nowhere->StartAutoEmit();
    nowhere->Step(Dt);
    EXPECT_EQ(nowhere->liveCount, 1);
}

// Angle 90 points along +x and 180 along +y (down). Gravity adds to velocity before the position
// moves, which yields the n(n+1)/2 term. At n = 60: x = 20 + 100 = 120, and y = 30 + (1/60) * 1830
// = 60.5.
TEST_F(ParticleActions, GoldenPositionsOfADeterministicFlight)
{
    // Straight right at 100 px/s, pulled down at 60 px/s^2: x = 100 n dt, y = 60 dt^2 n (n + 1) / 2.
    const std::string flight =
        Item("event=\"creation\"", E("SetVelocityAction", E("Angle", C(90)) + E("Magnitude", C(100)))) +
        Item("", E("GravityAction", E("Angle", C(180)) + E("Magnitude", C(60))));
    auto fx = Make(Effect(Template(
        "name=\"p\" autoemit=\"true\" lifetime=\"10\"",
        Item("event=\"creation\"",
             E("MovePositionAction", E("PosX", C(20)) + E("PosY", C(30)) + E("OriginFrame", "effect"))) +
            flight)));
    ASSERT_NE(fx, nullptr);
    fx->StartAutoEmit();
    // The autoemitted particle of the only template, stepped by the loop below.
    Particle* p = fx->GetRootParticle(*fx->templates[0]);
    for (int n = 1; n <= 60; ++n)
    {
        fx->Step(Dt);
        if (n % 15 == 0)
        {
            EXPECT_NEAR(p->x, 20.0f + 100.0f * float(n) * Dt, 1e-3f) << n;
            EXPECT_NEAR(p->y, 30.0f + 60.0f * Dt * Dt * float(n * (n + 1)) / 2.0f, 1e-3f) << n;
        }
    }
}

// The golden values hold only for the random pool's fixed starting state and the present order of
// draws in SetVelocity and RandomMove. Any extra or reordered draw changes every expected
// position.
TEST_F(ParticleActions, GoldenPositionsOfASeededFountain)
{
    // A root at (100, 200) streams sparks with a random direction, speed and
    // offset under gravity; the pool starts at its fixed state.
    const std::string spark =
        Item("event=\"creation\"",
             E("SetVelocityAction", E("Angle", C(0)) + E("AngleRand", C(30)) + E("Magnitude", C(100)) +
                                        E("MagnitudeRand", C(20)))) +
        Item("event=\"creation\"", E("RandomMoveAction", E("Width", C(10)) + E("Height", C(4)) +
                                                             E("GridPoints", E("X", "0") + E("Y", "3")))) +
        Item("", E("GravityAction", E("Angle", C(180)) + E("Magnitude", C(98))));
    auto fx = Make(Effect(
        Template("name=\"emitter\" autoemit=\"true\" lifetime=\"10\"",
                 Item("event=\"creation\"", E("MovePositionAction", E("PosX", C(100)) + E("PosY", C(200)) +
                                                                        E("OriginFrame", "effect"))) +
                     Item("", Stream(C(20)))) +
        Template("name=\"spark\" lifetime=\"10\"", spark)));
    ASSERT_NE(fx, nullptr);
    fx->StartAutoEmit();
    for (int n = 0; n < 30; ++n)
        fx->Step(Dt);
    // Rate 20 is a period of 3 frames: sparks at start and at frames 3, 6, ..., 30, which makes
    // 11. They are compared in the order Live returns them.
    const std::vector<Particle*> sparks = Live(*fx->templates[1]);
    ASSERT_EQ(sparks.size(), 11u); // at 0, then every 3 frames up to the 30th
    struct Golden
    {
        float x, y;
    };
    const Golden golden[] = {
        {72.2951f, 167.3974f},  {88.9231f, 165.4682f},  {94.9541f, 160.5080f}, {97.2650f, 173.5085f},
        {105.2964f, 166.5518f}, {99.5672f, 178.3330f},  {86.3373f, 183.8001f}, {103.5193f, 187.5729f},
        {91.3602f, 186.8872f},  {100.2708f, 192.7269f}, {98.8745f, 196.5643f},
    };
    for (size_t i = 0; i < sparks.size(); ++i)
    {
        EXPECT_NEAR(sparks[i]->x, golden[i].x, 2e-3f) << i;
        EXPECT_NEAR(sparks[i]->y, golden[i].y, 2e-3f) << i;
    }
}

// ---- motion

TEST_F(ParticleActions, MovePositionInEachFrame)
{
    // The owner sits at (40, 10). The screen frame subtracts it, so offset (100, 50) becomes (60,
    // 40). The target frame adds the target (5, 6) to that, giving (65, 46).
    owner.ownerX = 40.0f;
    owner.ownerY = 10.0f;
    // Emitter cases: positiononly gives (200+100, 300+50). Scale doubles the offset to (200, 100).
    // A quarter turn maps (100, 50) to (-50, 100). Self cases add the offset to the particle's own
    // (1, 2), scaled by 3 under positionscale.
    struct Case
    {
        const char* frame;
        const char* factors;
        bool withEmitter;
        float x, y;
    };
    // The offset (100, 50); emitter at (200, 300) scaled 2 and turned a quarter; self at (1, 2) scaled 3.
    const Case cases[] = {
        {"screen", "", true, 60, 40},
        {"", "", true, 60, 40}, // screen is the default
        {"TARGET", "", true, 65, 46},
        {"effect", "", true, 100, 50},
        {"emitter", "positiononly", true, 300, 350},
        {"emitter", "PositionScale", true, 400, 400},
        {"emitter", "positionrotation", true, 150, 400},
        {"emitter", "positionrotationscale", true, 100, 500},
        {"emitter", "", false, 1, 2}, // without an emitter nothing moves
        {"self", "positiononly", false, 101, 52},
        {"self", "positionscale", false, 301, 152},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.frame) + " " + c.factors);
        std::string body = E("PosX", C(100)) + E("PosY", C(50));
        // An empty frame leaves OriginFrame out, to test the default. The same goes for empty
        // factors below.
        if (*c.frame)
            body += E("OriginFrame", c.frame);
        if (*c.factors)
            body += E("OriginFrameFactors", c.factors);
        ParticleTemplate& t = Rig(E("MovePositionAction", body));
        Particle* emitter = nullptr;
        if (c.withEmitter)
        {
            emitter = &New(t);
            emitter->x = 200.0f;
            emitter->y = 300.0f;
            emitter->scaleX = emitter->scaleY = 2.0f;
            emitter->rotation = QuarterTurn;
        }
        Particle& p = New(t, emitter);
        p.x = 1.0f;
        p.y = 2.0f;
        p.scaleX = p.scaleY = 3.0f;
        p.targetX = 5.0f;
        p.targetY = 6.0f;
        // Age 0 with one frame's dt: MovePosition sets the position once; the expected values show
        // the frame mapping and nothing of dt.
        ActionOf(t).Apply(p, 0.0f, Dt);
        EXPECT_NEAR(p.x, c.x, 1e-3f);
        EXPECT_NEAR(p.y, c.y, 1e-3f);
    }
}

// For n > 1 grid points, the spacing is width/(n-1) starting at -width/2, and the last point is
// never drawn. With width 10 and n = 5 the spacing is 2.5, giving -5, -2.5, 0, 2.5. n = 1 or 2
// gives only -5; zero or negative means no grid, just any value in [-5, 5).
TEST_F(ParticleActions, RandomMovesOnTheirGrid)
{
    struct Case
    {
        int grid;
        std::set<float> allowed; // empty: anywhere in [-5, 5)
    };
    const Case cases[] = {
        {0, {}}, {-3, {}}, {1, {-5.0f}}, {2, {-5.0f}}, {3, {-5.0f, 0.0f}}, {5, {-5.0f, -2.5f, 0.0f, 2.5f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.grid);
        const std::string grid =
            E("GridPoints", E("X", std::to_string(c.grid)) + E("Y", std::to_string(c.grid)));
        auto move = ReadAction<RPfxRandomMoveAction>(
            E("RandomMoveAction", E("Width", C(10)) + E("Height", C(20)) + grid));
        auto moveTarget = ReadAction<RPfxRandomMoveTargetAction>(
            E("RandomMoveTargetAction", E("Width", C(10)) + E("Height", C(20)) + grid));
        std::set<float> seen;
        for (int i = 0; i < 300; ++i)
        {
            // A new particle each time, so offsets do not build up across draws.
            Particle p;
            move->Apply(p, 0.0f, Dt);
            moveTarget->Apply(p, 0.0f, Dt);
            seen.insert(p.x);
            if (c.allowed.empty())
            {
                EXPECT_GE(p.x, -5.0f);
                EXPECT_LT(p.x, 5.0f);
                EXPECT_GE(p.targetY, -10.0f);
                EXPECT_LT(p.targetY, 10.0f);
            }
            else
            {
                EXPECT_TRUE(c.allowed.count(p.x)) << p.x;
                EXPECT_TRUE(c.allowed.count(p.targetX)) << p.targetX;
                // Height 20 is twice the width, so halving y maps its grid onto the same allowed
                // set as x.
                EXPECT_TRUE(c.allowed.count(p.y / 2.0f)) << p.y;
            }
        }
        if (!c.allowed.empty())
            EXPECT_EQ(seen, c.allowed); // every grid point but the last comes up
        else
            EXPECT_GT(seen.size(), 250u);
    }
}

// Angle 0 points up (-y), 90 along +x, 180 down. Example: Angle 45 with Magnitude 10 gives 10·sin
// 45° = 7.071 across and -7.071 up.
TEST_F(ParticleActions, VelocityAndGravityByAngleAndMagnitude)
{
    struct Case
    {
        double angle, magnitude;
        float vx, vy;
    };
    const Case cases[] = {
        {0, 100, 0, -100},
        {90, 100, 100, 0},
        {180, 100, 0, 100},
        {-90, 50, -50, 0},
        {45, 10, 7.0710678f, -7.0710678f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.angle);
        const std::string body = E("Angle", C(c.angle)) + E("Magnitude", C(c.magnitude));
        auto velocity = ReadAction<RPfxSetVelocityAction>(E("SetVelocityAction", body));
        auto gravity = ReadAction<RPfxGravityAction>(E("GravityAction", body));
        Particle p;
        // SetVelocity must overwrite this stale vx rather than add to it.
        p.vx = 3.0f;
        velocity->Apply(p, 0.0f, Dt);
        EXPECT_NEAR(p.vx, c.vx, 1e-3f);
        EXPECT_NEAR(p.vy, c.vy, 1e-3f);
        gravity->Apply(p, 0.0f, Dt);
        gravity->Apply(p, 0.0f, Dt);
        // Two gravity applications give twice the vector, so gravity adds to the acceleration
        // instead of setting it.
        EXPECT_NEAR(p.ax, 2 * c.vx, 2e-3f);
        EXPECT_NEAR(p.ay, 2 * c.vy, 2e-3f);
    }
    // Spreads keep the speed and stay within the angle.
    auto spread = ReadAction<RPfxSetVelocityAction>(
        E("SetVelocityAction", E("Angle", C(0)) + E("AngleRand", C(60)) + E("Magnitude", C(100))));
    for (int i = 0; i < 100; ++i)
    {
        Particle p;
        spread->Apply(p, 0.0f, Dt);
        EXPECT_NEAR(VectorLength(p.vx, p.vy), 100.0f, 1e-3f);
        // vy at or below -50 at speed 100 means the direction lies within 60 degrees of straight
        // up, since cos 60° = 0.5.
        EXPECT_LE(p.vy, -50.0f + 1e-3f);
    }
}

// Per the note below, the speed is distance/2, so the velocity is half the vector to the point.
// Screen: the point (100-40, 0-10) = (60, -10), so the velocity is (30, -5). Target adds the
// target (0, 50), giving (60, 40). Emitter adds the emitter's (0, -100).
TEST_F(ParticleActions, PullsTowardsAPoint)
{
    owner.ownerX = 40.0f;
    owner.ownerY = 10.0f;
    struct Case
    {
        const char* frame;
        float vx, vy;
    };
    // Point (100, 0) in the frame; the particle at (0, 0) with target (0, 50); emitter at (0, -100).
    // Speed: RadialMagnitude over the distance (distance / 100) times Magnitude 50,
    // so the velocity is half the way to the point.
    const Case cases[] = {
        {"effect", 50.0f, 0.0f},    // point (100, 0)
        {"screen", 30.0f, -5.0f},   // point (60, -10)
        {"target", 30.0f, 20.0f},   // point (60, 40)
        {"emitter", 50.0f, -50.0f}, // point (100, -100)
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frame);
        const std::string body = E("PosX", C(100)) + E("PosY", C(0)) + E("Magnitude", C(50)) +
                                 E("RadialMagnitude", L(0, 0, 1000, 10)) + E("OriginFrame", c.frame);
        ParticleTemplate& t = Rig(E("SetVelocityTowardAction", body));
        Particle& emitter = New(t);
        emitter.y = -100.0f;
        Particle& p = New(t, &emitter);
        p.x = p.y = 0.0f;
        p.targetY = 50.0f;
        // A stale vx that SetVelocityToward has to replace.
        p.vx = 1.0f;
        ActionOf(t).Apply(p, 0.0f, Dt);
        const float dx = p.vx, dy = p.vy;
        EXPECT_NEAR(dx, c.vx, 2e-3f);
        EXPECT_NEAR(dy, c.vy, 2e-3f);

        // This Rig destroys the effect that holds t, emitter and p; those are not touched below.
        ParticleTemplate& g = Rig(E("PointGravityAction", body));
        Particle& e2 = New(g);
        e2.y = -100.0f;
        Particle& q = New(g, &e2);
        q.x = q.y = 0.0f;
        q.targetY = 50.0f;
        ActionOf(g).Apply(q, 0.0f, Dt);
        EXPECT_NEAR(q.ax, c.vx, 2e-3f);
        EXPECT_NEAR(q.ay, c.vy, 2e-3f);
        // PointGravity sets the acceleration to the same vector that SetVelocityToward gives as
        // velocity, and leaves the velocity at 0.
        EXPECT_EQ(q.vx, 0.0f);
    }
}

TEST_F(ParticleActions, PullsAtThePointAndAutoDestruction)
{
    // RadialMagnitude 1 and Magnitude 5 give speed 5 toward (30, 40) at any distance, which is (3,
    // 4) from the origin.
    const std::string point =
        E("PosX", C(30)) + E("PosY", C(40)) + E("Magnitude", C(5)) + E("RadialMagnitude", C(1));
    const std::string body = point + E("OriginFrame", "effect");
    // At the point: no direction, so the velocity stays; no auto-destruction set, so it lives.
    ParticleTemplate& t = Rig(E("SetVelocityTowardAction", body));
    Particle& at = New(t);
    at.x = 30.0f;
    at.y = 40.0f;
    at.vx = 7.0f;
    // At zero distance there is no direction, so the stale vx of 7 survives.
    ActionOf(t).Apply(at, 0.0f, Dt);
    EXPECT_EQ(at.vx, 7.0f);
    EXPECT_EQ(rig->liveCount, 1);

    // Killed within the distance (here 50, at 50 exactly), spared beyond it.
    ParticleTemplate& k = Rig(E("SetVelocityTowardAction", body + E("AutoDestroyDistance", "50")));
    // near is at the origin, exactly 50 from (30, 40), and is killed. far is 0.001 further out and
    // only gets the velocity (3, 4).
    Particle& near = New(k);
    Particle& far = New(k);
    far.x = -0.001f;
    const uint32_t nearSerial = near.serial;
    ActionOf(k).Apply(near, 0.0f, Dt);
    ActionOf(k).Apply(far, 0.0f, Dt);
    // A killed particle's serial goes up by one, which is how the test tells it was destroyed;
    // liveCount then drops from 2 to 1.
    EXPECT_EQ(near.serial, nearSerial + 1);
    EXPECT_EQ(rig->liveCount, 1);
    EXPECT_NEAR(far.vx, 3.0f, 1e-3f);
    EXPECT_NEAR(far.vy, 4.0f, 1e-3f);

    // The emitter frame without an emitter: nothing happens.
    ParticleTemplate& e = Rig(
        E("SetVelocityTowardAction", point + E("OriginFrame", "emitter") + E("AutoDestroyDistance", "1e9")));
    // No parent, so the emitter frame has nothing to measure from. Even a huge destroy distance
    // neither kills the particle nor sets a velocity.
    Particle& orphan = New(e);
    ActionOf(e).Apply(orphan, 0.0f, Dt);
    EXPECT_EQ(rig->liveCount, 1);
    EXPECT_EQ(orphan.vx, 0.0f);
}

// Time is shared out over the segments of the paths. The corner path has two segments over 2 s, so
// t = 1.5 is halfway down the second segment at (100, 50). At exactly the full time nothing is
// set, and past it the particle sits at the last point. Time 0 or less puts it at the end.
TEST_F(ParticleActions, SplineMovesAlongItsPaths)
{
    struct Case
    {
        const char* spline;
        const char* time;
        bool smooth;
        float t;
        float x, y; // NAN: unchanged from (-1, -1)
    };
    const char* corner = "0,0;100,0;100,100";
    const Case cases[] = {
        {corner, "2", false, 0.0f, 0, 0},
        {corner, "2", false, 0.5f, 50, 0},
        {corner, "2", false, 1.5f, 100, 50},
        {corner, "2", false, 2.0f, NAN, NAN}, // at the end of the last segment
        {corner, "2", false, 2.5f, 100, 100}, // past the time
        {"0,0;10,0|100,100;100,200", "2", false, 0.5f, 5, 0},
        {"0,0;10,0|100,100;100,200", "2", false, 1.5f, 100, 150},
        {"5,5|0,0;10,0", "1", false, 0.5f, 5, 0}, // a path of one point is dropped
        {corner, "3", true, 0.0f, 0, 0},
        {corner, "3", true, 0.5f, 50, -6.25f},
        {corner, "3", true, 1.0f, 100, 0},
        {corner, "3", true, 2.0f, 100, 100}, // the smooth path arrives at 2/3 of its time
        {corner, "3", true, 2.9f, 100, 100},
        {corner, "0", true, 0.0f, 100, 100}, // no time: at the end
        {corner, "-1", false, 0.5f, 100, 100},
        {"7,7", "1", false, 0.5f, NAN, NAN}, // no paths
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.spline) + " t=" + std::to_string(c.t) + (c.smooth ? " smooth" : ""));
        auto action = ReadAction<RPfxSplineMoveAction>(
            E("SplineMoveAction",
              E("Spline", c.spline) + E("Time", c.time) + E("Smooth", c.smooth ? "TRUE" : "false")));
        Particle p;
        // Starting at (-1, -1) makes a case that sets nothing detectable: NAN in the table means
        // this position is kept.
        p.x = p.y = -1.0f;
        action->Apply(p, c.t, Dt);
        EXPECT_NEAR(p.x, std::isnan(c.x) ? -1.0f : c.x, 1e-3f);
        EXPECT_NEAR(p.y, std::isnan(c.y) ? -1.0f : c.y, 1e-3f);
    }
    // With no Smooth element, smoothing is on.
    EXPECT_TRUE(ReadAction<RPfxSplineMoveAction>(E("SplineMoveAction", ""))->params.smooth);
}

// ---- rotation

TEST_F(ParticleActions, RotationsSetSpinAndAlign)
{
    // RelativeRotation adds the angle to the current rotation instead of replacing it; the 1.0 set
    // below is overwritten first.
    auto set = ReadAction<RPfxSetRotationAction>(E("SetRotationAction", E("Angle", C(90))));
    auto relative = ReadAction<RPfxSetRotationAction>(
        E("SetRotationAction", E("Angle", C(90)) + E("RelativeRotation", "True")));
    Particle p;
    p.rotation = 1.0f;
    set->Apply(p, 0.0f, Dt);
    EXPECT_FLOAT_EQ(p.rotation, QuarterTurn);
    relative->Apply(p, 0.0f, Dt);
    EXPECT_FLOAT_EQ(p.rotation, 2.0f * QuarterTurn);

    auto spin = ReadAction<RPfxSpinRotationAction>(E("SpinRotationAction", E("Spin", C(360))));
    p.rotation = 0.0f;
    // A spin of 360 degrees per second for half a second is half a turn.
    spin->Apply(p, 0.0f, 0.5f);
    EXPECT_NEAR(p.rotation, 2.0f * QuarterTurn, 1e-5f);

    // The initial spread is drawn once per record and kept.
    auto jittered = ReadAction<RPfxSpinRotationAction>(E("SpinRotationAction", E("SpinInitRand", "40")));
    Particle a, b;
    jittered->Apply(a, 0.0f, 1.0f);
    const float first = a.rotation;
    jittered->Apply(a, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ(a.rotation, 2.0f * first);
    EXPECT_LE(std::fabs(first), 40.0f * DegreesToRadians);
    jittered->Apply(b, 0.0f, 1.0f);
    EXPECT_NE(b.rotation, first);

    // Rotation 0 faces up (-y), a quarter turn faces +x, and so on clockwise. A zero velocity has
    // no direction and keeps the old 0.25.
    RPfxAlignRotationToVelocityAction align;
    struct Case
    {
        float vx, vy, rotation;
    };
    const Case cases[] = {
        {1, 0, QuarterTurn}, {0, -5, 0}, {-2, 0, 3 * QuarterTurn}, {0, 3, 2 * QuarterTurn}, {0, 0, 0.25f},
    };
    for (const Case& c : cases)
    {
        Particle q;
        q.rotation = 0.25f;
        q.vx = c.vx;
        q.vy = c.vy;
        align.Apply(q, 0.0f, Dt);
        EXPECT_NEAR(q.rotation, c.rotation, 1e-5f) << c.vx << "," << c.vy;
    }
}

// ---- appearance

TEST_F(ParticleActions, ScalesFromCurvesAndSpeed)
{
    Particle p;
    // Scale sets both axes; SetUniformScale below sets them separately.
    ReadAction<RPfxSetScaleAction>(E("SetScaleAction", E("Scale", C(2.5))))->Apply(p, 0.0f, Dt);
    EXPECT_FLOAT_EQ(p.scaleX, 2.5f);
    EXPECT_FLOAT_EQ(p.scaleY, 2.5f);
    ReadAction<RPfxSetUniformScaleAction>(E("SetUniformScaleAction", E("ScaleX", C(2)) + E("ScaleY", C(3))))
        ->Apply(p, 0.0f, Dt);
    EXPECT_FLOAT_EQ(p.scaleX, 2.0f);
    EXPECT_FLOAT_EQ(p.scaleY, 3.0f);

    // A speed of 100 gives an x scale of 2. Inversion words ignore case, and an unknown word acts
    // like never. whenpositive and whennegative look at the sign of that axis's speed, and a zero
    // speed counts as negative.
    struct Case
    {
        const char* inversion;
        float vx;
        float scaleX;
    };
    // Speed 100 (a 60-80-100 triangle) gives 2; "always" mirrors whatever the sign.
    const Case cases[] = {
        {"never", 60, 2},         {"never", -60, 2},       {"whenpositive", 60, -2},
        {"WhenPositive", -60, 2}, {"whennegative", 60, 2}, {"whennegative", -60, -2},
        {"always", 60, -2},       {"ALWAYS", -60, -2},     {"sometimes", 60, 2},
        {"whennegative", 0, -2},
    };
    for (const Case& c : cases)
    {
        auto action = ReadAction<RPfxSetScaleFromVelocityAction>(
            E("SetScaleFromVelocityAction", E("XScaleForSpeed", L(0, 0, 100, 2)) + E("YScaleForSpeed", C(1)) +
                                                E("XInversion", c.inversion) + E("YInversion", c.inversion)));
        Particle q;
        q.vx = c.vx;
        // vx 0 needs vy 100 to keep the speed at 100. Either way vy is positive, so y mirrors only
        // under always and whenpositive.
        q.vy = c.vx == 0 ? 100.0f : 80.0f;
        action->Apply(q, 0.0f, Dt);
        EXPECT_NEAR(q.scaleX, c.scaleX, 1e-4f) << c.inversion << " " << c.vx;
        const std::wstring word = ToLower(Utf8ToWString(c.inversion));
        const bool mirrorY = word == L"always" || word == L"whenpositive"; // the y speed is positive
        EXPECT_FLOAT_EQ(q.scaleY, mirrorY ? -1.0f : 1.0f) << c.inversion;
    }
}

TEST_F(ParticleActions, OpacityAndColourWithRange)
{
    struct Case
    {
        const char* range; // empty: none given (1)
        float value;
    };
    // The value is divided by the range, 128/255 for 255. A missing, zero or negative range
    // divides by nothing, and range 2 halves it to 64.
    const Case cases[] = {{"", 128}, {"255", 128.0f / 255.0f}, {"0", 128}, {"-1", 128}, {"2", 64}};
    for (const Case& c : cases)
    {
        const std::string range = *c.range ? E("Range", c.range) : "";
        Particle p;
        ReadAction<RPfxSetOpacityAction>(E("SetOpacityAction", E("Opacity", C(128)) + range))
            ->Apply(p, 0.0f, Dt);
        EXPECT_FLOAT_EQ(p.opacity, c.value) << c.range;
        ReadAction<RPfxSetColorRGBAction>(
            E("SetColorRGBAction", E("Red", C(128)) + E("Green", C(256)) + E("Blue", C(0)) + range))
            ->Apply(p, 0.0f, Dt);
        EXPECT_FLOAT_EQ(p.red, c.value) << c.range;
        // Green 256 comes out as twice red, so RGB values are not held to 0..1 after dividing.
        EXPECT_FLOAT_EQ(p.green, 2.0f * c.value) << c.range;
        EXPECT_FLOAT_EQ(p.blue, 0.0f) << c.range;
    }
}

TEST_F(ParticleActions, HsvColours)
{
    struct Case
    {
        float hue, saturation, value;
        float red, green, blue;
    };
    // Saturation 0 gives grey at the value. For hue 90, s 0.5 and v 0.8, the minimum channel is
    // 0.8·(1-0.5) = 0.4, and red sits midway between 0.4 and 0.8 at 0.6.
    const Case cases[] = {
        {0, 1, 1, 1, 0, 0},
        {60, 1, 1, 1, 1, 0},
        {120, 1, 1, 0, 1, 0},
        {180, 1, 1, 0, 1, 1},
        {240, 1, 1, 0, 0, 1},
        {300, 1, 1, 1, 0, 1},
        {360, 1, 1, 1, 0, 0},
        {30, 1, 1, 1, 0.5f, 0},
        {200, 0, 0.5f, 0.5f, 0.5f, 0.5f},
        {90, 0.5f, 0.8f, 0.6f, 0.8f, 0.4f},
        {-50, 1, 1, 1, 0, 0},
        {720, 1, 1, 1, 0, 0}, // held in 0..360
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hue);
        auto action = ReadAction<RPfxSetColorHSVAction>(
            E("SetColorHSVAction",
              E("Hue", C(c.hue)) + E("Saturation", C(c.saturation)) + E("Value", C(c.value))));
        Particle p;
        action->Apply(p, 0.0f, Dt);
        EXPECT_NEAR(p.red, c.red, 1e-5f);
        EXPECT_NEAR(p.green, c.green, 1e-5f);
        EXPECT_NEAR(p.blue, c.blue, 1e-5f);
    }
    // Dispersions are held in range, even absurd ones.
    auto wild = ReadAction<RPfxSetColorHSVAction>(
        E("SetColorHSVAction", E("Hue", C(350)) + E("Saturation", C(1)) + E("Value", C(0.9)) +
                                   E("HueDispersion", "1e38") + E("SatDispersion", "3e38") +
                                   E("ValDispersion", "0.5")));
    for (int i = 0; i < 200; ++i)
    {
        Particle p;
        wild->Apply(p, 0.0f, Dt);
        for (float channel : {p.red, p.green, p.blue})
        {
            EXPECT_GE(channel, 0.0f);
            EXPECT_LE(channel, 1.0f);
        }
    }
}

// Hue is an angle: values outside [0, 360) are taken round, not held at an end, and a value that is
// not a number counts as 0.
TEST_F(ParticleActions, HsvConversionTakesTheHueRound)
{
    struct Case
    {
        float hue;
        float red, green, blue;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // -30 wraps to 330: red 1, blue (360-330)/60 = 0.5. 1e9 is exact as a float, and 1e9 -
    // 360·2777777 = 280, which lies in the 240..300 band with red 40/60 and blue 1. NaN and
    // infinities count as 0.
    const Case cases[] = {
        {-30, 1, 0, 0.5f},           {-90, 0.5f, 0, 1},      {-120, 0, 0, 1},   {-360, 1, 0, 0},
        {-720.5f, 1, 0, 1.0f / 120}, {-1e-7f, 1, 0, 0},      {390, 1, 0.5f, 0}, {720, 1, 0, 0},
        {359.5f, 1, 0, 1.0f / 120},  {1e9f, 2.0f / 3, 0, 1}, // 280 degrees past a whole number of turns
        {std::nanf(""), 1, 0, 0},    {inf, 1, 0, 0},         {-inf, 1, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hue);
        // Starting at -1 shows that each channel is written by the call.
        float red = -1, green = -1, blue = -1;
        HsvToRgb(c.hue, 1.0f, 1.0f, red, green, blue);
        EXPECT_NEAR(red, c.red, 1e-4f);
        EXPECT_NEAR(green, c.green, 1e-4f);
        EXPECT_NEAR(blue, c.blue, 1e-4f);
    }
}

// ---- images

TEST_F(ParticleActions, ImageListFramesFollowTheSequence)
{
    // The frame index is floor(age × rate) taken round the sequence. Age 0.3 gives index 3, which
    // wraps to 0 and frame 2; age 0.4 gives index 4, which wraps to 1 and frame 0. Spaces around
    // the commas are allowed.
    ParticleTemplate& t = Rig(E("SetImageListFrameAction", E("FrameSequence", "2, 0,1") + E("Rate", C(10))));
    RPfxActionBase& action = ActionOf(t);
    Particle& p = New(t);
    const std::pair<float, uint32_t> steps[] = {{0.0f, 2},  {0.0f, 2}, {0.05f, 2}, {0.1f, 0},
                                                {0.15f, 0}, {0.2f, 1}, {0.3f, 2},  {0.4f, 0}};
    for (const auto& [age, frame] : steps)
    {
        p.age = age;
        action.Apply(p, age, Dt);
        EXPECT_EQ(p.frame, frame) << age;
    }
    ParticleTemplate& odd = Rig(E("SetImageListFrameAction", E("FrameSequence", "-1") + E("Rate", C(0))));
    Particle& q = New(odd);
    ActionOf(odd).Apply(q, 0.0f, Dt);
    // "-1" is stored as the unsigned wrap of -1.
    EXPECT_EQ(q.frame, 0xFFFFFFFFu); // taken modulo the image count when drawn
    ParticleTemplate& empty = Rig(E("SetImageListFrameAction", E("Rate", C(10))));
    Particle& r = New(empty);
    r.frame = 7;
    ActionOf(empty).Apply(r, 0.0f, Dt);
    // With no sequence, the frame stays as it was.
    EXPECT_EQ(r.frame, 7u);
}

TEST_F(ParticleActions, ImageScatterPicksAcceptedPixels)
{
    owner.hasScatter = true;
    // An 8 by 6 grid of pixels scaled by 2 and 3. Only pixels with x of 6 or 7 and y of 4 or 5 are
    // accepted, so x is 12 or 14 and y is 12 or 15.
    owner.scatter = {8, 6, 2.0f, 3.0f};
    owner.hit = [](int32_t x, int32_t y) { return x >= 6 && y >= 4; };
    ParticleTemplate& t = Rig(E("ImageScatterAction", ""));
    for (int i = 0; i < 50; ++i)
    {
        Particle& p = New(t);
        ActionOf(t).Apply(p, 0.0f, Dt);
        EXPECT_TRUE(p.x == 12.0f || p.x == 14.0f) << p.x;
        EXPECT_TRUE(p.y == 12.0f || p.y == 15.0f) << p.y;
    }
    // With no hit function every test fails. After exactly Tries tests the particle goes to the
    // centre, (8/2·2, 6/2·3) = (8, 9).
    owner.hit = nullptr;
    owner.hitTests = 0;
    Particle& centre = New(t);
    ActionOf(t).Apply(centre, 0.0f, Dt);
    EXPECT_EQ(owner.hitTests, RPfxImageScatterAction::Tries);
    EXPECT_EQ(centre.x, 8.0f);
    EXPECT_EQ(centre.y, 9.0f);

    // Without scatter data the action leaves the position alone.
    owner.hasScatter = false;
    Particle& unmoved = New(t);
    unmoved.x = 3.0f;
    ActionOf(t).Apply(unmoved, 0.0f, Dt);
    EXPECT_EQ(unmoved.x, 3.0f);
}

// ---- CopyTo

struct Snapshot
{
    // The fifteen float state values taken by Run, in a fixed order.
    float values[15];
    uint32_t frame;
    int32_t live;
    size_t emitted;
    bool operator==(const Snapshot& other) const
    {
        // memcmp compares float bit patterns, so the copy must reproduce the values bit for bit.
        // NaN then matches NaN, while 0 and -0 differ.
        return std::memcmp(values, other.values, sizeof values) == 0 && frame == other.frame &&
               live == other.live && emitted == other.emitted;
    }
};

// Runs any action on the same starting state, so that a source and its copy can be compared.
class ActionCopies : public ParticleActions
{
protected:
    // Runs the action once on a particle in a fresh rig, from the pool's start.
    Snapshot Run(RPfxActionBase& action)
    {
        // A fresh rig each time gives the same live counts; the old rig is destroyed.
        rig = Make(Effect(Template("name=\"t\" lifetime=\"1000\"", "") +
                          Template("name=\"c\" lifetime=\"1000\"", "")));
        ParticleTemplate& t = *rig->templates[0];
        // Emitter actions need the owner template to spawn "c" particles.
        action.owner = &t;
        Particle& emitter = New(t);
        // The emitter's position, age, scale and rotation are non-default, so emitter-frame and
        // emitter-time settings change the result.
        emitter.x = 30.0f;
        emitter.y = -20.0f;
        emitter.age = 0.7f;
        emitter.scaleX = 2.0f;
        emitter.rotation = 0.3f;
        Particle& p = New(t, &emitter);
        p.x = 3.0f;
        p.y = 4.0f;
        p.vx = 60.0f;
        p.vy = -80.0f;
        p.age = 0.4f;
        p.targetX = 9.0f;
        p.targetY = 11.0f;
        // Resets the random pool so that the source run and the copy run draw the same numbers.
        FillRandomPool();
        // Two applies at different ages expose time curves and any state kept between calls.
        action.Apply(p, 0.25f, Dt);
        action.Apply(p, 0.5f, Dt);
        return Snapshot{{p.x, p.y, p.vx, p.vy, p.ax, p.ay, p.targetX, p.targetY, p.rotation, p.scaleX,
                         p.scaleY, p.red, p.green, p.blue, p.opacity},
                        p.frame,
                        rig->liveCount,
                        Live(*rig->templates[1]).size()};
    }
};

TEST_F(ActionCopies, EveryActionRoundTripsThroughCopyTo)
{
    // Image names used by SetFamilyImageList, with "two" listed before "one".
    images[L"one"] = EffectImage{};
    images[L"two"] = EffectImage{};
    owner.ownerX = 7.0f;
    owner.hasScatter = true;
    owner.scatter = {20, 10, 1.5f, 0.5f};
    owner.hit = [](int32_t x, int32_t) { return x > 12; };
    const std::string pos = E("PosX", L(0, 5, 1, 50)) + E("PosY", C(-8));
    const std::string pull = pos + E("Magnitude", C(40)) + E("MagnitudeRand", C(6)) +
                             E("RadialMagnitude", "1;hermite;0;2;0,100;0,3;0,1,0.5;100,3,0");
    const std::string vector = E("Angle", C(30)) + E("AngleRand", C(10)) + E("Magnitude", L(0, 10, 1, 90)) +
                               E("MagnitudeRand", C(5));
    const std::string scatter =
        E("Width", C(12)) + E("Height", C(7)) + E("GridPoints", E("X", "4") + E("Y", "0"));
    const std::pair<const char*, std::string> cases[] = {
        {"StreamEmitterAction",
         E("ParticleType", "c") + E("Rate", C(120)) + E("SoftwareRateMultiplier", "0.5")},
        {"ExplosionEmitterAction",
         E("ParticleType", "c") + E("Interval", C(0.2)) + E("MinParticles", "2") + E("MaxParticles", "6")},
        {"MovePositionAction",
         pos + E("OriginFrame", "emitter") + E("OriginFrameFactors", "positionrotationscale")},
        {"RandomMoveAction", scatter},
        {"RandomMoveTargetAction", scatter},
        {"SetVelocityAction", vector},
        {"GravityAction", vector + E("TimeSource", "Emitter")},
        {"SetVelocityTowardAction", pull + E("OriginFrame", "target") + E("AutoDestroyDistance", "2")},
        {"PointGravityAction", pull + E("OriginFrame", "emitter")},
        {"SetRotationAction", E("Angle", C(33)) + E("AngleRand", C(4)) + E("RelativeRotation", "true")},
        {"SpinRotationAction", E("Spin", L(0, 90, 1, 180)) + E("SpinRand", C(3)) + E("SpinInitRand", "20")},
        {"AlignRotationToVelocityAction", ""},
        {"SetScaleAction", E("Scale", "1;hermite;1;2;0,1;1,3;0,1,2;1,3,-1")},
        {"SetUniformScaleAction", E("ScaleX", C(1.5)) + E("ScaleY", L(0, 1, 1, 0.25))},
        {"SetScaleFromVelocityAction", E("XScaleForSpeed", L(0, 0, 200, 4)) + E("YScaleForSpeed", C(0.5)) +
                                           E("XInversion", "whenpositive") + E("YInversion", "always")},
        {"SetOpacityAction", E("Opacity", L(0, 255, 1, 0)) + E("Range", "255")},
        {"SetColorRGBAction",
         E("Red", C(10)) + E("Green", L(0, 0, 1, 20)) + E("Blue", C(5)) + E("Range", "20")},
        {"SetColorHSVAction", E("Hue", L(0, 0, 1, 300)) + E("Saturation", C(0.7)) + E("Value", C(0.9)) +
                                  E("HueDispersion", "10") + E("SatDispersion", "0.1") +
                                  E("ValDispersion", "0.05")},
        {"SetImageListFrameAction", E("FrameSequence", "4,1,3") + E("Rate", C(4))},
        {"SetFamilyImageListAction",
         E("ImageNames", E("ImageName", E("Image", "two")) + E("ImageName", E("Image", "one")))},
        {"ImageScatterAction", ""},
        {"SplineMoveAction",
         E("Spline", "0,0;10,5;20,0|30,30;40,40") + E("Time", "3") + E("Smooth", "false")},
    };
    // Keeps the list at 22 classes, so an entry cannot be dropped unnoticed.
    ASSERT_EQ(std::size(cases), 22u);
    for (const auto& [element, body] : cases)
    {
        SCOPED_TRACE(element);
        const std::wstring className = L"RPfx" + Utf8ToWString(element);
        // The class is looked up by "RPfx" plus the element name and created by name, which also
        // checks it is registered.
        RClass* record = RClass::FindByName(className);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(Utf8ToWString(record->GetName()), className);
        auto make = [&]
        {
            RPfxActionBase* made = RObjectCast<RPfxActionBase>(RClass::CreateObject(className));
            EXPECT_NE(made, nullptr);
            return std::unique_ptr<RPfxActionBase>(made);
        };
        std::unique_ptr<RPfxActionBase> source = make();
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->GetClass(), record);
        ASSERT_TRUE(source->ReadParameters(*ParseElement(E(element, body))));
        source->label = L"label";
        source->index = 4;
        source->startTime = 0.125f;
        source->layer = 3;

        // The source runs first, so anything it caches is there to be (not) copied.
        const Snapshot before = Run(*source);
        std::unique_ptr<RPfxActionBase> middle = make();
        // Copying through a middle object checks that a copy can itself be copied fully.
        source->CopyTo(*middle);
        std::unique_ptr<RPfxActionBase> copy = make();
        middle->CopyTo(*copy);
        EXPECT_EQ(copy->label, L"label");
        EXPECT_EQ(copy->index, 4);
        EXPECT_EQ(copy->startTime, 0.125f);
        EXPECT_EQ(copy->layer, 3);
        EXPECT_EQ(copy->timeSource, source->timeSource);
        EXPECT_EQ(copy->IsLoadTimeAction(), source->IsLoadTimeAction());
        // The load-time action applies to templates instead of particles; it must keep the image
        // order two, one.
        if (source->IsLoadTimeAction())
        {
            ParticleTemplate a(nullptr), b(nullptr);
            source->ApplyAtLoad(a);
            copy->ApplyAtLoad(b);
            ASSERT_EQ(a.images.size(), 2u);
            ASSERT_EQ(b.images.size(), 2u);
            EXPECT_EQ(b.images[0].name, L"two");
            EXPECT_EQ(b.images[1].name, L"one");
            continue;
        }
        const Snapshot after = Run(*copy);
        EXPECT_TRUE(after == before);
        // And the copy does something: it differs from a fresh action of its class.
        std::unique_ptr<RPfxActionBase> fresh = make();
        // These two have no parameters that change their effect, so a fresh one acts just like the
        // copy.
        if (std::string(element) != "AlignRotationToVelocityAction" &&
            std::string(element) != "ImageScatterAction")
        {
            EXPECT_FALSE(Run(*fresh) == before);
        }
    }
}

TEST_F(ActionCopies, CopyingIntoAnotherClassCopiesOnlyTheBase)
{
    auto scale =
        ReadAction<RPfxSetScaleAction>(E("SetScaleAction", E("Scale", C(4)) + E("TimeSource", "emitter")));
    scale->label = L"s";
    RPfxSetOpacityAction opacity;
    // A value CopyTo from another class must leave alone.
    opacity.params.range = 9.0f;
    scale->CopyTo(opacity);
    EXPECT_EQ(opacity.label, L"s");
    EXPECT_EQ(opacity.timeSource, TimeSourceEmitter);
    // Only base fields such as label and timeSource cross between classes; the opacity parameters
    // keep their own values.
    EXPECT_EQ(opacity.params.range, 9.0f);
    EXPECT_TRUE(opacity.params.opacity.keys.empty());
}

} // namespace
} // namespace EffectTest
