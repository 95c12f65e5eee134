// Instances made from definitions: the class a movie is made as, what the definition writes into
// it, timeline children of library and text entries with their nuggets in order, and images with
// and without atlas information. Image and text classes are reached by their registry names; the
// stand-ins of DefinitionTestSupport.h take those names while a test needs them.
#include "tests/scene/definitions/DefinitionTestSupport.h"

#include "engine/scene/definitions/nuggets/RMaterialNugget.h"
#include "tests/scene/display/DisplayFixture.h"

namespace DefinitionTest
{

// A game-side movie class, attached to definitions by name.
class DefTestScreen : public Instance_Movie
{
    TARN_RCLASS(DefTestScreen)
};
// Registers DefTestScreen under the name L"DefTestScreen" with Instance_Movie as its base, so a
// MovieClassName in a meta file can select it.
TARN_IMPLEMENT_RINSTANCECLASS(DefTestScreen, Instance_Movie, RObjectFactory<DefTestScreen>, L"DefTestScreen",
                              nullptr)

namespace
{

using SceneTest::DisplayFixture;

// The creation hook under test: a nonzero value, so a creationValue of 0xC0FFEE can only have come
// from this hook and not from the default of 0.
uint32_t hookValue()
{
    return 0xC0FFEE;
}

// Made instances are released through RObject::DeleteSelf rather than plain delete, so each test's
// Made pointers free what CreateInstance returned when they leave scope.
struct InstanceDeleter
{
    void operator()(Instance_Base* instance) const { RObject::DeleteSelf(instance); }
};
using Made = std::unique_ptr<Instance_Base, InstanceDeleter>;

class DefinitionInstances : public DisplayFixture
{
protected:
    // The shared file puts five timeline entries on "menu", at indices 0 to 4: kid (library, to
    // "child"), picture (library, to "pic"), lost (library, to a name the map lacks), caption
    // (text) and score (text with a .fnt face); the tests address entries by these indices.
    void SetUp() override
    {
        DisplayFixture::SetUp();
        // Touches DefTestScreen's class before any meta file in a test names it, so the name
        // lookup has it to find.
        DefTestScreen::StaticClass();
        // The atlas "bi" values, as the atlas tests read them: logical image 100 x 80, stored
        // rectangle 50 x 40, texture position (10, 20), and place (30, 35) inside the logical
        // image.
        ASSERT_TRUE(LoadFile(
            *ui->GetDefinitionMap(),
            "<D>"
            "<Definition type=\"image\" name=\"pic\" src=\"pic.png\"/>"
            "<Definition type=\"image\" name=\"atlas\" src=\"sheet.png\" bi=\"100 80 50 40 10 20 30 35\"/>"
            "<Definition type=\"movie\" name=\"child\" length=\"0\" fps=\"30\"/>"
            "<Definition type=\"movie\" name=\"menu\" length=\"2\" fps=\"30\">"
            "<Instance type=\"library\" instancename=\"kid\" definition=\"child\" depth=\"1\" create=\"0\" "
            "death=\"2\" regx=\"4\" regy=\"5\" userdata=\"hello\"><Frame/></Instance>"
            "<Instance type=\"library\" instancename=\"picture\" definition=\"pic\" depth=\"2\" create=\"0\" "
            "death=\"2\" regx=\"1\" regy=\"1\" userdata=\"unused\"><Frame/></Instance>"
            "<Instance type=\"library\" instancename=\"lost\" definition=\"missing\" depth=\"3\" "
            "create=\"0\" "
            "death=\"2\" regx=\"0\" regy=\"0\"><Frame/></Instance>"
            "<Instance type=\"text\" instancename=\"caption\" text=\"Hi.  There\" face=\"Serif\" size=\"14\" "
            "color=\"0xFF102030\" bold=\"1\" align=\"right\" valign=\"center\" width=\"99\" height=\"19\" "
            "interlinespace=\"0.5\" gamma=\"1.5\" depth=\"4\" create=\"0\" death=\"2\" regx=\"9\" regy=\"9\">"
            "<Frame/></Instance>"
            "<Instance type=\"text\" instancename=\"score\" text=\"0\" face=\"digits.fnt\" size=\"8\" "
            "color=\"0\" "
            "align=\"left\" width=\"0\" height=\"0\" depth=\"5\" create=\"0\" death=\"2\" regx=\"0\" "
            "regy=\"0\">"
            "<Frame/></Instance>"
            "</Definition>"
            "</D>"));
        // The fixture keeps the first "menu"; a test that loads another "menu" does not change
        // this pointer.
        menu = dynamic_cast<Definition_Movie*>(ui->GetDefinitionMap()->FindDefinition(L"menu"));
        ASSERT_NE(menu, nullptr);
    }

