// The fast span routines of the software device must give the same pixels as its general path:
// random quads (copied 1:1, scaled, rotated; point and bilinear; uniform and Gouraud colour; every
// blend and alpha test the device offers) drawn both ways and compared exactly, with the vector
// kernels of each width.
#include "RasterFixture.h"

#include <cmath>
#include <random>

namespace RasterTest
{
namespace
{

// Fixture for the random fast-path test: a single seeded engine drives helpers that set the
// device's blend, alpha, depth and stage-0 state and build one random quad, so that each round can
// be drawn several ways from identical input.
class RasterFastPathTest : public RasterFixture
{
protected:
    // Picks each listed entry with equal chance, so a value listed twice is twice as likely: {0,
    // 0, 1} gives 0 two times in three. Every argument, Word() included, is evaluated before the
    // call, so the engine advances even for entries not chosen.
    uint32_t Pick(std::initializer_list<uint32_t> values)
    {
        std::uniform_int_distribution<size_t> pick(0, values.size() - 1);
        return *(values.begin() + pick(random));
    }
    // Builds a fresh distribution per call but draws from the shared engine, so the call order
    // fixes every later value.
    float Real(float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); }
    uint32_t Word() { return uint32_t(random()); }

    // Sets depth test, blending, alpha test, texture factor, stage-0 colour and alpha operations
    // and the filter. Call it before RandomQuad so that each round consumes random numbers in the
    // same order.
    void RandomState()
    {
        device->SetRenderState(RenderState::ZEnable, Pick({0, 0, 1}));
        device->SetRenderState(RenderState::ZWriteEnable, Pick({0, 1}));
        device->SetRenderState(RenderState::ZFunc, Pick({Value::CmpLess, Value::CmpGreater,
                                                         Value::CmpGreaterEqual, Value::CmpAlways}));
        device->SetRenderState(RenderState::AlphaBlendEnable, Pick({0, 1, 1, 1}));
        // Indexes a row of factors below; row 0 is twice as likely as the others.
        const uint32_t pair = Pick({0, 0, 1, 2, 3});
        // The last row takes its factors from raw values. Both of its Picks run while the array is
        // built, even when another row is chosen.
        const uint32_t factors[4][2] = {{Value::BlendSrcAlpha, Value::BlendInvSrcAlpha},
                                        {Value::BlendSrcAlpha, Value::BlendOne},
                                        {Value::BlendZero, Value::BlendOne},
                                        {Pick({1, 2, 5, 6}), Pick({1, 2, 5, 6})}};
        device->SetRenderState(RenderState::SrcBlend, factors[pair][0]);
        device->SetRenderState(RenderState::DestBlend, factors[pair][1]);
        device->SetRenderState(RenderState::AlphaTestEnable, Pick({0, 1}));
        // 1 is listed twice, and a random byte is also possible.
        device->SetRenderState(RenderState::AlphaRef, Pick({0, 1, 1, 128, 255, Word() & 0xFF}));
        device->SetRenderState(RenderState::AlphaFunc,
                               Pick({Value::CmpGreaterEqual, Value::CmpGreaterEqual, Value::CmpGreater,
                                     Value::CmpLess, Value::CmpAlways}));
        device->SetRenderState(RenderState::TextureFactor, Pick({0x20FFFFFF, Word()}));
        const uint32_t op =
            Pick({Value::OpModulate, Value::OpModulate, Value::OpSelectArg1, Value::OpSelectArg2});
        const uint32_t arg1 =
            Pick({Value::ArgTexture, Value::ArgTexture, Value::ArgTextureFactor, Value::ArgDiffuse});
        device->SetTextureStageState(0, StageState::ColorOp, op);
        device->SetTextureStageState(0, StageState::ColorArg1, arg1);
        // The alpha operation and argument mostly follow the colour ones, so that the paths also
        // meet stages where colour and alpha differ.
        device->SetTextureStageState(0, StageState::AlphaOp, Pick({op, op, op, Value::OpModulate}));
        device->SetTextureStageState(0, StageState::AlphaArg1, Pick({arg1, arg1, Value::ArgTexture}));
        // Chooses between the two filters with even odds.
        Filter(Pick({0, 1}) == 1);
    }

