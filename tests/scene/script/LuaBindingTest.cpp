// The Lua object binding against a real script state: lifetimes of strong
// and weak objects, class tables and script classes, "_CallMethod", the
// argument readers, global paths and the faults the binding refuses.
#include "engine/scene/script/LuaBinding.h"
#include "engine/core/base/RefPtr.h"
#include "engine/scene/script/LuaMgr.h"
#include "engine/scene/script/ScriptRegistry.h"
#include "tests/scene/script/TestBoundClasses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace TarnEngine;

// Fixture giving each test its own LuaMgr state; L is a raw copy of that state's pointer, so a
// test that closes or replaces the manager must also clear or refresh L.
class Binding : public ::testing::Test
{
protected:
    // Order matters: the class records are requested before the manager exists. If Init fails, the
    // ASSERT leaves SetUp early with L still null, and TearDown then skips its stack check.
    void SetUp() override
    {
        // Records requested before the manager starts get their class tables.
        TestThing::StaticClass();
        WeakThing::StaticClass();
        lua = std::make_unique<LuaMgr>();
        ASSERT_TRUE(lua->Init());
        L = lua->GetState();
    }
    void TearDown() override
    {
        // L is null when Init failed or when a test closed the state itself, and there is then no
        // stack to inspect.
        if (L)
        {
            EXPECT_EQ(lua_gettop(L), 0) << "the stack is left unbalanced";
        }
    }

    // Compiles and runs a chunk, discarding its results. A compile error is turned into a test
    // failure, and its message is popped so the stack stays balanced. A runtime error shows only
    // as a false return from LuaPCall.
    bool Run(const char* code)
    {
        if (luaL_loadstring(L, code) != 0)
        {
            ADD_FAILURE() << lua_tostring(L, -1);
            lua_pop(L, 1);
            return false;
        }
        return LuaPCall(L, 0, 0);
    }
    // tostring() of a Lua expression.
    std::string Eval(const std::string& expression)
    {
        // Wrapping the expression in tostring lets nil, booleans and numbers all come back as
        // text. For example, Eval("select('#', f())") gives "0" when f returns nothing. The result
        // is "<error>" when the code fails to compile or run.
        const std::string code = "return tostring(" + expression + ")";
        if (luaL_loadstring(L, code.c_str()) != 0 || !LuaPCall(L, 0, 1))
            return "<error>";
        // The text is copied into a std::string before the pop, because the pointer lua_tostring
        // returns is only valid while the value is on the stack.
        std::string value = lua_tostring(L, -1);
        lua_pop(L, 1);
        return value;
    }
    // Stores the object's table as a global.
    void SetGlobalTable(const ILuaObject& object, const char* name)
    {
        // PushTable fails when the object has no table in this state. This ASSERT leaves only the
        // helper, not the calling test.
        ASSERT_TRUE(object.PushTable());
        lua_setglobal(L, name);
    }

    // Owns the state; resetting it closes the state and every table made in it.
    std::unique_ptr<LuaMgr> lua;
    lua_State* L = nullptr;
};

TEST_F(Binding, StrongObjectDeletedByTheEngineLeavesADeadTable)
{
    // A TestThing made with new is owned by the engine side: its table is only a view onto it, and
    // only delete ends it.
    auto* thing = new TestThing;
    thing->x = 4.5f;
    ASSERT_TRUE(thing->CreateLuaTable());
    EXPECT_FALSE(thing->CreateLuaTable()) << "one table per object";
    SetGlobalTable(*thing, "obj");
    // The counter makes it possible to show later that the disconnect handler ran on delete, and
    // did not run again on _Release or on a collection.
    ASSERT_TRUE(Run("disconnects = 0; function obj:OnTableDisconnect() disconnects = disconnects + 1 end"));
    EXPECT_EQ(Eval("obj:GetX()"), "4.5");
    EXPECT_EQ(Eval("obj:_IsValid()"), "true");
    EXPECT_EQ(Eval("obj:_Release()"), "false") << "strong objects are not Lua's to release";
    EXPECT_EQ(Eval("obj.__type"), "TestThing");

    // Collections do not touch a registry-held table.
    lua_gc(L, LUA_GCCOLLECT, 0);
    // The object is still counted, so the collection ended neither the object nor its table while
    // the global obj referred to it.
    EXPECT_EQ(TestThing::alive, 1);
    EXPECT_EQ(Eval("obj:GetX()"), "4.5");

    // Deleting the object runs the handler at once, so disconnects already reads 1 on the next
    // line.
    delete thing;
    EXPECT_EQ(Eval("disconnects"), "1");
    EXPECT_EQ(Eval("obj:_IsValid()"), "false");
    // Counting results with select('#') tells "returned nothing" apart from "returned nil", which
    // tostring alone would not.
    EXPECT_EQ(Eval("select('#', obj:GetX())"), "0") << "methods of a dead object return nothing";
    // A setter on a dead object is quietly ignored; the chunk must not raise, or Run would fail.
    ASSERT_TRUE(Run("obj:SetX(3)"));
    // Once the object is gone, _Release answers true for a table it refused while the object
    // lived.
    EXPECT_EQ(Eval("obj:_Release()"), "true");
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(Eval("disconnects"), "1") << "the disconnect event runs once";
}

TEST_F(Binding, WeakObjectGoesWithItsTableUnlessTheEngineHoldsIt)
{
    // Make returns a constructor, which the trailing () calls; a WeakThing made this way lives
    // only as long as its table.
    ASSERT_TRUE(Run("a = Make('WeakThing')(); a:SetX(2); disconnects = 0;"
                    "function a:OnTableDisconnect() disconnects = disconnects + 1 end"));
    EXPECT_EQ(WeakThing::alive, 1);
    EXPECT_EQ(Eval("a:GetX()"), "2");
    // With the only script reference dropped, a full collection ends both the table and the
    // object.
    ASSERT_TRUE(Run("a = nil"));
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(WeakThing::alive, 0);

    // An engine count keeps the object; only its table goes.
    ASSERT_TRUE(Run("b = Make('WeakThing')()"));
    // The pointer is popped before the ASSERT, so a failed assertion still leaves the stack
    // balanced for TearDown.
    lua_getglobal(L, "b");
    WeakThing* raw = LuaGetObjectArg<WeakThing>(L, -1);
    lua_pop(L, 1);
    ASSERT_NE(raw, nullptr);
    // The RefPtr adds an engine count. That count is what keeps the object alive across the next
    // collection.
    RefPtr<WeakThing> held(raw);
    ASSERT_TRUE(Run("b = nil"));
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(WeakThing::alive, 1);
    // The object survived the collection, but its table did not.
    EXPECT_FALSE(held->HasTable());
    // The engine can give it a new table, and "_Release" then leaves it to the engine's count.
    ASSERT_TRUE(held->CreateLuaTable());
    SetGlobalTable(*held, "c");
    EXPECT_EQ(Eval("c:_Release()"), "false");
    EXPECT_EQ(WeakThing::alive, 1);
    // Dropping the last engine count ends the object at once, which leaves table c without an
    // object.
    held.Release();
    EXPECT_EQ(WeakThing::alive, 0);
    EXPECT_EQ(Eval("c:_IsValid()"), "false");
    EXPECT_EQ(Eval("c:_Release()"), "true");
}

