// Script tables saved to XML and read back: the stored shape, the merging
// read, exact numbers and strings through the profile file, and tables or
// files that used to hang, crash or end the process.
#include "engine/scene/script/LuaTableXml.h"

#include "engine/core/base/ByteBuffer.h"
#include "engine/core/files/ProtectedXmlFile.h"
#include "engine/core/text/TextHelpers.h"
#include "engine/core/xml/XmlNode.h"
#include "engine/scene/script/LuaMgr.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <lua.hpp>

namespace
{

using namespace TarnEngine;

// Structural equality of two script values: numbers by value (NaN equals NaN,
// the sign of zero counts), strings byte for byte, tables key by key.
const char kSameFunction[] = R"(
function same(a, b)
    if type(a) ~= type(b) then return false end
    if type(a) == "number" then
        if a ~= a then return b ~= b end
        return a == b and 1 / a == 1 / b
    end
    if type(a) ~= "table" then return a == b end
    local count = 0
    for k, v in pairs(a) do
        count = count + 1
        local w = rawget(b, k)
        if w == nil or not same(v, w) then return false end
    end
    for _ in pairs(b) do count = count - 1 end
    return count == 0
end
)";

// Set as the panic handler in SetUp: an error raised outside any protected call prints its message
// and aborts the whole run, so a reader or writer that lets a script error escape cannot go
// unnoticed.
int failOnPanic(lua_State* state)
{
    std::fprintf(stderr, "Lua panic: %s\n", lua_tostring(state, -1));
    std::abort();
}

// A document nested deeper than the destructor's recursion can take, taken
// apart level by level.
struct DeepDocument
{
    std::unique_ptr<XmlNode> root;
    // Frees the tree without recursion: each node's children are moved onto an explicit stack
    // before the node itself is freed, so no node is destroyed while it still owns children, and
    // depth costs heap rather than call stack.
    ~DeepDocument()
    {
        std::vector<std::unique_ptr<XmlNode>> pending;
        pending.push_back(std::move(root));
        while (!pending.empty())
        {
            std::unique_ptr<XmlNode> node = std::move(pending.back());
            pending.pop_back();
            for (auto& child : node->children)
                pending.push_back(std::move(child));
            // The moved-from slots are null; clearing them leaves the node childless when it is
            // freed at the end of the loop body.
            node->children.clear();
        }
    }
};

// Sets the four attributes of a __value element; a null value leaves the value attribute out, as a
// table entry has none.
void setEntry(XmlNode& entry, const wchar_t* keyType, const wchar_t* key, const wchar_t* valueType,
              const wchar_t* value)
{
    entry.SetAttribute(L"keytype", keyType);
    entry.SetAttribute(L"key", key);
    entry.SetAttribute(L"valuetype", valueType);
    if (value)
        entry.SetAttribute(L"value", value);
}

class LuaTableXml : public ::testing::Test
{
protected:
    // Each test gets a new state with the standard libraries, the panic handler and the same
    // function.
    void SetUp() override
    {
        state = luaL_newstate();
        ASSERT_NE(state, nullptr);
        lua_atpanic(state, failOnPanic);
        luaL_openlibs(state);
        Run(kSameFunction);
    }
    // Closing the state frees every value the test made in it.
    void TearDown() override { lua_close(state); }

    // An ASSERT here returns only from Run: the failure is recorded, but the calling test goes on.
    void Run(const std::string& code)
    {
        ASSERT_EQ(luaL_dostring(state, code.c_str()), 0) << lua_tostring(state, -1);
    }

    // Returns the value of a Lua expression as a boolean; an error is recorded as a test failure,
    // popped, and read as false.
    bool Check(const std::string& expression)
    {
        if (luaL_dostring(state, ("return " + expression).c_str()) != 0)
        {
            ADD_FAILURE() << lua_tostring(state, -1);
            lua_pop(state, 1);
            return false;
        }
        const bool result = lua_toboolean(state, -1) != 0;
        lua_pop(state, 1);
        return result;
    }

    // Writes the global under "t_data" into a new parent element.
    std::unique_ptr<XmlNode> Save(const char* global)
    {
        // Named like the game's own entries.
        auto parent = std::make_unique<XmlNode>(L"GAME_STATE_ENTRY");
        lua_getglobal(state, global);
        // The height is kept to prove that the writer leaves the stack as it found it.
        const int top = lua_gettop(state);
        EXPECT_TRUE(SerializeLuaTable(state, -1, L"t_data", *parent));
        EXPECT_EQ(lua_gettop(state), top);
        lua_pop(state, 1);
        return parent;
    }