    // Parses a meta file and applies its nuggets and class overrides to the definitions already in
    // the map; tests call it after SetUp's load.
    void Meta(const std::string& text)
    {
        std::unique_ptr<XmlNode> meta = Parse(text);
        LoadDefinitionsXml(*meta, *ui->GetDefinitionMap());
    }

    // Returns the newest definition of a name: after a second "menu" is loaded, this yields that
    // one.
    Definition_Base* Find(const wchar_t* name) { return ui->GetDefinitionMap()->FindDefinition(name); }

    Definition_Movie* menu = nullptr;
};

TEST_F(DefinitionInstances, AMovieIsMadeOfTheDefaultClassAndKnowsItsDefinition)
{
    // A second "menu" joins the name's list after the fixture's one, so Find returns the new one
    // at place 1.
    ASSERT_TRUE(LoadFile(*ui->GetDefinitionMap(),
                         "<D><Definition type=\"movie\" name=\"menu\" length=\"0\" fps=\"30\"/></D>"));
    Definition_Base* second = Find(L"menu");
    Made made(second->CreateInstance(L"main", nullptr));
    auto* movie = RObjectCast<Instance_Movie>(made.get());
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->GetClass(), Instance_Movie::StaticClass());
    EXPECT_EQ(movie->name, L"main");
    EXPECT_EQ(movie->type, uint32_t(INSTANCE_MOVIE));
    EXPECT_EQ(movie->definitionName, L"menu");
    // 1 is the made definition's place in the "menu" list, i.e. the later of the two.
    EXPECT_EQ(movie->definitionIndex, 1u);
    EXPECT_EQ(movie->creationValue, 0u);
    EXPECT_FALSE(movie->handle.IsValid()) << "the caller registers it";
}

TEST_F(DefinitionInstances, TheClassIsTheArgumentThenTheOverrideThenTheDefault)
{
    // Gives "child" a class override naming DefTestScreen; with a null class argument,
    // CreateInstance uses it.
    Meta("<M><Definition name=\"child\"><Nuggets><MovieClassNugget><MovieClassName>DefTestScreen"
         "</MovieClassName></MovieClassNugget></Nuggets></Definition></M>");
    Definition_Base* child = Find(L"child");
    Made overridden(child->CreateInstance(L"a", nullptr));
    ASSERT_NE(overridden, nullptr);
    EXPECT_EQ(overridden->GetClass(), DefTestScreen::StaticClass());
    // An explicit class argument wins over the override: here the plain Instance_Movie class is
    // made.
    Made argument(child->CreateInstance(L"b", Instance_Movie::StaticClass()));
    ASSERT_NE(argument, nullptr);
    EXPECT_EQ(argument->GetClass(), Instance_Movie::StaticClass());

    // Whatever the hook returns is stored in creationValue of the new movie.
    menu->creationHook = &hookValue;
    Made hooked(menu->CreateInstance(L"c", nullptr));
    ASSERT_NE(RObjectCast<Instance_Movie>(hooked.get()), nullptr);
    EXPECT_EQ(RObjectCast<Instance_Movie>(hooked.get())->creationValue, 0xC0FFEEu);
}

TEST_F(DefinitionInstances, AClassThatMakesNoMovieMakesNothing)
{
    // Instance_Base makes a bare node; the user interface's class has no factory.
    for (RClass* wrong : {Instance_Base::StaticClass(), UserInterface::StaticClass(), RObject::StaticClass()})
    {
        // A class that cannot be made as a movie gives a null result rather than an instance of
        // another kind.
        EXPECT_EQ(menu->CreateInstance(L"x", wrong), nullptr) << wrong->GetName();
    }
    // The same refusal holds when the unfit class comes from the override instead of the argument.
    Meta("<M><Definition name=\"child\"><Nuggets><MovieClassNugget><MovieClassName>Instance_Base"
         "</MovieClassName></MovieClassNugget></Nuggets></Definition></M>");
    EXPECT_EQ(Find(L"child")->CreateInstance(L"x", nullptr), nullptr);
}

TEST_F(DefinitionInstances, ALibraryChildGetsItsEntryAndBothNuggetLists)
{
    // "child" gets an Additive material, and the "kid" entry of "menu" gets a Debug material plus
    // a class override; both lists reach the instance made from that entry.
    Meta("<M>"
         "<Definition name=\"child\"><Nuggets><MaterialNugget><Material>Additive</Material></MaterialNugget>"
         "</Nuggets></Definition>"
         "<Definition name=\"menu\"><Instance name=\"kid\"><Nuggets>"
         "<MaterialNugget><Material>Debug</Material></MaterialNugget>"
         "<MovieClassNugget><MovieClassName>DefTestScreen</MovieClassName></MovieClassNugget>"
         "</Nuggets></Instance></Definition>"
         "</M>");
    Made made(menu->CreateInstanceFromEntry(0));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetClass(), DefTestScreen::StaticClass()) << "the entry's class";
    EXPECT_EQ(made->name, L"kid");
    EXPECT_EQ(made->definitionName, L"child");
    EXPECT_EQ(made->timelineIndex, 0);
    EXPECT_FLOAT_EQ(made->regX, 4.0f);
    EXPECT_FLOAT_EQ(made->regY, 5.0f);
    EXPECT_EQ(RObjectCast<Instance_Movie>(made.get())->userData, L"hello");
    EXPECT_EQ(made->material, 0x80005u) << "the entry's nuggets come after the definition's";