TEST_F(Binding, ReleaseDeletesAnUncountedWeakObjectAtOnce)
{
    ASSERT_TRUE(Run("w = Make('WeakThing')()"));
    EXPECT_EQ(WeakThing::alive, 1);
    // The WeakThing has no engine count, so _Release deletes it during the call and alive drops to
    // 0 straight away.
    EXPECT_EQ(Eval("w:_Release()"), "true");
    EXPECT_EQ(WeakThing::alive, 0);
    EXPECT_EQ(Eval("w:_IsValid()"), "false");
    // A handler that releases the object while it is being disconnected ends it once.
    ASSERT_TRUE(
        Run("v = Make('WeakThing')(); function v:OnTableDisconnect() released = self:_Release() end"));
    // The collection disconnects v's table; the handler then releases the same object from inside
    // the disconnect, and alive must still end at 0.
    ASSERT_TRUE(Run("v = nil"));
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(WeakThing::alive, 0);
}

TEST_F(Binding, OnlyTheMostDerivedConnectHandlerRuns)
{
    // BuildType defines a script class from a type name, a list of parents and a table of fields.
    // Make('B') returns the native constructor inherited through A from TestThing.
    ASSERT_TRUE(Run("log = ''\n"
                    "BuildType{ _type = 'A', _parents = { 'TestThing' }, _fields = {"
                    "  OnTableConnect = function(self) log = log .. 'A' end } }\n"
                    "BuildType{ _type = 'B', _parents = { 'A' }, _fields = {"
                    "  OnTableConnect = function(self) log = log .. 'B' end } }\n"
                    "obj = Make('B')()"));
    // Both A and B define OnTableConnect, but the log shows that only B's ran, and it ran once.
    EXPECT_EQ(Eval("log"), "B");
    EXPECT_EQ(Eval("obj.__type"), "B");
    EXPECT_EQ(Eval("obj:GetX()"), "0") << "native methods are inherited";
    EXPECT_EQ(TestThing::alive, 1);
    // Even when a script makes it, a TestThing stays alive until the C++ side deletes it, as the
    // alive counts before and after the delete show.
    lua_getglobal(L, "obj");
    TestThing* thing = LuaGetObjectArg<TestThing>(L, -1);
    lua_pop(L, 1);
    delete thing;
    EXPECT_EQ(TestThing::alive, 0);
}

TEST_F(Binding, CallMethodReachesTheParentsVersionWithAllArguments)
{
    // _CallMethod(class, name, ...) calls that ancestor's field with self and the remaining
    // arguments. For example, P's Sum(2, 5) returns 'P', 7 and true, which is three values. An
    // unrelated class, a missing method, or Sum(2) (where 2 + nil raises) each give no values at
    // all.
    ASSERT_TRUE(Run("BuildType{ _type = 'P', _parents = { 'TestThing' }, _fields = {"
                    "  Sum = function(self, a, b) return 'P', a + b, self == obj end } }\n"
                    "BuildType{ _type = 'C', _parents = { 'P' }, _fields = {"
                    "  Sum = function(self, a, b) return 'C' end } }\n"
                    "obj = Make('C')()\n"
                    "r1, r2, r3 = obj:_CallMethod('P', 'Sum', 2, 5)\n"
                    "count = select('#', obj:_CallMethod('P', 'Sum', 2, 5))\n"
                    "none = select('#', obj:_CallMethod('Unrelated', 'Sum', 2, 5))\n"
                    "missing = select('#', obj:_CallMethod('P', 'NoSuchMethod'))\n"
                    "failing = select('#', obj:_CallMethod('P', 'Sum', 2))\n"));
    // A plain call still finds C's own Sum, so the parent's version is reached only through
    // _CallMethod.
    EXPECT_EQ(Eval("obj:Sum(1, 1)"), "C");
    EXPECT_EQ(Eval("r1"), "P");
    EXPECT_EQ(Eval("r2"), "7");
    EXPECT_EQ(Eval("r3"), "true");
    EXPECT_EQ(Eval("count"), "3");
    EXPECT_EQ(Eval("none"), "0");
    EXPECT_EQ(Eval("missing"), "0");
    EXPECT_EQ(Eval("failing"), "0") << "a failing parent method gives nothing";
    // _GetField reads the ancestor's field without calling it, and gives nil for a class that is
    // not an ancestor.
    EXPECT_EQ(Eval("type(obj:_GetField('P', 'Sum'))"), "function");
    EXPECT_EQ(Eval("obj:_GetField('Nope', 'Sum')"), "nil");
    EXPECT_EQ(Eval("type(obj:_GetField('LuaSubclass', 'SetTimer'))"), "function")
        << "ancestors are transitive";
    lua_getglobal(L, "obj");
    // The script-made TestThing must be deleted here; otherwise the alive counter would carry over
    // into later tests.
    delete LuaGetObjectArg<TestThing>(L, -1);
    lua_pop(L, 1);
}

struct BuildCase
{
    const char* name;
    const char* script; // sets `ok`
    // The text that tostring(ok) must give, either "true" or "false". Failures are reported
    // through ok, not by raising, since Run must succeed.
    const char* expectOk;
    const char* check; // an expression that must read "true" afterwards
};

