// The sprite renderer: batching and flushing, the missing-texture colour, quad placement, the
// texture keeper, rendering into targets, a reference frame of sprites, and frames that stay the
// same through many injected device losses.
#include "tests/graphics/GraphicsFixture.h"

#include "engine/core/base/WeakPtr.h"

#include <cmath>
#include <cstring>
#include <map>
#include <string>

namespace GraphicsTest
{
namespace
{

using Raster::Call;
using Raster::Result;

// A round sprite: opaque inside a circle, a soft edge, transparent outside; colour from position.
uint32_t roundTexel(uint32_t x, uint32_t y)
{
    // Distances are taken from 7.5, midway between texels 7 and 8. Alpha is 255 up to distance 6,
    // falls linearly to 0 at distance 8, and is 0 beyond that. For example, distance 7 gives (8 -
    // 7) * 127 = 127, and just under 6 gives about 254, so the edge has no visible step.
    const float dx = float(x) - 7.5f, dy = float(y) - 7.5f;
    const float distance = std::sqrt(dx * dx + dy * dy);
    const uint32_t alpha = distance < 6.0f   ? 255u
                           : distance < 8.0f ? uint32_t((8.0f - distance) * 127.0f)
                                             : 0u;
    // Packs the texel as alpha, red, green, blue from the top byte down. Red is x * 16, green is y
    // * 16, and blue is fixed at 0x80. For example, texel (2, 3) inside the circle is 0xFF203080.
    return (alpha << 24) | ((x * 16) << 16) | ((y * 16) << 8) | 0x80;
}

uint32_t gradientTexel(uint32_t x, uint32_t y)
{
    // Always opaque. Red is x * 4, green is y * 4 and blue is (x + y) * 2. With the 64 x 64 size
    // given in SetUp, the largest values are 252 for each channel, so no channel spills into the
    // next.
    return 0xFF000000u | ((x * 4) << 16) | ((y * 4) << 8) | ((x + y) * 2);
}

// Each test gets a renderer that owns the device and has the two fixture textures already created.
// The raw device pointer dx is kept so tests can reach the raster device, inject failures and
// count calls.
class RendererTest : public DeviceFixture
{
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        ASSERT_TRUE(MakeDevice());
        // The raw pointer is taken before the device is moved into Init. After that it stays
        // usable only while renderer holds the device.
        dx = device.get();
        renderer = std::make_unique<Renderer>();
        ASSERT_TRUE(renderer->Init(std::move(device), &window));
        ASSERT_TRUE(renderer->IsReady());
        // The renderer registers itself as the one instance on Init, and TearDown checks that the
        // registration is gone after reset.
        EXPECT_EQ(Renderer::Get(), renderer.get());
        // round keeps its default size. Only gradient is given 64 x 64, which keeps
        // gradientTexel's channels within a byte.
        round.texel = roundTexel;
        gradient.size = {64, 64};
        gradient.texel = gradientTexel;
        sprite = renderer->CreateDynamicTexture(&round);
        background = renderer->CreateDynamicTexture(&gradient);
        ASSERT_TRUE(sprite && background);
    }

    void TearDown() override
    {
        // The fixture's references are dropped before the renderer is destroyed, so none of its
        // textures outlive it through the fixture.
        sprite.Release();
        background.Release();
        renderer.reset();
        EXPECT_EQ(Renderer::Get(), nullptr);
        DeviceFixture::TearDown();
    }

    // Copies the last frame the null presenter showed, with its size, so frames can be compared
    // after presents and device losses. The dynamic_cast of a reference throws if the presenter is
    // of another type.
    Picture ShownFrame()
    {
        auto& presenter = dynamic_cast<Raster::NullPresenter&>(dx->GetRasterDevice()->Presenter());
        return {presenter.Width(), presenter.Height(), presenter.LastFrame()};
    }

    // Reads the current render target 0 directly, row-major with Width as the stride, and without
    // bounds checks. Quads only reach it after a flush, which is why the tests call Flush before
    // probing.
    uint32_t PixelAt(uint32_t x, uint32_t y)
    {
        std::shared_ptr<Raster::RasterSurface> target;
        dx->GetRasterDevice()->GetRenderTarget(0, target);
        return target->Pixels()[size_t(y) * target->Width() + x];
    }

