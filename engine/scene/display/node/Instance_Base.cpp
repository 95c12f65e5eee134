// The display-tree node: handles, transform, extent, point conversion, hit testing, drawing order,
// masks, event sounds and deletion; see Instance_Base.h.
#include "engine/scene/display/node/Instance_Base.h"

#include "engine/graphics/canvas/CRenderCanvas.h"
#include "engine/graphics/canvas/IRenderCanvas.h"
#include "engine/graphics/device/DrawCall.h"
#include "engine/graphics/device/Renderer.h"
#include "engine/media/sound/ISoundManager.h"
#include "engine/scene/display/image/Instance_Image.h"
#include "engine/scene/display/movie/Instance_Movie.h"
#include "engine/scene/ui/UserInterface.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace TarnEngine
{

// InstanceOf casts unchecked: every handle passed in must name an Instance_Base or be invalid,
// which yields null.
TARN_IMPLEMENT_RINSTANCECLASS(Instance_Base, LuaSubclass, RObjectFactory<Instance_Base>, L"Base",
                              &Instance_Base::RegisterLua)

// ---- Handles.

Instance_Base* InstanceOf(const InstanceHandle& handle)
{
    return static_cast<Instance_Base*>(handle.Get());
}

InstanceHandle AsType(const InstanceHandle& handle, uint32_t kind)
{
    const Instance_Base* instance = InstanceOf(handle);
    // A stale handle and a kind mismatch both give the empty handle, so callers only need
    // IsValid().
    return instance && instance->type == kind ? handle : InstanceHandle{};
}

InstanceHandle AsMovie(const InstanceHandle& handle)
{
    return AsType(handle, INSTANCE_MOVIE);
}

InstanceHandle AsImage(const InstanceHandle& handle)
{
    return AsType(handle, INSTANCE_IMAGE);
}

InstanceHandle AsText(const InstanceHandle& handle)
{
    return AsType(handle, INSTANCE_TEXT);
}

namespace
{

std::unique_ptr<IRenderCanvas> makeGraphicsCanvas()
{
    return CRenderCanvas::Create();
}

// One factory shared by every instance; when it is null, GetCanvas returns null even with create
// set.
Instance_Base::CanvasFactory g_canvasFactory = &makeGraphicsCanvas;

// The device applies its whole material state again at the next material change.
void invalidateDeviceMaterial()
{
    // With no renderer or no device there is nothing to invalidate, and the setters still keep
    // their new value.
    if (Renderer* renderer = Renderer::Get())
        if (IGIL* device = renderer->GetDevice())
            device->Invalidate();
}

Instance_Movie* parentMovie(const Instance_Base& instance)
{
    // Drawing order and Delete act only through this movie, so they do nothing for a node with no
    // parent.
    Instance_Base* parent = InstanceOf(instance.parent);
    return parent ? RObjectCast<Instance_Movie>(parent) : nullptr;
}

// A coordinate of at least 0 truncated to a pixel; beyond the range of pixels it stays beyond.
uint32_t toPixel(float value)
{
    // Converting a float beyond uint32_t's range is undefined in C++, so large values are clamped
    // instead of cast. Values between -1 and 0 truncate to pixel 0, which is why the image hit
    // test rejects negative coordinates before calling this.
    return value < 4294967040.0f ? uint32_t(value) : 0xFFFFFFFFu;
}

void transform(const Matrix3& m, float& px, float& py)
{
    m.TransformPoint(px, py, px, py);
}

} // namespace

Instance_Base::CanvasFactory Instance_Base::SetCanvasFactory(CanvasFactory factory)
{
    // Returning the old factory lets a caller install a recording factory for a while and then put
    // the previous one back.
    return std::exchange(g_canvasFactory, factory);
}

Instance_Base::Instance_Base() = default;

Instance_Base::~Instance_Base()
{
    canvas.reset();
    releaseHandle();
}

void Instance_Base::releaseHandle()
{
    if (!handle.IsValid())
        return;
    UserInterface* ui = UserInterface::Get();
    // Handles from the user interface's own table go back through ReleaseInstance. Any other
    // table, or any table once the user interface is gone, releases the handle itself.
    if (ui && handle.table == &ui->instanceTable)
        ui->ReleaseInstance(handle);
    else
        handle.table->Release(handle);
}

void Instance_Base::Initialize(const std::wstring& instanceName)
{
    name = instanceName;
    // -1 means no timeline entry made this node.
    timelineIndex = -1;
    x = y = rotation = 0.0f;
    scaleX = scaleY = 1.0f;
    regX = regY = 0.0f;
    localMatrix.SetIdentity();
    // Both caches are marked stale rather than trusted, so the first GetLocalMatrix or
    // UpdateCorners rebuilds them from the fields reset above.
    localMatrixValid = false;
    cornersValid = false;
    extentRect = Rect{};
    useExtentRect = false;
    unloaded = false;
    // This is the plain-alpha word that ToggleMaskBase also falls back to.
    material = 1;
    opacity = 1.0f;
    allowFiltering = visible = inputEnabled = true;
    inHitList = false;
}

// ---- Transform.

void Instance_Base::SetX(float value)
{
    x = value;
    // This clears the local matrix and the corners of this node and of every ancestor, since their
    // extents may include it. Each transform setter below does the same.
    InvalidateMatrix(this, true);
}

void Instance_Base::SetY(float value)
{
    y = value;
    InvalidateMatrix(this, true);
}

void Instance_Base::SetPosition(float newX, float newY)
{
    x = newX;
    y = newY;
    InvalidateMatrix(this, true);
}

void Instance_Base::SetRotation(float radians)
{
    rotation = radians;
    InvalidateMatrix(this, true);
}

void Instance_Base::SetScaleX(float value)
{
    scaleX = value;
    InvalidateMatrix(this, true);
}

void Instance_Base::SetScaleY(float value)
{
    scaleY = value;
    InvalidateMatrix(this, true);
}

void Instance_Base::SetScale(float sx, float sy)
{
    scaleX = sx;
    scaleY = sy;
    InvalidateMatrix(this, true);
}

void Instance_Base::SetRegistrationPoint(float rx, float ry)
{
    regX = rx;
    regY = ry;
    InvalidateMatrix(this, true);
}

// ---- Appearance.

void Instance_Base::SetOpacity(float value)
{
    opacity = value;
    // Appearance setters leave the matrix and corner caches alone; only the device's material
    // state is marked for a full reapply.
    invalidateDeviceMaterial();
}

void Instance_Base::SetVisible(bool show)
{
    visible = show;
    invalidateDeviceMaterial();
}

void Instance_Base::SetMaterial(uint32_t flags)
{
    material = flags;
    invalidateDeviceMaterial();
}

void Instance_Base::SetAllowFiltering(bool allow)
{
    allowFiltering = allow;
    invalidateDeviceMaterial();
}

void Instance_Base::ToggleMaskBase(bool on)
{
    // The mask layer replaces the whole word; switching it off goes back to plain alpha, not to
    // whatever was there before.
    if (on && !(material & 4))
        SetMaterial(4);
    else if (!on && (material & 4))
        SetMaterial(1);
}

namespace
{

void toggleBit(Instance_Base& instance, uint32_t bit, bool on)
{
    // When the bit is already in the wanted state, the flags come out equal and SetMaterial is not
    // called. That spares a device invalidation, and overrides of SetMaterial see only real
    // changes.
    const uint32_t flags = on ? instance.material | bit : instance.material & ~bit;
    if (flags != instance.material)
        instance.SetMaterial(flags);
}

} // namespace

void Instance_Base::ToggleMaskIn(bool on)
{
    toggleBit(*this, eMaterialMaskedIn, on);
}

void Instance_Base::ToggleMaskOut(bool on)
{
    toggleBit(*this, eMaterialMaskedOut, on);
}

void Instance_Base::ToggleMaskClear(bool on)
{
    toggleBit(*this, eMaterialMaskClear, on);
}

IRenderCanvas* Instance_Base::GetCanvas(bool create)
{
    // A canvas is made at most once per node; GetCanvas(false) never makes one.
    if (!canvas && create && g_canvasFactory)
        canvas = g_canvasFactory();
    return canvas.get();
}

// ---- Matrices, extents and points.

const Matrix3& Instance_Base::GetLocalMatrix()
{
    if (localMatrixValid)
        return localMatrix;
    Matrix3 m;
    m.SetTranslation(-regX, -regY);
    // Scaling columns 0 and 1 of every row multiplies on the right by S, so the registration
    // offset is scaled too. With regX 10 and scaleX 2, the translation becomes -20.
    for (int row = 0; row < 3; ++row)
    {
        m.m[row][0] *= scaleX;
        m.m[row][1] *= scaleY;
    }
    Matrix3 turn;
    turn.SetRotation(rotation);
    m = Matrix3::Multiply(m, turn);
    // On an affine matrix, adding to row 2 equals a right multiply by T(x, y). The registration
    // point lands at (x, y): with reg (10, 0), scale 2, no rotation and x 5, the point (10, 0)
    // maps to (0 * 2 + 5, 0) = (5, 0).
    m.m[2][0] += x;
    m.m[2][1] += y;
    localMatrix = m;
    localMatrixValid = true;
    return localMatrix;
}

void Instance_Base::InvalidateMatrix(Instance_Base* instance, bool alsoLocal)
{
    if (!instance)
        return;
    if (alsoLocal)
        instance->localMatrixValid = false;
    Instance_Base* node = instance;
    // Only this node's local matrix can change, but the corners of this node and of every ancestor
    // are cleared. Descendants keep theirs, since their corners lie in their own parent's space.
    for (int depth = 0; node && depth < MaxTreeDepth; ++depth)
    {
        node->cornersValid = false;
        node = InstanceOf(node->parent);
    }
}

void Instance_Base::UpdateCorners()
{
    if (cornersValid)
        return;
    // The local matrix is fetched before ComputeBounds runs, so it is already rebuilt when the
    // corners are transformed.
    const Matrix3& m = GetLocalMatrix();
    if (useExtentRect)
    {
        const Rect& r = extentRect;
        corners[0] = {r.x, r.y};
        corners[1] = {r.x, r.y + r.height};
        corners[2] = {r.x + r.width, r.y};
        corners[3] = {r.x + r.width, r.y + r.height};
    }
    else
        ComputeBounds();
    // ComputeBounds and the extent rect write own-space corners into the same array that holds the
    // cached result. The cornersValid guard above keeps them from being transformed twice.
    for (Point& corner : corners)
        transform(m, corner.x, corner.y);
    cornersValid = true;
}

void Instance_Base::GetBounds(float& left, float& top, float& right, float& bottom, bool global)
{
    UpdateCorners();
    // A copy is converted, so the cached parent-space corners stay intact.
    Point box[4] = {corners[0], corners[1], corners[2], corners[3]};
    // The corners are already in the parent's space, so the walk starts at the parent. Without a
    // parent, the parent-space box is returned even when global is set.
    if (global)
        if (Instance_Base* up = InstanceOf(parent))
            for (Point& corner : box)
                up->LocalToGlobal(corner.x, corner.y);
    // Seeding from the first corner also handles boxes that lie entirely in negative coordinates.
    // The box is axis-aligned: a 10 by 10 node turned 45 degrees gives a width of about 14.14.
    left = right = box[0].x;
    top = bottom = box[0].y;
    for (const Point& corner : box)
    {
        left = std::min(left, corner.x);
        right = std::max(right, corner.x);
        top = std::min(top, corner.y);
        bottom = std::max(bottom, corner.y);
    }
}

float Instance_Base::ComputeWidth(bool global)
{
    float left, top, right, bottom;
    GetBounds(left, top, right, bottom, global);
    return right - left;
}

float Instance_Base::ComputeHeight(bool global)
{
    float left, top, right, bottom;
    GetBounds(left, top, right, bottom, global);
    return bottom - top;
}

void Instance_Base::LocalToGlobal(float& px, float& py)
{
    Instance_Base* node = this;
    for (int depth = 0; node && depth < MaxTreeDepth; ++depth)
    {
        // Each step maps from a node's space into its parent's, starting with this node's own
        // matrix.
        transform(node->GetLocalMatrix(), px, py);
        node = InstanceOf(node->parent);
    }
}

bool Instance_Base::GlobalToLocal(float& px, float& py)
{
    std::vector<Instance_Base*> chain;
    // The chain runs from this node up to the root, at most MaxTreeDepth entries.
    for (Instance_Base* node = this; node && chain.size() < size_t(MaxTreeDepth);
         node = InstanceOf(node->parent))
        chain.push_back(node);
    float lx = px, ly = py;
    // Inverses are applied from the root down. The work is done on copies, so a failure part way
    // leaves px and py untouched.
    for (auto node = chain.rbegin(); node != chain.rend(); ++node)
    {
        Matrix3 inverse;
        if (!(*node)->GetLocalMatrix().Inverse(inverse))
            return false;
        transform(inverse, lx, ly);
    }
    px = lx;
    py = ly;
    return true;
}

void Instance_Base::GetLocalMousePosition(float& outX, float& outY)
{
    const UserInterface* ui = UserInterface::Get();
    outX = ui ? float(ui->mouseX) : 0.0f;
    outY = ui ? float(ui->mouseY) : 0.0f;
    // The result of GlobalToLocal is ignored: if a transform on the chain cannot be inverted, the
    // screen position comes back unchanged. Without a user interface, (0, 0) is converted.
    GlobalToLocal(outX, outY);
}

// ---- Hit testing.

InstanceHandle Instance_Base::HitTestPoint(float px, float py, bool acceptOwnBounds, bool inputOnly,
                                           std::vector<InstanceHandle>* hits, HitStop* stop)
{
    if (inputOnly && !inputEnabled)
    {
        // The subtree is retested with input ignored, into a scratch list that the caller's list
        // never sees. A hit can show up either as a returned handle or only as list growth, since
        // a movie already listed by its leaf returns empty, so both are checked.
        if (stop && stop->blocks && stop->blocks(*this))
        {
            std::vector<InstanceHandle> covered;
            if (HitTestPoint(px, py, acceptOwnBounds, false, &covered).IsValid() || !covered.empty())
                stop->stopped = true;
        }
        return {};
    }
    UpdateCorners();
    // The box around the parent-space corners is a quick reject before any inversion. With a box
    // from 0 to 10, x 0 hits and x 10 misses.
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Point& corner : corners)
    {
        minX = std::min(minX, corner.x);
        maxX = std::max(maxX, corner.x);
        minY = std::min(minY, corner.y);
        maxY = std::max(maxY, corner.y);
    }
    // Left and top edges belong to the box, right and bottom edges to the next one.
    if (!(px >= minX && px < maxX && py >= minY && py < maxY))
        return {};
    // The mark is cleared when this node's box is hit. Leaves below then set it when they list
    // this movie, and the code below reads it to avoid listing the movie twice.
    inHitList = false;
    // A transform that cannot be inverted has no inside to test the point against.
    Matrix3 inverse;
    if (!GetLocalMatrix().Inverse(inverse))
        return {};
    float lx = px, ly = py;
    transform(inverse, lx, ly);

    Instance_Movie* movie = type == INSTANCE_MOVIE ? RObjectCast<Instance_Movie>(this) : nullptr;
    if (movie)
    {
        const size_t listed = hits ? hits->size() : 0;
        bool found = false;
        // drawOrder runs back to front, so walking it in reverse tests the front-most child first.
        // The form i-- > 0 stops at index 0 without unsigned wraparound.
        for (size_t i = movie->drawOrder.size(); i-- > 0;)
        {
            Instance_Base* child = movie->drawOrder[i];
            // Particle effects are never hit.
            if (child->type == INSTANCE_EFFECT)
                continue;
            // Once something inside was listed, leaves behind it cannot add anything new.
            if (hits && hits->size() > listed && child->type != INSTANCE_MOVIE)
                continue;
            // The child's box lies in this movie's space, so the child gets the inverted point.
            const InstanceHandle hit = child->HitTestPoint(lx, ly, acceptOwnBounds, inputOnly, hits, stop);
            if (stop && stop->stopped)
                return {}; // the movie holds the blocker, or lies behind it
            if (hit.IsValid())
            {
                // Without a list, the first hit ends the walk and its handle (a movie) is returned
                // as is.
                if (!hits)
                    return hit;
                found = true;
            }
        }
        // A leaf lists its movie itself, so a child may have been hit without handing a result up:
        // a list that grew counts as a find, which puts every movie after those inside it.
        if (useExtentRect || (hits && hits->size() > listed))
            found = true;
        const InstanceHandle own = AsMovie(handle);
        // Without own bounds or an extent rect, a movie counts only through what was found inside
        // it, and it is listed once per pass.
        if (!acceptOwnBounds && !useExtentRect)
        {
            if (!found || inHitList)
                return {};
            if (hits)
                hits->push_back(own);
            inHitList = true;
            return own;
        }
        // Its own box counts only for a movie that holds nothing.
        if (!movie->children.empty())
            return {};
        if (hits && !inHitList)
        {
            hits->push_back(own);
            inHitList = true;
        }
        return own;
    }

    // Images reject negative local points here, because toPixel would turn -0.5 into pixel 0.
    if (type == INSTANCE_IMAGE && (lx < 0.0f || ly < 0.0f))
        return {};
    if (type == INSTANCE_IMAGE && !HitTestPixel(toPixel(lx), toPixel(ly)))
        return {};
    // A leaf makes its movie the hit.
    Instance_Base* up = InstanceOf(parent);
    // A leaf lists its parent once per pass and returns the parent's handle. A leaf without a
    // parent returns the empty handle, which is no hit.
    if (up && hits && !up->inHitList)
    {
        hits->push_back(parent);
        up->inHitList = true;
    }
    return parent;
}