TEST_F(Binding, BuildTypeAndMakeCases)
{
    // All cases share one state, so types built by earlier cases remain. The registry checks show
    // that a refused build leaves no partial entry behind, and that an existing entry such as
    // Lua's _LOADED stays untouched. In "Both", the _Release result true shows the object came
    // from WeakThing's constructor, the last parent listed.
    const BuildCase cases[] = {
        {"non-table argument", "ok = BuildType('x')", "false", "true"},
        {"no argument", "ok = BuildType()", "false", "true"},
        {"type not a string", "ok = BuildType{ _type = {}, _fields = {} }", "false", "true"},
        {"missing parent creates nothing",
         "ok = BuildType{ _type = 'Orphan', _parents = { 'NoSuchParent' }, _fields = { f = 1 } }", "false",
         "Make('Orphan') == nil and debug.getregistry().Orphan == nil"},
        {"misspelt second parent creates nothing",
         "ok = BuildType{ _type = 'Half', _parents = { 'TestThing', 'TestThng' }, _fields = {} }", "false",
         "debug.getregistry().Half == nil"},
        {"parents not a table", "ok = BuildType{ _type = 'Pn', _parents = 5, _fields = {} }", "false",
         "debug.getregistry().Pn == nil"},
        {"parent name not a string", "ok = BuildType{ _type = 'Pq', _parents = { {} }, _fields = {} }",
         "false", "debug.getregistry().Pq == nil"},
        {"fields not a table", "ok = BuildType{ _type = 'Fn', _fields = 'x' }", "false",
         "debug.getregistry().Fn == nil"},
        {"name taken by another registry entry", "ok = BuildType{ _type = '_LOADED', _fields = { x = 1 } }",
         "false", "debug.getregistry()._LOADED.x == nil and Make('_LOADED') == nil"},
        {"parent that is not a type metatable", "ok = BuildType{ _type = 'Lq', _parents = { '_LOADED' } }",
         "false", "debug.getregistry().Lq == nil"},
        {"no parents and no fields", "ok = BuildType{ _type = 'Bare' }", "true", "Make('Bare') == nil"},
        {"script-only class has no constructor", "ok = BuildType{ _type = 'S', _fields = { f = 1 } }", "true",
         "Make('S') == nil"},
        {"make of a number", "ok = BuildType{ _type = 'N' }", "true", "select('#', Make(5)) == 0"},
        {"make of an unknown name", "ok = true", "true", "select('#', Make('Unknown')) == 0"},
        {"constructor of the last parent",
         "ok = BuildType{ _type = 'Both', _parents = { 'TestThing', 'WeakThing' } }", "true",
         "Make('Both')():_Release() == true"},
        {"fields replace inherited methods",
         "ok = BuildType{ _type = 'Over', _parents = { 'WeakThing' }, _fields = { GetX = function() return "
         "'own' end } }",
         "true", "Make('Over')():GetX() == 'own'"},
    };
    for (const BuildCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Clearing ok first makes sure the value read below was set by this case and not by the
        // previous one.
        ASSERT_TRUE(Run("ok = nil"));
        ASSERT_TRUE(Run(c.script));
        EXPECT_EQ(Eval("ok"), c.expectOk);
        EXPECT_EQ(Eval(c.check), "true");
    }
    // The weak objects made by the cases ('Both' and 'Over') have no script references left after
    // their one-line expressions. Once the collection has run, both counters must read 0.
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(WeakThing::alive, 0);
    EXPECT_EQ(TestThing::alive, 0);
}

TEST_F(Binding, TheClassBuilderRefusesAMissingParent)
{
    // LuaClassDef builds the same kind of class table from C++. Build refuses a parent that has no
    // class table and leaves no registry entry behind.
    LuaClassDef def(L);
    def.AddParent("NoSuchClass");
    def.AddMethod("GetX", &testGetX<TestThing>);
    EXPECT_FALSE(def.Build("Broken"));
    EXPECT_EQ(Eval("debug.getregistry().Broken"), "nil");
    LuaClassDef taken(L);
    // A name that is already in the registry is refused even when the definition is empty.
    EXPECT_FALSE(taken.Build("_LOADED"));
    LuaClassDef good(L);
    good.AddParent("TestThing");
    EXPECT_TRUE(good.Build("Derived"));
    EXPECT_EQ(Eval("type(debug.getregistry().Derived.__index.GetX)"), "function");
    // __parents lists ancestors beyond the direct parent: LuaSubclass appears here through
    // TestThing.
    EXPECT_EQ(Eval("debug.getregistry().Derived.__parents.LuaSubclass ~= nil"), "true");
}

TEST_F(Binding, ForgedUserdataAtKeyZeroIsNotAnObject)
{
    auto* thing = new TestThing;
    thing->x = 9;
    ASSERT_TRUE(thing->CreateLuaTable());
    SetGlobalTable(*thing, "obj");
    // The script finds the userdata key under which the object's table stores its native handle.
    // It then puts an unrelated userdata, io.stdout, under that key in a look-alike table; reads
    // the handle's metatable; copies the real handle into a second table; and calls a TestThing
    // method with a WeakThing as self.
    ASSERT_TRUE(Run("for k, v in pairs(obj) do if type(k) == 'userdata' then key, ud = k, v end end\n"
                    "fake = setmetatable({}, getmetatable(obj))\n"
                    "fake[key] = io.stdout\n"
                    "valid = fake:_IsValid()\n"
                    "n = select('#', fake:GetX())\n"
                    "hidden = getmetatable(ud)\n"
                    "copy = setmetatable({}, getmetatable(obj)); copy[key] = ud\n"
                    "weak = Make('WeakThing')()\n"
                    "wrongClass = select('#', obj.GetX(weak))\n"));
    EXPECT_EQ(Eval("key ~= nil"), "true");
    EXPECT_EQ(Eval("valid"), "false");
    EXPECT_EQ(Eval("n"), "0");
    // getmetatable returns false here, which is what Lua gives when the metatable has a
    // __metatable field.
    EXPECT_EQ(Eval("hidden"), "false") << "the release function stays out of reach";
    EXPECT_EQ(Eval("copy:GetX()"), "9") << "the binding's own userdata still names its object";
    EXPECT_EQ(Eval("wrongClass"), "0") << "a method of another class does nothing";
    delete thing;
    // The copy holds the genuine handle, so deleting the object makes the copy dead too.
    EXPECT_EQ(Eval("copy:_IsValid()"), "false");
    // This drops the script's reference to the weak object made in the chunk above.
    ASSERT_TRUE(Run("weak = nil"));
}