    // Material, texture and filtering form the batch key. MakeRectMatrix places the quad on the
    // pixel rectangle x, y, w, h.
    void Quad(uint32_t material, const RefPtr<IResourceTexture>& texture, int32_t x, int32_t y, uint32_t w,
              uint32_t h, uint32_t colour = 0xFFFFFFFF, bool filtering = false)
    {
        renderer->DrawQuad({material, texture, filtering}, Renderer::MakeRectMatrix(x, y, w, h), SpriteRect{},
                           colour, true);
    }

    // The renderer is marked as in a frame only when the device's BeginFrame succeeds. A false
    // return, as on a lost device, leaves both out of the frame, and callers simply try again.
    bool BeginFrame()
    {
        if (!dx->BeginFrame())
            return false;
        renderer->SetInFrame(true);
        return true;
    }

    void EndFrame()
    {
        // Queued quads are drawn before the device ends the scene. Present comes after it, and
        // Present is also what ages the texture keeper in the keeper tests.
        renderer->Flush();
        dx->EndFrame();
        renderer->Present();
        renderer->SetInFrame(false);
    }

    // Background, sprites, a rotated filtered sprite, additive quads and a mask with content.
    void DrawScene()
    {
        // An opaque, filtered background over 0..160 by 0..120 that every later quad blends onto.
        renderer->DrawQuad({eMaterialNoBlend, background, true}, Renderer::MakeRectMatrix(0, 0, 160, 120),
                           SpriteRect{}, 0xFFFFFFFF, true);
        const uint32_t tints[4] = {0xFFFFFFFF, 0xFFFF8080, 0x8080FF80, 0xFF8080FF};
        // Twelve sprites in two rows of six, 18 px apart across and 20 down, with the tint cycling
        // through four values. For example, i = 7 lands at (22, 24) with tint 0xFFFF8080. The
        // third tint has half alpha.
        for (int i = 0; i < 12; ++i)
            Quad(eMaterialAlpha, sprite, 4 + (i % 6) * 18, 4 + (i / 6) * 20, 16, 16, tints[i % 4]);
        // The translation row is zeroed so only the 24 x 12 scale remains, centred on the origin.
        // Since translation lives in row 2, multiplying in this order applies the scale, then the
        // turn by 0.6, then the move to (130, 20).
        Matrix3 scale = Renderer::MakeRectMatrix(0, 0, 24, 12);
        scale.m[2][0] = scale.m[2][1] = 0.0f;
        Matrix3 turn;
        turn.SetRotation(0.6f);
        Matrix3 move;
        move.SetTranslation(130.0f, 20.0f);
        renderer->DrawQuad({eMaterialAlpha, sprite, true},
                           Matrix3::Multiply(Matrix3::Multiply(scale, turn), move), SpriteRect{}, 0xFFFFFFFF,
                           true);
        // Ten 6 x 6 additive quads 7 px apart, with y cycling through 60, 63 and 66.
        for (int i = 0; i < 10; ++i)
            Quad(eMaterialAdditive, sprite, 10 + i * 7, 60 + (i % 3) * 3, 6, 6, 0x80FFC040);
        // A mask, content inside it, content outside it that also ends the mask.
        Quad(eMaterialMaskLayer, sprite, 100, 70, 40, 40);
        // The background covers 95..145, wider than the 100..140 mask, so what shows is shaped by
        // the mask alone.
        Quad(eMaterialAlpha | eMaterialMaskedIn, background, 95, 65, 50, 50, 0xFFFFFFFF);
        // Drawn only outside the mask. The clear flag then removes the mask, which is why the red
        // masked-in quad after it leaves no pixels.
        Quad(eMaterialAlpha | eMaterialMaskedOut | eMaterialMaskClear, background, 90, 100, 60, 14,
             0xC0FFFFFF);
        // The mask is gone: masked-in content shows nowhere.
        Quad(eMaterialAlpha | eMaterialMaskedIn, sprite, 100, 70, 40, 40, 0xFFFF0000);
    }