    // Entry 2 names "missing", which the map does not hold, so nothing is made; 99 is past the
    // five entries.
    EXPECT_EQ(menu->CreateInstanceFromEntry(2), nullptr) << "a definition the map does not hold";
    EXPECT_EQ(menu->CreateInstanceFromEntry(99), nullptr);
}

TEST_F(DefinitionInstances, ATextChildIsSetUpInOrder)
{
    ScopedClassName textureText("TextureText", SetupText::StaticClass());
    ScopedClassName bitmapText("BitmapText", SetupBitmapText::StaticClass());
    // Adds an Additive material to the caption entry; it shows up as the final SetMaterial call.
    Meta("<M><Definition name=\"menu\"><Instance name=\"caption\"><Nuggets>"
         "<MaterialNugget><Material>Additive</Material></MaterialNugget></Nuggets></Instance></Definition></"
         "M>");
    Made made(menu->CreateInstanceFromEntry(3));
    auto* text = dynamic_cast<SetupText*>(made.get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetClass(), SetupText::StaticClass());
    EXPECT_EQ(text->timelineIndex, 3);
    EXPECT_FLOAT_EQ(text->regX, 0.0f) << "texts get no registration point";
    // Worked values from the entry: width 99 and height 19 arrive as 100 and 20, interlinespace
    // 0.5 becomes line spacing 1.5, and the two spaces in "Hi.  There" become one.
    EXPECT_EQ(text->calls,
              (std::vector<std::wstring>{
                  L"Initialize caption", L"SetHeight 20", L"SetWidth 100", L"SetFont Serif 14 1 0",
                  L"SetTextFormat " + std::to_wstring(0x10 | 0x2 | 0x4), L"SetText Hi. There",
                  L"SetColor " + std::to_wstring(0xFF102030u), L"SetLineSpacing 1.500000",
                  L"SetGamma 1.500000", L"SetMaterial " + std::to_wstring(0x80002)}));

    // Entry 4's face "digits.fnt" selects the class registered as BitmapText instead of
    // TextureText.
    Made bitmap(menu->CreateInstanceFromEntry(4));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetClass(), SetupBitmapText::StaticClass()) << "a face of a bitmap font";
}

