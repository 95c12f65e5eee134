// The moving perspective on a display tree of test movies, ticked through the engine's game-time
// timer list on an injected clock: the choice of target and the placement about the pivot, the
// layer windows of a three-layer move, the size fade of one or two layers, pass ends, time scales,
// refused script numbers, layer counts beyond the tables, and a target that goes away. Then the
// page-turn distortion of the book scaler.
#include "game/media/MovingPerspective.h"
#include "engine/core/time/TimeManager.h"
#include "engine/core/time/TimerList.h"
#include "engine/scene/display/geometry/Distortion_Mesh.h"
#include "engine/scene/display/image/Instance_Image.h"
#include "engine/scene/display/movie/Instance_Movie.h"
#include "engine/scene/script/LuaMgr.h"
#include "engine/scene/ui/UserInterface.h"
#include "game/media/BookScaler.h"
#include "platform/system/Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace TarnEngine;

namespace
{

// Fixture that builds a script state, a user interface with its root movie, and a game clock fed
// by a fake counter, so each test decides exactly how much time passes between frames.
class Perspective : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The perspective classes are registered before the script state is initialised, since
        // Create relies on Make('MovingPerspective') being known to scripts.
        RegisterPerspectiveClasses();
        ASSERT_TRUE(lua.Init());
        ui = std::make_unique<UserInterface>(nullptr, nullptr);
        ASSERT_TRUE(ui->Init());
        root = ui->GetRoot();
        ASSERT_NE(root, nullptr);
        // A cap of 100000 ms keeps each Tick here, at most 500 ms, within the frame-delta limit;
        // UpdateFrameBase then takes the counter's present value as the starting point.
        time.SetMaxDeltaMs(100000);
        time.UpdateFrameBase();
    }
    void TearDown() override
    {
        // The script object is dropped and collected while the display tree still exists, and only
        // then is the interface destroyed.
        lua_State* state = lua.GetState();
        lua_pushnil(state);
        lua_setglobal(state, "mp");
        lua_gc(state, LUA_GCCOLLECT, 0);
        ui.reset();
    }

    // A movie under the parent at (x, y).
    Instance_Movie* Movie(Instance_Movie* parent, const std::wstring& name, float x = 0, float y = 0)
    {
        Instance_Base* made = nullptr;
        // With no class given, the made instance is cast to a movie, and it is placed only if that
        // cast succeeds; otherwise null is returned.
        Instance_Movie::CreateInstanceCore(parent, L"", name, true, nullptr, &made);
        auto* movie = RObjectCast<Instance_Movie>(made);
        if (movie)
            movie->SetPosition(x, y);
        return movie;
    }
    // A leaf that is not a movie, covering width x height from (x, y).
    Instance_Base* Leaf(Instance_Movie* parent, const std::wstring& name, float x, float y, float width,
                        float height)
    {
        Instance_Base* made = nullptr;
        // The plain instance class makes a leaf that is not a movie; its extent rectangle gives it
        // the width and height that the size-based fades measure.
        Instance_Movie::CreateInstanceCore(parent, L"", name, true, Instance_Base::StaticClass(), &made);
        if (!made)
            return nullptr;
        made->extentRect = {0, 0, width, height};
        made->useExtentRect = true;
        made->SetPosition(x, y);
        return made;
    }
    // A movie "m" whose layers are n movies, each holding one leaf.
    Instance_Movie* Layered(size_t n, float leafSize = 100.0f)
    {
        // Every layered movie is named "m" at (40, 30), so tests remove it by that name; layer i
        // sits at (10i, 5i), which is why the expected registration points are 512 − 10i and 216 −
        // 5i.
        Instance_Movie* movie = Movie(root, L"m", 40, 30);
        for (size_t i = 0; i < n; ++i)
        {
            Instance_Movie* layer = Movie(movie, L"layer" + std::to_wstring(i), float(10 * i), float(5 * i));
            Leaf(layer, L"leaf", 0, 0, leafSize, leafSize);
        }
        return movie;
    }

    // A made object of the script class, held by the script global "mp".
    MovingPerspective* Create()
    {
        lua_State* state = lua.GetState();
        // Null when the script fails; otherwise the object is read back from the global, which
        // keeps it referenced until TearDown or a script clears it.
        if (!lua.DoString(std::string("mp = Make('MovingPerspective')()")))
            return nullptr;
        lua_getglobal(state, "mp");
        auto* made = LuaGetObjectArg<MovingPerspective>(state, -1);
        lua_pop(state, 1);
        return made;
    }
    void SetGlobal(const char* name, Instance_Base* instance)
    {
        lua_State* state = lua.GetState();
        // An instance gets its script table on first use, so it can be handed to scripts as a
        // global.
        if (!instance->HasTable())
            instance->CreateLuaTable();
        instance->PushTable();
        lua_setglobal(state, name);
    }
    std::string Global(const char* name)
    {
        lua_State* state = lua.GetState();
        // Lua's tostring turns the global into text, so numbers and nil compare as strings such as
        // "-4" or "nil".
        lua_getglobal(state, "tostring");
        lua_getglobal(state, name);
        lua_call(state, 1, 1);
        std::string text = lua_tostring(state, -1);
        lua_pop(state, 1);
        return text;
    }

    // One engine frame of that many milliseconds of game time: the clock, then its timer list.
    void Tick(int64_t ms)
    {
        // The order matters: the counter moves, the frame base and clock 1 take the new time, and
        // only then does the timer list on clock 1 run, so a 250 ms tick shows up as 0.25 s of
        // move time.
        counter.AdvanceMilliseconds(ms);
        time.UpdateFrameBase();
        time.UpdateClock(1);
        time.StepTimerList(timers, 1);
    }

    LuaMgr lua;
    Platform::FakeCounter counter{1000};
    TimeManager time{counter};
    TimerLists timers;
    std::unique_ptr<UserInterface> ui;
    Instance_Movie* root = nullptr;
};