    // Reads "t_data" of the parent into the global (made when it is nil).
    bool Load(const char* global, const XmlNode& parent)
    {
        // The global, nil if unset, is pushed and read into at its slot; the reader leaves a table
        // in that slot when it held none, and lua_setglobal stores whatever the slot holds
        // afterwards.
        lua_getglobal(state, global);
        const int top = lua_gettop(state);
        const bool read = DeserializeLuaTable(state, -1, L"t_data", parent);
        EXPECT_EQ(lua_gettop(state), top);
        lua_setglobal(state, global);
        return read;
    }

    // Through the profile file as the game writes and reads it.
    static std::unique_ptr<XmlNode> ThroughFile(const XmlNode& root)
    {
        // Builds the protected file bytes and parses them back; a null result means the file could
        // not be read.
        ByteBuffer file;
        EXPECT_TRUE(BuildProtectedXml(root, file));
        auto back = ReadProtectedXml(file.GetData(), file.GetSize());
        EXPECT_NE(back, nullptr);
        return back;
    }

    static std::unique_ptr<XmlNode> Parse(const char* text)
    {
        auto root = std::make_unique<XmlNode>();
        EXPECT_TRUE(ParseXmlText(*root, text, true));
        return root;
    }

    // The "__value" element of the key in a table element.
    static const XmlNode* Entry(const XmlNode& table, const std::wstring& key)
    {
        for (const auto& child : table.children)
            if (child->GetStringAttribute(L"key", L"") == key)
                return child.get();
        return nullptr;
    }

    lua_State* state = nullptr;
};

TEST_F(LuaTableXml, WritesOneValueElementPerPair)
{
    Run("t = { x = 1.5, name = 'Bob', done = true, items = { 2, 3 } }");
    const auto parent = Save("t");
    ASSERT_EQ(parent->children.size(), 1u);
    const XmlNode& table = *parent->children[0];
    EXPECT_EQ(table.name, L"t_data");
    // Four pairs give four __value elements, numbered and named keys alike.
    ASSERT_EQ(table.children.size(), 4u);
    for (const auto& child : table.children)
        EXPECT_EQ(child->name, L"__value");

    const XmlNode* x = Entry(table, L"x");
    ASSERT_NE(x, nullptr);
    // 1.5 is written in "%f" form, and the element has no children.
    EXPECT_EQ(WriteXmlText(*x),
              L"<__value key=\"x\" keytype=\"String\" value=\"1.500000\" valuetype=\"Number\"/>\n");
    const XmlNode* name = Entry(table, L"name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetStringAttribute(L"value", L""), L"Bob");
    EXPECT_EQ(name->GetStringAttribute(L"valuetype", L""), L"String");
    const XmlNode* done = Entry(table, L"done");
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->GetStringAttribute(L"value", L""), L"true");
    EXPECT_EQ(done->GetStringAttribute(L"valuetype", L""), L"Boolean");

    const XmlNode* items = Entry(table, L"items");
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->GetStringAttribute(L"valuetype", L""), L"Table");
    // A table value has no value attribute; its pairs sit in a single __table child.
    EXPECT_EQ(items->FindAttribute(L"value"), nullptr);
    ASSERT_EQ(items->children.size(), 1u);
    const XmlNode& nested = *items->children[0];
    EXPECT_EQ(nested.name, L"__table");
    ASSERT_EQ(nested.children.size(), 2u);
    // The array part is written with number keys in "%f" form.
    const XmlNode* first = Entry(nested, L"1.000000");
    const XmlNode* second = Entry(nested, L"2.000000");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetStringAttribute(L"keytype", L""), L"Number");
    EXPECT_EQ(first->GetStringAttribute(L"value", L""), L"2.000000");
    EXPECT_EQ(second->GetStringAttribute(L"value", L""), L"3.000000");
}

// A stored file as the game has always written it, read into a table that
// already holds data: the read merges, and nested tables are filled in place.
TEST_F(LuaTableXml, ReadingMergesIntoTheTableThatIsThere)
{
    const auto root = Parse(R"(<GAME_STATE_ENTRY>
    <t_data>
        <__value key="x" keytype="String" value="1.500000" valuetype="Number"/>
        <__value key="name" keytype="String" value="Bob" valuetype="String"/>
        <__value key="done" keytype="String" value="true" valuetype="Boolean"/>
        <__value key="items" keytype="String" valuetype="Table">
            <__table>
                <__value key="1.000000" keytype="Number" value="2.000000" valuetype="Number"/>
                <__value key="2.000000" keytype="Number" value="3.000000" valuetype="Number"/>
            </__table>
        </__value>
        <__value key="other" keytype="String" valuetype="Table">
            <__table/>
        </__value>
    </t_data>
</GAME_STATE_ENTRY>
)");
    // items already holds three values: the read sets 1 and 2 and leaves 9, and other keeps kept,
    // so nothing is cleared.
    Run("items = { 7, 8, 9 }; other = { kept = 1 }\n"
        "t = { items = items, other = other, done = false, keep = 'me' }");
    EXPECT_TRUE(Load("t", *root));
    // Comparing with == shows that the nested tables are the same objects, not replacements.
    EXPECT_TRUE(Check("t.items == items and same(items, { 2, 3, 9 })"));
    EXPECT_TRUE(Check("t.other == other and same(other, { kept = 1 })"));
    EXPECT_TRUE(Check("t.x == 1.5 and t.name == 'Bob' and t.done == true and t.keep == 'me'"));

    // A value that is not a table is replaced by one.
    Run("t = { items = 'gone' }");
    // The same document, now read over a string in items.
    EXPECT_TRUE(Load("t", *root));
    EXPECT_TRUE(Check("same(t.items, { 2, 3 })"));
}