    // Not owned: the device belongs to renderer, so this pointer is valid only while renderer
    // lives.
    DirectXDevice* dx = nullptr;
    std::unique_ptr<Renderer> renderer;
    // Recreaters for the fixture textures. As members they outlive sprite and background, which
    // are released first in TearDown.
    FunctionRecreater round, gradient;
    RefPtr<IResourceTexture> sprite, background;
};

TEST_F(RendererTest, TwoThousandQuadsMakeOneBatchAndTheNextFlushesFirst)
{
    ASSERT_TRUE(BeginFrame());
    // A baseline, so only the draws issued by this test are counted.
    const uint64_t draws = Count(Call::DrawIndexedPrimitive);
    // All 2000 quads share material, texture and filtering, so they merge into one batch. Each
    // quad is 2 triangles and 4 vertices, giving 4000 and 8000, and nothing is drawn until a
    // flush.
    for (int i = 0; i < 2000; ++i)
        Quad(eMaterialAlpha, sprite, i % 150, i % 110, 4, 4);
    ASSERT_EQ(renderer->GetBatches().size(), 1u);
    EXPECT_EQ(renderer->GetBatches()[0].triangles, 4000u);
    EXPECT_EQ(renderer->GetQueuedVertexCount(), 8000u);
    EXPECT_EQ(Count(Call::DrawIndexedPrimitive), draws);
    // 2000 quads fill the queue, so this one first flushes them in one draw and then starts a new
    // batch holding only itself.
    Quad(eMaterialAlpha, sprite, 1, 1, 4, 4);
    EXPECT_EQ(Count(Call::DrawIndexedPrimitive), draws + 1) << "the 2001st quad flushes the full queue";
    ASSERT_EQ(renderer->GetBatches().size(), 1u);
    EXPECT_EQ(renderer->GetBatches()[0].triangles, 2u);
    EXPECT_EQ(renderer->GetQueuedVertexCount(), 4u);
    // Two buffer locks in total so far: the quad index fill plus the vertex upload of the one
    // flush.
    EXPECT_EQ(Count(Call::LockBuffer), 2u) << "one vertex upload per flush, after the index fill";
    EndFrame();
    // EndFrame flushes the single remaining quad.
    EXPECT_EQ(Count(Call::DrawIndexedPrimitive), draws + 2);
}

TEST_F(RendererTest, BatchesSplitOnMaterialTextureAndFiltering)
{
    struct Case
    {
        const char* name;
        std::function<void(int)> quad;
        size_t batches;
    } cases[] = {
        {"same everything", [&](int) { Quad(eMaterialAlpha, sprite, 0, 0, 4, 4); }, 1},
        {"alternating textures",
         [&](int i) { Quad(eMaterialAlpha, i % 2 ? sprite : background, 0, 0, 4, 4); }, 6},
        {"alternating filtering", [&](int i) { Quad(eMaterialAlpha, sprite, 0, 0, 4, 4, 0xFFFFFFFF, i % 2); },
         6},
        {"alternating materials",
         [&](int i) { Quad(i % 2 ? eMaterialAdditive : eMaterialAlpha, sprite, 0, 0, 4, 4); }, 6},
        {"pairs", [&](int i) { Quad(eMaterialAlpha, i / 2 % 2 ? sprite : background, 0, 0, 4, 4); }, 3},
    };
    ASSERT_TRUE(BeginFrame());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Only consecutive quads with equal keys merge; nothing is reordered. The "pairs" case
        // draws background, background, sprite, sprite, background, background, which makes three
        // batches.
        for (int i = 0; i < 6; ++i)
            c.quad(i);
        EXPECT_EQ(renderer->GetBatches().size(), c.batches);
        const uint64_t draws = Count(Call::DrawIndexedPrimitive);
        renderer->Flush();
        // A flush issues one draw per batch and empties the list.
        EXPECT_EQ(Count(Call::DrawIndexedPrimitive), draws + c.batches);
        EXPECT_TRUE(renderer->GetBatches().empty());
    }
    EndFrame();
}

TEST_F(RendererTest, QuadWithoutTextureIsMagentaAndNoTextureKeepsItsColour)
{
    ASSERT_TRUE(BeginFrame());
    // Without a texture the alpha quad comes out magenta, not green. The asserts show it is queued
    // under the no-texture material, so it shares batch 0 with the next quad.
    Quad(eMaterialAlpha, nullptr, 10, 10, 20, 20, 0xFF00FF00);
    Quad(eMaterialNoTexture, nullptr, 40, 10, 20, 20, 0xFF00FF00);
    // No-texture keeps its own colour even with a texture given, and its batch is unfiltered
    // although filtering was asked for.
    Quad(eMaterialNoTexture, sprite, 70, 10, 20, 20, 0xFF0000FF, true);
    ASSERT_EQ(renderer->GetBatches().size(), 2u) << "the colour is not part of a batch";
    EXPECT_EQ(renderer->GetBatches()[0].material, uint32_t(eMaterialNoTexture));
    EXPECT_FALSE(renderer->GetBatches()[1].filtering) << "the no-texture material never filters";
    renderer->Flush();
    EXPECT_EQ(PixelAt(20, 20), 0xFFFF00FFu);
    EXPECT_EQ(PixelAt(50, 20), 0xFF00FF00u);
    EXPECT_EQ(PixelAt(80, 20), 0xFF0000FFu);
    EndFrame();
}

