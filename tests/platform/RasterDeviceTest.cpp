// The software device's contract apart from pictures: fault injection on every call, call counts,
// the texture-memory budget, refusal of bad calls without writing out of bounds, adapters and
// caps, reset, and the presenters (vsync, and losing the device when SDL's renderer is reset or
// the display mode changes under full screen).
#include "RasterFixture.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace RasterTest
{
namespace
{

// An empty subclass, so these tests get their own suite name while using the fixture's device,
// system, vertex and index buffers and its drawing helpers.
class RasterDeviceTest : public RasterFixture
{
};

// One row of the fault table: the Call that the control counts and injects into, a lambda that
// makes exactly one such call, and a name for failure messages.
struct CallCase
{
    const char* name;
    Call call;
    // Takes the fixture by reference, so each lambda reaches the fixture's current device and
    // buffers rather than copies taken when the table was built.
    std::function<Result(RasterDeviceTest&)> run;
};

// For every call the control knows, each of six faults is injected in turn. The next call must
// return that fault and still count as one call, and afterwards the call must work again.
TEST_F(RasterDeviceTest, EveryCallAnswersTheInjectedResult)
{
    // A plain white 4x4 texture is bound at stage 0 before any case runs, so the texture-dependent
    // cases have a live texture to replace.
    auto texture = MakeTexture(4, 4, [](int, int) { return 0xFFFFFFFFu; });
    const std::vector<CallCase> cases = {
        {"test cooperative level", Call::TestCooperativeLevel,
         [](auto& t) { return t.device->TestCooperativeLevel(); }},
        {"present", Call::Present, [](auto& t) { return t.device->Present(); }},
        {"reset", Call::Reset,
         [](auto& t)
         {
             // Reuses the device's own present parameters, so only the injected fault, not a
             // change of size or format, decides what Reset returns.
             PresentParams p = t.device->GetPresentParams();
             return t.device->Reset(p);
         }},
        {"end scene", Call::EndScene, [](auto& t) { return t.device->EndScene(); }},
        {"clear", Call::Clear, [](auto& t) { return t.device->Clear(Value::ClearTarget, 0, 1.0f); }},
        {"render state", Call::SetRenderState,
         [](auto& t) { return t.device->SetRenderState(RenderState::AlphaRef, 3); }},
        {"sampler state", Call::SetSamplerState,
         [](auto& t) { return t.device->SetSamplerState(0, SamplerState::MagFilter, Value::FilterLinear); }},
        {"stage state", Call::SetTextureStageState,
         [](auto& t) { return t.device->SetTextureStageState(0, StageState::ColorOp, Value::OpModulate); }},
        {"texture", Call::SetTexture, [](auto& t) { return t.device->SetTexture(0, nullptr); }},
        {"vertex format", Call::SetFVF, [](auto& t) { return t.device->SetFVF(Value::VertexFormatSprite); }},
        {"stream", Call::SetStreamSource,
         [](auto& t) { return t.device->SetStreamSource(0, t.vertices, 0, 28); }},
        {"indices", Call::SetIndices, [](auto& t) { return t.device->SetIndices(t.indices); }},
        {"transform", Call::SetTransform,
         [](auto& t) { return t.device->SetTransform(TransformKind::World, {}); }},
        {"get target", Call::GetRenderTarget,
         [](auto& t)
         {
             // An empty out-parameter; the case only checks the returned result, not the surface.
             std::shared_ptr<RasterSurface> s;
             return t.device->GetRenderTarget(0, s);
         }},
        {"get depth", Call::GetDepthStencilSurface,
         [](auto& t)
         {
             std::shared_ptr<RasterSurface> s;
             return t.device->GetDepthStencilSurface(s);
         }},
        {"draw", Call::DrawIndexedPrimitive,
         [](auto& t) { return t.DrawQuads(Quad(0, 0, 4, 4, 0xFFFFFFFF)); }},
        {"create texture", Call::CreateTexture,
         [](auto& t)
         {
             std::shared_ptr<RasterTexture> x;
             // A managed texture: the budget test below shows the managed pool is not charged, so
             // the follow-up call after the faults cannot be refused for memory.
             return t.device->CreateTexture(8, 8, 1, 0, Format::A8R8G8B8, Pool::Managed, x);
         }},
        {"create vertex buffer", Call::CreateVertexBuffer,
         [](auto& t)
         {
             std::shared_ptr<RasterBuffer> x;
             // 280 bytes is ten vertices at the 28-byte stride used by the stream case.
             return t.device->CreateVertexBuffer(280, Value::UsageDynamic, Value::VertexFormatSprite,
                                                 Pool::Default, x);
         }},
        {"create index buffer", Call::CreateIndexBuffer,
         [](auto& t)
         {
             std::shared_ptr<RasterBuffer> x;
             // 12 bytes of 16-bit indices is six indices: one quad's two triangles.
             return t.device->CreateIndexBuffer(12, Value::UsageDynamic, Format::Index16, Pool::Default, x);
         }},
        {"create depth surface", Call::CreateDepthStencilSurface,
         [](auto& t)
         {
             std::shared_ptr<RasterSurface> x;
             return t.device->CreateDepthStencilSurface(8, 8, Format::D16, true, x);
         }},
        {"create off-screen surface", Call::CreateOffscreenPlainSurface,
         [](auto& t)
         {
             std::shared_ptr<RasterSurface> x;
             return t.device->CreateOffscreenPlainSurface(8, 8, Format::X8R8G8B8, Pool::SystemMem, x);
         }},
        {"lock buffer", Call::LockBuffer,
         [](auto& t)
         {
             void* data = nullptr;
             // The buffer is unlocked only when the lock succeeded. Unlocking a buffer that is not
             // locked is itself refused, and a lock left open would make later draws from it fail.
             const Result r = t.vertices->Lock(0, 28, &data, 0);
             if (r == Result::Ok)
                 t.vertices->Unlock();
             return r;
         }},
        {"system caps", Call::GetDeviceCaps,
         [](auto& t)
         {
             DeviceCaps caps;
             // System-level calls are injected and counted through the same control as the
             // device's calls.
             return t.system->GetDeviceCaps(0, DeviceType::Hal, caps);
         }},
        {"format check", Call::CheckDeviceFormat,
         [](auto& t)
         {
             return t.system->CheckDeviceFormat(0, DeviceType::Hal, Format::X8R8G8B8, 0,
                                                ResourceType::Texture, Format::A8R8G8B8);
         }},
        {"create device", Call::CreateDevice,
         [](auto& t)
         {
             PresentParams p;
             p.backBufferWidth = 8;
             p.backBufferHeight = 8;
             std::unique_ptr<RasterDevice> other;
             // The hardware vertex-processing flag is needed because creation with flags 0 is
             // refused. The 8x8 back buffer keeps the throwaway device small.
             return t.system->CreateDevice(0, DeviceType::Hal, nullptr, Value::CreateHardwareVertexProcessing,
                                           p, other);
         }},
    };
    // Every fault is tried on every call, so a call that passes only some of them through, or
    // turns one into another, fails here.
    const Result faults[] = {Result::DeviceLost,       Result::DeviceNotReset,      Result::NotAvailable,
                             Result::OutOfVideoMemory, Result::DriverInternalError, Result::InvalidCall};
    // One control serves the system and everything made from it, so injections and counts set here
    // reach the fixture's device.
    RasterControl& control = *system->Control();
    // Bound before the loop so the draw case renders with this texture at stage 0.
    device->SetTexture(0, texture);
    for (const CallCase& c : cases)
    {
        for (Result fault : faults)
        {
            // Inject without a count arms the fault for a single use, as the next test confirms.
            control.Inject(c.call, fault);
            // The count must rise by exactly one even though the call failed: a refused call is
            // still counted.
            const uint64_t before = control.Count(c.call);
            EXPECT_EQ(c.run(*this), fault) << c.name << ": " << ResultName(fault);
            EXPECT_EQ(control.Count(c.call), before + 1) << c.name;
        }
        // The injection is used up: the call works again.
        if (c.call != Call::EndScene)
        {
            // EndScene is not rerun. A successful one would leave the device outside a scene,
            // where later cases such as the draw are refused.
            EXPECT_EQ(c.run(*this), Result::Ok) << c.name;
        }
        if (c.call == Call::Reset)
        {
            // A successful Reset leaves the device outside a scene, as the reset test below
            // checks, so one is begun again before the remaining cases.
            ASSERT_EQ(device->BeginScene(), Result::Ok);
        }
        // Applied after every case, so one case's settings (alpha reference 3, a cleared texture
        // binding, a new transform) do not carry into the next.
        ApplyEngineDefaults();
    }
}

// A count repeats a fault, faults for the same call queue in the order given, and a count of 0
// keeps a fault until the injections are cleared.
TEST_F(RasterDeviceTest, InjectionsRepeatAndQueue)
{
    RasterControl& control = *system->Control();
    // Queued first, and used twice before the next fault in line.
    control.Inject(Call::Present, Result::DeviceLost, 2);
    control.Inject(Call::Present, Result::DriverInternalError);
    EXPECT_EQ(device->Present(), Result::DeviceLost);
    EXPECT_EQ(device->Present(), Result::DeviceLost);
    EXPECT_EQ(device->Present(), Result::DriverInternalError);
    // The queue is empty after three presents, so the fourth succeeds.
    EXPECT_EQ(device->Present(), Result::Ok);
    // Count 0: the fault does not run out; five calls all return it.
    control.Inject(Call::TestCooperativeLevel, Result::DeviceNotReset, 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(device->TestCooperativeLevel(), Result::DeviceNotReset);
    // Clearing drops injections only; the counts survive until ResetCounts.
    control.ClearInjections();
    EXPECT_EQ(device->TestCooperativeLevel(), Result::Ok);
    // All four presents are counted, three of them failed.
    EXPECT_EQ(control.Count(Call::Present), 4u);
    control.ResetCounts();
    EXPECT_EQ(control.Count(Call::Present), 0u);
}

// The budget is set to what is already used plus 512x512x4 = 1,048,576 bytes. The device reports
// that remainder as free, and every default-pool creation draws on it.
TEST_F(RasterDeviceTest, TextureBudget)
{
    RasterControl& control = *system->Control();
    control.SetTextureBudget(control.UsedMemory() + 512 * 512 * 4);
    const uint32_t before = device->GetAvailableTextureMem();
    EXPECT_EQ(before, 512u * 512 * 4);
    std::shared_ptr<RasterTexture> big, small;
    // A 512x256 ARGB render target costs 524,288 bytes, half the room.
    ASSERT_EQ(
        device->CreateTexture(512, 256, 1, Value::UsageRenderTarget, Format::A8R8G8B8, Pool::Default, big),
        Result::Ok);
    EXPECT_EQ(device->GetAvailableTextureMem(), 512u * 256 * 4);
    ASSERT_EQ(
        device->CreateTexture(512, 256, 1, Value::UsageRenderTarget, Format::A8R8G8B8, Pool::Default, small),
        Result::Ok);
    // The second texture of the same size uses up the rest, so even a 1x1 texture is refused.
    EXPECT_EQ(device->GetAvailableTextureMem(), 0u);
    std::shared_ptr<RasterTexture> refused;
    EXPECT_EQ(
        device->CreateTexture(1, 1, 1, Value::UsageRenderTarget, Format::A8R8G8B8, Pool::Default, refused),
        Result::OutOfVideoMemory);
    // A refused creation leaves the out-parameter empty.
    EXPECT_EQ(refused, nullptr);
    std::shared_ptr<RasterSurface> depth;
    // Depth surfaces and default-pool vertex buffers are charged to the same budget as textures,
    // so they are refused too.
    EXPECT_EQ(device->CreateDepthStencilSurface(16, 16, Format::D16, true, depth), Result::OutOfVideoMemory);
    std::shared_ptr<RasterBuffer> buffer;
    EXPECT_EQ(
        device->CreateVertexBuffer(28, Value::UsageDynamic, Value::VertexFormatSprite, Pool::Default, buffer),
        Result::OutOfVideoMemory);
    // A texture that is still referenced through its surface keeps its memory.
    std::shared_ptr<RasterSurface> level;
    // The level surface keeps the texture's storage alive, so dropping the texture pointer alone
    // frees nothing; only releasing the level returns the 524,288 bytes.
    ASSERT_EQ(big->GetSurfaceLevel(0, level), Result::Ok);
    big.reset();
    EXPECT_EQ(device->GetAvailableTextureMem(), 0u);
    level.reset();
    EXPECT_EQ(device->GetAvailableTextureMem(), 512u * 256 * 4);
}

// Managed textures are counted in ManagedMemory, never in UsedMemory or the free memory the device
// reports.
TEST_F(RasterDeviceTest, ManagedTexturesStayOutsideTheBudget)
{
    // A spent budget refuses the default pool, never the managed one.
    RasterControl& control = *system->Control();
    // A budget equal to current use leaves no room at all for the default pool.
    control.SetTextureBudget(control.UsedMemory());
    const uint64_t used = control.UsedMemory();
    const uint64_t managedBefore = control.ManagedMemory();
    std::vector<std::shared_ptr<RasterTexture>> live;
    for (int i = 0; i < 40; ++i)
    {
        std::shared_ptr<RasterTexture> texture;
        // 40 textures of 256x256x4 bytes is 10,485,760 bytes, yet none is refused.
        ASSERT_EQ(device->CreateTexture(256, 256, 1, 0, Format::A8R8G8B8, Pool::Managed, texture), Result::Ok)
            << "texture " << i;
        live.push_back(std::move(texture));
    }
    EXPECT_EQ(control.UsedMemory(), used);
    EXPECT_EQ(control.ManagedMemory(), managedBefore + 40ull * 256 * 256 * 4);
    EXPECT_EQ(device->GetAvailableTextureMem(), 0u) << "managed storage does not show as free memory";
    // Dropping the only references frees the storage, and ManagedMemory falls back at once.
    live.clear();
    EXPECT_EQ(control.ManagedMemory(), managedBefore) << "freed storage is no longer counted";

    // With the default budget back, a 64x64 render target is charged 16,384 bytes to UsedMemory
    // and nothing to the managed count.
    control.SetTextureBudget(RasterControl::DefaultTextureBudget);
    std::shared_ptr<RasterTexture> target;
    ASSERT_EQ(
        device->CreateTexture(64, 64, 1, Value::UsageRenderTarget, Format::A8R8G8B8, Pool::Default, target),
        Result::Ok);
    EXPECT_EQ(control.UsedMemory(), used + 64 * 64 * 4) << "render targets are charged";
    EXPECT_EQ(control.ManagedMemory(), managedBefore);
}

// Each call here breaks a rule the device enforces and must return InvalidCall rather than act on
// it.
TEST_F(RasterDeviceTest, BadCallsAreRefused)
{
    auto texture = MakeTexture(8, 8, [](int, int) { return 0xFFFFFFFFu; });
    LockedRect rect;
    void* data = nullptr;
    std::shared_ptr<RasterTexture> tex;
    std::shared_ptr<RasterBuffer> buffer;
    struct Case
    {
        const char* name;
        std::function<Result()> run;
    };
    // The vertex buffer holds 4096 vertices of 28 bytes, so a lock 10 bytes short of the end for
    // 28 bytes runs 18 bytes past it. Levels past 0, mip chains and managed render targets are all
    // refused, as are render and stage states outside the values the device handles.
    const std::vector<Case> cases = {
        {"unlock without lock", [&] { return texture->UnlockRect(0); }},
        {"lock level 1", [&] { return texture->LockRect(1, rect, 0); }},
        {"buffer unlock without lock", [&] { return vertices->Unlock(); }},
        {"buffer lock past the end", [&] { return vertices->Lock(4096 * 28 - 10, 28, &data, 0); }},
        {"buffer lock offset past the end", [&] { return vertices->Lock(4096 * 28 + 1, 0, &data, 0); }},
        {"texture above the caps",
         [&] { return device->CreateTexture(8192, 8, 1, 0, Format::A8R8G8B8, Pool::Managed, tex); }},
        {"texture of size 0",
         [&] { return device->CreateTexture(0, 8, 1, 0, Format::A8R8G8B8, Pool::Managed, tex); }},
        {"texture with mip levels",
         [&] { return device->CreateTexture(8, 8, 3, 0, Format::A8R8G8B8, Pool::Managed, tex); }},
        {"managed render target",
         [&] {
             // A render target must live in the default pool; asking for the managed pool is
             // refused.
             return device->CreateTexture(8, 8, 1, Value::UsageRenderTarget, Format::A8R8G8B8, Pool::Managed,
                                          tex);
         }},
        {"index buffer of 32-bit indices",
         [&] { return device->CreateIndexBuffer(64, 0, Format::A8R8G8B8, Pool::Default, buffer); }},
        {"empty vertex buffer", [&] { return device->CreateVertexBuffer(0, 0, 0, Pool::Default, buffer); }},
        {"second begin scene", [&] { return device->BeginScene(); }},
        {"unknown compare", [&] { return device->SetRenderState(RenderState::ZFunc, 99); }},
        {"unknown blend factor", [&] { return device->SetRenderState(RenderState::SrcBlend, 3); }},
        {"alpha reference above 255", [&] { return device->SetRenderState(RenderState::AlphaRef, 256); }},
        {"culling", [&] { return device->SetRenderState(RenderState::CullMode, 3); }},
        {"wrap addressing", [&] { return device->SetSamplerState(0, SamplerState::AddressU, 1); }},
        {"sampler 1",
         [&] { return device->SetSamplerState(1, SamplerState::MagFilter, Value::FilterPoint); }},
        {"stage 1 enabled",
         [&] { return device->SetTextureStageState(1, StageState::ColorOp, Value::OpModulate); }},
        {"unknown stage argument", [&] { return device->SetTextureStageState(0, StageState::ColorArg1, 7); }},
        {"stage 8", [&] { return device->SetTexture(8, texture); }},
        {"other vertex format", [&] { return device->SetFVF(0x42); }},
        {"stride below the vertex", [&] { return device->SetStreamSource(0, vertices, 0, 16); }},
        {"depth surface as target",
         [&]
         {
             std::shared_ptr<RasterSurface> depth;
             device->GetDepthStencilSurface(depth);
             // Only colour surfaces can be render targets, so the device's own depth surface is
             // refused here.
             return device->SetRenderTarget(0, depth);
         }},
        {"clear depth out of range", [&] { return device->Clear(Value::ClearZBuffer, 0, 2.0f); }},
    };
    // Every case is run on the same device without resetting it in between, so a refused call must
    // also leave nothing behind that spoils the next case.
    for (const Case& c : cases)
        EXPECT_EQ(c.run(), Result::InvalidCall) << c.name;

    // Nested locks.
    ASSERT_EQ(texture->LockRect(0, rect, 0), Result::Ok);
    // A second lock of a locked level is refused, and the rectangle's pointer is cleared so the
    // caller cannot write through it.
    EXPECT_EQ(texture->LockRect(0, rect, 0), Result::InvalidCall);
    EXPECT_EQ(rect.bits, nullptr);
    EXPECT_EQ(texture->UnlockRect(0), Result::Ok);
    // Size 0 here succeeds where the same size past the end was refused.
    ASSERT_EQ(vertices->Lock(0, 0, &data, 0), Result::Ok);
    EXPECT_EQ(vertices->Lock(0, 28, &data, 0), Result::InvalidCall);
    // Drawing from a locked buffer is refused.
    EXPECT_EQ(device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 4, 0, 2), Result::InvalidCall);
    // Leaves the fixture's vertex buffer unlocked so the fixture's later draws still work.
    vertices->Unlock();
}

// Draws whose index range, vertex base, index start, primitive count or primitive type is out of
// bounds are refused without touching a pixel, as are depth-tested draws against a too-small depth
// surface and draws outside a scene.
TEST_F(RasterDeviceTest, BadDrawsDrawNothing)
{
    const Picture before = Frame();
    // After this, the buffers hold one quad: vertices 0-3 and its six indices.
    DrawQuads(Quad(0, 0, 4, 4, 0xFFFFFFFF)); // fills the buffers with one quad's indices 0-3
    device->Clear(Value::ClearTarget, 0xFF203040, 1.0f);
    struct Case
    {
        const char* name;
        PrimitiveType type;
        int32_t base;
        uint32_t minVertex, count, start, primitives;
    };
    // Index 0 falls below a declared range of 1-3, and index 3 above a range of 0-2. Base 4094
    // plus index 3 lands past the 4096-vertex buffer. 0x7FFFFFFF triangles need about 6.4 billion
    // indices, more than 32 bits hold, so a count that would wrap must still be refused.
    const Case cases[] = {
        {"index below the declared range", PrimitiveType::TriangleList, 0, 1, 3, 0, 2},
        {"index above the declared range", PrimitiveType::TriangleList, 0, 0, 3, 0, 2},
        {"base vertex past the buffer", PrimitiveType::TriangleList, 4094, 0, 4, 0, 2},
        {"negative base vertex", PrimitiveType::TriangleList, -1, 0, 4, 0, 2},
        {"indices past the index buffer", PrimitiveType::TriangleList, 0, 0, 4, 6142, 2},
        {"no primitives", PrimitiveType::TriangleList, 0, 0, 4, 0, 0},
        {"unknown primitive type", PrimitiveType(5), 0, 0, 4, 0, 2},
        {"huge primitive count", PrimitiveType::TriangleList, 0, 0, 4, 0, 0x7FFFFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(device->DrawIndexedPrimitive(c.type, c.base, c.minVertex, c.count, c.start, c.primitives),
                  Result::InvalidCall)
            << c.name;
    // The white quad was cleared over, so the frame matches the one read at the start only if no
    // refused draw wrote a pixel.
    EXPECT_EQ(Frame().pixels, before.pixels);
    // A depth test against a depth surface smaller than the target.
    std::shared_ptr<RasterSurface> small;
    ASSERT_EQ(device->CreateDepthStencilSurface(16, 16, Format::D16, true, small), Result::Ok);
    // A 16x16 depth surface under a larger target: with the depth test on, the draw would read and
    // write past its rows.
    ASSERT_EQ(device->SetDepthStencilSurface(small), Result::Ok);
    device->SetRenderState(RenderState::ZEnable, 1);
    EXPECT_EQ(device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 4, 0, 2), Result::InvalidCall);
    device->SetRenderState(RenderState::ZEnable, 0);
    // With the depth test off the small depth surface is not used, so the same draw is allowed.
    EXPECT_EQ(device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 4, 0, 2), Result::Ok);
    // Wipes the quad just drawn, so the last comparison sees only what the refused draws might
    // have done.
    device->Clear(Value::ClearTarget, 0xFF203040, 1.0f);
    // Outside a scene.
    ASSERT_EQ(device->EndScene(), Result::Ok);
    // The scene is already ended, so a second EndScene and any draw are refused.
    EXPECT_EQ(device->EndScene(), Result::InvalidCall);
    EXPECT_EQ(device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 4, 0, 2), Result::InvalidCall);
    EXPECT_EQ(Frame().pixels, before.pixels);
}

// NaN and infinite positions drop their triangles or lines. Positions around 1e30 are clipped to
// the target rather than wrapping. Extreme texture coordinates draw without going outside the
// texture or the target.
TEST_F(RasterDeviceTest, NonFiniteAndHugeCoordinates)
{
    Material(3, false);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Picture before = Frame();
    // Triangles with a position that is not a number are dropped.
    ASSERT_EQ(DrawQuads({Vertex(nan, 10, 0xFFFFFFFF, 0, 0), Vertex(100, 10, 0xFFFFFFFF, 0, 0),
                         Vertex(100, 100, 0xFFFFFFFF, 0, 0), Vertex(inf, 100, 0xFFFFFFFF, 0, 0)}),
              Result::Ok);
    // A line with a NaN end is dropped whole, not drawn to some clamped point.
    ASSERT_EQ(DrawLines({Vertex(nan, nan, 0xFFFFFFFF, 0, 0), Vertex(10, 10, 0xFFFFFFFF, 0, 0)}), Result::Ok);
    EXPECT_EQ(Frame().pixels, before.pixels);
    // A huge triangle is clipped, not wrapped: it covers the whole target exactly once.
    const float big = 3e30f;
    // The triangle spans from -3e30 to 9e30. Converting such values to integers without clipping
    // would wrap, so the test requires every pixel to come out the flat green and none to be
    // missed.
    ASSERT_EQ(DrawQuads({Vertex(-big, -big, 0xFF00FF00, nan, inf), Vertex(3 * big, -big, 0xFF00FF00, 0, 0),
                         Vertex(-big, 3 * big, 0xFF00FF00, 0, 0), Vertex(-big, 3 * big, 0xFF00FF00, 0, 0)}),
              Result::Ok);
    for (uint32_t p : Frame().pixels)
        ASSERT_EQ(p, 0xFF00FF00u);
    // A quad reaching far off the target on every side, textured with wild coordinates.
    auto texture = MakeTexture(
        16, 16, [](int x, int y) { return 0xFF000000u | uint32_t(x * 16) << 8 | uint32_t(y * 16); });
    device->SetTexture(0, texture);
    Material(1, true, true);
    // Only the result Ok is checked: positions up to 3e9 away and coordinates of 1e20 or NaN must
    // not crash the rasteriser or write outside the target.
    ASSERT_EQ(
        DrawQuads({Vertex(-1e7f, 5e6f, 0xFFFFFFFF, -1e20f, 1e20f),
                   Vertex(2e7f, 5e6f, 0xFFFFFFFF, 1e20f, 1e20f),
                   Vertex(3e5f, -4e8f, 0xFFFFFFFF, 1e20f, -1e20f), Vertex(-3e9f, -2e6f, 0xFFFFFFFF, nan, 0)}),
        Result::Ok);
    Material(3, false);
    // A line from -1e9 to 1e9 on row 60, clipped to the target: both end pixels of the row must be
    // red. The mask ignores alpha.
    ASSERT_EQ(DrawLines({Vertex(-1e9f, 60, 0xFFFF0000, 0, 0), Vertex(1e9f, 60, 0xFFFF0000, 0, 0)}),
              Result::Ok);
    EXPECT_EQ(Pixel(0, 60) & 0x00FFFFFF, 0xFF0000u);
    EXPECT_EQ(Pixel(Width - 1, 60) & 0x00FFFFFF, 0xFF0000u);
}

// A second adapter with square-only textures up to 512, only a reference device, no ARGB textures,
// monitor 2 and a marked identifier. Each property must show in its query and limit the devices
// made on it.
TEST_F(RasterDeviceTest, AdaptersCapsAndFormats)
{
    AdapterInfo square;
    square.caps.textureCaps = Value::TextureCapsSquareOnly;
    square.caps.maxTextureWidth = square.caps.maxTextureHeight = 512;
    square.hasHal = false;
    square.hasReference = true;
    square.argbTextures = false;
    square.monitor = 2;
    square.identifier.deviceIdentifier[0] = 7;
    SystemOptions options;
    // The first adapter keeps every default: HAL, ARGB textures and a 1024-wide desktop.
    options.adapters = {AdapterInfo(), square};
    RasterSystem two(options);
    EXPECT_EQ(two.GetAdapterCount(), 2u);
    EXPECT_EQ(two.GetAdapterMonitor(1), 2u);
    // An adapter number past the end gives monitor 0 rather than failing.
    EXPECT_EQ(two.GetAdapterMonitor(2), 0u);
    DeviceCaps caps;
    EXPECT_EQ(two.GetDeviceCaps(1, DeviceType::Hal, caps), Result::NotAvailable);
    ASSERT_EQ(two.GetDeviceCaps(1, DeviceType::Reference, caps), Result::Ok);
    EXPECT_EQ(caps.deviceType, DeviceType::Reference);
    EXPECT_EQ(caps.adapterOrdinal, 1u);
    // A missing device type on a real adapter is NotAvailable; an adapter number that does not
    // exist is InvalidCall.
    EXPECT_EQ(two.GetDeviceCaps(2, DeviceType::Hal, caps), Result::InvalidCall);
    EXPECT_EQ(two.CheckDeviceFormat(0, DeviceType::Hal, Format::X8R8G8B8, 0, ResourceType::Texture,
                                    Format::A8R8G8B8),
              Result::Ok);
    // The second adapter was made without ARGB textures, so that format check fails while R5G6B5
    // passes.
    EXPECT_EQ(two.CheckDeviceFormat(1, DeviceType::Reference, Format::X8R8G8B8, 0, ResourceType::Texture,
                                    Format::A8R8G8B8),
              Result::NotAvailable);
    EXPECT_EQ(two.CheckDeviceFormat(1, DeviceType::Reference, Format::R5G6B5, 0, ResourceType::Texture,
                                    Format::R5G6B5),
              Result::Ok);
    AdapterIdentifier id;
    ASSERT_EQ(two.GetAdapterIdentifier(1, 0, id), Result::Ok);
    EXPECT_EQ(id.deviceIdentifier[0], 7);
    DisplayMode mode;
    ASSERT_EQ(two.GetAdapterDisplayMode(0, mode), Result::Ok);
    EXPECT_EQ(mode.width, 1024u);

    PresentParams params;
    params.backBufferWidth = 64;
    params.backBufferHeight = 32;
    params.backBufferFormat = Format::R5G6B5;
    std::unique_ptr<RasterDevice> squareDevice;
    ASSERT_EQ(two.CreateDevice(1, DeviceType::Reference, nullptr, Value::CreateSoftwareVertexProcessing,
                               params, squareDevice),
              Result::Ok);
    std::shared_ptr<RasterTexture> texture;
    // Square-only caps refuse 64x32, and the 512 limit refuses 1024x1024; 512x512 is both square
    // and in range.
    EXPECT_EQ(squareDevice->CreateTexture(64, 32, 1, 0, Format::A8R8G8B8, Pool::Managed, texture),
              Result::InvalidCall);
    EXPECT_EQ(squareDevice->CreateTexture(1024, 1024, 1, 0, Format::A8R8G8B8, Pool::Managed, texture),
              Result::InvalidCall);
    EXPECT_EQ(squareDevice->CreateTexture(512, 512, 1, 0, Format::A8R8G8B8, Pool::Managed, texture),
              Result::Ok);
    // Creation refuses what the device cannot do.
    std::unique_ptr<RasterDevice> refused;
    EXPECT_EQ(
        two.CreateDevice(1, DeviceType::Hal, nullptr, Value::CreateSoftwareVertexProcessing, params, refused),
        Result::NotAvailable);
    // With flags 0, no vertex-processing mode is chosen, so creation is refused.
    EXPECT_EQ(two.CreateDevice(0, DeviceType::Hal, nullptr, 0, params, refused), Result::InvalidCall);
    params.backBufferWidth = 100000;
    EXPECT_EQ(
        two.CreateDevice(0, DeviceType::Hal, nullptr, Value::CreateSoftwareVertexProcessing, params, refused),
        Result::InvalidCall);
    // Without a window to take a size from, a zero-width back buffer is refused just like an
    // oversized one.
    params.backBufferWidth = 0;
    EXPECT_EQ(
        two.CreateDevice(0, DeviceType::Hal, nullptr, Value::CreateSoftwareVertexProcessing, params, refused),
        Result::InvalidCall);
    // After the refusals the out-pointer is still empty.
    EXPECT_EQ(refused, nullptr);
}

// Reset makes a new back buffer and depth surface at the new size, puts render states back to
// their defaults, and hands windowed or full screen to the presenter; a refused reset changes
// nothing.
TEST_F(RasterDeviceTest, ResetMakesNewBuffersAndDefaultStates)
{
    // Set away from the default so the check after the reset shows the states were put back, here
    // to 0.
    device->SetRenderState(RenderState::AlphaRef, 77);
    std::shared_ptr<RasterSurface> oldBack;
    device->GetBackBuffer(0, oldBack);
    PresentParams params = device->GetPresentParams();
    params.backBufferWidth = 320;
    params.backBufferHeight = 200;
    params.windowed = false;
    ASSERT_EQ(device->Reset(params), Result::Ok);
    EXPECT_FALSE(device->InScene());
    EXPECT_EQ(device->GetRenderState(RenderState::AlphaRef), 0u);
    std::shared_ptr<RasterSurface> back, target, depth;
    ASSERT_EQ(device->GetBackBuffer(0, back), Result::Ok);
    ASSERT_EQ(device->GetRenderTarget(0, target), Result::Ok);
    ASSERT_EQ(device->GetDepthStencilSurface(depth), Result::Ok);
    // After a reset the render target is the new back buffer, not a surface left over from before.
    EXPECT_EQ(back, target);
    // The old back buffer is still held here and the size changed, so the new one must be
    // different.
    EXPECT_NE(back, oldBack);
    EXPECT_EQ(back->Width(), 320u);
    EXPECT_EQ(depth->Width(), 320u);
    // The cast holds only because the fixture's device presents through a NullPresenter.
    auto& presenter = static_cast<NullPresenter&>(device->Presenter());
    EXPECT_FALSE(presenter.IsWindowed());
    // A failed reset keeps the device as it was.
    params.autoDepthStencilFormat = Format::A8R8G8B8;
    EXPECT_EQ(device->Reset(params), Result::InvalidCall);
    EXPECT_EQ(device->GetPresentParams().backBufferWidth, 320u);
    // Present hands the back buffer to the presenter.
    ASSERT_EQ(device->BeginScene(), Result::Ok);
    ApplyEngineDefaults();
    ASSERT_EQ(device->Clear(Value::ClearTarget, 0xFF112233, 1.0f), Result::Ok);
    ASSERT_EQ(device->EndScene(), Result::Ok);
    ASSERT_EQ(device->Present(), Result::Ok);
    EXPECT_EQ(presenter.FrameCount(), 1u);
    // 320x200 is 64,000 pixels, one per back-buffer pixel.
    EXPECT_EQ(presenter.LastFrame().size(), 320u * 200);
    EXPECT_EQ(presenter.LastFrame()[0], 0xFF112233u);
}

// A reset to the same size keeps the buffers only when nothing outside the device holds them:
// a surface the caller kept is never the new one. Fresh storage reads zero even where the heap
// held pixels before.
TEST_F(RasterDeviceTest, SameSizeResetKeepsOnlyBuffersNobodyHolds)
{
    PresentParams params = device->GetPresentParams();
    const uint32_t* kept = nullptr;
    {
        std::shared_ptr<RasterSurface> back;
        ASSERT_EQ(device->GetBackBuffer(0, back), Result::Ok);
        // Only the address is kept, and the shared pointer dies at the brace, so at the reset
        // nothing outside the device holds the back buffer.
        kept = back->Pixels();
    }
    ASSERT_EQ(device->Reset(params), Result::Ok);
    std::shared_ptr<RasterSurface> back, target;
    ASSERT_EQ(device->GetBackBuffer(0, back), Result::Ok);
    // Nobody held it, so the same storage was reused.
    EXPECT_EQ(back->Pixels(), kept);
    ASSERT_EQ(device->Clear(Value::ClearTarget, 0xFF445566, 1.0f), Result::Ok);

    // This time back is held, so the reset must make a new surface and leave the held one
    // untouched.
    ASSERT_EQ(device->Reset(params), Result::Ok);
    ASSERT_EQ(device->GetBackBuffer(0, target), Result::Ok);
    EXPECT_NE(target, back);
    // The held surface still shows the earlier clear, which reached it when its pixels were read.
    EXPECT_EQ(back->Pixels()[0], 0xFF445566u);
    target.reset();

    // Freed pixels go back to the heap; what is made next starts zeroed all the same.
    back.reset();
    // Each round fills its surface with white before freeing it, so a later surface that reused
    // the memory without zeroing it would show up in the check.
    for (int round = 0; round < 3; ++round)
    {
        std::shared_ptr<RasterSurface> surface;
        ASSERT_EQ(device->CreateOffscreenPlainSurface(64, 64, Format::A8R8G8B8, Pool::SystemMem, surface),
                  Result::Ok);
        const uint32_t* pixels = surface->Pixels();
        for (uint32_t i = 0; i < 64 * 64; ++i)
            ASSERT_EQ(pixels[i], 0u) << "round " << round << " pixel " << i;
        std::fill_n(surface->Pixels(), 64 * 64, 0xFFFFFFFFu);
    }
}

// A colour clear is written only when the pixels are looked at: a lock, a blended draw (which reads
// what it covers), a copy out and a present each see it; a second clear before any look replaces
// the first, and a clear of one target leaves the back buffer as it was.
TEST_F(RasterDeviceTest, ColourClearsAreSeenByEveryLook)
{
    std::shared_ptr<RasterSurface> back;
    ASSERT_EQ(device->GetBackBuffer(0, back), Result::Ok);
    const size_t count = size_t(back->Width()) * back->Height();
    ASSERT_EQ(device->Clear(Value::ClearTarget, 0xFF010203, 1.0f), Result::Ok);
    LockedRect rect;
    ASSERT_EQ(back->LockRect(rect, 0), Result::Ok);
    // The lock must see the clear even though nothing was drawn after it.
    const auto* pixels = static_cast<const uint32_t*>(rect.bits);
    EXPECT_TRUE(std::all_of(pixels, pixels + count, [](uint32_t p) { return p == 0xFF010203u; }));
    ASSERT_EQ(back->UnlockRect(), Result::Ok);

    // Two clears, then half-transparent red over a part: the blend reads the second clear.
    ASSERT_EQ(device->Clear(Value::ClearTarget, 0xFFFFFFFF, 1.0f), Result::Ok);
    // The second clear replaces the white one before anything reads it, so the blend below must
    // see blue.
    ASSERT_EQ(device->Clear(Value::ClearTarget, 0xFF0000FF, 1.0f), Result::Ok);
    device->SetTexture(0, nullptr);
    Material(1, false);
    // Alpha 0x80 is 128/255, about 0.502. Red comes out 255x0.502 = 128 and blue 255x0.498 = 127,
    // checked to within one.
    ASSERT_EQ(DrawQuads(Quad(0, 0, 4, 4, 0x80FF0000, 0, 0, 1, 1)), Result::Ok);
    const uint32_t blended = Pixel(1, 1);
    EXPECT_NEAR(int((blended >> 16) & 0xFF), 128, 1);
    EXPECT_NEAR(int(blended & 0xFF), 127, 1);
    // Outside the 4x4 quad the blue clear is untouched.
    EXPECT_EQ(Pixel(10, 10), 0xFF0000FFu);

    // A render target cleared while it is set; the back buffer keeps its pixels.
    std::shared_ptr<RasterTexture> texture;
    ASSERT_EQ(
        device->CreateTexture(16, 16, 1, Value::UsageRenderTarget, Format::A8R8G8B8, Pool::Default, texture),
        Result::Ok);
    std::shared_ptr<RasterSurface> level, copy;
    ASSERT_EQ(texture->GetSurfaceLevel(0, level), Result::Ok);
    ASSERT_EQ(device->CreateOffscreenPlainSurface(16, 16, Format::A8R8G8B8, Pool::SystemMem, copy),
              Result::Ok);
    ASSERT_EQ(device->SetRenderTarget(0, level), Result::Ok);
    ASSERT_EQ(device->Clear(Value::ClearTarget, 0xFF00FF00, 1.0f), Result::Ok);
    // Copying the target out is a look too, so both the first and the last pixel carry the green
    // clear.
    ASSERT_EQ(device->GetRenderTargetData(level, copy), Result::Ok);
    EXPECT_EQ(copy->Pixels()[0], 0xFF00FF00u);
    EXPECT_EQ(copy->Pixels()[16 * 16 - 1], 0xFF00FF00u);
    ASSERT_EQ(device->SetRenderTarget(0, back), Result::Ok);
    // Clearing the texture's level while it was set did not reach the back buffer.
    EXPECT_EQ(Pixel(10, 10), 0xFF0000FFu);

    // A clear with nothing drawn after it is what the present shows.
    ASSERT_EQ(device->Clear(Value::ClearTarget, 0xFF445566, 1.0f), Result::Ok);
    // The present reads the back buffer, so a clear with no draw after it must still be what is
    // shown.
    ASSERT_EQ(device->Present(), Result::Ok);
    auto& presenter = static_cast<NullPresenter&>(device->Presenter());
    ASSERT_FALSE(presenter.LastFrame().empty());
    EXPECT_EQ(presenter.LastFrame()[0], 0xFF445566u);
    EXPECT_EQ(presenter.LastFrame().back(), 0xFF445566u);
}

// A depth clear of the whole surface is written only when the depths are looked at: a lock and a
// depth-tested draw both see the cleared value, and a partial clear (larger depth surface) still
// clears only the target's part.
TEST_F(RasterDeviceTest, DepthClearsAreSeenByLocksAndDraws)
{
    std::shared_ptr<RasterSurface> depth;
    ASSERT_EQ(device->GetDepthStencilSurface(depth), Result::Ok);
    // In 16-bit depth, 0.5 x 65535 = 32767.5, which rounds to 32768.
    ASSERT_EQ(device->Clear(Value::ClearZBuffer, 0, 0.5f), Result::Ok);
    LockedRect rect;
    ASSERT_EQ(depth->LockRect(rect, 0), Result::Ok);
    const auto* depths = static_cast<const uint16_t*>(rect.bits);
    const size_t count = size_t(depth->Width()) * depth->Height();
    EXPECT_TRUE(std::all_of(depths, depths + count, [](uint16_t d) { return d == 32768; }));
    ASSERT_EQ(depth->UnlockRect(), Result::Ok);

    // Cleared to 0.5 again, then a quad at depth 0.3 with the test "greater" is refused and one at
    // 0.7 drawn.
    ASSERT_EQ(device->Clear(Value::ClearTarget | Value::ClearZBuffer, 0xFF000000, 0.5f), Result::Ok);
    device->SetRenderState(RenderState::ZEnable, 1);
    device->SetTexture(0, nullptr);
    Material(0, false);
    device->SetRenderState(RenderState::ZEnable, 1);
    // "Greater" passes only where the new depth exceeds the stored 0.5. The quad at 0.3 leaves the
    // black clear, and the one at 0.7 writes green.
    device->SetRenderState(RenderState::ZFunc, Value::CmpGreater);
    ASSERT_EQ(DrawQuads(Quad(0, 0, 8, 8, 0xFFFF0000, 0, 0, 1, 1, 0.3f)), Result::Ok);
    EXPECT_EQ(Pixel(2, 2), 0xFF000000u);
    ASSERT_EQ(DrawQuads(Quad(0, 0, 8, 8, 0xFF00FF00, 0, 0, 1, 1, 0.7f)), Result::Ok);
    EXPECT_EQ(Pixel(2, 2), 0xFF00FF00u);

    // A depth surface larger than the target: only the target's rectangle is cleared.
    std::shared_ptr<RasterSurface> larger;
    // Eight columns wider than the target, so the columns past the target's width must keep their
    // fresh zero.
    ASSERT_EQ(
        device->CreateDepthStencilSurface(depth->Width() + 8, depth->Height(), Format::D16, false, larger),
        Result::Ok);
    ASSERT_EQ(device->SetDepthStencilSurface(larger), Result::Ok);
    ASSERT_EQ(device->Clear(Value::ClearZBuffer, 0, 1.0f), Result::Ok);
    ASSERT_EQ(larger->LockRect(rect, 0), Result::Ok);
    const auto* row = static_cast<const uint16_t*>(rect.bits);
    // The clear to 1.0 stores 65535 from column 0 up to the target's last column.
    EXPECT_EQ(row[0], 65535);
    EXPECT_EQ(row[depth->Width() - 1], 65535);
    EXPECT_EQ(row[depth->Width()], 0) << "past the target";
    ASSERT_EQ(larger->UnlockRect(), Result::Ok);
    // The original depth surface is put back for whatever the fixture does next.
    ASSERT_EQ(device->SetDepthStencilSurface(depth), Result::Ok);
}

// The presentation interval passed to Reset decides vsync: immediate turns it off, and default or
// one turn it on.
TEST_F(RasterDeviceTest, PresentIntervalChoosesVsync)
{
    auto& presenter = static_cast<NullPresenter&>(device->Presenter());
    EXPECT_TRUE(presenter.IsVsync()) << "interval one waits for the retrace";
    struct Case
    {
        uint32_t interval;
        bool vsync;
    } cases[] = {
        {Value::PresentIntervalImmediate, false},
        {Value::PresentIntervalDefault, true},
        {Value::PresentIntervalOne, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.interval);
        PresentParams params = device->GetPresentParams();
        params.presentationInterval = c.interval;
        // The interval takes effect through Reset, on the same presenter object.
        ASSERT_EQ(device->Reset(params), Result::Ok);
        EXPECT_EQ(presenter.IsVsync(), c.vsync);
    }
}

// Once the presenter is lost, Present returns DeviceLost and shows nothing, and
// TestCooperativeLevel returns DeviceNotReset every time until a successful Reset.
TEST_F(RasterDeviceTest, LostPresenterLosesTheDeviceUntilReset)
{
    auto& presenter = static_cast<NullPresenter&>(device->Presenter());
    // The fixture's device starts inside a scene, so it is ended before presenting.
    ASSERT_EQ(device->EndScene(), Result::Ok);
    ASSERT_EQ(device->Present(), Result::Ok);
    presenter.Lose();
    EXPECT_EQ(device->Present(), Result::DeviceLost);
    EXPECT_EQ(presenter.FrameCount(), 1u) << "nothing is shown while lost";
    EXPECT_EQ(device->TestCooperativeLevel(), Result::DeviceNotReset);
    // Asking again does not clear the state; only a reset does.
    EXPECT_EQ(device->TestCooperativeLevel(), Result::DeviceNotReset) << "until a reset";
    PresentParams params = device->GetPresentParams();
    // A reset with unchanged parameters is enough to mend the presenter.
    ASSERT_EQ(device->Reset(params), Result::Ok);
    EXPECT_EQ(device->TestCooperativeLevel(), Result::Ok);
    EXPECT_EQ(device->Present(), Result::Ok);
    EXPECT_EQ(presenter.FrameCount(), 2u);
}

// Desktops larger than 1920x1080 are shrunk to fit with the aspect ratio kept, and the other side
// is rounded to the nearest pixel.
TEST(RasterSystemTest, DesktopCapKeepsTheAspectRatio)
{
    struct Case
    {
        uint32_t width, height;
        uint32_t cappedWidth, cappedHeight;
    } cases[] = {
        // Within the cap: unchanged.
        {1920, 1080, 1920, 1080},
        {1280, 1024, 1280, 1024},
        {1024, 768, 1024, 768},
        // 16:9
        {2560, 1440, 1920, 1080},
        {3840, 2160, 1920, 1080},
        // 16:10, 4:3, 5:4: the height limits.
        {2560, 1600, 1728, 1080},
        {1920, 1200, 1728, 1080},
        {2048, 1536, 1440, 1080},
        {1600, 1200, 1440, 1080},
        {2560, 2048, 1350, 1080},
        // Ultra-wide: the width limits.
        {3440, 1440, 1920, 804},
        {5120, 1440, 1920, 540},
        {2000, 1000, 1920, 960},
        // Portrait, and no size at all.
        {1080, 1920, 608, 1080},
        {0, 0, 0, 0},
    };
    // Worked cases: 2560x1600 is height-limited, giving 1080x2560/1600 = 1728. 3440x1440 is
    // width-limited, giving 1920x1440/3440 = 803.7, rounded to 804. Portrait 1080x1920 gives
    // 1080x1080/1920 = 607.5, rounded to 608.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        uint32_t w = c.width, h = c.height;
        RasterSystem::CapDesktopSize(w, h);
        EXPECT_EQ(w, c.cappedWidth);
        EXPECT_EQ(h, c.cappedHeight);
        // The 0x0 case only checks that no size stays no size; the ratio check would divide by
        // zero.
        if (c.height == 0)
            continue;
        EXPECT_LE(w, RasterSystem::DesktopWidthCap);
        EXPECT_LE(h, RasterSystem::DesktopHeightCap);
        // The game's widescreen test (ratio at least 1.5) sees the same desktop.
        EXPECT_EQ(float(w) / float(h) >= 1.5f, float(c.width) / float(c.height) >= 1.5f);
    }
}

