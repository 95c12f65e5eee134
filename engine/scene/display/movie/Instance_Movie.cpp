// The movie's child lists, removal, extent, passing down, unloading and destruction; see
// Instance_Movie.h.
#include "engine/scene/display/movie/Instance_Movie.h"

#include "engine/core/diagnostics/Logger.h"
#include "engine/scene/display/node/IInstanceEventHandler.h"
#include "engine/scene/ui/UserInterface.h"

#include <algorithm>

namespace TarnEngine
{

TARN_IMPLEMENT_RINSTANCECLASS(Instance_Movie, Instance_Base, RObjectFactory<Instance_Movie>, L"Movie",
                              &Instance_Movie::RegisterLua)

bool IInstanceEventHandler::IsEatingMouse(InstanceHandle instance)
{
    // A handle that does not resolve to a movie counts as not eating the mouse.
    const Instance_Movie* movie = RObjectCast<Instance_Movie>(InstanceOf(instance));
    return movie && movie->eatingMouse;
}

namespace
{

// Erases the last occurrence, as the lists are searched from their end.
bool eraseLast(std::vector<Instance_Base*>& list, Instance_Base* item)
{
    // The reverse search finds the occurrence nearest the end, and std::next(found).base() turns
    // it back into a forward iterator at that same element: for {a, b, a} and a, index 2 is
    // erased.
    const auto found = std::find(list.rbegin(), list.rend(), item);
    if (found == list.rend())
        return false;
    list.erase(std::next(found).base());
    return true;
}

} // namespace

Instance_Movie::Instance_Movie()
{
    type = INSTANCE_MOVIE;
}

Instance_Movie::~Instance_Movie()
{
    // Effects go the way a removal takes them; everything else is deleted in creation order.
    DeleteAllParticles();
    // Swapping the children out first means that code run while a child is deleted finds an empty
    // list instead of entries that are already freed.
    std::vector<Instance_Base*> owned;
    owned.swap(children);
    // drawOrder does not own its entries, so it is only cleared; otherwise it would keep pointers
    // to the deleted children.
    drawOrder.clear();
    for (Instance_Base* child : owned)
        RObject::DeleteSelf(child);
    // A deletion may queue further deletions, so this repeats until the queue stays empty.
    while (!pendingDeletes.empty())
        DeletePending();
    // A handler that the movie does not own is only dropped.
    if (ownsEventHandler)
        delete eventHandler;
    eventHandler = nullptr;
    eventQueue.clear();
}

void Instance_Movie::Initialize(const std::wstring& instanceName)
{
    Instance_Base::Initialize(instanceName);
    type = INSTANCE_MOVIE;
    definitionIndex = 0;
    timeChannel = -1;
    currentFrame = 0xFFFFFFFF;
    requestedFrame = 0;
    frameFraction = 0.0f;
    frameMultiplier = 1.0f;
    playing = paused = reverse = frozen = false;
    // The old handler is deleted under the old ownership flag before the flag is reset to true.
    if (ownsEventHandler)
        delete eventHandler;
    eventHandler = nullptr;
    eventQueue.clear();
    handlerLoadPending = scriptLoadPending = false;
    ownsEventHandler = true;
    onUpdateEnabled = false;
    eatingMouse = false;
    frameChangeEvents = true;
    // Scripts reach the root of the display tree as the global "root".
    if (instanceName == L"root")
    {
        lua_State* state = LuaBinding::GetState();
        // The table is created if it is missing, and the global is set only when PushTable
        // succeeded; lua_setglobal then pops the table it pushed.
        if (state && (HasTable() || CreateLuaTable()) && PushTable())
            lua_setglobal(state, "root");
    }
}

// ---- Depth. Walks of the tree run down by recursion (update, drawing, hit tests, destruction)
// and up by bounded loops; both are safe only while no chain is longer than MaxTreeDepth.

bool Instance_Movie::HasRoomBelow(uint32_t levels, const std::wstring& childName) const
{
    // The sum is widened to 64 bits so that a huge level count cannot wrap. The new chain must
    // stay strictly below MaxTreeDepth.
    if (uint64_t(treeDepth) + levels < uint64_t(MaxTreeDepth))
        return true;
    if (ILogger* logger = ILogger::Get())
        logger->Log(LogInstances, __FILE__, __LINE__,
                    L"%s: the child \"%s\" is refused: the display tree may be at most %d levels deep",
                    name.c_str(), childName.c_str(), MaxTreeDepth);
    return false;
}

uint32_t Instance_Movie::SubtreeLevels(Instance_Base& top)
{
    uint32_t deepest = 0;
    // The walk keeps its own stack of (node, level) pairs, starting with top at level 1. A movie
    // with one movie child that holds an image gives 3.
    std::vector<std::pair<Instance_Base*, uint32_t>> open{{&top, 1u}};
    while (!open.empty())
    {
        const auto [node, level] = open.back();
        open.pop_back();
        deepest = std::max(deepest, level);
        // Counting stops once a level passes the limit, so an oversized subtree is not walked to
        // its end; any value above MaxTreeDepth is enough for HasRoomBelow to refuse it.
        if (level > uint32_t(MaxTreeDepth))
            return level;
        if (const Instance_Movie* movie =
                node->type == INSTANCE_MOVIE ? RObjectCast<Instance_Movie>(node) : nullptr)
            for (Instance_Base* child : movie->children)
                open.emplace_back(child, level + 1);
    }
    return deepest;
}

void Instance_Movie::setSubtreeDepth(Instance_Base* child) const
{
    // The child takes this movie's depth plus one and each level below adds one. The walk uses an
    // explicit stack, so no recursion is needed.
    std::vector<std::pair<Instance_Base*, uint32_t>> open{{child, treeDepth + 1}};
    while (!open.empty())
    {
        const auto [node, depth] = open.back();
        open.pop_back();
        node->treeDepth = depth;
        if (const Instance_Movie* movie =
                node->type == INSTANCE_MOVIE ? RObjectCast<Instance_Movie>(node) : nullptr)
            for (Instance_Base* below : movie->children)
                open.emplace_back(below, depth + 1);
    }
}

void Instance_Movie::SetMaterial(uint32_t flags)
{
    Instance_Base::SetMaterial(flags);
    for (size_t i = 0; i < children.size(); ++i)
        children[i]->SetMaterial(flags);
}

void Instance_Movie::SetColor(uint32_t colour)
{
    // The colour is only passed on to the children; the base version is not called here.
    for (size_t i = 0; i < children.size(); ++i)
        children[i]->SetColor(colour);
}

void Instance_Movie::SetAllowFiltering(bool allow)
{
    Instance_Base::SetAllowFiltering(allow);
    for (size_t i = 0; i < children.size(); ++i)
        children[i]->SetAllowFiltering(allow);
}

void Instance_Movie::ComputeBounds()
{
    if (children.empty())
    {
        for (Point& corner : corners)
            corner = {0.0f, 0.0f};
        return;
    }
    // The starting extremes are replaced by any real corner within ±1000000.
    float minX = 1000000.0f, minY = 1000000.0f, maxX = -1000000.0f, maxY = -1000000.0f;
    for (Instance_Base* child : children)
    {
        if (child->type == INSTANCE_EFFECT)
            continue;
        // The child's corners are refreshed before they are read, so the union uses current
        // positions.
        child->UpdateCorners();
        for (const Point& corner : child->corners)
        {
            // For children spanning (0,0)-(10,5) and (-2,3)-(4,20), corners[0] becomes (-2,0) and
            // corners[3] becomes (10,20).
            minX = std::min(minX, corner.x);
            minY = std::min(minY, corner.y);
            maxX = std::max(maxX, corner.x);
            maxY = std::max(maxY, corner.y);
        }
    }
    corners[0] = {minX, minY};
    corners[1] = {minX, maxY};
    corners[2] = {maxX, minY};
    corners[3] = {maxX, maxY};
}

void Instance_Movie::Unload()
{
    // The native handler hears of the unload first, then the script's OnUnload, then the children,
    // then the base class.
    if (eventHandler)
        eventHandler->OnUnload(movieHandle);
    if (Instance_Base* self = InstanceOf(movieHandle))
        LuaRaiseEvent(*self, LuaBinding::GetState(), "OnUnload", [](lua_State*) { return 0; });
    // A handler or script may change the list; it is read afresh each step.
    for (size_t i = 0; i < children.size(); ++i)
        children[i]->Unload();
    Instance_Base::Unload();
}

// ---- Removal.

void Instance_Movie::RemoveAndQueueDelete(Instance_Base* child)
{
    // Only direct children are removed; a null pointer or a child of another movie is ignored.
    if (!child || std::find(children.begin(), children.end(), child) == children.end())
        return;
    child->Unload();
    // Unloading may have run scripts that took the child out already.
    if (!eraseLast(children, child))
        return;
    // The draw order's result is not checked, since children is the list that decides membership.
    eraseLast(drawOrder, child);
    // Deletion is deferred to DeletePending so that walks and callers still on the stack keep a
    // live object.
    pendingDeletes.push_back(child);
    InvalidateMatrix(this, false);
}

void Instance_Movie::RemoveChild(const std::wstring& childName)
{
    const auto found = std::find_if(children.begin(), children.end(),
                                    [&](const Instance_Base* child) { return child->name == childName; });
    if (found == children.end())
        return;
    Instance_Base* child = *found;
    // child->parent is this movie's handle, set by adoptChild. Timeline children (timelineIndex
    // not -1) can only be removed while that movie is frozen.
    const Instance_Movie* owner = RObjectCast<Instance_Movie>(InstanceOf(child->parent));
    if ((owner && owner->frozen) || child->timelineIndex == -1)
        RemoveAndQueueDelete(child);
}

void Instance_Movie::ClearEventHandlersRecursive()
{
    // With a null handler, an owned handler is deleted and the queued notices are dropped.
    SetEventHandler(nullptr);
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i]->type == INSTANCE_MOVIE)
            if (Instance_Movie* movie = RObjectCast<Instance_Movie>(children[i]))
                movie->ClearEventHandlersRecursive();
}

void Instance_Movie::DeleteAllParticles()
{
    // Each removal unloads a child, which can run scripts that shrink the list, so indices that
    // have fallen past the end are skipped rather than read.
    for (size_t i = children.size(); i-- > 0;)
        if (i < children.size() && children[i]->type == INSTANCE_EFFECT)
            RemoveAndQueueDelete(children[i]);
}

void Instance_Movie::DeletePending()
{
    while (!pendingDeletes.empty())
    {
        // Swapping into a local list lets deletions queue new entries without disturbing this
        // loop; the outer loop then picks those entries up.
        std::vector<Instance_Base*> taken;
        taken.swap(pendingDeletes);
        for (size_t i = taken.size(); i-- > 0;)
            RObject::DeleteSelf(taken[i]);
    }
}

} // namespace TarnEngine
