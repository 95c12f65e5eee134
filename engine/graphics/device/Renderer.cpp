// Sprite batching, flushing, the texture keeper and rendering into targets.
#include "engine/graphics/device/Renderer.h"

#include "engine/graphics/device/DynamicBuffers.h"
#include "engine/graphics/device/RenderStats.h"
#include "engine/graphics/text/TextRenderer.h"

#include "platform/raster/RasterTypes.h"

#include <algorithm>
#include <cstring>

namespace TarnEngine
{

namespace
{
// The renderer that Get returns. The constructor sets it, and only the destructor of that same
// renderer clears it, so a newer renderer replaces an older one and destroying the older one
// afterwards leaves the newer one in place.
Renderer* current = nullptr;
// The keeper holds only textures whose name begins with this prefix.
const std::wstring dynamicPrefix = L"dynamic_texture";
} // namespace

// Finds the texture by pointer with a linear search, then stamps it with the current frame and
// leaves it last, so entries keep non-decreasing lastUsed values from front to back.
void TextureKeeper::Use(IResourceTexture* texture)
{
    if (!texture || texture->GetName().compare(0, dynamicPrefix.size(), dynamicPrefix) != 0)
        return;
    auto found = std::find_if(entries.begin(), entries.end(),
                              [&](const Entry& entry) { return entry.texture.Get() == texture; });
    // The texture is already the last entry, so the order is right without moving it.
    if (found != entries.end() && found + 1 == entries.end())
    {
        found->lastUsed = frame;
        return;
    }
    if (found != entries.end())
    {
        // Moved to the end, so that the entries stay in the order of their last use.
        Entry entry = std::move(*found);
        entries.erase(found);
        entry.lastUsed = frame;
        entries.push_back(std::move(entry));
        return;
    }
    entries.push_back({RefPtr<IResourceTexture>(texture), frame});
}

uint64_t TextureKeeper::GetHeldBytes() const
{
    uint64_t bytes = 0;
    for (const Entry& entry : entries)
        bytes += entry.texture->GetMemorySize();
    return bytes;
}

// Ends the frame being shown. An entry is kept while lastUsed + keepCount >= frame. With keepCount
// 300, a texture used in frame 5 survives the presents that raise frame to 6 through 305 and is
// removed when frame becomes 306. The widening to 64 bits keeps the sum from wrapping.
void TextureKeeper::Age()
{
    const uint32_t shown = frame;
    ++frame;
    std::erase_if(entries, [&](const Entry& entry) { return uint64_t(entry.lastUsed) + keepCount < frame; });
    uint64_t held = GetHeldBytes();
    size_t drop = 0;
    // Drops from the front, where the oldest uses are, until the total fits. It stops at the first
    // entry used in the frame just shown, and every later entry has that frame too. Example: a 64
    // MB limit with entries of 10, 10 and 60 MB, the last one shown, drops both 10 MB entries and
    // keeps 60 MB even though that is still within the limit check order.
    while (held > keepBytes && drop < entries.size() && entries[drop].lastUsed != shown)
        held -= entries[drop++].texture->GetMemorySize();
    // Removes all the counted entries at once, so the vector shifts only once.
    entries.erase(entries.begin(), entries.begin() + ptrdiff_t(drop));
}

Renderer::Renderer()
{
    current = this;
}

// Unsubscribes first so that no reset event reaches a renderer being torn down. The keeper, the
// batches and the buffers each hold objects made by the device, and they are released before the
// device itself.
Renderer::~Renderer()
{
    if (device)
        device->RemoveEventSubscriber(this);
    textureKeeper.reset();
    textRenderer.reset();
    batches.clear();
    indexBuffer.reset();
    vertexBuffer.reset();
    device.reset();
    if (current == this)
        current = nullptr;
}

Renderer* Renderer::Get()
{
    return current;
}

// The device is taken even when a later step fails. A failed Init leaves a partial renderer that
// IsReady reports as not ready, and its subscription is removed by the destructor.
bool Renderer::Init(std::unique_ptr<IGIL> graphicsDevice, IRenderWindow* renderWindow)
{
    device = std::move(graphicsDevice);
    window = renderWindow;
    if (!device)
        return false;
    device->AddEventSubscriber(this);
    vertexBuffer = device->CreateDynamicVertexBuffer(nullptr, VertexCapacity, sizeof(SpriteVertex),
                                                     Raster::Value::VertexFormatSprite, false);
    if (!vertexBuffer)
        return false;
    indexBuffer = device->CreateDynamicIndexBuffer(nullptr, IndexCount, false);
    if (!indexBuffer)
        return false;
    if (!FillIndexBuffer())
        return false;
    // Reserving the full capacity means queuing up to VertexCapacity vertices never reallocates.
    vertices.reserve(VertexCapacity);
    textRenderer = std::make_unique<TextRenderer>();
    textureKeeper = std::make_unique<TextureKeeper>(KeepPresents, KeepBytes);
    return true;
}

// Writes two triangles per quad, (b, b+1, b+2) and (b, b+2, b+3). For quad 3, b is 12, giving 12,
// 13, 14, 12, 14, 15. The highest index is 7999, which fits 16 bits and matches VertexCapacity.
// The flag is cleared first, so a failed lock leaves it false and Flush retries the fill.
bool Renderer::FillIndexBuffer()
{
    indicesFilled = false;
    void* data = nullptr;
    if (!indexBuffer || !indexBuffer->Lock(&data, IndexCount, 0, false) || !data)
        return false;
    auto* out = static_cast<uint16_t*>(data);
    for (uint32_t quad = 0; quad < QuadCapacity; ++quad)
    {
        const uint16_t base = uint16_t(quad * 4);
        out[0] = base;
        out[1] = uint16_t(base + 1);
        out[2] = uint16_t(base + 2);
        out[3] = base;
        out[4] = uint16_t(base + 2);
        out[5] = uint16_t(base + 3);
        out += 6;
    }
    indexBuffer->Unlock();
    indicesFilled = true;
    return true;
}

bool Renderer::IsReady() const
{
    // Unlike CanRender, this also requires every buffer and helper that Init creates.
    return device && vertexBuffer && indexBuffer && textRenderer && textureKeeper && device->IsCreated();
}

bool Renderer::CanRender() const
{
    return device && device->CanRender();
}

SpritePoint Renderer::TransformPoint(SpritePoint p, const Matrix3& m)
{
    // Treats the point as the row (x, y, 1) times the matrix, so row 2 is the translation.
    return {m.m[0][0] * p.x + m.m[1][0] * p.y + m.m[2][0], m.m[0][1] * p.x + m.m[1][1] * p.y + m.m[2][1]};
}

// Scales the unit square, whose corners are at ±0.5, to width by height and centres it on the
// rectangle. With x = 10, y = 20, w = 100 and h = 50, corner (-0.5, 0.5) maps to (10, 70), the
// rectangle's left edge and larger y.
Matrix3 Renderer::MakeRectMatrix(int32_t x, int32_t y, uint32_t width, uint32_t height)
{
    Matrix3 m;
    m.m[0][0] = float(width);
    m.m[0][1] = 0.0f;
    m.m[0][2] = 0.0f;
    m.m[1][0] = 0.0f;
    m.m[1][1] = float(height);
    m.m[1][2] = 0.0f;
    m.m[2][0] = float(x) + float(width) * 0.5f;
    m.m[2][1] = float(y) + float(height) * 0.5f;
    m.m[2][2] = 1.0f;
    return m;
}

void Renderer::DrawQuad(const SpriteMaterial& material, const Matrix3& matrix, const SpriteRect& source,
                        uint32_t colour, bool halfPixel)
{
    // Corner i takes uvs[i]. The index pattern draws triangles (0, 1, 2) and (0, 2, 3) over these
    // corners.
    static constexpr SpritePoint corners[4] = {{-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}, {-0.5f, -0.5f}};
    SpritePoint positions[4];
    for (int i = 0; i < 4; ++i)
        positions[i] = TransformPoint(corners[i], matrix);
    const SpritePoint uvs[4] = {{source.left, source.bottom},
                                {source.right, source.bottom},
                                {source.right, source.top},
                                {source.left, source.top}};
    uint32_t word = material.material;
    IResourceTexture* texture = material.texture.Get();
    bool filtering = material.filtering;
    // The flags (mask tests, mask clear) belong to the quad whatever its material.
    if ((word & MaterialIndexMask) == eMaterialNoTexture)
        filtering = false;
    else if (!texture)
    {
        // A missing texture shows as magenta rather than as nothing.
        word = eMaterialNoTexture;
        filtering = false;
        colour = ColourMissingTexture;
    }
    QueueQuad(word, texture, filtering, positions, uvs, colour, halfPixel);
}

void Renderer::SelectBatch(const SpriteMaterial& material, const SpritePoint positions[4],
                           const SpritePoint uvs[4], uint32_t colour, bool halfPixel)
{
    // Unlike DrawQuad, this does no substitution for a missing texture.
    QueueQuad(material.material, material.texture.Get(), material.filtering, positions, uvs, colour,
              halfPixel);
}

void Renderer::QueueQuad(uint32_t material, IResourceTexture* texture, bool filtering,
                         const SpritePoint positions[4], const SpritePoint uvs[4], uint32_t colour,
                         bool halfPixel)
{
    // Quads always add 4 vertices, so the size is a multiple of 4. At 7996 the quad still fits and
    // fills the array to 8000; the next call flushes first, which also starts a fresh batch list.
    if (vertices.size() > VertexCapacity - 4)
        Flush();
    // Only consecutive quads merge. Alternating two textures produces one batch per quad.
    if (batches.empty() || batches.back().material != material || batches.back().texture.Get() != texture ||
        batches.back().filtering != filtering)
        batches.push_back({material, RefPtr<IResourceTexture>(texture), filtering, 0});
    // The bit with value 4 in the material word picks the depth.
    const float z = (material & 4) ? DepthMask : DepthSprite;
    // Moves every corner half a pixel up and left.
    const float shift = halfPixel ? 0.5f : 0.0f;
    for (int i = 0; i < 4; ++i)
        vertices.push_back(
            {positions[i].x - shift, positions[i].y - shift, z, 0.5f, colour, uvs[i].x, uvs[i].y});
    batches.back().triangles += 2;
}

// Clearing the batches also drops their texture references.
void Renderer::DropQueue()
{
    vertices.clear();
    batches.clear();
}

void Renderer::Keep(IResourceTexture* texture)
{
    if (textureKeeper && texture)
        textureKeeper->Use(texture);
}

void Renderer::Flush()
{
    if (batches.empty())
        return;
    // A refill that failed after a reset left the index buffer empty: every quad would vanish until
    // the next reset, so it is tried again before drawing.
    if (!device || !vertexBuffer || !indexBuffer || (!indicesFilled && !FillIndexBuffer()))
    {
        DropQueue();
        return;
    }
    void* data = nullptr;
    // One lock covers the whole queue, so the upload happens once per flush rather than once per
    // batch.
    if (!vertexBuffer->Lock(&data, uint32_t(vertices.size()), 0, false) || !data)
    {
        // Drawing now would show whatever the buffer held before: the queue is lost instead.
        DropQueue();
        return;
    }
    std::memcpy(data, vertices.data(), vertices.size() * sizeof(SpriteVertex));
    vertexBuffer->Unlock();
    uint32_t vertexStart = 0;
    uint32_t indexStart = 0;
    DrawCall call;
    // Worked example: batches of 3 and 2 quads. The first draws 6 triangles from vertex 0 (12
    // vertices) and index 0 (18 indices). The second starts at vertex 12 and index 18. The index
    // values are absolute, so they line up with those vertex offsets without a base vertex.
    for (SpriteBatch& batch : batches)
    {
        call.material = batch.material;
        call.texture = batch.texture;
        call.filtering = batch.filtering;
        call.primitiveType = Raster::PrimitiveType::TriangleList;
        call.primitiveCount = batch.triangles;
        call.minVertexIndex = vertexStart;
        call.vertexCount = batch.triangles * 2;
        call.startIndex = indexStart;
        call.indexCount = batch.triangles * 3;
        device->DrawIndexed(call, vertexBuffer.get(), indexBuffer.get());
        // Registers the texture with the keeper after each draw, so dynamic textures stay
        // referenced beyond the queue.
        Keep(batch.texture.Get());
        vertexStart += batch.triangles * 2;
        indexStart += batch.triangles * 3;
    }
    DropQueue();
}

void Renderer::Present()
{
    if (device)
        device->Present();
    // Ages once per present, so keepCount counts presents.
    if (textureKeeper)
        textureKeeper->Age();
}

void Renderer::DrawItem(const DrawCall& call, IDynamicVertexBuffer* itemVertices,
                        IDynamicIndexBuffer* itemIndices)
{
    // Sends the queued sprites first so that they keep their order relative to this item.
    Flush();
    if (!device)
        return;
    device->DrawIndexed(call, itemVertices, itemIndices);
    Keep(call.texture.Get());
}

bool Renderer::RenderToTarget(IRenderTarget* target, const std::function<bool()>& draw)
{
    if (!target || !draw)
        return false;
    if (!CanRender())
        return false;
    // Inside an open frame, the quads queued so far go to the current target before the target
    // changes. Otherwise this call opens a frame and also closes it.
    if (inFrame)
        Flush();
    else if (!device->BeginFrame())
        return false;
    if (!target->BeginRender())
    {
        // The clear and the drawing would land on the frame being built.
        target->EndRender();
        if (!inFrame)
            device->EndFrame();
        return false;
    }
    device->Clear(true, true, ClearRenderToTarget);
    // What could not be drawn leaves only the clear colour behind: not a rendering.
    const bool drawn = draw();
    // Must come before EndRender, or the quads that draw queued would land after the target is
    // switched back.
    Flush();
    target->EndRender();
    if (!inFrame)
        device->EndFrame();
    return drawn;
}

bool Renderer::CopyTargetToTexture(IRenderTarget* target, IResourceTexture* texture)
{
    if (!target || !texture || !CanRender())
        return false;
    return target->CopyToTexture(texture);
}

void Renderer::RenderItemsToTarget(const Matrix4* world, const Matrix4* view, const Matrix4* projection,
                                   RefPtr<IRenderTarget> target, const std::vector<DrawCall>& items,
                                   IDynamicVertexBuffer* itemVertices, IDynamicIndexBuffer* itemIndices)
{
    // Unlike RenderToTarget, this does not check CanRender.
    if (!device || !target)
        return;
    if (inFrame)
        Flush();
    else if (!device->BeginFrame())
        return;
    if (!target->BeginRender())
    {
        target->EndRender();
        if (!inFrame)
            device->EndFrame();
        return;
    }
    device->Clear(true, true, ClearItemsToTarget);
    device->SetTransforms(world, view, projection);
    for (const DrawCall& item : items)
        DrawItem(item, itemVertices, itemIndices);
    target->EndRender();
    // Clears the transforms so that later sprite drawing does not inherit them.
    device->SetTransforms(nullptr, nullptr, nullptr);
    if (!inFrame)
        device->EndFrame();
}

RefPtr<IResourceTexture> Renderer::CreateDynamicTexture(Recreater* recreater)
{
    return device ? device->CreateDynamicTexture(recreater, RenderStats::CounterDynamicTextures) : nullptr;
}

RefPtr<IResourceTexture> Renderer::CreateTexture(const std::wstring& name)
{
    return device ? device->CreateTexture(name, RenderStats::CounterTextures) : nullptr;
}

RefPtr<IRenderTarget> Renderer::CreateRenderTarget(ImageSize size)
{
    return device ? device->CreateRenderTarget(nullptr, size) : nullptr;
}

std::unique_ptr<IDynamicVertexBuffer> Renderer::CreateCanvasVertexBuffer()
{
    if (!device)
        return nullptr;
    return device->CreateDynamicVertexBuffer(nullptr, CanvasVertexCount, sizeof(SpriteVertex),
                                             Raster::Value::VertexFormatSprite, false);
}

// Quads queued before the reset are discarded. A failed refill returns false and leaves
// indicesFilled false, so Flush tries again.
bool Renderer::OnDeviceReset()
{
    if (vertexBuffer)
        vertexBuffer->Bind(0, true);
    if (indexBuffer)
        indexBuffer->Bind(true);
    DropQueue();
    return FillIndexBuffer();
}

} // namespace TarnEngine