    // Kind 0 (twice as likely) copies 1:1, 1 scales, 3 snaps to pixel centres, 4 takes arbitrary
    // corners, and anything else rotates.
    std::vector<SpriteVertex> RandomQuad(uint32_t texWidth, uint32_t texHeight)
    {
        const uint32_t kind = Pick({0, 0, 1, 2, 3, 4});
        const uint32_t colour = Pick({0xFFFFFFFF, 0xFFFFFFFF, Word(), Word() | 0xFF000000});
        std::vector<SpriteVertex> quad;
        if (kind == 0)
        {
            // 1:1 copy of a texel rectangle, maybe clamped at the texture's sides.
            const float w = float(1 + Word() % 90), h = float(1 + Word() % 70);
            // x runs from -40 to 159 and y from -30 to 129, so some quads start off the target.
            const float x = float(int(Word() % 200) - 40), y = float(int(Word() % 160) - 30);
            // The start texel runs from 4 before the texture to 3 past its last texel. For a
            // 16-wide texture, Word() % 24 - 4 gives -4..19, and dividing by 16 gives u0 from
            // -0.25 to 1.1875.
            const float u0 = float(int(Word() % (texWidth + 8)) - 4) / float(texWidth);
            const float v0 = float(int(Word() % (texHeight + 8)) - 4) / float(texHeight);
            // The span w / texWidth gives exactly one texel per pixel across the quad.
            quad = Quad(x, y, w, h, colour, u0, v0, u0 + w / float(texWidth), v0 + h / float(texHeight));
        }
        else if (kind == 1)
        {
            // Scaled, at fractional positions.
            const float w = Real(1, 150), h = Real(1, 110);
            quad = Quad(Real(-30, 150), Real(-30, 110), w, h, colour, Real(-0.2f, 0.5f), Real(-0.2f, 0.5f),
                        Real(0.5f, 1.2f), Real(0.5f, 1.2f));
        }
        else if (kind == 3)
        {
            // Corners on pixel centres and quarter pixels.
            const float x = float(int(Word() % 180) - 10), y = float(int(Word() % 140) - 10);
            // Sizes run from 1 to 16.75 in quarter-pixel steps.
            const float w = float(Word() % 64) * 0.25f + 1, h = float(Word() % 64) * 0.25f + 1;
            quad = Quad(x + 0.5f, y + 0.5f, w, h, colour, 0, 0, Real(0.2f, 1.5f), Real(0.2f, 1.5f));
        }
        else if (kind == 4)
        {
            // Any four points: concave and crossed quads too, with texture coordinates that follow the
            // position exactly, so that only the shape decides whether the triangles may merge.
            for (int k = 0; k < 4; ++k)
            {
                // Coordinates run from -19.75 to 180.25. The .25 offset keeps the corners off
                // whole pixel values.
                const float x = float(Word() % 200) - 19.75f, y = float(Word() % 160) - 19.75f;
                // u and v are the same linear function of x and y at every corner.
                quad.push_back(Vertex(x, y, colour, x / 256.0f, y / 256.0f));
            }
        }
        else
        {
            const float angle = Real(0, 6.3f), sx = Real(5, 80), sy = Real(5, 60), cx = Real(0, 160),
                        cy = Real(0, 120);
            const float c = std::cos(angle), s = std::sin(angle);
            // The corners go round the square in order, and uv pairs each corner with its texture
            // corner.
            const float corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
            const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
            for (int k = 0; k < 4; ++k)
                quad.push_back(Vertex(cx + sx * (corners[k][0] * c - corners[k][1] * s),
                                      cy + sy * (corners[k][0] * s + corners[k][1] * c), colour, uv[k][0],
                                      uv[k][1]));
        }
        // In one quad of four, every corner gets its own random colour, which exercises the
        // Gouraud paths.
        if (Pick({0, 0, 0, 1}) == 1)
            for (auto& v : quad)
                v.colour = Word();
        // Flat depths (those of the engine's sprites and masks, or any), sometimes sloped.
        const float z = Pick({0, 1, 2}) == 0 ? 0.4f : (Pick({0, 1}) ? 0.51f : Real(0, 1));
        // In one quad of four, each corner gets its own random depth instead of the shared one.
        const bool sloped = Pick({0, 0, 0, 1}) == 1;
        for (auto& v : quad)
            v.z = sloped ? Real(0, 1) : z;
        return quad;
    }

