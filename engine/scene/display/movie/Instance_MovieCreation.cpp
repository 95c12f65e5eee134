// The movie's creation family (from a definition, a class, a class name, empty, as a clone), the
// copy of a movie's state and children, and the lookups of children by name, prefix and path. See
// Instance_Movie.h.
#include "engine/scene/display/movie/Instance_Movie.h"

#include "engine/core/text/TextHelpers.h"
#include "engine/graphics/device/DrawCall.h"
#include "engine/scene/definitions/DefinitionMap.h"
#include "engine/scene/definitions/Definition_Base.h"
#include "engine/scene/display/node/IInstanceEventHandler.h"
#include "engine/scene/ui/UserInterface.h"

#include <algorithm>

namespace TarnEngine
{

namespace
{

bool hasChildNamed(const Instance_Movie& movie, const std::wstring& name)
{
    for (const Instance_Base* child : movie.children)
        if (child->name == name)
            return true;
    return false;
}

// Whether `node` is `ancestor` or lies below it.
bool isWithin(const Instance_Base* node, const Instance_Base* ancestor)
{
    // The walk is bounded by MaxTreeDepth, so a cycle of parent links still ends; a null parent
    // ends it with false.
    for (int depth = 0; node && depth < Instance_Base::MaxTreeDepth; ++depth)
    {
        if (node == ancestor)
            return true;
        node = InstanceOf(node->parent);
    }
    return false;
}

} // namespace

// ---- Creation.

InstanceHandle Instance_Movie::CreateInstanceCore(Instance_Movie* parentMovie, const std::wstring& definition,
                                                  const std::wstring& instanceName, bool applyNow,
                                                  RClass* instanceClass, Instance_Base** created)
{
    // This is cleared first, so every early return leaves the caller's pointer null.
    if (created)
        *created = nullptr;
    // A duplicate name or a full depth is refused before anything is built; a single node needs
    // one level of room.
    if (!parentMovie || hasChildNamed(*parentMovie, instanceName) ||
        !parentMovie->HasRoomBelow(1, instanceName))
        return {};
    // The handle is captured so that an unregistration during creation can be noticed later. A
    // parent that was never registered is not treated as gone.
    const InstanceHandle parentHandle = parentMovie->handle;
    const bool parentRegistered = parentHandle.IsValid();

    Instance_Base* child = nullptr;
    if (!definition.empty())
    {
        const UserInterface* ui = UserInterface::Get();
        DefinitionMap* map = ui ? ui->GetDefinitionMap() : nullptr;
        Definition_Base* found = map ? map->FindDefinition(definition, -1) : nullptr;
        if (!found)
            return {};
        // The class may be null here; the definition decides what to build.
        child = found->CreateInstance(instanceName, instanceClass);
    }
    else
    {
        if (!instanceClass)
        {
            const UserInterface* ui = UserInterface::Get();
            // Without a class, the user interface's default instance class is used, or
            // Instance_Movie when there is no user interface. A null default leaves no factory,
            // and creation fails.
            instanceClass = ui ? ui->GetDefaultInstanceClass() : Instance_Movie::StaticClass();
        }
        RObjectFactoryFn factory = instanceClass ? instanceClass->GetFactory() : nullptr;
        RObject* object = factory ? factory() : nullptr;
        // An object that is not an Instance_Base is deleted rather than adopted.
        child = RObjectCast<Instance_Base>(object);
        if (!child)
            RObject::DeleteSelf(object);
        else
            child->Initialize(instanceName);
    }
    if (!child)
        return {};
    // The definition's nugget scripts may have taken the name, or the parent, meanwhile.
    if ((parentRegistered && !parentHandle.IsValid()) || hasChildNamed(*parentMovie, instanceName) ||
        !parentMovie->HasRoomBelow(SubtreeLevels(*child), instanceName))
    {
        // The refused child is deleted before adoption, so it is never registered or put in the
        // lists.
        RObject::DeleteSelf(child);
        return {};
    }
    parentMovie->adoptChild(child);
    // The handle is read only after adoptChild has registered the child.
    const InstanceHandle made = child->handle;
    // Clones pass false, so CopyFrom can set the state before CloneInstance starts the movie
    // without applying a frame.
    if (applyNow && child->type == INSTANCE_MOVIE)
        startNewMovie(child, true);
    // The child lives at least until the parent's update ends, even when its first frame removed it.
    if (created)
        *created = child;
    return made;
}

InstanceHandle Instance_Movie::CreateChild(Instance_Movie* parentMovie, const std::wstring& definition,
                                           const std::wstring& instanceName, RClass* instanceClass)
{
    return CreateInstanceCore(parentMovie, definition, instanceName, true, instanceClass, nullptr);
}

InstanceHandle Instance_Movie::CreateChildFromDefault(Instance_Movie* parentMovie,
                                                      const std::wstring& instanceName)
{
    return CreateInstanceCore(parentMovie, L"", instanceName, true, nullptr, nullptr);
}

InstanceHandle Instance_Movie::CreateInstanceByClassName(Instance_Movie* parentMovie,
                                                         const std::wstring& definition,
                                                         const std::wstring& instanceName,
                                                         const std::wstring& className)
{
    // An empty name skips the lookup. A class that is not an instance class becomes null, which
    // leaves the choice to the definition or to the default class.
    RClass* found = className.empty() ? nullptr : RClass::FindByName(className);
    RClass* instanceClass = found && RObjectCast<RInstanceClass>(found) ? found : nullptr;
    return CreateChild(parentMovie, definition, instanceName, instanceClass);
}

void Instance_Movie::adoptChild(Instance_Base* child)
{
    child->parent = movieHandle;
    // The depth is set before registration, so everything below the child gets its new depth at
    // once.
    setSubtreeDepth(child);
    // Unless the child opts out, it takes the parent's material with the opt-out flag cleared; the
    // parent's other flags carry over.
    if (!(child->material & eMaterialNoAutoInherit))
        child->material = material & ~eMaterialNoAutoInherit;
    if (UserInterface* ui = UserInterface::Get())
        ui->RegisterInstance(child);
    // The handler hears of the creation only after registration, so the movie handle it gets is
    // already registered.
    if (child->type == INSTANCE_MOVIE)
        if (Instance_Movie* movie = RObjectCast<Instance_Movie>(child); movie && movie->eventHandler)
            movie->eventHandler->OnCreated(movie->movieHandle);
    // Both lists take the child at the end, so a new child is drawn in front of its siblings.
    drawOrder.push_back(child);
    children.push_back(child);
    InvalidateMatrix(this, false);
}

// ---- Cloning.

InstanceHandle Instance_Movie::CloneInstance(Instance_Movie* parentMovie, const InstanceHandle& source,
                                             const std::wstring& newName)
{
    Instance_Base* original = InstanceOf(source);
    if (!original)
        return {};
    // The definition name is copied into a local, because creation may run scripts that free the
    // original.
    const std::wstring definition = original->definitionName;
    Instance_Base* made = nullptr;
    const InstanceHandle copy =
        CreateInstanceCore(parentMovie, definition, newName, false, original->GetClass(), &made);
    // Creation runs nugget scripts: the source is asked for again.
    original = InstanceOf(source);
    // If creation failed or the source is gone, the handle is returned as it is: either the zero
    // handle or a new child that was not copied.
    if (!made || !original)
        return copy;
    made->CopyFrom(*original);
    if (made->type == INSTANCE_MOVIE)
    {
        if (Instance_Movie* movie = RObjectCast<Instance_Movie>(made); movie && copy.IsValid())
        {
            // timeChannel is copied here because CopyFrom leaves it alone. The source is looked up
            // again, since copying clones children, and that runs creation.
            if (const Instance_Movie* sourceMovie = RObjectCast<Instance_Movie>(InstanceOf(source)))
                movie->timeChannel = sourceMovie->timeChannel;
            // false: the frame set by CopyFrom stays, and no first frame is applied over it.
            startNewMovie(movie, false);
        }
    }
    return copy;
}

void Instance_Movie::CopyFrom(const Instance_Base& source)
{
    Instance_Base::CopyFrom(source);
    const Instance_Movie* original = RObjectCast<Instance_Movie>(&source);
    // Copying a movie onto itself would clone its own children into itself, so it stops after the
    // base copy.
    if (!original || original == this)
        return;
    // Both handles are captured so the copy can stop once either movie has been unregistered by
    // work done during SetFrame or a child clone.
    const InstanceHandle sourceHandle = original->handle;
    const bool sourceRegistered = sourceHandle.IsValid();
    const InstanceHandle self = handle;
    const bool registered = self.IsValid();
    frameMultiplier = original->frameMultiplier;
    playing = original->playing;
    paused = original->paused;
    eatingMouse = original->eatingMouse;
    reverse = original->reverse;
    frozen = original->frozen;
    SetFrame(original->requestedFrame);
    if ((registered && !self.IsValid()) || (sourceRegistered && !sourceHandle.IsValid()))
        return;

    // The source's children as they stand now; a clone made under the source itself (this movie)
    // or above it is left out, or the copy would go on copying itself.
    const std::vector<Instance_Base*> sourceChildren = original->children;
    // Both source lists are copied, because cloning can change the originals while they are
    // walked.
    const std::vector<Instance_Base*> sourceOrder = original->drawOrder;
    std::vector<std::pair<Instance_Base*, Instance_Base*>> counterparts; // (source child, own child)
    for (Instance_Base* sourceChild : sourceChildren)
    {
        // This skips a source child that is this movie or one of its ancestors, which happens when
        // the clone sits inside the source.
        if (isWithin(this, sourceChild))
            continue;
        // Timeline children already exist in the copy, created by its own definition, so they are
        // matched by timelineIndex and copied over. Those without a match are skipped.
        if (sourceChild->timelineIndex != -1)
        {
            const auto match = std::find_if(children.begin(), children.end(),
                                            [&](const Instance_Base* own)
                                            { return own->timelineIndex == sourceChild->timelineIndex; });
            if (match == children.end())
                continue;
            Instance_Base* own = *match;
            counterparts.emplace_back(sourceChild, own);
            own->CopyFrom(*sourceChild);
        }
        else
        {
            Instance_Base* own = nullptr;
            // A non-timeline child is cloned under its own name. This fails if a child of that
            // name already exists here.
            const InstanceHandle cloned = CloneInstance(this, sourceChild->handle, sourceChild->name);
            if (cloned.IsValid())
                own = InstanceOf(cloned);
            if (own)
                counterparts.emplace_back(sourceChild, own);
        }
        if ((registered && !self.IsValid()) || (sourceRegistered && !sourceHandle.IsValid()))
            return;
    }

    // The children with a counterpart take the source's drawing order among the places they hold;
    // the others keep their places. With a counterpart for every child this is the source's order.
    std::vector<size_t> places;
    // places holds the positions in this movie's draw order that belong to children with a
    // counterpart.
    for (size_t at = 0; at < drawOrder.size(); ++at)
        if (std::any_of(counterparts.begin(), counterparts.end(),
                        [&](const auto& pair) { return pair.second == drawOrder[at]; }))
            places.push_back(at);
    std::vector<Instance_Base*> ordered;
    // ordered lists those counterparts in the source's draw order, each taken once.
    for (Instance_Base* sourceChild : sourceOrder)
        for (const auto& [from, own] : counterparts)
            if (from == sourceChild && std::find(ordered.begin(), ordered.end(), own) == ordered.end())
                ordered.push_back(own);
    // With draw order [X, a', Y, b'] and a source order of [b, a], places is {1, 3} and the result
    // is [X, b', Y, a']. If the counts differ, the order is left as it was.
    if (ordered.size() == places.size())
        for (size_t k = 0; k < places.size(); ++k)
            drawOrder[places[k]] = ordered[k];
}

// ---- Lookups.

InstanceHandle Instance_Movie::FindChildByPath(const std::wstring& path, size_t start)
{
    // Walked down in a loop: a path is text from scripts and may be long.
    Instance_Movie* movie = this;
    // An empty path, or a start past its end, gives the zero handle.
    while (movie && start < path.size())
    {
        const size_t rest = path.size() - start;
        Instance_Movie* next = nullptr;
        for (Instance_Base* child : movie->children)
        {
            const std::wstring& name = child->name;
            // A name longer than the rest of the path cannot match.
            if (name.size() > rest)
                continue;
            // A shorter name must be followed by a dot, so "ab" does not match the start of
            // "abc.d".
            if (name.size() < rest && path[start + name.size()] != L'.')
                continue;
            if (path.compare(start, name.size(), name) != 0)
                continue;
            // A name that uses up the whole rest is the target, movie or not.
            if (name.size() == rest)
                return child->handle;
            if (child->type != INSTANCE_MOVIE)
                continue;
            next = RObjectCast<Instance_Movie>(child);
            if (next)
            {
                // This skips the name and its dot: for "a.b", start moves from 0 to 2 and the
                // search goes on in a's children.
                start += name.size() + 1;
                break;
            }
        }
        // The first child that leads on decides; the others of that name are not tried.
        if (!next)
            return {};
        movie = next;
    }
    return {};
}

InstanceHandle Instance_Movie::FindChildByPath(const InstanceHandle& movie, const std::wstring& path)
{
    // A handle that does not lead to a movie gives the zero handle.
    Instance_Movie* found = RObjectCast<Instance_Movie>(InstanceOf(AsMovie(movie)));
    return found ? found->FindChildByPath(path, 0) : InstanceHandle{};
}

InstanceHandle Instance_Movie::FindChildByName(const std::wstring& childName)
{
    // Direct children are searched before any subtree, so a shallow match wins over a deeper one
    // that comes earlier.
    for (Instance_Base* child : children)
        if (child->name == childName)
            return child->handle;
    for (Instance_Base* child : children)
    {
        if (child->type != INSTANCE_MOVIE)
            continue;
        if (Instance_Movie* movie = RObjectCast<Instance_Movie>(child))
        {
            // The recursion goes as deep as the tree, which is at most MaxTreeDepth.
            const InstanceHandle found = movie->FindChildByName(childName);
            if (found.IsValid())
                return found;
        }
    }
    return {};
}

InstanceHandle Instance_Movie::FindChildByPrefix(const std::wstring& prefix)
{
    for (Instance_Base* child : children)
        if (StartsWith(child->name, prefix))
            return child->handle;
    return {};
}

void Instance_Movie::CollectChildren(std::vector<InstanceHandle>& out, bool fromDrawOrder)
{
    // The output is cleared here, while the other collectors append to what they are given.
    out.clear();
    for (const Instance_Base* child : fromDrawOrder ? drawOrder : children)
        out.push_back(child->handle);
}

void Instance_Movie::CollectChildrenByPrefix(std::vector<InstanceHandle>& out, const std::wstring& prefix,
                                             bool ignoreCase)
{
    // The prefix is lowercased here and again at each level, because the recursion passes on the
    // original prefix.
    const std::wstring wanted = ignoreCase ? ToLower(prefix) : prefix;
    for (Instance_Base* child : children)
    {
        // A child is tested before its subtree, so the results come in pre-order: for [a holding
        // c, b], the order is a, c, b.
        if (StartsWith(ignoreCase ? ToLower(child->name) : child->name, wanted))
            out.push_back(child->handle);
        if (child->type == INSTANCE_MOVIE)
            if (Instance_Movie* movie = RObjectCast<Instance_Movie>(child))
                movie->CollectChildrenByPrefix(out, prefix, ignoreCase);
    }
}

void Instance_Movie::CollectChildrenByPartialName(std::vector<InstanceHandle>& out, const std::wstring& text)
{
    const std::wstring wanted = ToLower(text);
    // Depth first with a stack of its own (children still to visit, in reverse), as deep as the tree is.
    std::vector<Instance_Base*> pending(children.rbegin(), children.rend());
    while (!pending.empty())
    {
        Instance_Base* child = pending.back();
        pending.pop_back();
        if (ToLower(child->name).find(wanted) != std::wstring::npos)
            out.push_back(child->handle);
        if (child->type == INSTANCE_MOVIE)
            if (Instance_Movie* movie = RObjectCast<Instance_Movie>(child))
                pending.insert(pending.end(), movie->children.rbegin(), movie->children.rend());
    }
}

} // namespace TarnEngine