TEST_F(Perspective, TheTargetAndItsPlacementDependOnTheFirstChild)
{
    MovingPerspective* mp = Create();
    ASSERT_NE(mp, nullptr);

    // A first child that is not a movie: the movie is moved as a whole about the pivot.
    Instance_Movie* single = Movie(root, L"single", 100, 50);
    Leaf(single, L"picture", 0, 0, 300, 200);
    mp->SetMovie(single);
    EXPECT_EQ(InstanceOf(mp->GetTarget()), single);
    EXPECT_EQ(single->regX, 412.0f);
    EXPECT_EQ(single->regY, 166.0f);
    EXPECT_EQ(single->GetX(), 512.0f);
    EXPECT_EQ(single->GetY(), 216.0f);
    EXPECT_EQ(mp->GetTime(), 0.0f);
    // It keeps its place on screen.
    float x = 0, y = 0;
    single->children[0]->LocalToGlobal(x, y);
    EXPECT_FLOAT_EQ(x, 100.0f);
    EXPECT_FLOAT_EQ(y, 50.0f);
    // The 300 x 200 picture is expected to stay visible at full opacity after Apply(1.0).
    mp->Apply(1.0f);
    EXPECT_TRUE(single->children[0]->visible) << "a big picture does not fade";
    EXPECT_EQ(single->children[0]->opacity, 1.0f);

    // A first child with exactly one child: the movie itself holds the layers.
    Instance_Movie* movie = Layered(3);
    mp->SetMovie(movie);
    EXPECT_EQ(InstanceOf(mp->GetTarget()), movie);
    EXPECT_EQ(movie->regX, 512.0f);
    EXPECT_EQ(movie->regY, 216.0f);
    EXPECT_EQ(movie->GetX(), 512.0f);
    const float scales[] = {1.0f, 0.23f, 0.115f};
    for (size_t i = 0; i < 3; ++i)
    {
        Instance_Base* layer = movie->children[i];
        EXPECT_EQ(layer->regX, 512.0f - float(10 * i)) << i;
        EXPECT_EQ(layer->regY, 216.0f - float(5 * i)) << i;
        EXPECT_EQ(layer->GetX(), 512.0f) << i;
        EXPECT_EQ(layer->GetScaleX(), scales[i]) << i;
        EXPECT_EQ(layer->GetScaleY(), scales[i]) << i;
    }

    // A first child with several children becomes the target; its children are the layers.
    Instance_Movie* outer = Movie(root, L"outer", 5, 5);
    Instance_Movie* inner = Movie(outer, L"inner", 7, 9);
    Movie(inner, L"far", 1, 2);
    Movie(inner, L"near", 3, 4);
    mp->SetMovie(outer);
    EXPECT_EQ(InstanceOf(mp->GetTarget()), inner);
    EXPECT_EQ(inner->GetX(), 512.0f);
    EXPECT_EQ(inner->children[1]->regX, 509.0f);
    EXPECT_EQ(inner->children[1]->GetScaleX(), 0.23f);
    EXPECT_EQ(outer->GetX(), 5.0f) << "the outer movie stays as it was";
}