TEST_F(RendererTest, UntexturedQuadsWithMaskFlagsKeepTheirColourAndTheirMask)
{
    // A black clear keeps the probed colours from being confused with the background.
    dx->SetClearParams(true, 0xFF000000);
    ASSERT_TRUE(BeginFrame());
    Quad(eMaterialMaskLayer, background, 20, 20, 20, 20);
    // The mask flags survive on untextured quads, so each of the three materials makes its own
    // batch.
    Quad(eMaterialNoTexture | eMaterialMaskedIn, nullptr, 10, 10, 40, 40, 0xFF00FF00);
    Quad(eMaterialNoTexture | eMaterialMaskedOut | eMaterialMaskClear, nullptr, 10, 10, 40, 40, 0xFF0000FF);
    ASSERT_EQ(renderer->GetBatches().size(), 3u);
    EXPECT_EQ(renderer->GetBatches()[1].material, uint32_t(eMaterialNoTexture | eMaterialMaskedIn));
    EXPECT_EQ(renderer->GetBatches()[2].material,
              uint32_t(eMaterialNoTexture | eMaterialMaskedOut | eMaterialMaskClear));
    renderer->Flush();
    // (30, 30) lies inside the 20..40 mask, and (12, 12) lies outside it but inside both 10..50
    // quads.
    EXPECT_EQ(PixelAt(30, 30), 0xFF00FF00u) << "inside the mask";
    EXPECT_EQ(PixelAt(12, 12), 0xFF0000FFu) << "outside the mask";
    EndFrame();
}

TEST_F(RendererTest, RectMatrixWithHalfPixelCoversThePixelRectangle)
{
    const Matrix3 m = Renderer::MakeRectMatrix(10, 20, 100, 50);
    // The unit quad spans -0.5..0.5, so the matrix maps its corners to the rectangle's edges. For
    // example, x goes from 10 to 10 + 100 = 110.
    const SpritePoint topLeft = Renderer::TransformPoint({-0.5f, -0.5f}, m);
    const SpritePoint bottomRight = Renderer::TransformPoint({0.5f, 0.5f}, m);
    EXPECT_EQ(topLeft.x, 10.0f);
    EXPECT_EQ(topLeft.y, 20.0f);
    EXPECT_EQ(bottomRight.x, 110.0f);
    EXPECT_EQ(bottomRight.y, 70.0f);
    dx->SetClearParams(true, 0xFF000000);
    ASSERT_TRUE(BeginFrame());
    Quad(eMaterialNoTexture, nullptr, 10, 20, 100, 50, 0xFFFFFFFF);
    renderer->Flush();
    struct Probe
    {
        uint32_t x, y;
        bool inside;
    } probes[] = {{10, 20, true}, {109, 20, true},  {10, 69, true},  {109, 69, true},
                  {9, 20, false}, {110, 20, false}, {10, 19, false}, {10, 70, false}};
    for (const Probe& p : probes)
        EXPECT_EQ(PixelAt(p.x, p.y), p.inside ? 0xFFFFFFFFu : 0xFF000000u) << p.x << "," << p.y;
    EndFrame();
}

TEST_F(RendererTest, KeeperHoldsADrawnDynamicTextureFor300Presents)
{
    FunctionRecreater recreater;
    RefPtr<IResourceTexture> dynamic = renderer->CreateDynamicTexture(&recreater);
    // A weak pointer watches the texture's lifetime without keeping it alive.
    WeakPtr<IResourceTexture> watch(dynamic.Get());
    ASSERT_TRUE(BeginFrame());
    Quad(eMaterialAlpha, dynamic, 0, 0, 8, 8);
    Quad(eMaterialAlpha, nullptr, 0, 0, 8, 8);
    renderer->Flush();
    dx->EndFrame();
    // From here on only the keeper's reference keeps the drawn texture alive.
    dynamic.Release();
    EXPECT_TRUE(watch.IsAlive());
    // Each Present ages the keeper by one. The texture survives 300 of them and is released on the
    // 301st.
    for (int present = 1; present <= 300; ++present)
        renderer->Present();
    EXPECT_TRUE(watch.IsAlive()) << "still kept after 300 presents";
    renderer->Present();
    EXPECT_FALSE(watch.IsAlive()) << "released by the 301st";
    // sprite and background were not drawn here, so the keeper holds nothing after the release.
    EXPECT_EQ(renderer->GetTextureKeeper()->GetCount(), 0u);
}

