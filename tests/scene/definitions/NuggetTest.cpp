// Nuggets: the loader that makes them by class name, the list's class override, and each of the
// seven kinds as it reads its element and acts on the instances of its definition.
#include "tests/scene/definitions/DefinitionTestSupport.h"

#include "engine/scene/definitions/nuggets/REffectNugget.h"
#include "engine/scene/definitions/nuggets/RHitTestTypeNugget.h"
#include "engine/scene/definitions/nuggets/RLuaClassNugget.h"
#include "engine/scene/definitions/nuggets/RMaterialNugget.h"
#include "engine/scene/definitions/nuggets/RMovieClassNugget.h"
#include "engine/scene/definitions/nuggets/RSoundEffectNugget.h"
#include "engine/scene/definitions/nuggets/RVideoNugget.h"
#include "tests/scene/display/DisplayFixture.h"

namespace DefinitionTest
{
namespace
{

// The nuggets of a "Nuggets" element given as text.
NuggetList loadList(const std::string& children, NuggetList list = {})
{
    // Registers the engine's statics on every call, before parsing, because the loader makes each
    // nugget from its class name.
    RegisterEngineStatics();
    std::unique_ptr<XmlNode> element = Parse("<Nuggets>" + children + "</Nuggets>");
    // LoadNuggets appends to whatever `list` already holds. The default empty list starts fresh,
    // while a moved-in list lets a second element add to the first, as a later meta file would.
    EXPECT_TRUE(LoadNuggets(element.get(), list));
    return list;
}

template <class T> T* only(const NuggetList& list)
{
    EXPECT_EQ(list.nuggets.size(), 1u);
    return list.nuggets.empty() ? nullptr : RObjectCast<T>(list.nuggets[0].get());
}

// Of the ten elements, only the three naming concrete nugget classes are made, and they keep
// document order. Plain object classes, instance classes, NuggetBase, an unknown name and a nested
// Nuggets element are all skipped without failing the load.
TEST(NuggetLoader, MakesOnlyNuggetClassesInDocumentOrder)
{
    // Element names carry no R prefix, while the objects made do: SoundEffectNugget becomes an
    // RSoundEffectNugget.
    NuggetList list = loadList("<Object/><Class/><InstanceClass/><NuggetBase/><Unknown/><Instance_Movie/>"
                               "<SoundEffectNugget/><MaterialNugget/><Nuggets/><LuaClassNugget/>");
    ASSERT_EQ(list.nuggets.size(), 3u);
    EXPECT_NE(RObjectCast<RSoundEffectNugget>(list.nuggets[0].get()), nullptr);
    EXPECT_NE(RObjectCast<RMaterialNugget>(list.nuggets[1].get()), nullptr);
    EXPECT_NE(RObjectCast<RLuaClassNugget>(list.nuggets[2].get()), nullptr);
    // No MovieClassNugget is present, so the list takes no class.
    EXPECT_EQ(list.classOverride, nullptr);
    // A null element is refused, and the list is left as it was.
    EXPECT_FALSE(LoadNuggets(nullptr, list));
    ClearNuggets(list);
    EXPECT_TRUE(list.nuggets.empty());
}

// The list's classOverride comes from the first MovieClassNugget that names a class. Neither a
// second nugget in the same element nor a later load into the same list replaces it, and
// ClearNuggets leaves it set.
TEST(NuggetLoader, TheFirstClassOfTheListWinsAcrossMetaFiles)
{
    const std::string movie =
        "<MovieClassNugget><MovieClassName>Instance_Movie</MovieClassName></MovieClassNugget>";
    const std::string other =
        "<MovieClassNugget><MovieClassName>Instance_Base</MovieClassName></MovieClassNugget>";
    // The MaterialNugget ahead of them gives no class, so `movie`, the first class named, wins
    // over `other`.
    NuggetList list = loadList("<MaterialNugget/>" + movie + other);
    EXPECT_EQ(list.classOverride, Instance_Movie::StaticClass());
    // Moving the list back in as the starting value stands for a second meta file loaded onto the
    // same definition.
    list = loadList(other, std::move(list));
    EXPECT_EQ(list.classOverride, Instance_Movie::StaticClass())
        << "a later meta file adds, it does not replace";
    ClearNuggets(list);
    EXPECT_EQ(list.classOverride, Instance_Movie::StaticClass()) << "clearing keeps the class";

    // Here the first load names no class, so `other`, loaded second, is the first class the list
    // sees and is taken.
    NuggetList later = loadList("<MaterialNugget/>");
    later = loadList(other, std::move(later));
    EXPECT_EQ(later.classOverride, Instance_Base::StaticClass());
}

// Load succeeds with no class when the name is empty, and takes the class for an instance class.
// It fails for a nugget class, a plain object class or an unknown name, and then leaves
// GetClassOverride null.
TEST(MovieClassNugget, OnlyInstanceClassesAreTaken)
{
    struct Case
    {
        const char* name;
        bool loads;
        RClass* taken;
    };
    const Case cases[] = {
        {"", true, nullptr},
        {"Instance_Movie", true, Instance_Movie::StaticClass()},
        {"RMaterialNugget", false, nullptr},
        {"RObject", false, nullptr},
        {"NoSuchClass", false, nullptr},
    };
    for (const Case& c : cases)
    {
        RMovieClassNugget nugget;
        std::unique_ptr<XmlNode> element = Parse(std::string("<MovieClassNugget><MovieClassName>") + c.name +
                                                 "</MovieClassName></MovieClassNugget>");
        EXPECT_EQ(nugget.Load(*element), c.loads) << c.name;
        EXPECT_EQ(nugget.GetClassOverride(), c.taken) << c.name;
    }
    // A nugget that fails stays in its list, without a class.
    NuggetList list =
        loadList("<MovieClassNugget><MovieClassName>RObject</MovieClassName></MovieClassNugget>");
    EXPECT_EQ(list.nuggets.size(), 1u);
    EXPECT_EQ(list.classOverride, nullptr);
}

// The flag words are compared whole. Every word is matched regardless of case (additive, NOBLEND,
// maskedin, True). Glow and Inside give the same flags as an empty element, so an unrecognised
// word changes nothing, and Load still succeeds.
TEST(MaterialNugget, ReadsItsWordsIgnoringCase)
{
    struct Case
    {
        const char* children;
        uint32_t flags;
    };
    const Case cases[] = {
        {"", 0x80001},
        {"<Material>additive</Material>", 0x80002},
        {"<Material>additive</Material><Masking>MaskedOut</Masking>", 0xC0002},
        {"<Material>NOBLEND</Material><Masking>maskedin</Masking><MaskClear>True</MaskClear>", 0xB0000},
        {"<Material>MaskLayer</Material>", 0x80004},
        {"<Material>Debug</Material><MaskClear>yes</MaskClear>", 0x80005},
        {"<Material>Glow</Material><Masking>Inside</Masking>", 0x80001},
        {"<Material>NoTexture</Material>", 0x80003},
    };
    for (const Case& c : cases)
    {
        RMaterialNugget nugget;
        std::unique_ptr<XmlNode> element =
            Parse(std::string("<MaterialNugget>") + c.children + "</MaterialNugget>");
        EXPECT_TRUE(nugget.Load(*element));
        EXPECT_EQ(nugget.flags, c.flags) << c.children;
    }
}

// Type words ignore case: Alpha gives 0, NonAlpha 1 and None 2. Threshold is read as an integer in
// the base its prefix shows: 0x10 gives 16, 010 gives 8, and -1 stays -1. An empty element gives 0
// and 0.
TEST(HitTestTypeNugget, ReadsTypeAndThreshold)
{
    struct Case
    {
        const char* children;
        uint32_t type;
        int32_t threshold;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"<HitTest>nonalpha</HitTest><Threshold>0x10</Threshold>", 1, 16},
        {"<HitTest>NONE</HitTest><Threshold>-1</Threshold>", 2, -1},
        {"<HitTest>Alpha</HitTest><Threshold>010</Threshold>", 0, 8},
    };
    for (const Case& c : cases)
    {
        RHitTestTypeNugget nugget;
        std::unique_ptr<XmlNode> element =
            Parse(std::string("<HitTestTypeNugget>") + c.children + "</HitTestTypeNugget>");
        EXPECT_TRUE(nugget.Load(*element));
        EXPECT_EQ(nugget.hitTestType, c.type) << c.children;
        EXPECT_EQ(nugget.threshold, c.threshold) << c.children;
    }
}

// A flag counts as set only when written exactly "true". True and TRUE both leave autoPlay false,
// while Loop's "true" sets loop.
TEST(VideoAndEffectNuggets, OnlyTrueWrittenSoIsTrue)
{
    std::unique_ptr<XmlNode> video =
        Parse("<VideoNugget><FileName>v\\intro.ogv</FileName><AutoPlay>True</AutoPlay>"
              "<Loop>true</Loop><Delay>1.5</Delay></VideoNugget>");
    RVideoNugget videoNugget;
    EXPECT_TRUE(videoNugget.Load(*video));
    // The backslash is kept as written, and FileNameAlpha's absence leaves alphaFileName empty.
    EXPECT_EQ(videoNugget.fileName, L"v\\intro.ogv");
    EXPECT_TRUE(videoNugget.alphaFileName.empty());
    EXPECT_FALSE(videoNugget.autoPlay);
    EXPECT_TRUE(videoNugget.loop);
    EXPECT_FLOAT_EQ(videoNugget.delay, 1.5f);

    std::unique_ptr<XmlNode> effect =
        Parse("<EffectNugget><EffectName>sparks</EffectName><AutoPlay>TRUE</AutoPlay>"
              "<EffectX>-3.5</EffectX><EffectY>4</EffectY><SkipFrames>12</SkipFrames>"
              "</EffectNugget>");
    REffectNugget effectNugget;
    EXPECT_TRUE(effectNugget.Load(*effect));
    // With no InstanceName element, the instance name falls back to the EffectName text.
    EXPECT_EQ(effectNugget.instanceName, L"sparks") << "named after the effect";
    EXPECT_FALSE(effectNugget.autoPlay);
    EXPECT_FLOAT_EQ(effectNugget.x, -3.5f);
    EXPECT_FLOAT_EQ(effectNugget.y, 4.0f);
    EXPECT_EQ(effectNugget.skipFrames, 12);
    // Without RandomStart, the start delay stays zero.
    EXPECT_EQ(effectNugget.startDelay, 0.0f);
}

// Nuggets on instances made from definitions.
class NuggetsOnInstances : public SceneTest::DisplayFixture
{
protected:
    // Loads two zero-length movies, "menu" and "other", and one image, "pic", into the user
    // interface's definition map for the tests to give nuggets to.
    void SetUp() override
    {
        DisplayFixture::SetUp();
        ASSERT_TRUE(LoadFile(*ui->GetDefinitionMap(),
                             "<D><Definition type=\"movie\" name=\"menu\" length=\"0\" fps=\"30\"/>"
                             "<Definition type=\"movie\" name=\"other\" length=\"0\" fps=\"30\"/>"
                             "<Definition type=\"image\" name=\"pic\" src=\"p.png\"/></D>"));
    }
    void TearDown() override
    {
        // Clears the effect services, whose callbacks hold references to a test's local log and
        // pointer, so later tests never reach them.
        SetEffectNuggetServices({});
        DisplayFixture::TearDown();
    }