TEST_F(Perspective, ThreeLayersFadeThroughTheirWindows)
{
    MovingPerspective* mp = Create();
    Instance_Movie* movie = Layered(3);
    mp->SetMovie(movie);
    // -1 marks a layer expected to be hidden; any other value is its expected opacity within 1e-4.
    const float hidden = -1.0f;
    const struct
    {
        float t;
        float opacity[3]; // -1: hidden
    } cases[] = {
        {-2.5f, {hidden, hidden, hidden}}, {-1.5f, {0.5f, hidden, hidden}},
        {0.0f, {1.0f, 0.404911f, hidden}}, {1.8f, {0.669676f, 1.0f, 0.476555f}},
        {2.5f, {hidden, 0.662823f, 1.0f}}, {6.0f, {hidden, hidden, 1.0f}},
        {6.5f, {hidden, hidden, 0.5f}},    {7.1f, {hidden, hidden, hidden}},
    };
    for (const auto& c : cases)
    {
        mp->SetTime(c.t);
        EXPECT_EQ(mp->GetTime(), c.t);
        // The whole movie scales by e raised to the move time; at 1.8 that is about 6.05.
        EXPECT_FLOAT_EQ(movie->GetScaleX(), float(std::exp(double(c.t)))) << c.t;
        EXPECT_FLOAT_EQ(movie->GetScaleY(), float(std::exp(double(c.t)))) << c.t;
        for (size_t i = 0; i < 3; ++i)
        {
            const Instance_Base* layer = movie->children[i];
            if (c.opacity[i] == hidden)
            {
                EXPECT_FALSE(layer->visible) << "t " << c.t << " layer " << i;
                continue;
            }
            EXPECT_TRUE(layer->visible) << "t " << c.t << " layer " << i;
            EXPECT_NEAR(layer->opacity, c.opacity[i], 1e-4f) << "t " << c.t << " layer " << i;
        }
    }
}

TEST_F(Perspective, OneOrTwoLayersAppearBySize)
{
    for (size_t n : {size_t(1), size_t(2)})
    {
        MovingPerspective* mp = Create();
        // A picture size of 5 makes the on-screen size e^t x 5, so each case sets t = ln(size /
        // 5); size 15 gives t = ln 3 ≈ 1.099.
        Instance_Movie* movie = Layered(n, 5.0f); // the first layer's picture is 5 x 5
        mp->SetMovie(movie);
        Instance_Base* first = movie->children[0];
        // The first layer is hidden up to 10 on screen; between 10 and 20 the expected opacity
        // reads as (size − 10) / 10, so 15 gives 0.5 and 19 gives 0.9.
        const struct
        {
            float size; // on screen, e^t x 5
            bool visible;
            float opacity;
        } cases[] = {{5.0f, false, 1.0f},
                     {10.0f, false, 1.0f},
                     {15.0f, true, 0.5f},
                     {19.0f, true, 0.9f},
                     {25.0f, true, 0.9f} /* not changed past 20 */};
        for (const auto& c : cases)
        {
            mp->SetTime(std::log(c.size / 5.0f));
            EXPECT_EQ(first->visible, c.visible) << n << " layers, size " << c.size;
            EXPECT_NEAR(first->opacity, c.opacity, 1e-3f) << n << " layers, size " << c.size;
        }
        if (n == 2)
        {
            // The second layer grows opaque as it reaches its natural size.
            mp->SetTime(0.0f);
            // At time 0 the second layer's opacity equals its scale of 0.23; by time 2 it is fully
            // opaque.
            EXPECT_FLOAT_EQ(movie->children[1]->opacity, 0.23f);
            mp->SetTime(2.0f);
            EXPECT_EQ(movie->children[1]->opacity, 1.0f);
        }
        // The movie is removed by name and deleted so the next pass can build a fresh "m".
        root->RemoveChild(L"m");
        root->DeletePending();
    }
}