TEST_F(LuaTableXml, ASlotWithoutTableGetsANewOne)
{
    const auto root =
        Parse("<r><t_data><__value key=\"a\" keytype=\"String\" value=\"1\" valuetype=\"Number\"/>"
              "</t_data></r>");
    Run("t = nil");
    EXPECT_TRUE(Load("t", *root));
    EXPECT_TRUE(Check("same(t, { a = 1 })"));

    // A missing element reads as nothing, but the table is still made.
    Run("t = nil");
    // A parent with no t_data element still succeeds and leaves an empty table.
    EXPECT_TRUE(Load("t", XmlNode(L"r")));
    EXPECT_TRUE(Check("same(t, {})"));

    // Places that hold no table and cannot be given one.
    lua_pushnil(state);
    // top is the index of the pushed nil, so top + 1 and -(top + 1) lie outside the stack.
    const int top = lua_gettop(state);
    XmlNode parent(L"r");
    // A nil at a valid index cannot be written, unlike a read, which would fill it.
    EXPECT_FALSE(SerializeLuaTable(state, -1, L"t_data", parent));
    EXPECT_FALSE(SerializeLuaTable(state, top + 1, L"t_data", parent));
    EXPECT_FALSE(SerializeLuaTable(state, -(top + 1), L"t_data", parent));
    EXPECT_FALSE(SerializeLuaTable(nullptr, -1, L"t_data", parent));
    // None of the refused writes added an element.
    EXPECT_TRUE(parent.children.empty());
    // Reads into indices outside the stack fail and push nothing.
    EXPECT_FALSE(DeserializeLuaTable(state, top + 1, L"t_data", *root));
    EXPECT_FALSE(DeserializeLuaTable(state, -(top + 1), L"t_data", *root));
    EXPECT_EQ(lua_gettop(state), top);
    // The nil is untouched; it is then popped to leave the stack as it was.
    EXPECT_TRUE(lua_isnil(state, -1));
    lua_pop(state, 1);
}

TEST_F(LuaTableXml, LeavesOutPairsThatCannotBeStored)
{
    // Functions, coroutines and userdata are not stored as values, and boolean, function and table
    // keys are not stored as keys; boolean values are stored, as the first test shows.
    Run("t = { kept = 1, f = print, co = coroutine.create(function() end), u = newproxy(), [true] = 1,"
        " [false] = 'x', [print] = 2, [{}] = 3 }");
    lua_getglobal(state, "t");
    // A light userdata key cannot be made in Lua, so it is set from C.
    lua_pushlightuserdata(state, nullptr);
    lua_pushinteger(state, 4);
    lua_settable(state, -3);
    lua_pop(state, 1);
    const auto parent = Save("t");
    const XmlNode& table = *parent->children[0];
    ASSERT_EQ(table.children.size(), 1u);
    EXPECT_EQ(table.children[0]->GetStringAttribute(L"key", L""), L"kept");
}