    // A fixed seed makes every run repeat the same 400 rounds. Adding or removing any draw shifts
    // every round after it.
    std::mt19937 random{20261210};
};

TEST_F(RasterFastPathTest, RandomQuadsMatchTheGeneralPath)
{
    std::vector<uint32_t> background(Width * Height);
    for (int round = 0; round < 400; ++round)
    {
        const uint32_t tw = Pick({1, 4, 16, 64, 128}), th = Pick({1, 8, 32, 64});
        std::vector<uint32_t> texels(size_t(tw) * th);
        for (auto& t : texels)
            t = Pick({Word(), Word() | 0xFF000000, Word() & 0x00FFFFFF, Word() & 0x01FFFFFF});
        auto texture = MakeTexture(tw, th, [&](int x, int y) { return texels[size_t(y) * tw + x]; });
        // No texture is bound one round in four.
        device->SetTexture(0, Pick({0, 1, 1, 1}) ? texture : nullptr);
        RandomState();
        const std::vector<SpriteVertex> quad = RandomQuad(tw, th);
        for (auto& b : background)
            b = Word();
        std::vector<uint16_t> depths(Width * Height);
        for (auto& d : depths)
            d = uint16_t(Pick({26214, 33423, 65535, Word() & 0xFFFF}));
        std::shared_ptr<RasterSurface> depth;
        ASSERT_EQ(device->GetDepthStencilSurface(depth), Result::Ok);
        // Fast paths; the general path; the two triangles drawn apart (no quad merging); the fast paths
        // with the 256-bit and the 128-bit kernels (where the processor has wider ones).
        constexpr int Passes = 5;
        // Passes 0 to 2 use the 512-bit kernels. Passes 3 and 4 use the 256-bit and 128-bit
        // kernels.
        const unsigned vectorBits[Passes] = {512, 512, 512, 256, 128};
        std::vector<uint16_t> depthResults[Passes];
        Picture frames[Passes];
        for (int pass = 0; pass < Passes; ++pass)
        {
            device->SetVectorBits(vectorBits[pass]);
            std::shared_ptr<RasterSurface> target;
            device->GetRenderTarget(0, target);
            // Every pass starts from the same colour and depth contents, so the outputs can be
            // compared exactly.
            std::copy(background.begin(), background.end(), target->Pixels());
            std::copy(depths.begin(), depths.end(), depth->Depths());
            // Only pass 1 turns the fast paths off, and it serves as the reference.
            device->SetFastPaths(pass != 1);
            ASSERT_EQ(DrawQuads(quad), Result::Ok);
            // The quad drawn in pass 2 is thrown away. The surfaces are reset, and the triangles
            // starting at index 0 and at index 3 are drawn in separate calls, so they cannot be
            // merged.
            if (pass == 2)
            {
                std::copy(background.begin(), background.end(), target->Pixels());
                std::copy(depths.begin(), depths.end(), depth->Depths());
                ASSERT_EQ(device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 4, 0, 1),
                          Result::Ok);
                ASSERT_EQ(device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 4, 3, 1),
                          Result::Ok);
            }
            frames[pass] = Frame();
            depthResults[pass].assign(depth->Depths(), depth->Depths() + depths.size());
        }
        ASSERT_EQ(depthResults[0], depthResults[1]) << "depth, round " << round;
        ASSERT_EQ(depthResults[0], depthResults[2]) << "depth after quad merge, round " << round;
        // The defaults are restored before the checks, because a failing ASSERT leaves the test
        // body at once.
        device->SetFastPaths(true);
        device->SetVectorBits(512);
        // The 256-bit and 128-bit passes are checked against the general path, pass 1.
        for (int pass : {3, 4})
        {
            ASSERT_EQ(depthResults[pass], depthResults[1])
                << vectorBits[pass] << "-bit depth, round " << round;
            ASSERT_EQ(frames[pass].pixels, frames[1].pixels) << vectorBits[pass] << "-bit, round " << round;
        }
        for (size_t i = 0; i < frames[0].pixels.size(); ++i)
            ASSERT_EQ(frames[0].pixels[i], frames[2].pixels[i]) << "quad merge, round " << round;
        // On failure, the message gives both pixels in hex and the position, with x = i % Width
        // and y = i / Width.
        for (size_t i = 0; i < frames[0].pixels.size(); ++i)
            ASSERT_EQ(frames[0].pixels[i], frames[1].pixels[i])
                << std::hex << frames[0].pixels[i] << " vs " << frames[1].pixels[i] << std::dec << " round "
                << round << " pixel " << i % Width << "," << i / Width << " texture " << tw << "x" << th;
    }
}

} // namespace
} // namespace RasterTest