// While full screen is being watched, a change of mode size, refresh rate or format counts as a
// change. So does a window that has covered the mode and then shrinks. A window that grows toward
// the mode, or never covers it, does not.
TEST(FullScreenModeWatchTest, ModeChangesUnderAFullScreenWindow)
{
    using Look = FullScreenModeWatch::Look;
    // The desktop: mode and window both 2560x1440.
    const Look desktop{2560, 1440, 60, 1, 2560, 1440};
    // The same desktop mode with only the window's size changed.
    auto window = [&](int width, int height)
    {
        Look look = desktop;
        look.windowWidth = width;
        look.windowHeight = height;
        return look;
    };
    Look smallerMode = desktop;
    smallerMode.modeWidth = 1920;
    smallerMode.modeHeight = 1080;
    Look fasterMode = desktop;
    fasterMode.refreshRate = 75;
    Look otherFormat = desktop;
    otherFormat.format = 2;
    struct Case
    {
        const char* name;
        Look start;
        std::vector<Look> looks;
        bool changed; // after the last look
    } cases[] = {
        {"nothing changed", desktop, {desktop, desktop}, false},
        {"other desktop size", desktop, {smallerMode}, true},
        {"other refresh rate", desktop, {fasterMode}, true},
        {"other format", desktop, {otherFormat}, true},
        {"window shrank under an unchanged mode", desktop, {window(1920, 1080)}, true},
        {"window on its way to full screen", window(800, 600), {window(1200, 900), desktop}, false},
        {"window covered the desktop, then not", window(800, 600), {desktop, window(1920, 1080)}, true},
        {"window that never covers the mode (scaled)", window(1280, 720), {window(1280, 720)}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FullScreenModeWatch watch;
        // Before Start, nothing counts as a change.
        EXPECT_FALSE(watch.Changed(c.start)) << "not watching before full screen";
        watch.Start(c.start);
        bool changed = false;
        for (const Look& look : c.looks)
            changed = watch.Changed(look);
        EXPECT_EQ(changed, c.changed);
        watch.Stop();
        // After Stop, even a different mode is not reported.
        EXPECT_FALSE(watch.Changed(smallerMode)) << "windowed";
    }
}

// With SDL's dummy video driver, adapter 0 reports a desktop within the cap in X8R8G8B8, shares
// its monitor with a null window, and has HAL caps with textures of at least 1024 and hardware
// transform.
TEST(RasterSystemTest, AdaptersOfTheDisplays)
{
    // The override priority makes the dummy driver win over any video driver set in the
    // environment.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
    {
        RasterSystem system;
        ASSERT_GE(system.GetAdapterCount(), 1u);
        DisplayMode mode;
        ASSERT_EQ(system.GetAdapterDisplayMode(0, mode), Result::Ok);
        EXPECT_GT(mode.width, 0u);
        EXPECT_LE(mode.width, RasterSystem::DesktopWidthCap);
        EXPECT_LE(mode.height, RasterSystem::DesktopHeightCap);
        EXPECT_EQ(mode.format, Format::X8R8G8B8);
        EXPECT_EQ(system.MonitorOfWindow(nullptr), system.GetAdapterMonitor(0));
        DeviceCaps caps;
        ASSERT_EQ(system.GetDeviceCaps(0, DeviceType::Hal, caps), Result::Ok);
        EXPECT_GE(caps.maxTextureWidth, 1024u);
        EXPECT_TRUE(caps.devCaps & Value::DevCapsHwTransformAndLight);
    }
    // Clears the hint so later tests choose their own driver.
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
}

TEST(RasterPresenterTest, SdlWindowShowsFrames)
{
    // The offscreen video driver gives a real window and renderer without a display.
    // The dummy driver and the software renderer keep the test free of GL drivers (the offscreen
    // driver's EGL libraries leak on unload).
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
    // SDL's software renderer needs no GPU driver, so the window below gets a renderer even
    // without a display.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SystemOptions options;
    options.adapters = {AdapterInfo()};
    RasterSystem system(options);
    // A hidden 64x48 window for the device to present into.
    SDL_Window* window = SDL_CreateWindow("raster", 0, 0, 64, 48, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    PresentParams params;
    params.deviceWindow = window;
    std::unique_ptr<RasterDevice> device;
    ASSERT_EQ(system.CreateDevice(0, DeviceType::Hal, window, Value::CreateHardwareVertexProcessing, params,
                                  device),
              Result::Ok);
    // No size given: the window's client size.
    EXPECT_EQ(device->GetPresentParams().backBufferWidth, 64u);
    EXPECT_EQ(device->Presenter().Window(), window);
    ASSERT_EQ(device->Clear(Value::ClearTarget, 0xFF00FF00, 1.0f), Result::Ok);
    EXPECT_EQ(device->Present(), Result::Ok);
    params.backBufferWidth = 128;
    params.backBufferHeight = 96;
    params.windowed = false;
    // A reset to 128x96 full screen must reconfigure the presenter on the same window.
    ASSERT_EQ(device->Reset(params), Result::Ok);
    EXPECT_EQ(device->Present(), Result::Ok);
    // The device is destroyed before the window it presents into.
    device.reset();
    SDL_DestroyWindow(window);
    // Without a window the presenter makes and owns one.
    SdlPresenter own(nullptr, "raster");
    // Windowed, without vsync: the presenter makes its own window at 32x16.
    ASSERT_TRUE(own.Configure(32, 16, true, false));
    ASSERT_NE(own.Window(), nullptr);
    std::vector<uint32_t> frame(32 * 16, 0xFF0000FF);
    EXPECT_EQ(own.Show(frame.data(), 32, 16), Result::Ok);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
}

// The dummy video driver and SDL's software renderer: real windows and renderers without a display.
class SdlPresenterTest : public ::testing::Test
{
protected:
    // Each test starts from a fresh video subsystem and a presenter that owns its window, with a
    // 32x16 frame ready to show.
    void SetUp() override
    {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        presenter = std::make_unique<SdlPresenter>(nullptr, "presenter");
        frame.assign(32 * 16, 0xFF0000FF);
    }

    void TearDown() override
    {
        // The presenter and its window go before the video subsystem is shut down.
        presenter.reset();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
    }

    // Queues an SDL event of the given type, with a window event code and window id for window
    // events. Each test checks its effect through the presenter's next IsLost or Show.
    static void Push(uint32_t type, uint8_t windowEvent = 0, uint32_t windowId = 0)
    {
        SDL_Event event{};
        event.type = type;
        event.window.event = windowEvent;
        event.window.windowID = windowId;
        SDL_PushEvent(&event);
    }

    // True only if the window has a renderer and that renderer reports vsync; a missing renderer
    // counts as no vsync.
    bool RendererHasVsync()
    {
        SDL_RendererInfo info{};
        SDL_Renderer* renderer = SDL_GetRenderer(presenter->Window());
        return renderer && SDL_GetRendererInfo(renderer, &info) == 0 &&
               (info.flags & SDL_RENDERER_PRESENTVSYNC);
    }

    Result Show() { return presenter->Show(frame.data(), 32, 16); }

    std::unique_ptr<SdlPresenter> presenter;
    std::vector<uint32_t> frame;
};

// Configure's last argument decides vsync each time it is called, so it can be turned off and back
// on without making a new presenter.
TEST_F(SdlPresenterTest, RendererFollowsTheVsyncOfTheInterval)
{
    ASSERT_TRUE(presenter->Configure(32, 16, true, true));
    EXPECT_TRUE(RendererHasVsync()) << "made with vsync";
    ASSERT_TRUE(presenter->Configure(32, 16, true, false));
    EXPECT_FALSE(RendererHasVsync());
    ASSERT_TRUE(presenter->Configure(32, 16, false, true));
    EXPECT_TRUE(RendererHasVsync()) << "switched on at a reset";
    EXPECT_EQ(Show(), Result::Ok);
}

// Either SDL renderer reset event loses the presenter. Showing, or a configuration that fails at
// size 0x0, leaves it lost. A successful Configure mends it and keeps the vsync asked for.
TEST_F(SdlPresenterTest, RendererResetsLoseThePresenterUntilConfigured)
{
    for (uint32_t type : {uint32_t(SDL_RENDER_TARGETS_RESET), uint32_t(SDL_RENDER_DEVICE_RESET)})
    {
        SCOPED_TRACE(type);
        ASSERT_TRUE(presenter->Configure(32, 16, true, true));
        EXPECT_EQ(Show(), Result::Ok);
        EXPECT_FALSE(presenter->IsLost());
        Push(type);
        EXPECT_TRUE(presenter->IsLost());
        EXPECT_EQ(Show(), Result::DeviceLost);
        EXPECT_TRUE(presenter->IsLost()) << "showing does not mend it";
        EXPECT_FALSE(presenter->Configure(0, 0, true, true));
        EXPECT_TRUE(presenter->IsLost()) << "nor does a failed configuration";
        ASSERT_TRUE(presenter->Configure(32, 16, true, true));
        EXPECT_FALSE(presenter->IsLost());
        EXPECT_EQ(Show(), Result::Ok);
        EXPECT_TRUE(RendererHasVsync());
    }
}

TEST_F(SdlPresenterTest, DisplayNewsWithoutAModeChangeKeepsThePresenter)
{
    // Full screen: in this presenter, display news without a mode change must not lose it.
    ASSERT_TRUE(presenter->Configure(32, 16, false, true));
    const uint32_t id = SDL_GetWindowID(presenter->Window());
    Push(SDL_DISPLAYEVENT);
    Push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_SIZE_CHANGED, id);
    EXPECT_FALSE(presenter->IsLost());
    EXPECT_EQ(Show(), Result::Ok);
    ASSERT_TRUE(presenter->Configure(32, 16, true, true));
    // Windowed now: the window's own size change leaves the presenter as it was.
    Push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_SIZE_CHANGED, id);
    EXPECT_FALSE(presenter->IsLost()) << "a window's size is its own business";
}