    // Gives the definition these nuggets (replacing what it had).
    Definition_Base* Nuggets(const wchar_t* name, const std::string& children)
    {
        Definition_Base* definition = ui->GetDefinitionMap()->FindDefinition(name);
        // Clearing first makes each call replace the definition's nuggets instead of adding to
        // them.
        definition->ClearNuggets();
        std::unique_ptr<XmlNode> element = Parse("<Nuggets>" + children + "</Nuggets>");
        definition->AddNuggets(*element, L"");
        return definition;
    }

    // A movie of the definition under the root.
    Instance_Movie* Make(const wchar_t* definition, const wchar_t* name)
    {
        // Made with no parent; `kept` owns the result. The cast is null when the definition does
        // not make a movie.
        Instance_Base* made =
            ui->GetDefinitionMap()->FindDefinition(definition)->CreateInstance(name, nullptr);
        kept.emplace_back(made);
        return RObjectCast<Instance_Movie>(made);
    }

    // Instances are destroyed through RObject::DeleteSelf, not through `delete`.
    struct Deleter
    {
        void operator()(Instance_Base* instance) const { RObject::DeleteSelf(instance); }
    };
    // Owns every instance the tests make, so each is deleted when the fixture is destroyed.
    std::vector<std::unique_ptr<Instance_Base, Deleter>> kept;
};

// SetupImage stands in under the Instance_Image name for this scope, so images made from "pic"
// record the hit-test and video settings applied to them.
TEST_F(NuggetsOnInstances, HitTestAndVideoActOnImagesOnly)
{
    ScopedClassName image("Instance_Image", SetupImage::StaticClass());
    Nuggets(L"pic",
            "<HitTestTypeNugget><HitTest>NonAlpha</HitTest><Threshold>-1</Threshold></HitTestTypeNugget>"
            "<VideoNugget><FileName>a.ogv</FileName><FileNameAlpha>b.ogv</FileNameAlpha>"
            "<AutoPlay>true</AutoPlay><Loop>true</Loop></VideoNugget>"
            "<VideoNugget><FileNameAlpha>mask.ogv</FileNameAlpha></VideoNugget>");
    Instance_Base* made = ui->GetDefinitionMap()->FindDefinition(L"pic")->CreateInstance(L"p", nullptr);
    kept.emplace_back(made);
    auto* picture = dynamic_cast<SetupImage*>(made);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->hitTestType, 1u);
    // The nugget's threshold of -1 arrives as its 32-bit unsigned pattern.
    EXPECT_EQ(picture->alphaThreshold, 0xFFFFFFFFu);
    // Each video nugget adds "file|alpha". The second has no FileName, so its entry starts with
    // the bar.
    EXPECT_EQ(picture->videoFiles, (std::vector<std::wstring>{L"a.ogv|b.ogv", L"|mask.ogv"}));
    ASSERT_NE(picture->video, nullptr);
    // A video source is attached, but no open is recorded; the assertion's message ties this to
    // the second video, which has no AutoPlay.
    EXPECT_TRUE(picture->video->opens.empty()) << "the second video is not started";