TEST_F(DefinitionInstances, WithoutItsClassATextOrImageIsNotMade)
{
    // Registering a name as null makes lookup by that name fail for the rest of the test.
    ScopedClassName noTexture("TextureText", nullptr);
    ScopedClassName noImage("Instance_Image", nullptr);
    EXPECT_EQ(menu->CreateInstanceFromEntry(3), nullptr);
    // Entry 1 is the library entry for the image "pic", so it depends on the Instance_Image name
    // as well.
    EXPECT_EQ(menu->CreateInstanceFromEntry(1), nullptr);
    EXPECT_EQ(Find(L"pic")->CreateInstance(L"p", nullptr), nullptr);
    // A class of that name that cannot take a picture is not used either.
    ScopedClassName wrongImage("Instance_Image", Instance_Movie::StaticClass());
    // An Instance_Movie registered under the image name is refused as well, so the result is still
    // null.
    EXPECT_EQ(Find(L"pic")->CreateInstance(L"p", nullptr), nullptr);
}

TEST_F(DefinitionInstances, AnImageCoversItsWholeTexture)
{
    ScopedClassName image("Instance_Image", SetupImage::StaticClass());
    auto* picture = dynamic_cast<Definition_Image*>(Find(L"pic"));
    // A picture of 100 x 60 inside a 128 x 64 texture, so only part of the texture holds it.
    picture->texture = new SizedTexture(100, 60, 128, 64);
    Made made(menu->CreateInstanceFromEntry(1));
    auto* instance = dynamic_cast<SetupImage*>(made.get());
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->definitionName, L"pic");
    EXPECT_EQ(instance->timelineIndex, 1);
    EXPECT_FLOAT_EQ(instance->regX, 1.0f);
    EXPECT_EQ(instance->texture.Get(), picture->texture.Get());
    EXPECT_EQ(instance->width, 100u);
    EXPECT_EQ(instance->height, 60u);
    // The matrix scales by the picture's size (100, 60) and moves by half of it (50, 30).
    EXPECT_EQ(instance->imageMatrix.m[0][0], 100.0f);
    EXPECT_EQ(instance->imageMatrix.m[1][1], 60.0f);
    EXPECT_EQ(instance->imageMatrix.m[2][0], 50.0f);
    EXPECT_EQ(instance->imageMatrix.m[2][1], 30.0f);
    EXPECT_FLOAT_EQ(instance->uvRect[0], 0.0f);
    EXPECT_FLOAT_EQ(instance->uvRect[1], 0.0f);
    // The right and bottom UVs are the picture's share of the texture: 100/128 and 60/64.
    EXPECT_FLOAT_EQ(instance->uvRect[2], 100.0f / 128.0f);
    EXPECT_FLOAT_EQ(instance->uvRect[3], 60.0f / 64.0f);
}