TEST_F(Binding, SetTimerNeedsAllFourArgumentsAndAClockThatExists)
{
    auto* thing = new TestThing;
    ASSERT_TRUE(thing->CreateLuaTable());
    SetGlobalTable(*thing, "obj");
    struct Case
    {
        const char* call;
        uint32_t id;
        bool set;
    };
    // A timer is set only when the third argument is a boolean, the interval is a number and the
    // clock is 0 or 1. A missing fourth argument, a number in place of the boolean, clock 2, clock
    // -1 and a string interval all leave their id unset.
    const Case cases[] = {
        {"obj:SetTimer(1, 0.5, false)", 1, false},    {"obj:SetTimer(2, 0.5, 0, 0)", 2, false},
        {"obj:SetTimer(3, 0.5, true, 2)", 3, false},  {"obj:SetTimer(4, 0.5, true, -1)", 4, false},
        {"obj:SetTimer(5, 0.5, true, 0/0)", 5, true}, // NaN reads as clock 0
        {"obj:SetTimer(6, 'x', true, 1)", 6, false},  {"obj:SetTimer(7, 0.5, false, 1)", 7, true},
    };
    for (const Case& c : cases)
    {
        // Refused calls do not raise, so Run succeeds for every case and only HasTimer tells the
        // cases apart.
        ASSERT_TRUE(Run(c.call));
        EXPECT_EQ(thing->GetTimer().HasTimer(c.id), c.set) << c.call;
    }
    ASSERT_TRUE(Run("obj:RemoveTimer(7)"));
    EXPECT_FALSE(thing->GetTimer().HasTimer(7));

    ASSERT_TRUE(Run("function obj:OnTimer(id) fired = id end"));
    // uint32_t(-3) is 4294967293, yet the handler receives -3, so the id reaches the script as a
    // signed value.
    thing->GetTimer().OnTimer(uint32_t(-3));
    EXPECT_EQ(Eval("fired"), "-3");
    delete thing;
}