    Nuggets(L"pic", "<VideoNugget><FileName>a.ogv</FileName><AutoPlay>true</AutoPlay><Loop>true</Loop>"
                    "<Delay>3</Delay></VideoNugget>");
    made = ui->GetDefinitionMap()->FindDefinition(L"pic")->CreateInstance(L"q", nullptr);
    kept.emplace_back(made);
    picture = dynamic_cast<SetupImage*>(made);
    ASSERT_NE(picture->video, nullptr);
    ASSERT_EQ(picture->video->opens.size(), 1u);
    EXPECT_EQ(picture->video->opens[0].loop, 1);
    // Delay 3 does not move the start position: the one open starts at 0 and loops.
    EXPECT_EQ(picture->video->opens[0].start, 0) << "a video starts at its beginning";

    // With videos failing, the image gets no video. The flag is restored right after the instance
    // is made, before any assertion can stop the test.
    SetupImage::videosWork = false;
    made = ui->GetDefinitionMap()->FindDefinition(L"pic")->CreateInstance(L"r", nullptr);
    SetupImage::videosWork = true;
    kept.emplace_back(made);
    EXPECT_EQ(dynamic_cast<SetupImage*>(made)->video, nullptr);

    // On a movie they do nothing.
    Nuggets(L"menu", "<HitTestTypeNugget><HitTest>None</HitTest></HitTestTypeNugget>"
                     "<VideoNugget><FileName>a.ogv</FileName><AutoPlay>true</AutoPlay></VideoNugget>");
    EXPECT_NE(Make(L"menu", L"m"), nullptr);
}

