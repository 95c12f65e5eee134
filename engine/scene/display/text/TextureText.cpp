// The texture text; see TextureText.h.
#include "engine/scene/display/text/TextureText.h"

#include "engine/graphics/device/Renderer.h"
#include "engine/graphics/text/Font.h"
#include "engine/scene/display/node/LeafDrawing.h"

#include <cmath>

namespace TarnEngine
{

// Registers TextureText as a class derived from Instance_Text, made through RObjectFactory under
// the script name "TextureText", with RegisterLua adding its script bindings.
TARN_IMPLEMENT_RINSTANCECLASS(TextureText, Instance_Text, RObjectFactory<TextureText>, L"TextureText",
                              &TextureText::RegisterLua)

namespace
{

// One builder for the whole process, shared by every TextureText: it starts as TextTexture::Build
// and only SetTextTextureBuilder replaces it.
TextureText::TextTextureBuilder g_builder = &TextTexture::Build;

uint32_t boxSide(int32_t value)
{
    // Zero or negative box sides become 0, so -5 gives 0 and 120 gives 120.
    return value > 0 ? uint32_t(value) : 0u;
}

} // namespace

TextureText::TextTextureBuilder TextureText::SetTextTextureBuilder(TextTextureBuilder builder)
{
    // The old builder is returned so that a caller can put it back later; passing null restores
    // TextTexture::Build.
    const TextTextureBuilder previous = g_builder;
    g_builder = builder ? builder : &TextTexture::Build;
    return previous;
}

TextureText::~TextureText()
{
    textTexture = TextTexture();
}

void TextureText::Relayout()
{
    // Empties the cache, so the next EnsureRendered rebuilds the texture from the current text,
    // box and format.
    textTexture = TextTexture();
}

void TextureText::EnsureRendered()
{
    // The cache counts only when it has both a texture and a font, so a result that lacks a
    // texture is built again on every call.
    if (textTexture.texture && textTexture.font)
        return;
    const TextRenderParams params(text, boxSide(boxWidth), boxSide(boxHeight), textFormat, lineSpacing,
                                  gamma);
    // Goes through g_builder, so a replaced builder affects every text that is rendered after the
    // change.
    textTexture = g_builder(font, params);
}

void TextureText::Draw(const Matrix3& parent, float parentOpacity)
{
    if (!visible)
        return;
    const float alpha = opacity * parentOpacity;
    Matrix3 world = Matrix3::Multiply(GetLocalMatrix(), parent);
    // Filtering is used only when it is allowed and the world transform scales, rotates or shears;
    // a pure translation draws the text unfiltered.
    const bool filtering = allowFiltering && !Matrix3::IsIdentityLinear(world);
    if (!filtering)
    {
        // Glyphs rendered for the pixel grid stay sharp only on it.
        world.m[2][0] = std::trunc(world.m[2][0]);
        // Truncation goes toward zero, so a translation of 10.7 becomes 10 and -3.4 becomes -3.
        world.m[2][1] = std::trunc(world.m[2][1]);
    }
    // The alpha from VertexAlpha goes into the top byte and is ORed with the colour bits.
    const uint32_t vertexColour = VertexAlpha(alpha) << 24 | colour;

    // Canvas pass 0 is drawn under the text and pass 1 over it, both with the same world matrix.
    RenderCanvasPass(*this, 0, world);
    // The texture is built lazily here, after pass 0 has been drawn.
    EnsureRendered();
    Renderer* renderer = Renderer::Get();
    // A text that could not be rendered shows nothing rather than the renderer's magenta square.
    if (renderer && textTexture.texture)
    {
        const Matrix3 quad =
            Matrix3::Multiply(Renderer::MakeRectMatrix(0, 0, boxSide(boxWidth), boxSide(boxHeight)), world);
        const SpriteRect source{textTexture.leftU, textTexture.topV, textTexture.rightU, textTexture.bottomV};
        renderer->DrawQuad(SpriteMaterial{material, textTexture.texture, filtering}, quad, source,
                           vertexColour, true);
    }
    RenderCanvasPass(*this, 1, world);
}

void TextureText::CopyFrom(const Instance_Base& source)
{
    Instance_Text::CopyFrom(source);
    // A self-copy is skipped, and copying the source's cached texture lets the copy draw without
    // building a new one.
    if (const TextureText* other = RObjectCast<TextureText>(&source); other && other != this)
        textTexture = other->textTexture;
}

MeasuredSize TextureText::MeasureText(const std::wstring& other)
{
    // The font comes from the rendered texture, so a measure is taken only after rendering;
    // without a font the size stays at its defaults.
    EnsureRendered();
    MeasuredSize size;
    if (textTexture.font)
        textTexture.font->MeasureLine(size.width, size.height, other);
    return size;
}

MeasuredSize TextureText::GetTextRenderSize()
{
    return MeasureText(text);
}

MeasuredSize TextureText::MeasureTextInBox(const std::wstring& other)
{
    EnsureRendered();
    MeasuredSize size;
    if (textTexture.font)
        textTexture.font->MeasureWrapped(size.width, size.height, other, boxSide(boxWidth));
    return size;
}

MeasuredSize TextureText::GetTextRenderSizeInBox()
{
    return MeasureTextInBox(text);
}

void TextureText::RegisterLua(lua_State* state)
{
    // The script class is built with Instance_Text as its parent and LuaConstruct as its
    // constructor.
    LuaClassDef def(state);
    def.AddParent(Instance_Text::StaticScriptName());
    def.SetConstructor(&LuaConstruct<TextureText>);
    def.Build(StaticScriptName());
}

} // namespace TarnEngine