TEST_F(Perspective, TicksRunOnGameTimeAndAPassEndsPastSixSeconds)
{
    MovingPerspective* mp = Create();
    Instance_Movie* movie = Layered(3);
    // The handler counts pass ends in a script global that Global reads back.
    ASSERT_TRUE(lua.DoString(std::string("ends = 0 function mp:OnMoveEnd() ends = ends + 1 end")));
    mp->SetMovie(movie);
    // SetMovie registers timer 0, and the ticks below advance the move through it.
    ASSERT_TRUE(mp->HasTimer(0));

    Tick(250);
    EXPECT_EQ(mp->GetTime(), 0.25f);
    EXPECT_FLOAT_EQ(movie->GetScaleX(), std::exp(0.25f));

    mp->SetTime(5.5f);
    // 5.5 + 0.5 lands exactly on 6.0, which still counts as inside the pass.
    Tick(500);
    EXPECT_EQ(mp->GetTime(), 6.0f);
    EXPECT_FLOAT_EQ(movie->GetScaleX(), float(std::exp(6.0))) << "at 6.0 exactly the tick applies";
    EXPECT_EQ(Global("ends"), "0");

    // One more millisecond passes 6.0: the time resets to 0, OnMoveEnd runs once, and the scale
    // stays at e^6.
    Tick(1);
    EXPECT_EQ(mp->GetTime(), 0.0f);
    EXPECT_EQ(Global("ends"), "1");
    EXPECT_FLOAT_EQ(movie->GetScaleX(), float(std::exp(6.0))) << "the tick that ends a pass applies nothing";
    Tick(100);
    EXPECT_FLOAT_EQ(mp->GetTime(), 0.1f) << "the next pass starts from 0";

    // The game clock's pause holds the move.
    time.SetPaused(1, true);
    Tick(100);
    EXPECT_FLOAT_EQ(mp->GetTime(), 0.1f);
    time.SetPaused(1, false);

    // A scale of 0 freezes it; a negative one runs it backwards, never ending a pass.
    ASSERT_TRUE(lua.DoString(std::string("mp:SetTimeScale(0)")));
    Tick(300);
    EXPECT_FLOAT_EQ(mp->GetTime(), 0.1f);
    ASSERT_TRUE(lua.DoString(std::string("mp:SetTimeScale(-2)")));
    // 100 ticks of 100 ms at scale −2 move the time by −20, from 0.1 to −19.9.
    for (int i = 0; i < 100; ++i)
        Tick(100);
    EXPECT_NEAR(mp->GetTime(), -19.9f, 1e-3f);
    EXPECT_EQ(Global("ends"), "1");
}

TEST_F(Perspective, ScriptMethodsStoreTimesAndRefuseWhatIsNoNumber)
{
    MovingPerspective* mp = Create();
    ASSERT_NE(mp, nullptr);
    // A new object starts at time −4; with no movie, SetTime only stores the value and no timer is
    // registered.
    ASSERT_TRUE(lua.DoString(std::string("t0 = mp:GetTime() mp:SetTime(2.5) t1 = mp:GetTime()")));
    EXPECT_EQ(Global("t0"), "-4");
    EXPECT_EQ(Global("t1"), "2.5") << "before SetMovie the time is only stored";
    EXPECT_FALSE(mp->HasTimer(0));

    Instance_Movie* movie = Layered(3);
    SetGlobal("movie", movie);
    // A leaf that is not a movie, which SetMovie must refuse.
    Instance_Base* leaf = Leaf(root, L"plain", 0, 0, 5, 5);
    SetGlobal("leaf", leaf);
    // NaN, infinities, missing or wrong-typed arguments, a leaf or a number as the movie, and a
    // self that is not the object are each expected to leave time, scale and target unchanged.
    const char* refused[] = {
        "mp:SetTime(0/0)",   "mp:SetTime(1/0)",      "mp:SetTime(-1/0)",     "mp:SetTime()",
        "mp:SetTime('1')",   "mp:SetTimeScale(0/0)", "mp:SetTimeScale(1/0)", "mp:SetTimeScale()",
        "mp:SetMovie()",     "mp:SetMovie(leaf)",    "mp:SetMovie(5)",       "mp.SetMovie(movie, movie)",
        "mp.SetTime({}, 1)",
    };
    for (const char* call : refused)
    {
        // DoString returning true shows the refusal raises no script error.
        EXPECT_TRUE(lua.DoString(std::string(call))) << call;
        EXPECT_EQ(mp->GetTime(), 2.5f) << call;
        EXPECT_EQ(mp->GetTimeScale(), 1.0f) << call;
        EXPECT_FALSE(mp->GetTarget().IsValid()) << call;
    }
    // The accepted SetMovie and SetTime(1) leave the movie's scale at e^1.
    ASSERT_TRUE(lua.DoString(std::string("mp:SetMovie(movie) mp:SetTime(1) mp:SetTimeScale(3)")));
    EXPECT_EQ(InstanceOf(mp->GetTarget()), movie);
    EXPECT_EQ(mp->GetTimeScale(), 3.0f);
    EXPECT_FLOAT_EQ(movie->GetScaleX(), std::exp(1.0f));
    // No number in the tree ever becomes non-finite.
    ASSERT_TRUE(lua.DoString(std::string("mp:SetTime(0/0)")));
    EXPECT_TRUE(std::isfinite(movie->GetScaleX()));
}