TEST_F(DefinitionInstances, AnAtlasImageIsItsRectangleInsideItsLogicalImage)
{
    ScopedClassName image("Instance_Image", SetupImage::StaticClass());
    auto* atlas = dynamic_cast<Definition_Image*>(Find(L"atlas"));
    // With a 256 x 256 texture, each UV is a pixel position over 256: left 10, top 20, right 10 +
    // 50 = 60, bottom 20 + 40 = 60.
    atlas->texture = new SizedTexture(256, 256, 256, 256);
    Made made(atlas->CreateInstance(L"a", Instance_Movie::StaticClass()));
    auto* instance = dynamic_cast<SetupImage*>(made.get());
    // The Instance_Movie argument is ignored here: an image definition makes its image class
    // anyway.
    ASSERT_NE(instance, nullptr) << "the class argument is not used";
    EXPECT_EQ(instance->width, 100u);
    EXPECT_EQ(instance->height, 80u);
    // The 50 x 40 rectangle at (30, 35) of the logical image.
    EXPECT_EQ(instance->imageMatrix.m[0][0], 50.0f);
    EXPECT_EQ(instance->imageMatrix.m[1][1], 40.0f);
    // Translation is the rectangle's place plus half its size: 30 + 50/2 = 55 and 35 + 40/2 = 55.
    EXPECT_EQ(instance->imageMatrix.m[2][0], 55.0f);
    EXPECT_EQ(instance->imageMatrix.m[2][1], 55.0f);
    EXPECT_FLOAT_EQ(instance->uvRect[0], 10.0f / 256);
    EXPECT_FLOAT_EQ(instance->uvRect[1], 20.0f / 256);
    EXPECT_FLOAT_EQ(instance->uvRect[2], 60.0f / 256);
    EXPECT_FLOAT_EQ(instance->uvRect[3], 60.0f / 256);
}

TEST_F(DefinitionInstances, AnAtlasRectangleIsCutToItsPicture)
{
    ScopedClassName image("Instance_Image", SetupImage::StaticClass());
    // The picture in the texture is 32 x 32: of the stored 50 x 40 at (10, 20), 22 x 12 lie in it.
    auto* atlas = dynamic_cast<Definition_Image*>(Find(L"atlas"));
    // Traced: width min(10 + 50, 32) - 10 = 22 and height min(20 + 40, 32) - 20 = 12, so the right
    // and bottom UVs stop at 32/64.
    atlas->texture = new SizedTexture(32, 32, 64, 64);
    Made made(atlas->CreateInstance(L"a", nullptr));
    auto* instance = dynamic_cast<SetupImage*>(made.get());
    ASSERT_NE(instance, nullptr);
    // The cut is written back into the definition's stored size; it does not stay local to the
    // instance.
    EXPECT_EQ(atlas->storedWidth, 22u);
    EXPECT_EQ(atlas->storedHeight, 12u);
    EXPECT_EQ(instance->width, 100u) << "the logical image stays";
    EXPECT_EQ(instance->imageMatrix.m[0][0], 22.0f);
    EXPECT_FLOAT_EQ(instance->uvRect[2], 32.0f / 64);
    EXPECT_FLOAT_EQ(instance->uvRect[3], 32.0f / 64);

    // Moving the rectangle to x 40, beyond the 32-wide picture, leaves no width to keep.
    atlas->atlasX = 40;
    Made outside(atlas->CreateInstance(L"b", nullptr));
    EXPECT_EQ(atlas->storedWidth, 0u) << "a rectangle wholly outside keeps nothing";
}

TEST_F(DefinitionInstances, AnImageWithoutTextureIsEmpty)
{
    ScopedClassName image("Instance_Image", SetupImage::StaticClass());
    // No texture is assigned to "pic" here, so the instance gets no texture, zero width and empty
    // UVs.
    Made made(Find(L"pic")->CreateInstance(L"p", nullptr));
    auto* instance = dynamic_cast<SetupImage*>(made.get());
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->texture.Get(), nullptr) << "the recording device makes no textures";
    EXPECT_EQ(instance->width, 0u);
    EXPECT_FLOAT_EQ(instance->uvRect[2], 0.0f);
    Made atlas(Find(L"atlas")->CreateInstance(L"a", nullptr));
    ASSERT_NE(atlas, nullptr);
    // The atlas keeps its logical width of 100 from "bi" even without a texture.
    EXPECT_EQ(dynamic_cast<SetupImage*>(atlas.get())->width, 100u);
}

} // namespace
} // namespace DefinitionTest