InstanceHandle Instance_Base::HitTestAtGlobal(float px, float py, bool acceptOwnBounds, bool inputOnly,
                                              std::vector<InstanceHandle>* hits)
{
    if (Instance_Base* up = InstanceOf(parent))
    {
        // HitTestPoint expects the parent's space. If the parent's chain cannot be inverted, there
        // is no hit.
        if (!up->GlobalToLocal(px, py))
            return {};
        // A leaf tested on its own lists its parent; the parent's mark may be left from another pass.
        up->inHitList = false;
    }
    return HitTestPoint(px, py, acceptOwnBounds, inputOnly, hits);
}

bool Instance_Base::IsMouseOver()
{
    Instance_Base* up = InstanceOf(parent);
    if (!up)
        return false;
    const UserInterface* ui = UserInterface::Get();
    float px = ui ? float(ui->mouseX) : 0.0f, py = ui ? float(ui->mouseY) : 0.0f;
    if (!up->GlobalToLocal(px, py))
        return false;
    up->inHitList = false;
    std::vector<InstanceHandle> hits;
    // Own bounds count and input flags are ignored. A list is passed so that a hit recorded only
    // by list growth, as from a leaf, still counts.
    HitTestPoint(px, py, true, false, &hits);
    return !hits.empty();
}