// "%f" as stored files have it wherever it reads back as the same number;
// otherwise the shortest exact text.
TEST_F(LuaTableXml, NumbersAreWrittenSoThatTheyReadBackExactly)
{
    struct Case
    {
        double value;
        const wchar_t* text;
    };
    // Values that "%f" gives back unchanged keep that form, as 1e20 does; 1e-7 would read back as
    // 0 in "%f" and 1.0 / 3 as 0.333333, so those use the shortest exact text.
    const Case cases[] = {
        {1.5, L"1.500000"},
        {0, L"0.000000"},
        {-0.0, L"-0.000000"},
        {0.1, L"0.100000"},
        {-123456.789, L"-123456.789000"},
        {1e20, L"100000000000000000000.000000"},
        {1e-7, L"1e-07"},
        {-1e-9, L"-1e-09"},
        {1.0 / 3, L"0.3333333333333333"},
        {0.1 + 0.2, L"0.30000000000000004"},
        {5e-324, L"5e-324"},
        {std::numeric_limits<double>::infinity(), L"inf"},
        {-std::numeric_limits<double>::infinity(), L"-inf"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // The value is both key and value of a one-pair table, so both ways of writing a number
        // are checked at once.
        lua_newtable(state);
        lua_pushnumber(state, c.value);
        lua_pushnumber(state, c.value);
        lua_settable(state, -3);
        XmlNode parent(L"r");
        ASSERT_TRUE(SerializeLuaTable(state, -1, L"t_data", parent));
        lua_pop(state, 1);
        // The parent's one child is t_data, and its one child is the pair.
        const XmlNode& entry = *parent.children[0]->children[0];
        EXPECT_EQ(entry.GetStringAttribute(L"key", L""), c.text);
        EXPECT_EQ(entry.GetStringAttribute(L"value", L""), c.text);
        // The engine's decimal conversion reads finite values back exactly;
        // infinities are read by the table reader itself (below).
        if (std::isfinite(c.value))
        {
            const double back = WStringToDouble(c.text);
            // Bits are compared, so 0 and -0.0 count as different and the sign of zero must
            // survive.
            EXPECT_EQ(std::memcmp(&back, &c.value, sizeof back), 0);
        }
    }

    // Values with at most six decimals keep the text of "%f" byte for byte.
    Run("t = {} for i = -3000, 3000 do t[#t + 1] = i / 8 end for i = 1, 2000 do t[#t + 1] = i * 1.25e6 end");
    const auto parent = Save("t");
    for (const auto& entry : parent->children[0]->children)
    {
        const double value = entry->GetDoubleAttribute(L"value", -1);
        // The text must equal "%f" applied to the value read back from it.
        ASSERT_EQ(entry->GetStringAttribute(L"value", L""), StringPrintf(L"%f", value));
    }

    // Small keys that "%f" alone would merge stay apart, and NaN and
    // infinite values come back as such.
    Run("t = { [1e-7] = 'a', [2e-7] = 'b', [-1e-7] = 'c', nan = 0 / 0, inf = 1 / 0, ninf = -1 / 0 }");
    // In "%f", 1e-7 and 2e-7 would both be 0.000000; through the file they stay three separate
    // keys, and same counts NaN as equal to NaN.
    const auto root = ThroughFile(*Save("t"));
    Run("back = nil");
    EXPECT_TRUE(Load("back", *root));
    EXPECT_TRUE(Check("same(t, back)"));
}

TEST_F(LuaTableXml, StringsComeBackByteForByte)
{
    std::string all;
    // A string of every byte value in order, 256 bytes long.
    for (int byte = 0; byte < 256; ++byte)
        all += char(byte);
    lua_newtable(state);
    // lua_pushlstring keeps the embedded zero bytes that a C string would cut off.
    lua_pushlstring(state, all.data(), all.size());
    lua_setfield(state, -2, "all");
    // Each single-byte string is also a key, mapped to its byte value.
    for (int byte = 0; byte < 256; ++byte)
    {
        const char one = char(byte);
        lua_pushlstring(state, &one, 1);
        lua_pushinteger(state, byte);
        lua_settable(state, -3);
    }
    lua_setglobal(state, "t");
    // Escapes are doubled for C++. The keys and values cover an empty key and value, a zero byte
    // inside a key and as a value, and whitespace at both ends. They also cover the XML special
    // characters and carriage returns and line feeds, which an XML reader could otherwise change.
    Run("t[''] = ''; t['a\\0b'] = '\\0\\0'; t['  padded  '] = ' \\t\\r\\n '; t['<&\"\\'>'] = ']]>&amp;'"
        "; t['\\r\\n'] = '\\r'");

    const auto root = ThroughFile(*Save("t"));
    Run("back = nil");
    EXPECT_TRUE(Load("back", *root));
    EXPECT_TRUE(Check("same(t, back)"));
    // back.all keeps its full length, and the keys made of a zero byte and of byte 255 read back.
    EXPECT_TRUE(Check("#back.all == 256 and back['\\0'] == 0 and back['\\255'] == 255"));
}

// A table inside itself is left out where it repeats; a table reached twice
// along different paths is no cycle and is written at both places.
TEST_F(LuaTableXml, TablesInsideThemselvesAreLeftOut)
{
    // shared is reached from a and from b; t.self and t.a.up lead back to t, and a and b hold each
    // other.
    Run("shared = { n = 1 }\n"
        "t = { a = { shared = shared }, b = { shared = shared } }\n"
        "t.self = t\n"
        "t.a.up = t\n"
        "t.a.b = t.b; t.b.a = t.a\n");
    const auto root = ThroughFile(*Save("t"));
    Run("back = nil");
    EXPECT_TRUE(Load("back", *root));
    // Only links back to a table already on the current path are left out.
    EXPECT_TRUE(Check("back.self == nil and back.a.up == nil"));
    // shared is written at both places and reads back whole at each.
    EXPECT_TRUE(Check("same(back.a.shared, shared) and same(back.b.shared, shared)"));
    // Each of a and b holds the other once, which holds nothing further back.
    EXPECT_TRUE(Check("back.a.b.a == nil and back.b.a.b == nil and back.a.b.shared.n == 1"));
}

// Counts __value elements at every level: each entry's children are __table elements, whose own
// entries are counted in turn.
size_t countEntries(const XmlNode& table)
{
    size_t count = 0;
    for (const auto& entry : table.children)
    {
        ++count;
        for (const auto& nested : entry->children)
            count += countEntries(*nested);
    }
    return count;
}

// Each level holds the next table twice: written once per path, forty levels
// would never finish.
TEST_F(LuaTableXml, SharedTablesCannotMakeASaveEndless)
{
    // Each of forty levels points a and b at the same next table, so the number of paths doubles
    // at every level, to 2 to the 40th at the bottom.
    Run("t = { first = 1 } local c = t for i = 1, 40 do local n = {} c.a = n c.b = n c = n end");
    const auto parent = Save("t");
    // Writing stops once kLuaTableXmlMaxEntries entries exist, and exactly that many are written.
    EXPECT_EQ(countEntries(*parent->children[0]), kLuaTableXmlMaxEntries);
}

// Follows field x while it holds a table and returns how many tables were passed, the first
// included; lua_remove keeps one value on the stack at a time, and the final non-table is popped.
int chainLength(lua_State* state, const char* global)
{
    lua_getglobal(state, global);
    int levels = 0;
    while (lua_istable(state, -1))
    {
        ++levels;
        lua_getfield(state, -1, "x");
        lua_remove(state, -2);
    }
    lua_pop(state, 1);
    return levels;
}

TEST_F(LuaTableXml, DeepNestingIsCutAtTheLimit)
{
    // A script table nested 100,000 deep is written down to the limit, and
    // what is written reads back.
    Run("t = {} local c = t for i = 1, 100000 do c.x = {} c = c.x end");
    {
        // Held in a DeepDocument so the saved tree is freed without recursion.
        DeepDocument saved{Save("t")};
        const auto root = ThroughFile(*saved.root);
        ASSERT_NE(root, nullptr);
        Run("back = nil");
        EXPECT_TRUE(Load("back", *root));
        // The chain read back is exactly kLuaTableXmlMaxDepth tables long.
        EXPECT_EQ(chainLength(state, "back"), kLuaTableXmlMaxDepth);
    }

    // A document nested 100,000 deep is read down to the limit.
    DeepDocument deep{std::make_unique<XmlNode>(L"r")};
    XmlNode* table = deep.root->AddNewChild(L"t_data");
    for (int level = 0; level < 100000; ++level)
    {
        XmlNode* entry = table->AddNewChild(L"__value");
        setEntry(*entry, L"String", L"x", L"Table", nullptr);
        table = entry->AddNewChild(L"__table");
    }
    Run("back = nil");
    EXPECT_TRUE(Load("back", *deep.root));
    // The reader cuts at the same depth as the writer.
    EXPECT_EQ(chainLength(state, "back"), kLuaTableXmlMaxDepth);
}

TEST_F(LuaTableXml, EntriesThatCannotBeReadAreSkippedWhole)
{
    const auto root = Parse(R"xml(<r><t_data>
        <__value keytype="Number" key="nan" valuetype="Number" value="1"/>
        <__value keytype="Number" key="-nan" valuetype="String" value="a"/>
        <__value keytype="Number" key="NAN(1)" valuetype="Table"><__table>
            <__value keytype="String" key="a" valuetype="Number" value="1"/>
        </__table></__value>
        <__value keytype="Boolean" key="true" valuetype="Number" value="2"/>
        <__value keytype="Table" key="t" valuetype="Number" value="3"/>
        <__value key="untyped" valuetype="Number" value="3"/>
        <__value keytype="String" key="f" valuetype="Function" value="print"/>
        <__value keytype="String" key="lower" valuetype="number" value="3"/>
        <__value keytype="String" key="nil" valuetype="Nil"/>
        <__value keytype="Number" key="inf" valuetype="Number" value="4"/>
        <__value keytype="Number" key="junk" valuetype="Number" value="5junk"/>
        <__value keytype="String" key="novalue" valuetype="Number"/>
        <__value keytype="String" key="yes" valuetype="Boolean" value="yes"/>
        <__value keytype="String" key="notable" valuetype="Table"/>
        <other keytype="String" key="anyname" valuetype="String" value="read"/>
    </t_data></r>)xml");
    Run("t = nil");
    EXPECT_TRUE(Load("t", *root));
    // Traced from the document: every NaN spelling of a Number key is dropped, its nested table
    // included. Boolean and Table key types, a missing keytype, the Function and Nil value types
    // and the lower-case number are dropped. inf reads as infinity, the key junk as 0 and the
    // value 5junk as 5. A missing value reads as 0, yes as false, and a Table without __table as
    // an empty table. An element not named __value is read all the same.
    EXPECT_TRUE(
        Check("same(t, { [1 / 0] = 4, [0] = 5, novalue = 0, yes = false, notable = {}, anyname = 'read' })"));
}

// A script metamethod that fails during the read is reported, not fatal.
TEST_F(LuaTableXml, ScriptErrorsDuringTheReadAreContained)
{
    // One nested table a holding b = 1, so the read both looks up t.a and assigns into t.
    const auto root = Parse("<r><t_data><__value key=\"a\" keytype=\"String\" valuetype=\"Table\"><__table>"
                            "<__value key=\"b\" keytype=\"String\" value=\"1\" valuetype=\"Number\"/>"
                            "</__table></__value></t_data></r>");
    // Each guard fails a different step: assigning a, looking a up, or assigning a and then
    // raising the error.
    const char* guards[] = {
        "setmetatable({}, { __newindex = function() error('refused') end })",
        "setmetatable({}, { __index = function() error('refused') end })",
        "setmetatable({}, { __newindex = function(t, k, v) rawset(t, k, v) error('late') end })",
    };
    for (const char* guard : guards)
    {
        SCOPED_TRACE(guard);
        Run(std::string("t = ") + guard);
        // The read fails, yet t is still a table and Load saw the stack height restored, so the
        // error was caught inside the reader.
        EXPECT_FALSE(Load("t", *root));
        EXPECT_TRUE(Check("type(t) == 'table'"));
    }
    // Metamethods are honoured, as the failures above show; one that succeeds lets the whole read
    // succeed.
    Run("t = setmetatable({}, { __newindex = rawset })");
    EXPECT_TRUE(Load("t", *root));
    EXPECT_TRUE(Check("same(t, { a = { b = 1 } })"));
}

// Random tables without cycles come back exactly through the profile file.
class RandomTables
{
public:
    // The seed fixes every choice, so a failing seed reproduces the same table.
    RandomTables(lua_State* s, uint64_t seed) : state(s), random(seed) {}

    // Pushes a new table of up to 8 pairs above depth 3 and up to 3 from depth 3 on. Each key is a
    // string or a number that is never NaN, since a NaN key raises an error. A key drawn twice is
    // simply overwritten.
    void PushTable(int depth)
    {
        lua_newtable(state);
        const int count = Below(depth < 3 ? 9 : 4);
        for (int i = 0; i < count; ++i)
        {
            if (Below(2))
                lua_pushnumber(state, Number(false));
            else
                PushString();
            PushValue(depth);
            lua_settable(state, -3);
        }
    }

private:
    // A value from 0 to n - 1.
    int Below(int n) { return int(random() % uint64_t(n)); }

    // Branches 0 to 3 give whole numbers up to 1000 either way, decimals with up to eight places,
    // tiny multiples of 1e-7 that "%f" would merge, and edge values; branches 4 and 5 reinterpret
    // 64 random bits.
    double Number(bool nanAllowed)
    {
        switch (Below(6))
        {
        case 0:
            return Below(2001) - 1000;
        case 1:
            return (Below(2000001) - 1000000) / std::pow(10.0, Below(9));
        case 2:
            return Below(100) * 1e-7;
        case 3:
        {
            const double special[] = {0.0,
                                      -0.0,
                                      DBL_MAX,
                                      -DBL_MAX,
                                      DBL_MIN,
                                      5e-324,
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity()};
            return special[Below(8)];
        }
        default:
        {
            double value;
            do
            {
                const uint64_t bits = random();
                std::memcpy(&value, &bits, sizeof value);
            } while (std::isnan(value) && !nanAllowed);
            return value;
        }
        }
    }

    void PushString()
    {
        // Up to 23 bytes, about one in three taken from special, which holds the zero byte, line
        // and tab controls, the XML special characters, a space and two high bytes.
        std::string text(size_t(Below(24)), '\0');
        const char special[] = {'\0', '\r', '\n', '\t', '&', '<', '>', '"', '\'', ' ', '\x81', '\x80'};
        for (char& c : text)
            c = Below(3) ? char(Below(256)) : special[Below(int(sizeof special))];
        lua_pushlstring(state, text.data(), text.size());
    }

    // Tables are possible only below depth 5, so nesting ends there; every table is new, so none
    // is shared or cyclic.
    void PushValue(int depth)
    {
        switch (Below(depth < 5 ? 4 : 3))
        {
        case 0:
            lua_pushboolean(state, Below(2));
            break;
        case 1:
            // NaN is allowed here because same treats two NaNs as equal.
            lua_pushnumber(state, Number(true));
            break;
        case 2:
            PushString();
            break;
        default:
            PushTable(depth + 1);
            break;
        }
    }

    lua_State* state;
    std::mt19937_64 random;
};

TEST_F(LuaTableXml, RandomTablesRoundTripExactly)
{
    // 300 seeds; ASSERT stops at the first failing one, and the trace names it.
    for (uint64_t seed = 1; seed <= 300; ++seed)
    {
        SCOPED_TRACE(seed);
        RandomTables(state, seed).PushTable(0);
        lua_setglobal(state, "t");
        const auto root = ThroughFile(*Save("t"));
        ASSERT_NE(root, nullptr);
        Run("back = nil");
        ASSERT_TRUE(Load("back", *root));
        ASSERT_TRUE(Check("same(t, back)"));
    }
}

} // namespace