// An SDL renderer reset under a real device turns its next present into DeviceLost.
// TestCooperativeLevel then asks for a reset, and a reset with the same parameters brings
// presenting back.
TEST_F(SdlPresenterTest, DeviceOverALostPresenterIsResetAndShowsAgain)
{
    SystemOptions options;
    options.adapters = {AdapterInfo()};
    RasterSystem system(options);
    SDL_Window* window = SDL_CreateWindow("raster", 0, 0, 64, 48, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    PresentParams params;
    params.deviceWindow = window;
    std::unique_ptr<RasterDevice> device;
    ASSERT_EQ(system.CreateDevice(0, DeviceType::Hal, window, Value::CreateHardwareVertexProcessing, params,
                                  device),
              Result::Ok);
    EXPECT_EQ(device->Present(), Result::Ok);
    // Pushed onto SDL's queue, so the device's next Present sees it.
    Push(SDL_RENDER_DEVICE_RESET);
    EXPECT_EQ(device->Present(), Result::DeviceLost);
    EXPECT_EQ(device->TestCooperativeLevel(), Result::DeviceNotReset);
    ASSERT_EQ(device->Reset(params), Result::Ok);
    EXPECT_EQ(device->TestCooperativeLevel(), Result::Ok);
    EXPECT_EQ(device->Present(), Result::Ok);
    device.reset();
    SDL_DestroyWindow(window);
}

} // namespace
} // namespace RasterTest