// Storage of the given size and nothing drawn into it: a text block as far as memory goes.
struct StorageOnly : Recreater
{
    explicit StorageOnly(ImageSize size) : size(size) {}
    // Only allocates storage, so the texture's bytes count toward the keeper without any texel
    // being written.
    bool Recreate(IResourceTexture* texture) override { return texture->Allocate(size); }
    ImageSize size;
};

TEST_F(RendererTest, KeeperDropsTheTexturesDrawnLongestAgoOverItsMemoryLimit)
{
    // 16 x 16 texels at 4 bytes each is 1024 bytes.
    StorageOnly block({16, 16}); // 1 KB each
    // An age of 300, as in the previous test, and a byte limit with room for exactly three of
    // these blocks.
    TextureKeeper keeper(300, 3 * 1024);
    std::map<char, RefPtr<IResourceTexture>> textures;
    std::map<char, WeakPtr<IResourceTexture>> watch;
    for (char name : std::string("ABCDEFGH"))
    {
        textures[name] = renderer->CreateDynamicTexture(&block);
        // Loading allocates the storage, which gives the texture the size the keeper counts.
        ASSERT_TRUE(textures[name]->Load());
        watch[name] = WeakPtr<IResourceTexture>(textures[name].Get());
    }
    // One frame: mark the drawn textures as used, drop the owner references, then age the keeper
    // once.
    auto frame = [&](const std::string& drawn)
    {
        for (char name : drawn)
            keeper.Use(textures[name].Get());
        for (char name : drawn)
            textures[name].Release(); // only the keeper holds them now
        keeper.Age();
    };
    auto alive = [&]
    {
        std::string names;
        for (auto& [name, weak] : watch)
            if (weak.IsAlive())
                names += name;
        return names;
    };
    // C to H are still owned by the map, and A and B are held at 2 KB, under the limit.
    frame("AB");
    EXPECT_EQ(alive(), "ABCDEFGH");
    keeper.Use(watch['A'].Get()); // A is drawn again
    frame("C");
    // A, B and C make exactly 3 KB. That is at the limit, not over it, so nothing is dropped.
    EXPECT_EQ(keeper.GetHeldBytes(), 3u * 1024);
    frame("D");
    // D brings the total to 4 KB. B was last used a frame before A's extra use, so B goes.
    EXPECT_EQ(alive(), "ACDEFGH") << "B was drawn longest ago; A's later use counts";
    EXPECT_EQ(keeper.GetHeldBytes(), 3u * 1024);
    frame("EFGH");
    // E to H all come from the last frame. They stay at 4 KB even over the 3 KB limit, while A, C
    // and D go.
    EXPECT_EQ(alive(), "EFGH") << "what the last frame drew stays, even over the limit";
    EXPECT_EQ(keeper.GetCount(), 4u);
}

TEST_F(RendererTest, TextChangingEveryFrameHoldsBoundedMemory)
{
    // A 1024 x 1024 block (4 MB) made anew each frame and let go by its owner after drawing, as a
    // timer or a typewriter line does; 300 frames of it would hold 1.2 GB.
    StorageOnly block({1024, 1024});
    const uint32_t counted = RenderStats::Get().counters[RenderStats::CounterDynamicTextures];
    WeakPtr<IResourceTexture> first, last;
    // Forty frames, each making a new 4 MB texture and dropping it after queueing it.
    for (int i = 0; i < 40; ++i)
    {
        RefPtr<IResourceTexture> text = renderer->CreateDynamicTexture(&block);
        if (i == 0)
            first = WeakPtr<IResourceTexture>(text.Get());
        last = WeakPtr<IResourceTexture>(text.Get());
        ASSERT_TRUE(BeginFrame());
        Quad(eMaterialAlpha, text, 0, 0, 64, 16);
        // After this only the queued quad and the keeper refer to the texture.
        text.Release();
        EndFrame();
        ASSERT_LE(renderer->GetTextureKeeper()->GetHeldBytes(), Renderer::KeepBytes) << "frame " << i;
        ASSERT_LE(RenderStats::Get().counters[RenderStats::CounterDynamicTextures] - counted,
                  Renderer::KeepBytes);
    }
    // The oldest text was dropped to keep within KeepBytes, while the newest is held.
    EXPECT_FALSE(first.IsAlive());
    EXPECT_TRUE(last.IsAlive()) << "the latest text is still kept";
    EXPECT_EQ(renderer->GetTextureKeeper()->GetHeldBytes(), Renderer::KeepBytes);
}