// The game keeps its saved tables as held references in the script manager's
// state: an empty reference is given a table by the read, a save of an empty
// reference writes nothing, and a saved table comes back into a new one.
TEST(LuaTableXmlHeld, HeldTablesRoundTripThroughTheScriptManagersState)
{
    // The overloads below take no state argument; the tables they handle live in this manager's
    // state.
    LuaMgr scripts;
    ASSERT_TRUE(scripts.Init());
    lua_State* state = scripts.GetState();

    // A held reference to nothing: writing it fails and adds no element.
    LuaStrongTable empty;
    XmlNode parent(L"GAME_STATE_ENTRY");
    EXPECT_FALSE(SerializeLuaTable(empty, L"t_data", parent));
    EXPECT_TRUE(parent.children.empty());

    ASSERT_EQ(luaL_dostring(state, "return { level = 3, name = 'Ada', bag = { 'key', 'lamp' } }"), 0);
    LuaStrongTable saved;
    // The reference keeps the returned table alive after it is popped from the stack.
    saved.SetReference(state, -1);
    lua_pop(state, 1);
    ASSERT_TRUE(SerializeLuaTable(saved, L"t_data", parent));
    ASSERT_EQ(parent.children.size(), 1u);

    LuaStrongTable loaded;
    // Reading into an empty reference gives it a new table.
    ASSERT_TRUE(DeserializeLuaTable(loaded, L"t_data", parent));
    // PushTable places the held table on the stack, where it is stored as the global loaded.
    ASSERT_TRUE(loaded.PushTable());
    lua_setglobal(state, "loaded");
    ASSERT_EQ(
        luaL_dostring(state, "return loaded.level == 3 and loaded.name == 'Ada' and loaded.bag[2] == 'lamp'"),
        0);
    EXPECT_TRUE(lua_toboolean(state, -1));
    lua_pop(state, 1);
    // The stack is empty again, so neither overload left anything behind.
    EXPECT_EQ(lua_gettop(state), 0);
}