TEST_F(Binding, ArgumentReaders)
{
    struct Case
    {
        const char* value;
        int intRead;
        int intValue;
        int boolRead;
        int cstringRead;
        int wstringRead;
    };
    // Columns: whether each reader succeeded, and the int it produced. Numbers truncate toward
    // zero (3.7 gives 3, -3.7 gives -3); numeric strings convert, including hex with spaces ('
    // 0x10 ' gives 16); NaN reads as 0; values out of range or infinite clamp to the int limits.
    // The string readers take strings and nil but not numbers, and the bool reader takes only a
    // real boolean.
    const Case cases[] = {
        {"3.7", 1, 3, 0, 0, 0},
        {"-3.7", 1, -3, 0, 0, 0},
        {"'12'", 1, 12, 0, 1, 1},
        {"' 0x10 '", 1, 16, 0, 1, 1},
        {"0/0", 1, 0, 0, 0, 0},
        {"1e300", 1, std::numeric_limits<int>::max(), 0, 0, 0},
        {"-1e300", 1, std::numeric_limits<int>::min(), 0, 0, 0},
        {"1/0", 1, std::numeric_limits<int>::max(), 0, 0, 0},
        {"'abc'", 0, 0, 0, 1, 1},
        {"true", 0, 0, 1, 0, 0},
        {"nil", 0, 0, 0, 1, 1},
        {"{}", 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        // Each value is made by running "return <value>", so the cases are written as Lua source
        // text.
        ASSERT_EQ(luaL_loadstring(L, (std::string("return ") + c.value).c_str()), 0);
        ASSERT_TRUE(LuaPCall(L, 0, 1));
        int i = 0;
        EXPECT_EQ(LuaGetIntArg(L, i, -1), c.intRead);
        EXPECT_EQ(i, c.intValue);
        bool b = false;
        EXPECT_EQ(LuaGetBoolArg(L, b, -1), c.boolRead);
        const char* text = "untouched";
        EXPECT_EQ(LuaGetCStringArg(L, text, -1), c.cstringRead);
        std::wstring wide = L"untouched";
        EXPECT_EQ(LuaGetWStringArg(L, wide, -1), c.wstringRead);
        // Each reader leaves the value on the stack, so a single pop clears each case.
        lua_pop(L, 1);
    }
    // The wide reader decodes UTF-8: each two-byte sequence here becomes a single wide character.
    lua_pushstring(L, "gr\xC3\xBC\xC3\x9F");
    std::wstring wide;
    ASSERT_EQ(LuaGetWStringArg(L, wide, -1), 1);
    EXPECT_EQ(wide, L"gr\u00FC\u00DF");
    lua_pop(L, 1);
    lua_pushnil(L);
    const char* text = "x";
    // nil counts as a successful C-string read and sets the pointer to nullptr rather than leaving
    // it untouched.
    EXPECT_EQ(LuaGetCStringArg(L, text, -1), 1);
    EXPECT_EQ(text, nullptr);
    lua_pop(L, 1);
    lua_pushnumber(L, 2.5);
    std::string narrow;
    float f = 0;
    // LuaGetStringArg accepts the number 2.5 and formats it as "2.5", even though LuaGetCStringArg
    // and LuaGetWStringArg refused numbers in the table above.
    EXPECT_EQ(LuaGetStringArg(L, narrow, -1), 1);
    EXPECT_EQ(narrow, "2.5");
    EXPECT_EQ(LuaGetFloatArg(L, f, -1), 1);
    EXPECT_EQ(f, 2.5f);
    lua_pop(L, 1);
    // Reading an argument that is not there.
    int i = 5;
    // On the empty stack, index 1 does not exist: the read fails and i keeps its 5.
    EXPECT_EQ(LuaGetIntArg(L, i, 1), 0);
    EXPECT_EQ(i, 5);
}

TEST_F(Binding, GlobalPathsMakeTablesAndRefuseNonTables)
{
    lua_pushnumber(L, 7);
    // The value is popped from the stack and stored under the dotted path, and the missing tables
    // along that path are created.
    EXPECT_TRUE(LuaSetGlobalPath("svc.GameMgr", L));
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(Eval("svc.GameMgr"), "7");
    lua_pushnumber(L, 8);
    // The existing svc table is reused, so both values can be reached under the one prefix.
    EXPECT_TRUE(LuaSetGlobalPath("svc.Other", L));
    EXPECT_EQ(Eval("svc.GameMgr + svc.Other"), "15") << "one table for one prefix";
    lua_pushnumber(L, 9);
    EXPECT_TRUE(LuaSetGlobalPath("a.b.c", L));
    EXPECT_EQ(Eval("a.b.c"), "9");

    ASSERT_TRUE(Run("num = 5"));
    lua_pushnumber(L, 1);
    // Here num is a number, so the path cannot go through it; the call fails but still pops the
    // value and leaves num as it was.
    EXPECT_FALSE(LuaSetGlobalPath("num.field", L));
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(Eval("num"), "5");
    lua_pushnumber(L, 1);
    // a.b.c already holds 9, so a.b.c.d is refused for the same reason.
    EXPECT_FALSE(LuaSetGlobalPath("a.b.c.d", L));
    EXPECT_EQ(lua_gettop(L), 0);

    // Functions are published with the same path rules, creating the tools table on the way.
    EXPECT_TRUE(LuaRegisterGlobalFunction(L, "tools.answer",
                                          [](lua_State* s)
                                          {
                                              lua_pushnumber(s, 42);
                                              return 1;
                                          }));
    EXPECT_EQ(Eval("tools.answer()"), "42");
}

TEST_F(Binding, EventsReachHandlersAndSkipMissingOnes)
{
    auto* thing = new TestThing;
    ASSERT_TRUE(thing->CreateLuaTable());
    SetGlobalTable(*thing, "obj");
    ASSERT_TRUE(
        Run("function obj:OnSay(text) said = text end\n"
            "function obj:OnFail() error('boom') end\n"
            "function __OnEvent(name, a, b) event = name .. ':' .. tostring(a) .. ':' .. tostring(b) end\n"
            "obj.NotAFunction = 5\n"
            "setmetatable(obj, { __index = function() error('never run') end })"));
    // The table's own metatable was replaced by the script: a handler lookup
    // must not run its __index function outside a protected call.
    EXPECT_FALSE(LuaRaiseEvent(*thing, L, "OnMissing", [](lua_State*) { return 0; }));
    // PushWString returns its own push count, so it can serve directly as the argument pusher.
    EXPECT_TRUE(LuaRaiseEvent(*thing, L, "OnSay", [](lua_State* s) { return PushWString(s, L"hello"); }));
    EXPECT_EQ(Eval("said"), "hello");
    // A handler that raises an error, and a field that is not a function, both give false without
    // disturbing the stack.
    EXPECT_FALSE(LuaRaiseEvent(*thing, L, "OnFail", [](lua_State*) { return 0; }));
    EXPECT_FALSE(LuaRaiseEvent(*thing, L, "NotAFunction", [](lua_State*) { return 0; }));
    lua_pushnumber(L, 1);
    lua_pushstring(L, "two");
    // The global event calls __OnEvent with the name followed by the top two stack values. It
    // consumes those values, as the balanced stack at TearDown shows.
    EXPECT_TRUE(LuaRaiseGlobalEvent(L, "ItemFound", 2));
    EXPECT_EQ(Eval("event"), "ItemFound:1:two");
    ASSERT_TRUE(Run("__OnEvent = nil"));
    lua_pushnumber(L, 1);
    // With __OnEvent gone the raise fails; the pushed value is still consumed, since TearDown
    // expects an empty stack.
    EXPECT_FALSE(LuaRaiseGlobalEvent(L, "ItemFound", 1));
    delete thing;
}

TEST_F(Binding, EventHandlersAreFoundAlongIndexTablesOnly)
{
    auto* thing = new TestThing;
    ASSERT_TRUE(thing->CreateLuaTable());
    SetGlobalTable(*thing, "obj");
    // One handler in the class's method table, one two __index tables further
    // down, and a function-valued __index below that which must never run.
    ASSERT_TRUE(Run("BuildType{ _type = 'Ev', _parents = { 'TestThing' }, _fields = {"
                    "  OnNear = function(self, a, b) near = tostring(self == obj) .. a .. b end,"
                    "  OnNearFail = function(self) error('near') end } }\n"
                    "obj2 = Make('Ev')()\n"
                    "local methods = getmetatable(obj2).__index\n"
                    "local deep = setmetatable({}, { __index = function() error('never run') end })\n"
                    "deep.OnDeep = function(self, a) far = tostring(self == obj2) .. a end\n"
                    "setmetatable(methods, { __index = setmetatable({}, { __index = deep }) })"));
    lua_getglobal(L, "obj2");
    TestThing* made = LuaGetObjectArg<TestThing>(L, -1);
    lua_pop(L, 1);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(Run("near = nil; obj2.OnNear = nil"));
    const auto two = [](lua_State* s)
    {
        lua_pushliteral(s, ":a");
        lua_pushliteral(s, ":b");
        return 2;
    };
    const auto one = [](lua_State* s)
    {
        lua_pushliteral(s, ":x");
        return 1;
    };
    const auto none = [](lua_State*) { return 0; };
    EXPECT_TRUE(LuaRaiseEvent(*made, L, "OnNear", two));
    // self is the Ev object; "false" is self == obj, because obj is the other TestThing.
    EXPECT_EQ(Eval("near"), "false:a:b") << "self is the raising object";
    EXPECT_TRUE(LuaRaiseEvent(*made, L, "OnDeep", one));
    EXPECT_EQ(Eval("far"), "true:x");
    EXPECT_FALSE(LuaRaiseEvent(*made, L, "OnNearFail", none));
    EXPECT_FALSE(LuaRaiseEvent(*made, L, "OnNowhere", none)) << "the __index function stays unrun";
    // thing belongs to TestThing's class table, which does not contain Ev's fields.
    EXPECT_FALSE(LuaRaiseEvent(*thing, L, "OnNear", none)) << "another class's handler is not this one's";

    // The table's own field comes before its class's.
    ASSERT_TRUE(Run("function obj2:OnNear(a, b) near = 'own' .. a .. b end"));
    EXPECT_TRUE(LuaRaiseEvent(*made, L, "OnNear", two));
    EXPECT_EQ(Eval("near"), "own:a:b");
    EXPECT_EQ(lua_gettop(L), 0);

    // The lookup without a call reads the same chain and leaves one value.
    lua_getglobal(L, "obj2");
    // Each lookup pushes exactly one value and leaves obj2 where it was, so after the first pop
    // obj2 is at -1 again; the final pop of 2 removes both the nil and obj2.
    LuaGetFieldNoCall(L, -1, "OnDeep");
    EXPECT_EQ(lua_type(L, -1), LUA_TFUNCTION);
    lua_pop(L, 1);
    LuaGetFieldNoCall(L, -1, "OnNowhere");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 2);
    delete made;
    delete thing;
}