TEST_F(RendererTest, KeeperIgnoresTexturesThatAreNotDynamic)
{
    FunctionRecreater recreater;
    RefPtr<IResourceTexture> file = renderer->CreateTexture(L"images\\leaf.png");
    ASSERT_TRUE(BeginFrame());
    Quad(eMaterialAlpha, file, 0, 0, 8, 8);
    Quad(eMaterialAlpha, sprite, 0, 0, 8, 8);
    EndFrame();
    // The texture loaded from a file is not dynamic and is not kept, so the single kept texture is
    // sprite.
    EXPECT_EQ(renderer->GetTextureKeeper()->GetCount(), 1u);
}

TEST_F(RendererTest, FailedVertexUploadDrawsNothingAndDropsTheQueue)
{
    ASSERT_TRUE(BeginFrame());
    // The next buffer lock fails, and this is the one that uploads the vertices of the flush
    // below.
    Control().Inject(Call::LockBuffer, Result::InvalidCall);
    const uint64_t draws = Count(Call::DrawIndexedPrimitive);
    // The textures alternate, so the three quads make three batches.
    for (int i = 0; i < 3; ++i)
        Quad(eMaterialAlpha, i % 2 ? sprite : background, 10 * i, 0, 8, 8);
    renderer->Flush();
    // No draws after the failed upload, and both the vertices and the batches are dropped rather
    // than kept for the next flush.
    EXPECT_EQ(Count(Call::DrawIndexedPrimitive), draws);
    EXPECT_EQ(renderer->GetQueuedVertexCount(), 0u);
    EXPECT_TRUE(renderer->GetBatches().empty());
    // The injected failure was used up, so this flush uploads and draws normally.
    Quad(eMaterialAlpha, sprite, 0, 0, 8, 8);
    renderer->Flush();
    EXPECT_EQ(Count(Call::DrawIndexedPrimitive), draws + 1);
    EndFrame();
}

TEST_F(RendererTest, FailedIndexRefillAfterAResetIsTriedAgainBeforeDrawing)
{
    dx->SetClearParams(true, 0xFF000000);
    ASSERT_TRUE(BeginFrame());
    DrawScene();
    EndFrame();
    const Picture reference = ShownFrame();
    // Marking the device lost makes the next BeginFrame go through recovery.
    dx->SetLost(true);
    // The only buffer lock of the recovery is the renderer's refill of the quad indices.
    const uint64_t locks = Count(Call::LockBuffer);
    Control().Inject(Call::LockBuffer, Result::InvalidCall);
    // The failed index refill makes the frame fail after exactly one lock. The next BeginFrame
    // tries the refill again.
    EXPECT_FALSE(BeginFrame());
    EXPECT_EQ(Count(Call::LockBuffer), locks + 1);
    ASSERT_TRUE(BeginFrame());
    DrawScene();
    EndFrame();
    EXPECT_EQ(ShownFrame(), reference) << "the new index buffer holds the quad pattern";
}

TEST_F(RendererTest, FrameOfSpritesMatchesItsReference)
{
    dx->SetClearParams(true, 0xFF000000);
    ASSERT_TRUE(BeginFrame());
    DrawScene();
    EndFrame();
    // An empty string means the frame matched the stored reference.
    EXPECT_EQ(CompareWithGraphicsReference("sprites", ShownFrame()), "");
}