// Players' profiles hold this text: any change to how entries, numbers or
// escaped characters are written would be a change of the stored format.
TEST_F(LuaTableXml, SavedTextIsTheStoredFormat)
{
    // Twenty-six values under keys 1 to 26, covering each stored type, the number forms, the
    // escapes and nested tables.
    Run(R"(t = {
        true, false, 0, -0.0, 7, -42, 2^53, 1.5, -123456.789, 0.1, 1 / 3, 1e-7, 1e20, 1e300, 1 / 0, -1 / 0,
        "", "plain", "a&b<c>\"d'e", "\0\1\t\n\r\31 x", " ", "Caf\233 \128\255", ("long "):rep(8),
        { [0.5] = { [1e-7] = "tiny" } }, { ["key & \"quoted\" <x>"] = { { } } }, { [-3] = -3 },
    })");
    // -0.0 written in this chunk comes out as 0.000000, unlike the -0.0 pushed from C above, and
    // 1e300 is written with every digit "%f" gives. Quotes, ampersands and angle brackets become
    // entities, but the apostrophe stays as it is. Control characters become hexadecimal character
    // references, and high bytes become UTF-8 of several bytes each. An empty nested table is
    // written as a self-closing __table.
    const char expected[] =
        "<GAME_STATE_ENTRY>\n"
        "    <t_data>\n"
        "        <__value key=\"1.000000\" keytype=\"Number\" value=\"true\" valuetype=\"Boolean\"/>\n"
        "        <__value key=\"2.000000\" keytype=\"Number\" value=\"false\" valuetype=\"Boolean\"/>\n"
        "        <__value key=\"3.000000\" keytype=\"Number\" value=\"0.000000\" valuetype=\"Number\"/>\n"
        "        <__value key=\"4.000000\" keytype=\"Number\" value=\"0.000000\" valuetype=\"Number\"/>\n"
        "        <__value key=\"5.000000\" keytype=\"Number\" value=\"7.000000\" valuetype=\"Number\"/>\n"
        "        <__value key=\"6.000000\" keytype=\"Number\" value=\"-42.000000\" valuetype=\"Number\"/>\n"
        "        <__value key=\"7.000000\" keytype=\"Number\" value=\"9007199254740992.000000\" "
        "valuetype=\"Number\"/>\n"
        "        <__value key=\"8.000000\" keytype=\"Number\" value=\"1.500000\" valuetype=\"Number\"/>\n"
        "        <__value key=\"9.000000\" keytype=\"Number\" value=\"-123456.789000\" "
        "valuetype=\"Number\"/>\n"
        "        <__value key=\"10.000000\" keytype=\"Number\" value=\"0.100000\" valuetype=\"Number\"/>\n"
        "        <__value key=\"11.000000\" keytype=\"Number\" value=\"0.3333333333333333\" "
        "valuetype=\"Number\"/>\n"
        "        <__value key=\"12.000000\" keytype=\"Number\" value=\"1e-07\" valuetype=\"Number\"/>\n"
        "        <__value key=\"13.000000\" keytype=\"Number\" value=\"100000000000000000000.000000\" "
        "valuetype=\"Number\"/>\n"
        "        <__value key=\"14.000000\" keytype=\"Number\" "
        "value="
        "\"10000000000000000525047602552044202487044685811081591549158541155118024579889081957863713750804478"
        "6404370444383288387817694252323536043057564479218478670698284838720092657580373783023379478809005936"
        "8953234970799945081119038967640880074652742780142494579258788820056842838115669472196386865459400540"
        "160.000000\" valuetype=\"Number\"/>\n"
        "        <__value key=\"15.000000\" keytype=\"Number\" value=\"inf\" valuetype=\"Number\"/>\n"
        "        <__value key=\"16.000000\" keytype=\"Number\" value=\"-inf\" valuetype=\"Number\"/>\n"
        "        <__value key=\"17.000000\" keytype=\"Number\" value=\"\" valuetype=\"String\"/>\n"
        "        <__value key=\"18.000000\" keytype=\"Number\" value=\"plain\" valuetype=\"String\"/>\n"
        "        <__value key=\"19.000000\" keytype=\"Number\" value=\"a&amp;b&lt;c&gt;&quot;d'e\" "
        "valuetype=\"String\"/>\n"
        "        <__value key=\"20.000000\" keytype=\"Number\" value=\"&#x00;&#x01;&#x09;&#x0A;&#x0D;&#x1F; "
        "x\" valuetype=\"String\"/>\n"
        "        <__value key=\"21.000000\" keytype=\"Number\" value=\" \" valuetype=\"String\"/>\n"
        "        <__value key=\"22.000000\" keytype=\"Number\" value=\"Caf\xC3\xA9 \xE2\x82\xAC\xC3\xBF\" "
        "valuetype=\"String\"/>\n"
        "        <__value key=\"23.000000\" keytype=\"Number\" value=\"long long long long long long long "
        "long \" valuetype=\"String\"/>\n"
        "        <__value key=\"24.000000\" keytype=\"Number\" valuetype=\"Table\">\n"
        "            <__table>\n"
        "                <__value key=\"0.500000\" keytype=\"Number\" valuetype=\"Table\">\n"
        "                    <__table>\n"
        "                        <__value key=\"1e-07\" keytype=\"Number\" value=\"tiny\" "
        "valuetype=\"String\"/>\n"
        "                    </__table>\n"
        "                </__value>\n"
        "            </__table>\n"
        "        </__value>\n"
        "        <__value key=\"25.000000\" keytype=\"Number\" valuetype=\"Table\">\n"
        "            <__table>\n"
        "                <__value key=\"key &amp; &quot;quoted&quot; &lt;x&gt;\" keytype=\"String\" "
        "valuetype=\"Table\">\n"
        "                    <__table>\n"
        "                        <__value key=\"1.000000\" keytype=\"Number\" valuetype=\"Table\">\n"
        "                            <__table/>\n"
        "                        </__value>\n"
        "                    </__table>\n"
        "                </__value>\n"
        "            </__table>\n"
        "        </__value>\n"
        "        <__value key=\"26.000000\" keytype=\"Number\" valuetype=\"Table\">\n"
        "            <__table>\n"
        "                <__value key=\"-3.000000\" keytype=\"Number\" value=\"-3.000000\" "
        "valuetype=\"Number\"/>\n"
        "            </__table>\n"
        "        </__value>\n"
        "    </t_data>\n"
        "</GAME_STATE_ENTRY>\n";
    // The written text, four spaces per level, is converted to UTF-8 and compared byte for byte.
    EXPECT_EQ(WStringToUtf8(WriteXmlText(*Save("t"))), expected);
}