TEST_F(Perspective, LayerCountsBeyondTheTablesAndNoneRunClean)
{
    // Zero, one, four and five layers fall outside the three-layer tables and must still run
    // through every time and eighty ticks.
    for (size_t n : {size_t(0), size_t(1), size_t(4), size_t(5)})
    {
        MovingPerspective* mp = Create();
        Instance_Movie* movie = Layered(n);
        if (n == 0)
            Movie(movie, L"empty"); // a first child movie with no children: the movie holds the layers
        mp->SetMovie(movie);
        // Times from −3 to 8 in quarter steps pass both ends of every window, and the 80 ticks add
        // 8 s of timer-driven time.
        for (float t = -3.0f; t <= 8.0f; t += 0.25f)
            mp->SetTime(t);
        for (int i = 0; i < 80; ++i)
            Tick(100);
        if (n >= 4)
        {
            // Layers past the third start at their natural size; the third holds until 6.0.
            EXPECT_EQ(movie->children[3]->GetScaleX(), 1.0f) << n;
            // At 5.0 the third and fourth layers are fully opaque; at 6.5 the third is half faded;
            // at −3.0 the fourth's opacity is expected to be e^−3 ≈ 0.0498.
            mp->SetTime(5.0f);
            EXPECT_TRUE(movie->children[2]->visible) << n;
            EXPECT_EQ(movie->children[2]->opacity, 1.0f) << n;
            EXPECT_EQ(movie->children[3]->opacity, 1.0f) << n;
            mp->SetTime(6.5f);
            EXPECT_NEAR(movie->children[2]->opacity, 0.5f, 1e-5f) << n;
            mp->SetTime(-3.0f);
            EXPECT_NEAR(movie->children[3]->opacity, std::exp(-3.0f), 1e-6f) << n;
        }
        root->RemoveChild(L"m");
        root->DeletePending();
    }

    // A movie with no children at all is moved as a whole.
    MovingPerspective* mp = Create();
    // A movie with no children is expected to be the target itself, moved as a whole.
    Instance_Movie* bare = Movie(root, L"bare", 10, 10);
    mp->SetMovie(bare);
    EXPECT_EQ(InstanceOf(mp->GetTarget()), bare);
    mp->SetTime(1.0f);
    EXPECT_FLOAT_EQ(bare->GetScaleX(), std::exp(1.0f));
}

TEST_F(Perspective, ATargetThatGoesAwayEndsTheTimerAtTheNextTick)
{
    MovingPerspective* mp = Create();
    mp->SetMovie(Layered(3));
    // The first tick advances the time to 0.1 and keeps timer 0.
    Tick(100);
    ASSERT_TRUE(mp->HasTimer(0));
    root->RemoveChild(L"m");
    root->DeletePending();
    // Deleting the target does not remove the timer at once; the next tick finds the target gone,
    // drops timer 0 and leaves the time at 0.1.
    EXPECT_TRUE(mp->HasTimer(0));
    Tick(100);
    EXPECT_FALSE(mp->HasTimer(0));
    EXPECT_FLOAT_EQ(mp->GetTime(), 0.1f) << "that tick moves nothing";
    // Without a target, SetTime from script still stores the value.
    ASSERT_TRUE(lua.DoString(std::string("mp:SetTime(3)")));
    EXPECT_EQ(mp->GetTime(), 3.0f);
}