TEST_F(Binding, AWeakReferenceWhoseValueWasCollectedKeepsItsOwnKey)
{
    // The first table goes with the collector while its reference lives on;
    // references made after it must not share its key, nor lose their value
    // when it goes.
    lua_newtable(L);
    LuaWeakTable gone;
    // The weak reference does not keep the table alive: once it is popped and collected, nothing
    // remains for PushTable to push.
    ASSERT_EQ(LuaTableRefFromStack(L, gone, -1), 1);
    lua_pop(L, 1);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_FALSE(gone.PushTable());

    ASSERT_TRUE(Run("kept = { name = 'kept' }"));
    lua_getglobal(L, "kept");
    LuaWeakTable kept;
    ASSERT_EQ(LuaTableRefFromStack(L, kept, -1), 1);
    lua_pop(L, 1);
    EXPECT_FALSE(gone.PushTable()) << "a collected value stays gone";
    // Reset gives gone's key back; the next reference made may take that key.
    gone.Reset();
    ASSERT_TRUE(kept.PushTable());
    lua_getfield(L, -1, "name");
    EXPECT_STREQ(lua_tostring(L, -1), "kept");
    lua_pop(L, 2);

    // A key given back is taken again, and the new value is the one read.
    LuaWeakTable again;
    ASSERT_TRUE(Run("other = { name = 'other' }"));
    lua_getglobal(L, "other");
    ASSERT_EQ(LuaTableRefFromStack(L, again, -1), 1);
    lua_pop(L, 1);
    // Whichever key again was given, it pushes its own table, and kept still pushes its own.
    ASSERT_TRUE(again.PushTable());
    lua_getfield(L, -1, "name");
    EXPECT_STREQ(lua_tostring(L, -1), "other");
    lua_pop(L, 2);
    ASSERT_TRUE(kept.PushTable());
    lua_getfield(L, -1, "name");
    EXPECT_STREQ(lua_tostring(L, -1), "kept");
    lua_pop(L, 2);
}

TEST_F(Binding, ProtectedCallsInAStateOfTheirOwn)
{
    // A state the binding was not installed in still gets the engine's handler.
    lua_State* other = luaL_newstate();
    ASSERT_NE(other, nullptr);
    // The failing chunk is loaded first, so it sits at the bottom, beneath the number 1 and the
    // second chunk.
    ASSERT_EQ(luaL_loadstring(other, "error('elsewhere')"), 0);
    lua_pushnumber(other, 1);
    ASSERT_EQ(luaL_loadstring(other, "return 2, 3"), 0);
    EXPECT_TRUE(LuaPCall(other, 0, 2));
    EXPECT_EQ(lua_tonumber(other, -1), 3);
    EXPECT_EQ(lua_tonumber(other, -2), 2);
    EXPECT_EQ(lua_tonumber(other, -3), 1) << "values below the call stay";
    lua_pop(other, 3);
    // After the three values are popped, the failing chunk is on top. LuaPCall runs it and returns
    // false, and the error leaves nothing behind on the stack.
    EXPECT_FALSE(LuaPCall(other, 0, 0));
    EXPECT_EQ(lua_gettop(other), 0);
    lua_close(other);
}

TEST_F(Binding, ObjectsOutlivingTheStateForgetIt)
{
    auto* thing = new TestThing;
    ASSERT_TRUE(thing->CreateLuaTable());
    // extra and copy are handles that live until the end of the test, after the state they point
    // into has been closed.
    LuaStrongTable extra = NewLuaTable(L);
    LuaStrongTable copy = thing->GetLuaTable();
    ASSERT_TRUE(Run("BuildType{ _type = 'Mark', _parents = { 'TestThing' } }"));
    // Resetting the manager closes the state. L is cleared so that TearDown does not touch the
    // closed state.
    lua.reset();
    L = nullptr;
    EXPECT_FALSE(thing->HasTable()) << "closing the state dropped the table";
    EXPECT_FALSE(copy.PushTable());
    // With no state left, a new table cannot be made.
    EXPECT_FALSE(thing->CreateLuaTable());
    delete thing; // must not touch the closed state
    EXPECT_EQ(TestThing::alive, 0);
}

TEST_F(Binding, AttachedTablesKeepTheirFields)
{
    ASSERT_TRUE(Run("made = { answer = 42 }"));
    lua_getglobal(L, "made");
    LuaStrongTable table;
    ASSERT_EQ(LuaTableRefFromStack(L, table, -1), 1);
    lua_pop(L, 1);
    auto* thing = new TestThing;
    // AttachLuaTable binds an existing script table instead of making a new one. The table keeps
    // its own fields and gains the class's methods and __type.
    ASSERT_TRUE(thing->AttachLuaTable(table));
    EXPECT_EQ(Eval("made.answer"), "42");
    EXPECT_EQ(Eval("made:GetX()"), "0");
    EXPECT_EQ(Eval("made.__type"), "TestThing");
    lua_pushnumber(L, 1);
    LuaStrongTable notTable;
    // A non-table value gives no reference, and the return value is 0.
    EXPECT_EQ(LuaTableRefFromStack(L, notTable, -1), 0);
    lua_pop(L, 1);
    delete thing;
}

TEST_F(Binding, TablesSharedOrReusedNameOnlyTheirLiveObject)
{
    // Two engine objects bound to one table: the later one answers; with it
    // gone the table names no live object, whichever goes first.
    for (const bool laterGoesFirst : {true, false})
    {
        auto* first = new TestThing;
        first->x = 1;
        ASSERT_TRUE(first->CreateLuaTable());
        auto* later = new TestThing;
        later->x = 2;
        // The later object takes over the first object's table, so the table answers with x = 2.
        ASSERT_TRUE(later->AttachLuaTable(first->GetLuaTable()));
        SetGlobalTable(*first, "shared");
        EXPECT_EQ(Eval("shared:GetX()"), "2");
        delete (laterGoesFirst ? later : first);
        // Deleting the later object leaves the table with no object, even though the first one is
        // still alive. Deleting the first object instead leaves the later one answering.
        EXPECT_EQ(Eval("(select('#', shared:GetX()) == 1 and shared:GetX() or 'nothing')"),
                  laterGoesFirst ? "nothing" : "2");
        delete (laterGoesFirst ? first : later);
        EXPECT_EQ(Eval("select('#', shared:GetX())"), "0");
        EXPECT_EQ(Eval("shared:_IsValid()"), "false");
    }

    // Objects come and go while scripts keep their dead tables and the
    // collector frees the others, so new tables take the addresses of old
    // ones: each table reaches its own object only, and dead ones nothing.
    ASSERT_TRUE(Run("kept = {}"));
    std::vector<TestThing*> live;
    // Every third table is kept in a script list; on odd rounds the older of the two newest
    // objects is deleted. For example, after round 1 live holds object 1, and after round 3 it
    // holds objects 1 and 3. After all 300 rounds, 150 objects remain.
    for (int round = 0; round < 300; ++round)
    {
        auto* thing = new TestThing;
        thing->x = float(round);
        ASSERT_TRUE(thing->CreateLuaTable());
        SetGlobalTable(*thing, "current");
        if (round % 3 == 0)
            ASSERT_TRUE(Run("kept[#kept + 1] = current"));
        ASSERT_EQ(Eval("current:GetX()"), std::to_string(round)) << "round " << round;
        live.push_back(thing);
        if (round % 2 == 1)
        {
            // The older of the two goes; its table, when not kept, with the next collection.
            delete live[live.size() - 2];
            live.erase(live.end() - 2);
            ASSERT_TRUE(Run("current = nil"));
            lua_gc(L, LUA_GCCOLLECT, 0);
        }
    }
    for (TestThing* thing : live)
    {
        // Each survivor's table must still reach its own object, so GetX matches that object's x.
        ASSERT_TRUE(thing->PushTable());
        lua_setglobal(L, "current");
        EXPECT_EQ(Eval("current:GetX()"), std::to_string(int(thing->x)));
        delete thing;
    }
    // This adds up GetX's result counts over every kept table; a total of 0 means that none of
    // them still reached an object.
    EXPECT_EQ(Eval("(function() local n = 0 for _, t in ipairs(kept) do n = n + select('#', t:GetX()) end "
                   "return n end)()"),
              "0")
        << "every kept table's object is gone";
}

