// User interface: set-up of the root and the console instance, the instance table, drawing and the
// cursor effect; see UserInterface.h. Input dispatch and the hit list are in UserInterfaceInput.cpp.
#include "engine/scene/ui/UserInterface.h"

#include "engine/core/app/IEngineHost.h"
#include "engine/graphics/canvas/IRenderCanvas.h"
#include "engine/graphics/device/Renderer.h"
#include "engine/scene/display/movie/Instance_Movie.h"
#include "engine/scene/effects/Instance_Effect.h"
#include "engine/scene/script/LuaMgr.h"

#include <algorithm>
#include <cstdint>

namespace TarnEngine
{

TARN_IMPLEMENT_RINSTANCECLASS(UserInterface, LuaSubclass, RNoFactory, L"UserInterface",
                              &UserInterface::RegisterLua)

namespace
{
UserInterface* g_userInterface = nullptr;

int addGlobalKeyInputHandler(lua_State* state)
{
    UserInterface* self = GetLuaSelf<UserInterface>(state);
    // Does nothing unless the script passes the user interface and at least one more argument; a
    // second argument that is not an instance is ignored. The instance is added by its movie
    // handle, and no value is returned to the script.
    if (!self || lua_gettop(state) < 2)
        return 0;
    if (const Instance_Base* instance = LuaGetObjectArg<Instance_Base>(state, 2))
        self->AddGlobalHandler(AsMovie(instance->handle));
    return 0;
}

int getMousePosition(lua_State* state)
{
    const UserInterface* self = GetLuaSelf<UserInterface>(state);
    if (!self)
        return 0;
    // Returns one table, { x = mouseX, y = mouseY }, in game coordinates; nothing is returned when
    // the receiver is not a user interface.
    lua_newtable(state);
    lua_pushnumber(state, self->mouseX);
    lua_setfield(state, -2, "x");
    lua_pushnumber(state, self->mouseY);
    lua_setfield(state, -2, "y");
    return 1;
}

// The running user interface's console.
Console* mainConsole()
{
    UserInterface* ui = UserInterface::Get();
    return ui ? ui->GetConsole() : nullptr;
}

} // namespace

UserInterface::UserInterface(IEngineHost* engine, RClass* requestedRoot)
    : engine(engine), rootClass(requestedRoot)
{
    // A wrong class is replaced rather than refused, so Init then tries Instance_Movie's factory.
    if (!rootClass || !rootClass->IsSubclassOf(Instance_Movie::StaticClass()))
        rootClass = Instance_Movie::StaticClass();
    g_userInterface = this;
    // The services below the display tree reach this console through the core.
    SetMainConsoleLookup(&mainConsole);
}

UserInterface::~UserInterface()
{
    // The root and the console's instance were never counted as live; their slots go first so that
    // their destruction leaves the count to the root's descendants.
    if (consoleInstance)
    {
        instanceTable.Release(consoleInstance->handle);
        consoleInstance.reset();
    }
    if (root)
    {
        instanceTable.Release(root->handle);
        root.reset();
    }
    // The definitions, the console's view and the console go after both instances, and the
    // hit-list table drops its script reference.
    definitionMap.reset();
    consoleView.reset();
    console.reset();
    hitListTable.Reset();
    // Cleared only while the global still points here, so a user interface published later stays
    // published.
    if (g_userInterface == this)
        g_userInterface = nullptr;
}

UserInterface* UserInterface::Get()
{
    return g_userInterface;
}

UserInterface::ViewTransform UserInterface::currentView()
{
    // With no renderer or no device the view stays at offset 0 and scale 1.
    ViewTransform view;
    Renderer* renderer = Renderer::Get();
    if (IGIL* device = renderer ? renderer->GetDevice() : nullptr)
    {
        view.offsetX = float(device->GetViewOffsetX());
        view.offsetY = float(device->GetViewOffsetY());
        // A device without a usable scale shows the game unscaled.
        const float scale = device->GetViewScale();
        if (scale > 0.0f)
            view.scale = scale;
    }
    return view;
}

IRenderCanvas* UserInterface::GetInstanceCanvas(const InstanceHandle& instance, bool create)
{
    Instance_Base* node = InstanceOf(instance);
    // A handle that resolves to no instance gives no canvas, whatever create asks.
    return node ? node->GetCanvas(create) : nullptr;
}

bool UserInterface::IsInstanceVisible(const InstanceHandle& instance) const
{
    const Instance_Base* node = InstanceOf(instance);
    return node && node->visible;
}

void UserInterface::SetInstanceVisible(const InstanceHandle& instance, bool visible)
{
    if (Instance_Base* node = InstanceOf(instance))
        node->SetVisible(visible);
}

bool UserInterface::Init()
{
    // A second call does nothing and succeeds; the root is made only once.
    if (root)
        return true;
    RObjectFactoryFn factory = rootClass->GetFactory();
    RObject* object = factory ? factory() : nullptr;
    Instance_Movie* movie = RObjectCast<Instance_Movie>(object);
    // When the factory is missing or makes something that is not a movie, nothing else is set up
    // and Init fails.
    if (!movie)
    {
        RObject::DeleteSelf(object);
        return false;
    }
    root.reset(movie);
    root->Initialize(L"root");

    if (lua_State* state = LuaBinding::GetState())
    {
        // Stack use: the table is pushed, a copy is consumed by lua_setglobal, the hit-list table
        // is consumed by lua_setfield, and the final pop removes the table, so the Lua stack ends
        // as it began.
        if ((HasTable() || CreateLuaTable()) && PushTable())
        {
            lua_pushvalue(state, -1);
            lua_setglobal(state, "g_UserInterface");
            hitListTable = NewLuaTable(state);
            if (hitListTable.PushTable())
                lua_setfield(state, -2, "t_HitList");
            lua_pop(state, 1);
        }
    }
    hitListCount = 0;

    // The root is not counted as live. Its movie handle is its own handle, so that its children
    // know their parent like the children of any other movie.
    instanceTable.Add(root->handle, static_cast<Instance_Base*>(root.get()), root->type);
    rootHandle = AsMovie(root->handle);
    root->movieHandle = rootHandle;
    // The root is always the first bookmark.
    bookmarks.push_back(rootHandle);

    if (!console)
        console = std::make_unique<Console>(engine, LuaMgr::Get());
    if (!consoleView)
        consoleView = std::make_unique<ConsoleView>(*this);
    if (!definitionMap)
        definitionMap = std::make_unique<DefinitionMap>();
    return true;
}

bool UserInterface::CreateConsoleInstance()
{
    if (consoleInstance)
        return true;
    // Needs a successful Init first, for the root and the console's view; a second call does
    // nothing and succeeds.
    if (!root || !consoleView)
        return false;
    RObjectFactoryFn factory = Instance_Movie::StaticClass()->GetFactory();
    RObject* object = factory ? factory() : nullptr;
    Instance_Movie* movie = RObjectCast<Instance_Movie>(object);
    if (!movie)
    {
        RObject::DeleteSelf(object);
        return false;
    }
    consoleInstance.reset(movie);
    consoleInstance->Initialize(L"console");
    consoleInstance->SetVisible(false);
    // Like the root, not counted as live: it belongs to the user interface, not to the game.
    instanceTable.Add(consoleInstance->handle, static_cast<Instance_Base*>(consoleInstance.get()),
                      consoleInstance->type);
    consoleInstance->movieHandle = AsMovie(consoleInstance->handle);
    // From here the console's view prints its pages into this instance's canvas.
    consoleView->SetOverlayInstance(consoleInstance->handle);
    return true;
}

InstanceHandle UserInterface::RegisterInstance(Instance_Base* instance)
{
    // A null instance gets the zero handle and is not counted.
    if (!instance)
        return {};
    instanceTable.Add(instance->handle, instance, instance->type);
    if (instance->type == INSTANCE_MOVIE)
        if (Instance_Movie* movie = RObjectCast<Instance_Movie>(instance))
            movie->movieHandle = instance->handle;
    ++liveInstanceCount;
    return instance->handle;
}

void UserInterface::ReleaseInstance(const InstanceHandle& instance)
{
    // Handles of other tables and invalid handles are ignored. The count never goes below zero.
    // The root and the console instance are released by the destructor directly, so they never
    // touch the count.
    if (instance.table != &instanceTable || !instance.IsValid())
        return;
    instanceTable.Release(instance);
    if (liveInstanceCount > 0)
        --liveInstanceCount;
}

void UserInterface::SetBookmarked(const InstanceHandle& instance, bool on)
{
    // Because an add never duplicates, removing the first occurrence removes the handle entirely.
    const auto found = std::find(bookmarks.begin(), bookmarks.end(), instance);
    if (on && found == bookmarks.end())
        bookmarks.push_back(instance);
    else if (!on && found != bookmarks.end())
        bookmarks.erase(found);
}

void UserInterface::AddEventListener(IEventListener* listener)
{
    // Null listeners and repeats are ignored; RemoveEventListener of an absent listener changes
    // nothing.
    if (listener && std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void UserInterface::RemoveEventListener(IEventListener* listener)
{
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

void UserInterface::AddGlobalHandler(const InstanceHandle& instance)
{
    // A handle that resolves to nothing would only wait to be dropped by the next key.
    if (!instance.IsValid())
        return;
    if (std::find(globalHandlers.begin(), globalHandlers.end(), instance) == globalHandlers.end())
        globalHandlers.push_back(instance);
}

void UserInterface::Render()
{
    if (Instance_Base* cursor = InstanceOf(customCursor))
    {
        // The cursor instance shows only while the pointer is inside the window and the custom
        // cursor is enabled, placed at the pointer in game coordinates.
        cursor->SetVisible(mouseInside && customCursorEnabled);
        cursor->SetPosition(float(mouseX), float(mouseY));
    }
    const ViewTransform view = currentView();
    Matrix3 matrix;
    // The translation is stored divided by the scale because the loop below scales the first two
    // columns of every row, the translation row included. With offset 100 and scale 2, the stored
    // 50 becomes 100, so game x 10 lands at screen x 10*2+100 = 120.
    matrix.SetTranslation(view.offsetX / view.scale, view.offsetY / view.scale);
    for (int row = 0; row < 3; ++row)
    {
        matrix.m[row][0] *= view.scale;
        matrix.m[row][1] *= view.scale;
    }
    if (root)
    {
        // The canvas is only looked up, never created; it is cleared after the draw, so its
        // drawing shows for this frame only.
        IRenderCanvas* rootCanvas = root->GetCanvas(false);
        root->Draw(matrix, 1.0f);
        if (rootCanvas)
            rootCanvas->Clear();
    }
    if (Renderer* renderer = Renderer::Get())
    {
        for (const std::unique_ptr<OverlayQuad>& quad : overlayQuads)
        {
            // Null quads and quads without a texture are skipped.
            if (!quad || !quad->texture)
                continue;
            Matrix3 placed;
            placed.m[0][0] = quad->width;
            placed.m[1][1] = quad->height;
            // The unit quad is scaled to the quad's size and centred on its middle. For x 10 and
            // width 20 the centre is 20. No view transform is applied.
            placed.m[2][0] = quad->x + quad->width * 0.5f;
            placed.m[2][1] = quad->y + quad->height * 0.5f;
            SpriteMaterial material;
            material.material = quad->material;
            material.texture = quad->texture;
            renderer->DrawQuad(material, placed, quad->source, quad->colour, true);
        }
    }
    // Last, over everything the game shows.
    if (consoleInstance && consoleView && consoleView->IsOverlayShown())
    {
        // The pages are laid out over the whole logical screen before the console movie is drawn
        // with the same view matrix as the root.
        consoleView->PrintOverlay(DeviceRect{0, 0, screenWidth, screenHeight});
        consoleInstance->Draw(matrix, 1.0f);
    }
}

void UserInterface::UpdateCursorEffect()
{
    CursorEffect& effect = cursorEffect;
    // Written with negated comparisons so that a NaN position counts as unplaced, like a negative
    // one; a live effect handle also stops a respawn.
    if (!root || !effect.enabled || effect.name.empty() || !(effect.x >= 0.0f) || !(effect.y >= 0.0f) ||
        effect.instance.IsValid())
        return;
    // A name that makes no effect leaves the handle empty: the next tick tries again.
    effect.instance =
        SpawnCursorEffect(root.get(), effect.name, effect.x, effect.y, effect.targetX, effect.targetY);
}

void UserInterface::RegisterLua(lua_State* state)
{
    // The script class inherits LuaSubclass's methods and adds the two functions above.
    LuaClassDef def(state);
    def.AddParent(LuaSubclass::StaticScriptName());
    def.AddMethod("GetMousePosition", &getMousePosition);
    def.AddMethod("AddGlobalKeyInputHandler", &addGlobalKeyInputHandler);
    def.Build(StaticScriptName());
}

} // namespace TarnEngine