TEST_F(Perspective, AReleasedObjectStopsTicking)
{
    Create();
    Instance_Movie* movie = Layered(3);
    SetGlobal("movie", movie);
    // Clearing the only script reference and collecting garbage releases the object, so the later
    // tick must not touch the movie.
    ASSERT_TRUE(lua.DoString(std::string("mp:SetMovie(movie) mp = nil collectgarbage()")));
    // A scale of 2 is not the e^t that a tick near t = 0.1 would give, so an unchanged 2 shows
    // that no tick moved the movie.
    movie->SetScale(2.0f, 2.0f);
    Tick(100);
    EXPECT_EQ(movie->GetScaleX(), 2.0f) << "nothing is left to move it";
}

// ---- Book scaler.

class Book : public Perspective
{
protected:
    // An image named "page" under the root, with texture coordinates covering the whole texture, 0
    // to 1 on both axes.
    Instance_Image* Image()
    {
        Instance_Base* made = nullptr;
        Instance_Movie::CreateInstanceCore(root, L"", L"page", true, Instance_Image::StaticClass(), &made);
        auto* image = RObjectCast<Instance_Image>(made);
        if (image)
        {
            const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
            std::copy(std::begin(whole), std::end(whole), image->uvRect);
        }
        return image;
    }
};

TEST_F(Book, TheRightColumnFollowsTheHorizontalScale)
{
    Instance_Image* image = Image();
    ASSERT_NE(image, nullptr);
    SetGlobal("page", image);
    // SetBookScaler is expected to give the image a 2 x 2 distortion mesh with a handler that
    // UpdateHandler runs.
    ASSERT_TRUE(lua.DoString(std::string("SetBookScaler(page)")));
    Distortion_Mesh* mesh = image->GetDistortionMesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetColumns(), 2u);
    ASSERT_EQ(mesh->GetRows(), 2u);
    ASSERT_NE(mesh->GetHandler(), nullptr);

    // The vertices as first built are kept to compare against after the handler runs.
    std::vector<Distortion_Mesh::Vertex> rest;
    for (uint32_t r = 0; r < 2; ++r)
        for (uint32_t c = 0; c < 2; ++c)
            rest.push_back(mesh->GetVertex(r, c));
    mesh->UpdateHandler();
    for (uint32_t r = 0; r < 2; ++r)
        for (uint32_t c = 0; c < 2; ++c)
        {
            const Distortion_Mesh::Vertex& v = mesh->GetVertex(r, c);
            const Distortion_Mesh::Vertex& was = rest[r * 2 + c];
            EXPECT_EQ(v.x, was.x);
            EXPECT_EQ(v.y, was.y);
            EXPECT_EQ(v.u, was.u) << "a scale of 1 leaves the mesh as it was";
            EXPECT_EQ(v.v, was.v);
        }

    // At horizontal scale 0.5 the right column's u becomes 0.5 while v stays at its row, 0 or 1;
    // the left column and all positions keep their values.
    image->SetScaleX(0.5f);
    mesh->UpdateHandler();
    for (uint32_t r = 0; r < 2; ++r)
    {
        EXPECT_FLOAT_EQ(mesh->GetVertex(r, 1).u, 0.5f) << r;
        EXPECT_FLOAT_EQ(mesh->GetVertex(r, 1).v, float(r)) << r;
        EXPECT_EQ(mesh->GetVertex(r, 0).u, 0.0f) << "the left column stays";
        EXPECT_EQ(mesh->GetVertex(r, 1).x, rest[r * 2 + 1].x) << "positions stay";
    }
}

TEST_F(Book, SetBookScalerWantsALiveImage)
{
    Instance_Movie* movie = Movie(root, L"notimage");
    SetGlobal("movie", movie);
    // Missing, number, table and movie arguments are each refused without a script error.
    const char* calls[] = {"SetBookScaler()", "SetBookScaler(5)", "SetBookScaler({})",
                           "SetBookScaler(movie)"};
    for (const char* call : calls)
    {
        EXPECT_TRUE(lua.DoString(std::string(call))) << call;
    }
    Instance_Image* image = Image();
    SetGlobal("page", image);
    // The image is deleted while its script global still refers to it.
    root->RemoveChild(L"page");
    root->DeletePending();
    EXPECT_TRUE(lua.DoString(std::string("SetBookScaler(page)"))) << "a stale image is refused";
}

} // namespace