TEST_F(Binding, EventNamesAreTakenByTheirText)
{
    auto* thing = new TestThing;
    ASSERT_TRUE(thing->CreateLuaTable());
    SetGlobalTable(*thing, "obj");
    ASSERT_TRUE(Run("function obj:OnOne() heard = 'one' end\n"
                    "function obj:OnTwo() heard = 'two' end"));
    // One buffer holding one name, then another.
    char name[16] = "OnOne";
    const auto none = [](lua_State*) { return 0; };
    EXPECT_TRUE(LuaRaiseEvent(*thing, L, name, none));
    EXPECT_EQ(Eval("heard"), "one");
    std::strcpy(name, "OnTwo");
    EXPECT_TRUE(LuaRaiseEvent(*thing, L, name, none));
    EXPECT_EQ(Eval("heard"), "two");
    std::strcpy(name, "OnNone");
    EXPECT_FALSE(LuaRaiseEvent(*thing, L, name, none));
    // A null name finds no handler and returns false.
    EXPECT_FALSE(LuaRaiseEvent(*thing, L, nullptr, none));
    delete thing;
}

// Event names are pushed from a cache that outlives single raises: the same
// literal name raised on several objects, while their handlers change, and
// again in a new state, reaches the handler each table has at that moment.
TEST_F(Binding, EventsFollowHandlerChangesAcrossObjectsAndStates)
{
    const auto none = [](lua_State*) { return 0; };
    auto* own = new TestThing;
    auto* plain = new TestThing;
    ASSERT_TRUE(own->CreateLuaTable());
    ASSERT_TRUE(plain->CreateLuaTable());
    SetGlobalTable(*own, "own");
    SetGlobalTable(*plain, "plain");
    ASSERT_TRUE(Run(
        "heard = ''\n"
        "function own:OnPoke() heard = heard .. 'own ' end\n"
        "function TestThing_OnPoke(self) heard = heard .. (self == plain and 'class ' or 'class-own ') end\n"
        "getmetatable(own).__index.OnPoke = TestThing_OnPoke"));
    EXPECT_TRUE(LuaRaiseEvent(*own, L, "OnPoke", none));
    EXPECT_TRUE(LuaRaiseEvent(*plain, L, "OnPoke", none));
    ASSERT_TRUE(Run("function own:OnPoke() heard = heard .. 'changed ' end"));
    EXPECT_TRUE(LuaRaiseEvent(*own, L, "OnPoke", none));
    ASSERT_TRUE(Run("own.OnPoke = nil"));
    EXPECT_TRUE(LuaRaiseEvent(*own, L, "OnPoke", none))
        << "the class's handler answers once the own one is gone";
    ASSERT_TRUE(Run("getmetatable(own).__index.OnPoke = nil"));
    EXPECT_FALSE(LuaRaiseEvent(*own, L, "OnPoke", none));
    EXPECT_FALSE(LuaRaiseEvent(*plain, L, "OnPoke", none));
    // This traces the five raises: own's handler ran, then the class handler for plain, then the
    // changed own handler, then the class handler for own. The last two raises found no handler.
    EXPECT_EQ(Eval("heard"), "own class changed class-own ");
    delete own;
    delete plain;

    // A new state: the name must not come from the old state's registry.
    lua.reset();
    // The new manager's state replaces L before anything else uses it.
    lua = std::make_unique<LuaMgr>();
    ASSERT_TRUE(lua->Init());
    L = lua->GetState();
    auto* fresh = new TestThing;
    ASSERT_TRUE(fresh->CreateLuaTable());
    SetGlobalTable(*fresh, "fresh");
    ASSERT_TRUE(Run("function fresh:OnPoke() poked = 'fresh' end"));
    EXPECT_TRUE(LuaRaiseEvent(*fresh, L, "OnPoke", none));
    EXPECT_EQ(Eval("poked"), "fresh");
    delete fresh;
}

// The handler lookup follows at most 31 __index tables below the object's
// own; a handler further down, or a chain that loops, is no handler, and
// the stack is left as it was either way.
TEST_F(Binding, EventHandlersAreLookedUpToADepthLimit)
{
    auto* thing = new TestThing;
    ASSERT_TRUE(thing->CreateLuaTable());
    SetGlobalTable(*thing, "obj");
    // chain(n) gives obj a chain of n __index tables, the handler in the last.
    ASSERT_TRUE(Run("function chain(n)\n"
                    "  local t = { OnDeep = function(self, a) depth = a end }\n"
                    "  for i = 2, n do t = setmetatable({}, { __index = t }) end\n"
                    "  setmetatable(obj, { __index = t })\n"
                    "end"));
    const struct
    {
        int tables;
        bool found;
    } cases[] = {{1, true}, {2, true}, {3, true}, {31, true}, {32, false}, {40, false}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(Run(("depth = nil; chain(" + std::to_string(c.tables) + ")").c_str()));
        // Two values are pushed beneath the event, and must survive whether or not a handler is
        // found.
        lua_pushnumber(L, 7);
        lua_pushnumber(L, 8);
        EXPECT_EQ(LuaRaiseEvent(*thing, L, "OnDeep",
                                [&](lua_State* s)
                                {
                                    lua_pushnumber(s, c.tables);
                                    return 1;
                                }),
                  c.found)
            << c.tables << " tables";
        EXPECT_EQ(Eval("depth"), c.found ? std::to_string(c.tables) : "nil") << c.tables << " tables";
        ASSERT_EQ(lua_gettop(L), 2) << "values below the event stay, " << c.tables << " tables";
        EXPECT_EQ(lua_tonumber(L, 1), 7);
        EXPECT_EQ(lua_tonumber(L, 2), 8);
        lua_pop(L, 2);
    }
    // A loop of __index tables, and a failing handler two tables down.
    ASSERT_TRUE(Run("local a, b = {}, {}\n"
                    "setmetatable(a, { __index = b }); setmetatable(b, { __index = a })\n"
                    "setmetatable(obj, { __index = a })"));
    // A loop of __index tables ends at the depth limit and returns false rather than running
    // forever.
    EXPECT_FALSE(LuaRaiseEvent(*thing, L, "OnDeep", [](lua_State*) { return 0; }));
    ASSERT_TRUE(Run("setmetatable(obj, { __index = setmetatable({}, { __index = { OnFail = function() "
                    "error('deep') end } }) })"));
    // The handler here is found but raises an error, so the raise fails and the stack is still
    // left empty.
    EXPECT_FALSE(LuaRaiseEvent(*thing, L, "OnFail", [](lua_State*) { return 0; }));
    EXPECT_EQ(lua_gettop(L), 0);
    delete thing;
}