// Three sound nuggets, two of them for bttn_click. Only the first match is played, event names
// match case exactly, and an event with no nugget plays nothing.
TEST_F(NuggetsOnInstances, EventSoundsComeFromTheDefinitionsOwnNuggets)
{
    SceneTest::RecordingSoundManager sounds;
    Nuggets(L"menu",
            "<SoundEffectNugget><EventName>bttn_over</EventName><SoundName>hover</SoundName>"
            "</SoundEffectNugget><SoundEffectNugget><EventName>bttn_click</EventName>"
            "<SoundName>click</SoundName></SoundEffectNugget><SoundEffectNugget><EventName>bttn_click"
            "</EventName><SoundName>second</SoundName></SoundEffectNugget>");
    Instance_Movie* button = Make(L"menu", L"button");
    ASSERT_NE(button, nullptr);
    button->PlayEventSound(L"bttn_click");
    button->PlayEventSound(L"BTTN_CLICK");
    button->PlayEventSound(L"screen_open");
    EXPECT_EQ(sounds.played, std::vector<std::wstring>{L"click"});

    std::wstring sound;
    // The lookup succeeds for "menu" with 0. It fails with 1, and for "other", which has no sound
    // nuggets.
    EXPECT_TRUE(ui->GetDefinitionMap()->FindEventSound(L"menu", 0, L"bttn_over", sound));
    EXPECT_EQ(sound, L"hover");
    EXPECT_FALSE(ui->GetDefinitionMap()->FindEventSound(L"menu", 1, L"bttn_over", sound));
    EXPECT_FALSE(ui->GetDefinitionMap()->FindEventSound(L"other", 0, L"bttn_over", sound));
}