// ---- Drawing order.

void Instance_Base::MoveToFront()
{
    Instance_Movie* movie = parentMovie(*this);
    if (!movie)
        return;
    std::vector<Instance_Base*>& order = movie->drawOrder;
    const auto found = std::find(order.begin(), order.end(), this);
    if (found == order.end())
        return;
    order.erase(found);
    // The last entry is drawn last, so it is in front, and it is tested first when hit testing.
    order.push_back(this);
}

void Instance_Base::MoveToBack()
{
    Instance_Movie* movie = parentMovie(*this);
    if (!movie)
        return;
    std::vector<Instance_Base*>& order = movie->drawOrder;
    const auto found = std::find(order.begin(), order.end(), this);
    if (found == order.end())
        return;
    order.erase(found);
    // The first entry is drawn first, behind every sibling, and it is tested last.
    order.insert(order.begin(), this);
}

namespace
{

// Moves `instance` next to `other` in their parent's drawing order: after it (in front) or before it.
void moveNextTo(Instance_Base& instance, Instance_Base* other, bool inFront)
{
    // A null other, the node itself, or a node under a different parent leaves the order as it is.
    if (!other || other == &instance || !instance.parent.Equals(other->parent))
        return;
    Instance_Movie* movie = parentMovie(instance);
    if (!movie)
        return;
    std::vector<Instance_Base*>& order = movie->drawOrder;
    const auto own = std::find(order.begin(), order.end(), &instance);
    const auto target = std::find(order.begin(), order.end(), other);
    if (own == order.end() || target == order.end())
        return;
    const size_t ownPosition = size_t(own - order.begin());
    size_t targetPosition = size_t(target - order.begin());
    order.erase(own);
    // Erasing this node shifts the target down by one when this node came before it. With [A, B,
    // C], moving A in front of C: the target is 2, becomes 1 after the erase, and A is inserted at
    // 2, giving [B, C, A]. Moving A behind C gives [B, A, C].
    if (ownPosition < targetPosition)
        --targetPosition;
    order.insert(order.begin() + std::ptrdiff_t(inFront ? targetPosition + 1 : targetPosition), &instance);
}

} // namespace