TEST_F(RendererTest, HundredDeviceLossesGiveIdenticalFramesAfterRecovery)
{
    dx->SetClearParams(true, 0xFF000000);
    ASSERT_TRUE(BeginFrame());
    DrawScene();
    EndFrame();
    const Picture reference = ShownFrame();
    // A frame of the frame step: draw when the device lets us.
    auto frame = [&]
    {
        if (!BeginFrame())
            return false;
        DrawScene();
        EndFrame();
        return true;
    };
    // Five kinds of loss, cycled so each kind happens 20 times. After each one the frame must
    // match the one drawn before any loss.
    for (int loss = 0; loss < 100; ++loss)
    {
        SCOPED_TRACE(loss);
        switch (loss % 5)
        {
        case 0: // lost at present, reset at the next frame
            Control().Inject(Call::Present, Result::DeviceLost);
            Control().Inject(Call::TestCooperativeLevel, Result::DeviceNotReset);
            break;
        case 1: // back without a reset
            Control().Inject(Call::Present, Result::DeviceLost);
            break;
        case 2: // still lost for a while
            Control().Inject(Call::Present, Result::DeviceLost);
            // The device reports lost twice more before it can be reset.
            Control().Inject(Call::TestCooperativeLevel, Result::DeviceLost, 2);
            Control().Inject(Call::TestCooperativeLevel, Result::DeviceNotReset);
            break;
        case 3: // the reset meets a driver error: a new device
            Control().Inject(Call::Present, Result::DeviceLost);
            Control().Inject(Call::TestCooperativeLevel, Result::DeviceNotReset);
            Control().Inject(Call::Reset, Result::DriverInternalError);
            break;
        default: // told from outside
            dx->SetLost(true);
            break;
        }
        // For losses injected at Present the losing frame itself is drawn; a loss set from outside
        // has no such frame.
        if (loss % 5 != 4)
        {
            ASSERT_TRUE(frame()) << "the losing frame itself was drawn";
        }
        int skipped = 0;
        // Recovery skips at least one frame and must finish within four skipped frames.
        while (!frame())
            ASSERT_LT(++skipped, 5);
        EXPECT_GE(skipped, 1);
        ASSERT_EQ(ShownFrame(), reference);
    }
    // The fixture's log shows no fatal error across all hundred recoveries.
    EXPECT_TRUE(log->fatals.empty());
}

TEST_F(RendererTest, RenderToTargetDrawsWhatItIsGivenAndCopiesItOut)
{
    int draws = 0;
    bool drawable = true;
    // The quad covers pixels 0..7 by 0..15 of the 16 x 16 target.
    Matrix3 place = Renderer::MakeRectMatrix(0, 0, 8, 16);
    const auto draw = [&]
    {
        ++draws;
        if (drawable)
            renderer->DrawQuad({eMaterialNoTexture, nullptr, false}, place, SpriteRect{}, 0xFF00C000, true);
        return drawable;
    };
    RefPtr<IRenderTarget> target = renderer->CreateRenderTarget({16, 16});
    ASSERT_TRUE(target);
    // No frame is open, so RenderToTarget opens one for the drawing and closes it again.
    EXPECT_TRUE(renderer->RenderToTarget(target.Get(), draw));
    EXPECT_EQ(draws, 1);
    EXPECT_FALSE(dx->GetRasterDevice()->InScene()) << "no frame was open: the one opened is closed again";
    EXPECT_TRUE(renderer->CopyTargetToTexture(target.Get(), sprite.Get()));
    // A null destination texture is refused.
    EXPECT_FALSE(renderer->CopyTargetToTexture(target.Get(), nullptr));
    void* bits = nullptr;
    int32_t pitch = 0;
    ASSERT_TRUE(sprite->Lock(&bits, &pitch, true));
    EXPECT_EQ(static_cast<uint32_t*>(bits)[0], 0xFF00C000u);
    // Pixel 12 of the first row lies past the 8-wide quad, so it keeps the target's clear value.
    EXPECT_EQ(static_cast<uint32_t*>(bits)[12], Renderer::ClearRenderToTarget);
    sprite->Unlock();

    // Inside an open frame: the queued quads go first and the frame stays open.
    ASSERT_TRUE(BeginFrame());
    Quad(eMaterialAlpha, background, 0, 0, 8, 8);
    const uint64_t before = Count(Call::DrawIndexedPrimitive);
    place = Matrix3();
    EXPECT_TRUE(renderer->RenderToTarget(target.Get(), draw));
    // Two draws: the queued background quad is flushed before the target is drawn, then the
    // callback's quad.
    EXPECT_EQ(Count(Call::DrawIndexedPrimitive), before + 2);
    EXPECT_TRUE(dx->GetRasterDevice()->InScene());
    EndFrame();

    // What could not be drawn leaves a cleared target: that is no rendering.
    drawable = false;
    // The callback is still called (draws goes to 3), but its false return makes the call fail.
    EXPECT_FALSE(renderer->RenderToTarget(target.Get(), draw));
    EXPECT_EQ(draws, 3);
    EXPECT_FALSE(dx->GetRasterDevice()->InScene()) << "the frame it opened is closed again";
    // A null target or a null callback is refused before the callback runs, so draws stays at 3.
    EXPECT_FALSE(renderer->RenderToTarget(nullptr, draw));
    EXPECT_FALSE(renderer->RenderToTarget(target.Get(), nullptr));
    EXPECT_EQ(draws, 3);
}