// What the particle system was asked to do.
struct EffectLog
{
    // One line of text per service call, in call order.
    std::vector<std::wstring> calls;
    InstanceHandle spawned;
    int updates = 0;
    float lastStep = 0.0f;
    // Once `updates` reaches this count, update returns false. With 3, the first two calls return
    // true and the third returns false.
    int endAfter = -1; // updates until the effect ends; -1 never
};

// Builds services that log each call and, on spawn, make a real instance under `root`. The made
// instance is stored in `effect` and its handle returned, so the nugget has something to step.
EffectNuggetServices recordingServices(EffectLog& log, Instance_Base*& effect, Instance_Movie* root)
{
    EffectNuggetServices services;
    services.spawn = [&log, &effect, root](const std::wstring& name, Instance_Movie* parent,
                                           const std::wstring& instanceName, float x, float y)
    {
        // Coordinates are logged truncated to int. " no parent" is appended only when the nugget
        // passes no parent movie.
        log.calls.push_back(L"spawn " + name + L" " + instanceName + L" " + std::to_wstring(int(x)) + L" " +
                            std::to_wstring(int(y)) + (parent ? L"" : L" no parent"));
        Instance_Base* made = nullptr;
        // The counter is shared by every spawn in the run, so repeated spawns of one name still
        // get distinct instance names.
        static int serial = 0;
        log.spawned = Instance_Movie::CreateInstanceCore(root, L"", instanceName + std::to_wstring(++serial),
                                                         true, Instance_Base::StaticClass(), &made);
        effect = made;
        return log.spawned;
    };
    services.hold = [&log](Instance_Base*) { log.calls.push_back(L"hold"); };
    services.startAfterDelay = [&log](Instance_Base*, float delay)
    { log.calls.push_back(L"delay " + std::to_wstring(delay)); };
    services.update = [&log](Instance_Base*, float dt)
    {
        ++log.updates;
        log.lastStep = dt;
        return log.endAfter < 0 || log.updates < log.endAfter;
    };
    return services;
}