void Instance_Base::MoveInFrontOf(Instance_Base* other)
{
    moveNextTo(*this, other, true);
}

void Instance_Base::MoveBehind(Instance_Base* other)
{
    moveNextTo(*this, other, false);
}

// ---- Life.

void Instance_Base::Delete(bool clearHandlers)
{
    // The handlers are cleared before the parent is asked to remove the child.
    if (clearHandlers && type == INSTANCE_MOVIE)
        if (Instance_Movie* movie = RObjectCast<Instance_Movie>(this))
            movie->ClearEventHandlersRecursive();
    if (Instance_Movie* movie = parentMovie(*this))
        movie->RemoveChild(name);
}

WeakPtr<ISound> Instance_Base::PlayEventSound(const std::wstring& eventName)
{
    const UserInterface* ui = UserInterface::Get();
    ISoundManager* sounds = ISoundManager::Get();
    // Event sounds are looked up through the instance's definition, so a node not made from a
    // definition has none.
    if (definitionName.empty() || !ui || !sounds)
        return {};
    std::wstring soundName;
    if (!ui->definitionMap->FindEventSound(definitionName, definitionIndex, eventName, soundName))
        return {};
    return sounds->PlaySoundWithParams(soundName, false, false);
}

void Instance_Base::Unload()
{
    unloaded = true;
    // Unlike the destructor, Unload keeps the canvas.
    releaseHandle();
}