// Handles keep their reference's state and slot: copies, assignments (to
// themselves too) and resets each push the table they hold, or nothing.
TEST_F(Binding, TableHandlesPushWhatTheyHold)
{
    // These are two distinct fresh tables, so comparing them tells a handle that holds the right
    // table from one holding the wrong table.
    LuaStrongTable first = NewLuaTable(L);
    LuaStrongTable second = NewLuaTable(L);
    const auto same = [&](const LuaStrongTable& a, const LuaStrongTable& b)
    {
        // If the second push fails, the first pushed table is popped, so every path leaves the
        // stack as it found it.
        if (!a.PushTable())
            return false;
        if (!b.PushTable())
        {
            lua_pop(L, 1);
            return false;
        }
        const bool equal = lua_rawequal(L, -1, -2) != 0;
        lua_pop(L, 2);
        return equal;
    };
    LuaStrongTable copy(first);
    EXPECT_TRUE(same(copy, first));
    EXPECT_FALSE(same(copy, second));
    copy = second;
    EXPECT_TRUE(same(copy, second));
    const LuaStrongTable& alias = copy;
    copy = alias;
    EXPECT_TRUE(same(copy, second)) << "assigned to itself";
    second.Reset();
    EXPECT_FALSE(second.PushTable());
    // Reset forgets the state as well as the slot.
    EXPECT_EQ(second.GetState(), nullptr);
    EXPECT_TRUE(copy.PushTable()) << "a copy keeps the table";
    lua_pop(L, 1);
    // Assigning an empty handle empties copy, and after that it pushes nothing.
    copy = LuaStrongTable();
    EXPECT_FALSE(copy.PushTable());
    EXPECT_EQ(lua_gettop(L), 0);
}

// The index of bound tables against a plain map, through growth and removals
// in an order unlike the insertions (removals shift entries back).
TEST(BoundTables, FindsWhatWasAddedAndNothingElse)
{
    // BoundTables maps an address to an object. The expected map is the reference that every Find
    // result is checked against.
    LuaBinding::BoundTables tables;
    std::map<const void*, LuaObjectBase*> expected;
    std::vector<char> addresses(4096);
    auto* const someObject = reinterpret_cast<LuaObjectBase*>(addresses.data());
    // Each offset gives a distinct object pointer, so a wrong match in Find shows up as a
    // mismatch.
    const auto object = [&](size_t i) { return reinterpret_cast<LuaObjectBase*>(uintptr_t(someObject) + i); };
    const auto check = [&]
    {
        for (size_t i = 0; i < addresses.size(); i += 8)
        {
            const void* key = &addresses[i];
            const auto found = expected.find(key);
            ASSERT_EQ(tables.Find(key), found == expected.end() ? nullptr : found->second) << "address " << i;
        }
    };
    EXPECT_EQ(tables.Find(&addresses[0]), nullptr);
    for (size_t i = 0; i < addresses.size(); i += 8)
    {
        tables.Add(&addresses[i], object(i));
        expected[&addresses[i]] = object(i);
    }
    check();
    // Adding an address that is already listed replaces its object, so address 8 now maps to
    // object(1).
    tables.Add(&addresses[8], object(1));
    expected[&addresses[8]] = object(1);
    tables.Remove(&addresses[16], object(1)); // listed for another object: stays
    check();
    uint32_t random = 12345;
    for (size_t step = 0; step < 600; ++step)
    {
        // A linear congruential step: the index ((random >> 8) % 512) * 8 selects one of the 512
        // eight-byte slots, and the step toggles that slot, adding it when absent and removing it
        // when present.
        random = random * 1103515245u + 12345u;
        const size_t i = size_t(random >> 8) % (addresses.size() / 8) * 8;
        const auto found = expected.find(&addresses[i]);
        if (found == expected.end())
        {
            tables.Add(&addresses[i], object(i));
            expected[&addresses[i]] = object(i);
        }
        else
        {
            // The removal passes the object the slot is listed for, because a removal that names a
            // different object leaves the entry in place, as the earlier check showed.
            tables.Remove(&addresses[i], found->second);
            expected.erase(found);
        }
        if (step % 50 == 0)
            check();
    }
    check();
    // After Clear, every address must find nothing again.
    tables.Clear();
    expected.clear();
    check();
}

} // namespace

namespace
{

using namespace TarnEngine;

// Each of these functions pushes one string literal and returns 1.
int scriptA(lua_State* state)
{
    lua_pushliteral(state, "A");
    return 1;
}
int scriptB(lua_State* state)
{
    lua_pushliteral(state, "B");
    return 1;
}

TEST(ScriptFunctions, PublishedByTheManagerIntoSharedTables)
{
    // These functions are registered before the manager exists, and Init publishes them. The
    // dotted names share one testsvc table, and TestTop becomes a plain global. The concatenation
    // gives "ABA".
    RegisterScriptFunction("testsvc.A", &scriptA);
    RegisterScriptFunction("testsvc.B", &scriptB);
    RegisterScriptFunction("TestTop", &scriptA);
    LuaMgr lua;
    ASSERT_TRUE(lua.Init());
    ASSERT_EQ(luaL_loadstring(lua.GetState(), "return testsvc.A() .. testsvc.B() .. TestTop()"), 0);
    ASSERT_TRUE(LuaPCall(lua.GetState(), 0, 1));
    EXPECT_STREQ(lua_tostring(lua.GetState(), -1), "ABA");
    lua_pop(lua.GetState(), 1);
}

} // namespace
