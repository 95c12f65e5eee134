// The script class "Instance_Base": the methods every display instance offers scripts. Each method
// finds the instance behind `self` and reads its arguments by position; a gone instance, or fewer
// arguments read than the method needs, makes it do nothing and return nothing.
#include "engine/scene/display/node/Instance_Base.h"

#include "engine/core/text/TextConversion.h"
#include "engine/graphics/canvas/IRenderCanvas.h"
#include "engine/scene/display/node/InstanceLuaValues.h"
#include "engine/scene/ui/UserInterface.h"

#include <cmath>

namespace TarnEngine
{

namespace
{

using Self = Instance_Base;
using namespace InstanceLuaValues;

// Colours are 0xAARRGGBB words; scripts write them as numbers up to 2^32, which do not fit an int.
int getColourArg(lua_State* state, uint32_t& out, int index)
{
    // A non-number leaves out untouched and counts as not read, so the caller's sum falls short.
    if (!lua_isnumber(state, index))
        return 0;
    // Truncation toward zero drops any fraction before wrapping, so 3.9 gives 3.
    const double value = std::trunc(lua_tonumber(state, index));
    // An infinite or NaN colour still counts as read but becomes 0, which is fully transparent
    // black in the 0xAARRGGBB layout.
    if (!std::isfinite(value))
    {
        out = 0;
        return 1;
    }
    // Wraps modulo 2^32: for -1, fmod gives -1, and adding 2^32 gives 4294967295 (0xFFFFFFFF);
    // 2^32 + 5 gives 5.
    double wrapped = std::fmod(value, 4294967296.0);
    if (wrapped < 0)
        wrapped += 4294967296.0;
    out = uint32_t(wrapped);
    return 1;
}

// ---- Getters and setters of one value.

int getMaterial(lua_State* state)
{
    const Self* self = GetLuaSelf<Self>(state);
    return self ? pushNumber(state, self->material) : 0;
}

int setColor(lua_State* state)
{
    Self* self = GetLuaSelf<Self>(state);
    int r = 0, g = 0, b = 0;
    // The three reads are summed, so all must succeed; a missing blue makes the sum 2 and nothing
    // changes.
    if (!self || LuaGetIntArg(state, r, 2) + LuaGetIntArg(state, g, 3) + LuaGetIntArg(state, b, 4) != 3)
        return 0;
    // Each channel keeps only its low byte and the top byte stays 0, so (255, 128, 0) becomes
    // 0xFF8000 and a red of 300 counts as 44.
    const auto byte = [](int value) { return uint32_t(value) & 0xFF; };
    self->SetColor((byte(r) << 16) | (byte(g) << 8) | byte(b));
    return 0;
}

// GlobalToLocal and LocalToGlobal of one coordinate, the other being 0. A point that cannot be
// taken into the instance's space comes back unchanged.
template <bool Global, bool Y> int convert(lua_State* state)
{
    Self* self = GetLuaSelf<Self>(state);
    float value = 0.0f;
    if (!self || !LuaGetFloatArg(state, value, 2))
        return 0;
    // The converted axis gets the argument and the other axis gets 0, so GlobalToLocalY(5)
    // converts the point (0, 5) and returns only its y.
    float px = Y ? 0.0f : value, py = Y ? value : 0.0f;
    // A true Global flag selects LocalToGlobal; false selects GlobalToLocal.
    if (Global)
        self->LocalToGlobal(px, py);
    else
        self->GlobalToLocal(px, py);
    return pushNumber(state, Y ? py : px);
}

int getWidth(lua_State* state)
{
    Self* self = GetLuaSelf<Self>(state);
    return self ? pushNumber(state, self->ComputeWidth(true)) : 0;
}

int getHeight(lua_State* state)
{
    Self* self = GetLuaSelf<Self>(state);
    return self ? pushNumber(state, self->ComputeHeight(true)) : 0;
}

// ---- Canvas. Every method makes the canvas on first use.

IRenderCanvas* selfCanvas(lua_State* state)
{
    Self* self = GetLuaSelf<Self>(state);
    // Passing true asks GetCanvas to create the canvas when it is missing, so even a getter such
    // as CanvasIsClear makes one; a null result turns every canvas method into a no-op.
    return self ? self->GetCanvas(true) : nullptr;
}

int canvasClear(lua_State* state)
{
    if (IRenderCanvas* canvas = selfCanvas(state))
        canvas->Clear();
    return 0;
}

int canvasIsClear(lua_State* state)
{
    IRenderCanvas* canvas = selfCanvas(state);
    return canvas ? LuaPushBool(state, canvas->IsClear()) : 0;
}

int canvasSetClearOnRender(lua_State* state)
{
    IRenderCanvas* canvas = selfCanvas(state);
    bool value = false;
    if (canvas && LuaGetBoolArg(state, value, 2))
        canvas->SetClearOnRender(value);
    return 0;
}

int canvasGetClearOnRender(lua_State* state)
{
    IRenderCanvas* canvas = selfCanvas(state);
    return canvas ? LuaPushBool(state, canvas->GetClearOnRender()) : 0;
}

int canvasSetVisible(lua_State* state)
{
    IRenderCanvas* canvas = selfCanvas(state);
    bool value = false;
    if (canvas && LuaGetBoolArg(state, value, 2))
        canvas->SetVisible(value);
    return 0;
}

int canvasGetVisible(lua_State* state)
{
    IRenderCanvas* canvas = selfCanvas(state);
    return canvas ? LuaPushBool(state, canvas->GetVisible()) : 0;
}

int canvasDrawLine(lua_State* state)
{
    IRenderCanvas* canvas = selfCanvas(state);
    SpritePoint a, b;
    uint32_t colour = 0;
    // The sum reaches 5 only when all four coordinates and the colour were read; the canvas is
    // tested first, so nothing is read when there is none.
    if (canvas && LuaGetFloatArg(state, a.x, 2) + LuaGetFloatArg(state, a.y, 3) +
                          LuaGetFloatArg(state, b.x, 4) + LuaGetFloatArg(state, b.y, 5) +
                          getColourArg(state, colour, 6) ==
                      5)
        canvas->DrawLine(a, b, colour);
    return 0;
}

template <bool Filled> int canvasDrawTriangle(lua_State* state)
{
    IRenderCanvas* canvas = selfCanvas(state);
    SpritePoint p[3];
    uint32_t colour = 0;
    int read = 0;
    // Points occupy argument pairs 2-3, 4-5 and 6-7, and the colour is at 8, so six coordinate
    // reads plus the colour make 7; these reads run even without a canvas.
    for (int i = 0; i < 3; ++i)
        read += LuaGetFloatArg(state, p[i].x, 2 + 2 * i) + LuaGetFloatArg(state, p[i].y, 3 + 2 * i);
    if (canvas && read + getColourArg(state, colour, 8) == 7)
        canvas->DrawTriangle(p[0], p[1], p[2], colour, Filled);
    return 0;
}

template <bool Filled> int canvasDrawRect(lua_State* state)
{
    IRenderCanvas* canvas = selfCanvas(state);
    SpritePoint a, b;
    uint32_t colour = 0;
    if (canvas && LuaGetFloatArg(state, a.x, 2) + LuaGetFloatArg(state, a.y, 3) +
                          LuaGetFloatArg(state, b.x, 4) + LuaGetFloatArg(state, b.y, 5) +
                          getColourArg(state, colour, 6) ==
                      5)
        canvas->DrawRect(a, b, colour, Filled);
    return 0;
}

template <bool Filled> int canvasDrawCircle(lua_State* state)
{
    IRenderCanvas* canvas = selfCanvas(state);
    SpritePoint centre;
    float radius = 0.0f;
    uint32_t colour = 0;
    int segments = 0;
    // The centre is at 2-3, the radius at 4, the colour at 5 and the segment count at 6, and all
    // five must be read.
    if (canvas && LuaGetFloatArg(state, centre.x, 2) + LuaGetFloatArg(state, centre.y, 3) +
                          LuaGetFloatArg(state, radius, 4) + getColourArg(state, colour, 5) +
                          LuaGetIntArg(state, segments, 6) ==
                      5)
        canvas->DrawCircle(centre, radius, colour, Filled, segments < 0 ? 0u : uint32_t(segments));
    return 0;
}

int canvasDrawTextLine(lua_State* state)
{
    IRenderCanvas* canvas = selfCanvas(state);
    SpritePoint position;
    int size = 0;
    uint32_t colour = 0;
    std::string text;
    // The size is at 4, the colour at 5 and the text at 6; the text is read as UTF-8 and converted
    // to a wide string before drawing.
    if (canvas && LuaGetFloatArg(state, position.x, 2) + LuaGetFloatArg(state, position.y, 3) +
                          LuaGetIntArg(state, size, 4) + getColourArg(state, colour, 5) +
                          LuaGetStringArg(state, text, 6) ==
                      5)
        canvas->DrawPlainTextLine(position, uint32_t(size), colour, Utf8ToWString(text));
    return 0;
}

int canvasSetRenderPass(lua_State* state)
{
    IRenderCanvas* canvas = selfCanvas(state);
    int pass = 0;
    if (canvas && LuaGetIntArg(state, pass, 2))
        canvas->SetRenderPass(uint32_t(pass));
    return 0;
}

// ---- Order, masks, tree.

template <void (Self::*Move)()> int move(lua_State* state)
{
    // MoveToFront and MoveToBack share this function through the member-function pointer, and any
    // arguments are ignored.
    if (Self* self = GetLuaSelf<Self>(state))
        (self->*Move)();
    return 0;
}

template <void (Self::*Move)(Self*)> int moveNextTo(lua_State* state)
{
    Self* self = GetLuaSelf<Self>(state);
    Self* other = LuaGetObjectArg<Self>(state, 2);
    // Both this instance and the instance at argument 2 must resolve, or nothing moves.
    if (self && other)
        (self->*Move)(other);
    return 0;
}

int setIsBookmarked(lua_State* state)
{
    Self* self = GetLuaSelf<Self>(state);
    bool on = false;
    UserInterface* ui = UserInterface::Get();
    // Bookmarks are kept by the user interface and keyed by the instance's handle; without a user
    // interface or a bool argument nothing is set.
    if (self && ui && LuaGetBoolArg(state, on, 2))
        ui->SetBookmarked(self->handle, on);
    return 0;
}

int getParent(lua_State* state)
{
    Self* self = GetLuaSelf<Self>(state);
    if (!self)
        return 0;
    // For a live instance this always returns one value: the parent's table, or nil when there is
    // no parent or its table cannot be pushed.
    if (!PushInstanceTable(InstanceOf(self->parent)))
        lua_pushnil(state);
    return 1;
}

int getInstanceInfo(lua_State* state)
{
    const Self* self = GetLuaSelf<Self>(state);
    if (!self)
        return 0;
    // The table's keys are s_name and s_definition, and both values are pushed through
    // PushWString.
    lua_newtable(state);
    PushWString(state, self->name);
    lua_setfield(state, -2, "s_name");
    PushWString(state, self->definitionName);
    lua_setfield(state, -2, "s_definition");
    return 1;
}

int getMousePosition(lua_State* state)
{
    Self* self = GetLuaSelf<Self>(state);
    if (!self)
        return 0;
    float px = 0.0f, py = 0.0f;
    // The position from GetLocalMousePosition is returned as a table with x and y fields.
    self->GetLocalMousePosition(px, py);
    lua_newtable(state);
    lua_pushnumber(state, px);
    lua_setfield(state, -2, "x");
    lua_pushnumber(state, py);
    lua_setfield(state, -2, "y");
    return 1;
}

int getType(lua_State* state)
{
    const Self* self = GetLuaSelf<Self>(state);
    return self ? pushNumber(state, self->type) : 0;
}

int getBounds(lua_State* state)
{
    Self* self = GetLuaSelf<Self>(state);
    if (!self)
        return 0;
    float left, top, right, bottom;
    // Bounds are taken with the same true argument that the console's getbounds uses, so both
    // report the same numbers.
    self->GetBounds(left, top, right, bottom, true);
    lua_newtable(state);
    const std::pair<const char*, float> fields[] = {
        {"left", left}, {"top", top}, {"right", right}, {"bottom", bottom}};
    for (const auto& [key, value] : fields)
    {
        lua_pushnumber(state, value);
        lua_setfield(state, -2, key);
    }
    return 1;
}

int getName(lua_State* state)
{
    const Self* self = GetLuaSelf<Self>(state);
    return self ? PushWString(state, self->name) : 0;
}

// Gives the instance's table the type metatable registered under the name; a name that no class
// was built under leaves the table as it is rather than stripping its methods.
int setSubclass(lua_State* state)
{
    Self* self = GetLuaSelf<Self>(state);
    std::string typeName;
    // PushTable leaves the instance's table on the stack, and every later path must pop it.
    if (!self || !LuaGetStringArg(state, typeName, 2) || !self->PushTable())
        return 0;
    if (LuaPushTypeMetatable(state, typeName.c_str(), false))
        lua_setmetatable(state, -2);
    lua_pop(state, 1);
    return 0;
}

int deleteInstance(lua_State* state)
{
    Self* self = GetLuaSelf<Self>(state);
    bool clearHandlers = false;
    // The bool argument is required, so a script Delete() call with no argument deletes nothing.
    if (self && LuaGetBoolArg(state, clearHandlers, 2))
        self->Delete(clearHandlers);
    return 0;
}

// The hit movies' tables from index 0 on, in list order.
int hitTest(lua_State* state)
{
    Self* self = GetLuaSelf<Self>(state);
    float px = 0.0f, py = 0.0f;
    bool acceptOwnBounds = false, inputOnly = false;
    if (!self || LuaGetFloatArg(state, px, 2) + LuaGetFloatArg(state, py, 3) +
                         LuaGetBoolArg(state, acceptOwnBounds, 4) + LuaGetBoolArg(state, inputOnly, 5) !=
                     4)
        return 0;
    // HitTestAtGlobal fills the list with handles rather than pointers, so each hit is resolved
    // through InstanceOf and may yield nothing.
    std::vector<InstanceHandle> hits;
    self->HitTestAtGlobal(px, py, acceptOwnBounds, inputOnly, &hits);
    lua_newtable(state);
    int key = 0;
    // key advances only after a successful push, so hits without a table leave no gap: hits A, B
    // (no table) and C fill keys 0 and 1.
    for (const InstanceHandle& hit : hits)
    {
        if (!PushInstanceTable(InstanceOf(hit)))
            continue;
        lua_rawseti(state, -2, key++);
    }
    return 1;
}

} // namespace

void Instance_Base::RegisterLua(lua_State* state)
{
    LuaClassDef def(state);
    // LuaSubclass is named as the parent here, and Instance_Text in turn names this class as its
    // own parent.
    def.AddParent(LuaSubclass::StaticScriptName());
    def.AddMethod("SetMaterial", &setInt<Self, uint32_t, &Self::SetMaterial>);
    def.AddMethod("GetMaterial", &getMaterial);
    def.AddMethod("SetInputEnabled", &setBool<Self, &Self::SetInputEnabled>);
    def.AddMethod("SetOpacity", &setFloat<Self, &Self::SetOpacity>);
    def.AddMethod("GetOpacity", &getFloat<Self, &Self::opacity>);
    def.AddMethod("SetColor", &setColor);
    def.AddMethod("SetPosition", &setTwoFloats<Self, &Self::SetPosition>);
    def.AddMethod("SetX", &setFloat<Self, &Self::SetX>);
    def.AddMethod("SetY", &setFloat<Self, &Self::SetY>);
    def.AddMethod("GetX", &getFloat<Self, &Self::x>);
    def.AddMethod("GetY", &getFloat<Self, &Self::y>);
    // The template arguments are <Global, Y>, so these four entries cover both directions on both
    // axes.
    def.AddMethod("GlobalToLocalX", &convert<false, false>);
    def.AddMethod("GlobalToLocalY", &convert<false, true>);
    def.AddMethod("LocalToGlobalX", &convert<true, false>);
    def.AddMethod("LocalToGlobalY", &convert<true, true>);
    def.AddMethod("GetWidth", &getWidth);
    def.AddMethod("GetHeight", &getHeight);
    def.AddMethod("GetVisible", &getBool<Self, &Self::visible>);
    def.AddMethod("SetRegistrationPoint", &setTwoFloats<Self, &Self::SetRegistrationPoint>);
    def.AddMethod("SetRotation", &setFloat<Self, &Self::SetRotation>);
    def.AddMethod("GetRotation", &getFloat<Self, &Self::rotation>);
    def.AddMethod("SetScale", &setTwoFloats<Self, &Self::SetScale>);
    def.AddMethod("SetScaleX", &setFloat<Self, &Self::SetScaleX>);
    def.AddMethod("SetScaleY", &setFloat<Self, &Self::SetScaleY>);
    def.AddMethod("GetScaleX", &getFloat<Self, &Self::scaleX>);
    def.AddMethod("GetScaleY", &getFloat<Self, &Self::scaleY>);
    def.AddMethod("SetVisible", &setBool<Self, &Self::SetVisible>);
    def.AddMethod("CanvasClear", &canvasClear);
    def.AddMethod("CanvasIsClear", &canvasIsClear);
    def.AddMethod("CanvasSetClearOnRender", &canvasSetClearOnRender);
    def.AddMethod("CanvasGetClearOnRender", &canvasGetClearOnRender);
    def.AddMethod("CanvasSetVisible", &canvasSetVisible);
    def.AddMethod("CanvasGetVisible", &canvasGetVisible);
    def.AddMethod("CanvasDrawLine", &canvasDrawLine);
    def.AddMethod("CanvasDrawTriangle", &canvasDrawTriangle<false>);
    def.AddMethod("CanvasDrawTriangleFilled", &canvasDrawTriangle<true>);
    def.AddMethod("CanvasDrawRect", &canvasDrawRect<false>);
    def.AddMethod("CanvasDrawRectFilled", &canvasDrawRect<true>);
    def.AddMethod("CanvasDrawCircle", &canvasDrawCircle<false>);
    def.AddMethod("CanvasDrawCircleFilled", &canvasDrawCircle<true>);
    def.AddMethod("CanvasDrawTextLine", &canvasDrawTextLine);
    def.AddMethod("CanvasSetRenderPass", &canvasSetRenderPass);
    def.AddMethod("MoveToFront", &move<&Self::MoveToFront>);
    def.AddMethod("MoveToBack", &move<&Self::MoveToBack>);
    def.AddMethod("ToggleMaskBase", &setBool<Self, &Self::ToggleMaskBase>);
    def.AddMethod("ToggleMaskIn", &setBool<Self, &Self::ToggleMaskIn>);
    def.AddMethod("ToggleMaskOut", &setBool<Self, &Self::ToggleMaskOut>);
    def.AddMethod("ToggleMaskClear", &setBool<Self, &Self::ToggleMaskClear>);
    def.AddMethod("SetAllowFiltering", &setBool<Self, &Self::SetAllowFiltering>);
    def.AddMethod("SetIsBookmarked", &setIsBookmarked);
    def.AddMethod("GetParent", &getParent);
    def.AddMethod("GetInstanceInfo", &getInstanceInfo);
    def.AddMethod("MoveInFrontOf", &moveNextTo<&Self::MoveInFrontOf>);
    def.AddMethod("MoveBehind", &moveNextTo<&Self::MoveBehind>);
    def.AddMethod("GetMousePosition", &getMousePosition);
    def.AddMethod("GetType", &getType);
    def.AddMethod("GetBounds", &getBounds);
    def.AddMethod("GetName", &getName);
    def.AddMethod("SetSubclass", &setSubclass);
    def.AddMethod("Delete", &deleteInstance);
    def.AddMethod("HitTest", &hitTest);
    // Build registers the class under StaticScriptName after every method and the constructor have
    // been added.
    def.SetConstructor(&LuaConstruct<Instance_Base>);
    def.Build(StaticScriptName());
}

bool PushInstanceTable(Instance_Base* instance)
{
    // A null instance pushes nothing and returns false; callers then push nil or skip the entry.
    if (!instance)
        return false;
    // The Lua table is created lazily, the first time the instance is handed to scripts.
    if (!instance->HasTable())
        instance->CreateLuaTable();
    return instance->PushTable();
}

} // namespace TarnEngine