// Effect nuggets do nothing at creation; PostApplyNuggets spawns the effect under the movie.
// Without AutoPlay, the effect is held, then stepped SkipFrames times at 1/60 s: 30 steps of
// 0.016666668.
TEST_F(NuggetsOnInstances, EffectsAreSpawnedUnderMoviesOnceInPlace)
{
    EffectLog log;
    Instance_Base* effect = nullptr;
    SetEffectNuggetServices(recordingServices(log, effect, root));
    Definition_Base* menu = Nuggets(
        L"menu", "<EffectNugget><EffectName>sparks</EffectName><InstanceName>fx</InstanceName>"
                 "<EffectX>10</EffectX><EffectY>20</EffectY><SkipFrames>30</SkipFrames></EffectNugget>");
    Instance_Movie* movie = Make(L"menu", L"m");
    EXPECT_TRUE(log.calls.empty()) << "nothing before the movie is in place";
    PostApplyNuggets(menu->nuggets, movie);
    EXPECT_EQ(log.calls, (std::vector<std::wstring>{L"spawn sparks fx 10 20", L"hold"}));
    EXPECT_EQ(log.updates, 30) << "half a second of frames";
    EXPECT_FLOAT_EQ(log.lastStep, 0.016666668f);
    ASSERT_NE(effect, nullptr);

    // Auto-play with a delay; a huge frame skip is capped; an image gets nothing.
    ScopedClassName image("Instance_Image", SetupImage::StaticClass());
    // Reset the log for the next case; the services keep referring to the same `log` object.
    log = {};
    menu =
        Nuggets(L"menu", "<EffectNugget><EffectName>rain</EffectName><AutoPlay>true</AutoPlay>"
                         "<SkipFrames>2000000000</SkipFrames><RandomStart>2.0</RandomStart></EffectNugget>");
    // The random start is drawn once, when the nugget loads, within [0, RandomStart). It is stored
    // on the nugget, so every instance reads the same value.
    const float delay = RObjectCast<REffectNugget>(menu->nuggets.nuggets[0].get())->startDelay;
    EXPECT_GE(delay, 0.0f);
    EXPECT_LT(delay, 2.0f);
    PostApplyNuggets(menu->nuggets, Make(L"menu", L"n"));
    // A skip of 2000000000 frames is cut down to MaxSkipFrames updates.
    EXPECT_EQ(log.updates, REffectNugget::MaxSkipFrames);
    PostApplyNuggets(menu->nuggets, Make(L"menu", L"n2"));
    // With AutoPlay there is no hold. The default position 0,0 and the effect name as instance
    // name show in the spawn line, and a delay call follows only when the drawn delay is above
    // zero.
    std::vector<std::wstring> expected = {L"spawn rain rain 0 0"};
    if (delay > 0.0f)
        expected.push_back(L"delay " + std::to_wstring(delay));
    const std::vector<std::wstring> once = expected;
    expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(log.calls, expected) << "every instance waits the same";

    log = {};
    log.endAfter = 3;
    PostApplyNuggets(menu->nuggets, Make(L"menu", L"o"));
    // The third update returns false, and stepping stops there instead of running all the capped
    // frames.
    EXPECT_EQ(log.updates, 3) << "an effect that ended is not stepped further";

    log = {};
    Definition_Base* pic = Nuggets(L"pic", "<EffectNugget><EffectName>rain</EffectName></EffectNugget>");
    Instance_Base* picture = pic->CreateInstance(L"p", nullptr);
    kept.emplace_back(picture);
    PostApplyNuggets(pic->nuggets, picture);
    // On an image, the effect nugget spawns nothing.
    EXPECT_TRUE(log.calls.empty());

    // A spawn that fails ends it there.
    log = {};
    EffectNuggetServices failing = recordingServices(log, effect, root);
    // An empty handle from spawn ends the nugget's work: no hold, no delay call and no updates.
    failing.spawn = [&log](const std::wstring&, Instance_Movie*, const std::wstring&, float, float)
    {
        log.calls.push_back(L"spawn");
        return InstanceHandle{};
    };
    SetEffectNuggetServices(failing);
    PostApplyNuggets(menu->nuggets, Make(L"menu", L"q"));
    EXPECT_EQ(log.calls, std::vector<std::wstring>{L"spawn"});
    EXPECT_EQ(log.updates, 0);
}