void Instance_Base::CopyFrom(const Instance_Base& source)
{
    useExtentRect = source.useExtentRect;
    // Each cache flag is copied together with its cache, localMatrix and corners below, so the
    // flags never describe data left over from the target. Identity fields such as name, type,
    // handles, parent and definition are not copied.
    cornersValid = source.cornersValid;
    localMatrixValid = source.localMatrixValid;
    inputEnabled = source.inputEnabled;
    material = source.material;
    opacity = source.opacity;
    allowFiltering = source.allowFiltering;
    extentRect = source.extentRect;
    regX = source.regX;
    regY = source.regY;
    rotation = source.rotation;
    scaleX = source.scaleX;
    scaleY = source.scaleY;
    for (int i = 0; i < 4; ++i)
        corners[i] = source.corners[i];
    localMatrix = source.localMatrix;
    x = source.x;
    y = source.y;
    visible = source.visible;
}

bool RenderToTarget(Renderer& renderer, IRenderTarget* target, const InstanceHandle& instance,
                    const Matrix3* matrix)
{
    Instance_Base* node = InstanceOf(instance);
    if (!node)
        return false;
    // When matrix is null, the node is drawn under a default Matrix3 at opacity 1.
    const Matrix3 identity;
    return renderer.RenderToTarget(target,
                                   [&]
                                   {
                                       node->Draw(matrix ? *matrix : identity, 1.0f);
                                       return true;
                                   });
}

bool DrawInstanceToTexture(Renderer& renderer, IRenderTarget* target, const InstanceHandle& image)
{
    // Returns false when the handle is stale or does not name an Instance_Image; otherwise the
    // result is whatever CopyTargetToTexture returns.
    const Instance_Image* node = RObjectCast<Instance_Image>(InstanceOf(image));
    return node && renderer.CopyTargetToTexture(target, node->texture.Get());
}

} // namespace TarnEngine