TEST_F(RendererTest, TargetWithoutStorageDrawsNothingOverTheFrame)
{
    int draws = 0;
    const auto draw = [&]
    {
        ++draws;
        renderer->DrawQuad({eMaterialNoTexture, nullptr, false}, Matrix3(), SpriteRect{}, 0xFF0000FF, true);
        return true;
    };
    RefPtr<IRenderTarget> target = renderer->CreateRenderTarget({16, 16});
    ASSERT_TRUE(target);
    // The target's storage cannot be made again after the reset.
    dx->SetLost(true);
    // Recreating the target's depth-stencil surface fails, so after the reset the target has no
    // storage.
    Control().Inject(Call::CreateDepthStencilSurface, Result::InvalidCall);
    int skipped = 0;
    // Recovery must finish within four skipped frames.
    while (!BeginFrame())
        ASSERT_LT(++skipped, 5);
    ASSERT_FALSE(static_cast<RenderTarget*>(target.Get())->HasStorage());

    Quad(eMaterialNoTexture, nullptr, 0, 0, 8, 8, 0xFF00C000);
    // Without storage the callback is never called, as draws is still 0 at the end.
    EXPECT_FALSE(renderer->RenderToTarget(target.Get(), draw));
    auto vertices = renderer->CreateCanvasVertexBuffer();
    auto indices = dx->CreateDynamicIndexBuffer(nullptr, 6, false);
    ASSERT_TRUE(vertices && indices);
    // Given the target without storage, this call leaves the frame untouched, as the probes below
    // show.
    renderer->RenderItemsToTarget(nullptr, nullptr, nullptr, target, {DrawCall{}}, vertices.get(),
                                  indices.get());
    renderer->Flush();
    EXPECT_EQ(PixelAt(4, 4), 0xFF00C000u) << "the frame is neither cleared nor drawn over";
    // No clear value was set in this test, so the frame's own clear gives 0.
    EXPECT_EQ(PixelAt(12, 12), 0u) << "the frame's own clear";
    EXPECT_TRUE(dx->GetRasterDevice()->InScene());
    EndFrame();
    EXPECT_EQ(draws, 0);

    // Outside a frame it still fails, and closes the frame it opened.
    EXPECT_FALSE(renderer->RenderToTarget(target.Get(), draw));
    EXPECT_FALSE(dx->GetRasterDevice()->InScene()) << "the frame it opened is closed again";
}

TEST_F(RendererTest, RenderItemsToTargetClearsAndDrawsEachItem)
{
    auto vertices = renderer->CreateCanvasVertexBuffer();
    auto indices = dx->CreateDynamicIndexBuffer(nullptr, 6, false);
    ASSERT_TRUE(vertices && indices);
    void* data = nullptr;
    ASSERT_TRUE(vertices->Lock(&data, 4, 0, false));
    // Corners at -0.5 and 3.5 cover pixels 0..3 in both directions, coloured blue, with texture
    // coordinates from 0 to 1.
    const SpriteVertex quad[4] = {{-0.5f, 3.5f, 0.51f, 0.5f, 0xFF0000FF, 0, 1},
                                  {3.5f, 3.5f, 0.51f, 0.5f, 0xFF0000FF, 1, 1},
                                  {3.5f, -0.5f, 0.51f, 0.5f, 0xFF0000FF, 1, 0},
                                  {-0.5f, -0.5f, 0.51f, 0.5f, 0xFF0000FF, 0, 0}};
    std::memcpy(data, quad, sizeof quad);
    vertices->Unlock();
    ASSERT_TRUE(indices->Lock(&data, 6, 0, false));
    // Two triangles, 0-1-2 and 0-2-3, make the quad. That matches primitiveCount 2 and vertexCount
    // 4 below.
    const uint16_t list[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(data, list, sizeof list);
    indices->Unlock();
    DrawCall item;
    item.material = eMaterialNoTexture;
    item.primitiveCount = 2;
    item.vertexCount = 4;
    RefPtr<IRenderTarget> target = renderer->CreateRenderTarget({8, 8});
    // Clears the 8 x 8 target, then draws the one item from the given buffers.
    renderer->RenderItemsToTarget(nullptr, nullptr, nullptr, target, {item}, vertices.get(), indices.get());
    ASSERT_TRUE(target->Lock(&data, nullptr, true));
    EXPECT_EQ(static_cast<uint32_t*>(data)[0], 0xFF0000FFu);
    // Pixel 5 of the first row lies past the 4-pixel quad, so it keeps ClearItemsToTarget.
    EXPECT_EQ(static_cast<uint32_t*>(data)[5], Renderer::ClearItemsToTarget);
    target->Unlock();
}

} // namespace
} // namespace GraphicsTest