// The script text is a list of table fields. Each instance gets its own table built from it, and
// OnLuaNuggetApply runs once per instance with the parameters as a table.
TEST_F(NuggetsOnInstances, LuaClassNuggetsGiveInstancesTablesOfTheirOwn)
{
    ASSERT_TRUE(Run("applied = {}"));
    Nuggets(L"menu", "<LuaClassNugget><LuaClassName>Instance_Movie</LuaClassName>"
                     "<LuaScriptText>speed = 5, OnLuaNuggetApply = function(self, p) "
                     "table.insert(applied, p.level) end</LuaScriptText>"
                     "<LuaClassParams>level = 3</LuaClassParams></LuaClassNugget>");
    Instance_Movie* first = Make(L"menu", L"first");
    Instance_Movie* second = Make(L"menu", L"second");
    SetGlobal("first", first);
    SetGlobal("second", second);
    // Writing first.speed must leave second untouched, and the two tables must be distinct; __type
    // carries the nugget's class name.
    ASSERT_TRUE(Run("first.speed = 7; kind = first.__type; same = rawequal(first, second)"));
    EXPECT_EQ(Global("kind"), "Instance_Movie");
    EXPECT_EQ(Global("same"), "false");
    // `applied` has one entry per instance, each the `level` from the parameters.
    ASSERT_TRUE(Run("speed = second.speed; count = #applied; level = applied[2]"));
    EXPECT_EQ(Global("speed"), "5") << "one compiled text, a table for each instance";
    EXPECT_EQ(Global("count"), "2");
    EXPECT_EQ(Global("level"), "3");

    // A class name alone; no parameters never calls the method.
    ASSERT_TRUE(Run("applied = {}"));
    // A class name with no script or parameters still gives the instance a table of that type, and
    // applied stays empty.
    Nuggets(L"other", "<LuaClassNugget><LuaClassName>Instance_Base</LuaClassName></LuaClassNugget>");
    Instance_Movie* plain = Make(L"other", L"plain");
    ASSERT_TRUE(plain->HasTable());
    SetGlobal("plain", plain);
    ASSERT_TRUE(Run("kind = plain.__type; count = #applied"));
    EXPECT_EQ(Global("kind"), "Instance_Base");
    EXPECT_EQ(Global("count"), "0");
}

TEST_F(NuggetsOnInstances, InvalidLuaGivesNoTableAndIsReportedOnce)
{
    CapturingLogger logger;
    // Both the script text and the parameters fail to compile.
    Nuggets(L"menu", "<LuaClassNugget><LuaScriptText>speed = = 5</LuaScriptText>"
                     "<LuaClassParams>level = </LuaClassParams></LuaClassNugget>");
    Instance_Movie* first = Make(L"menu", L"first");
    Instance_Movie* second = Make(L"menu", L"second");
    EXPECT_FALSE(first->HasTable());
    EXPECT_FALSE(second->HasTable());
    // Two instances give two "Lua:" reports, one per text, so a failed compile is kept and not
    // retried for the second instance.
    EXPECT_EQ(logger.Count(L"Lua:"), 2u) << "each text is compiled once, for all instances";

    // Text that compiles but fails runs, and fails, for each instance.
    Nuggets(L"other",
            "<LuaClassNugget><LuaScriptText>speed = error('no speed')</LuaScriptText></LuaClassNugget>");
    Make(L"other", L"a");
    Make(L"other", L"b");
    EXPECT_EQ(logger.Count(L"Lua:"), 4u);
    // An instance whose script errors is left without a table.
    EXPECT_FALSE(kept.back()->HasTable());
}

} // namespace
} // namespace DefinitionTest
