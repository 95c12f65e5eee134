// Video playlists: the playing order, repeats with their sounds, the end of the list, the image that
// shows the list, and the script class.
#include "engine/scene/display/image/MultipleVideo.h"
#include "engine/media/sound/ISoundManager.h"
#include "engine/scene/display/movie/Instance_Movie.h"
#include "engine/scene/script/LuaMgr.h"
#include "engine/scene/ui/UserInterface.h"

#include "tests/media/video/VideoWorld.h"

namespace VideoTest
{

// An image as the playlist sees it: it shows one source, owned or not, and keeps what is written.
class PlaylistImage : public Instance_Base, public IVideoImage
{
    // TARN_RCLASS here and TARN_IMPLEMENT_RCLASS below the class pair up to give PlaylistImage the
    // StaticClass() that MakeImage passes to CreateInstanceCore.
    TARN_RCLASS(PlaylistImage)
public:
    // Sets the type only after the base has initialized, so the instance counts as an image from
    // then on.
    void Initialize(const std::wstring& instanceName) override
    {
        Instance_Base::Initialize(instanceName);
        type = INSTANCE_IMAGE;
    }
    // Gives a fixed 16 by 16 buffer of zeros, whatever source is shown.
    std::vector<uint32_t> ReadVideoPixels(uint32_t& w, uint32_t& h) override
    {
        w = 16;
        h = 16;
        return std::vector<uint32_t>(16 * 16, 0);
    }
    // Keeps only the first pixel and ignores the size. Every test video is one flat frame, so one
    // pixel stands for the whole picture, and Run reads any nonzero lastLuma as a new frame.
    void UploadVideoPixels(const uint32_t* pixels, uint32_t, uint32_t) override
    {
        lastLuma = G(pixels[0]) + 16;
    }
    // Move-assigning the unique_ptr destroys whatever source the image held before.
    void SetVideoSource(std::unique_ptr<IImageSource> source) override { shown = std::move(source); }
    IImageSource* GetVideoSource() const override { return shown.get(); }
    // What drawing does: the source's update.
    void Frame()
    {
        // An image with no source draws nothing, so Run sees no new frame.
        if (shown)
            shown->Update();
    }

    std::unique_ptr<IImageSource> shown;
    // Zero means nothing was uploaded; Run clears it before each Frame and puts the old value back
    // when nothing came.
    int lastLuma = 0;
};

TARN_IMPLEMENT_RCLASS(PlaylistImage, Instance_Base, RObjectFactory<PlaylistImage>)

namespace
{

// A sound manager that keeps the name of each PlaySound call, in call order. Every other call does
// nothing, so the tests can compare `played` with the sounds they expect.
class PlayedSounds final : public ISoundManager
{
public:
    bool Init(int32_t) override { return true; }
    bool LoadAudioXml() override { return true; }
    void SetEnabled(bool) override {}
    WeakPtr<ISound> PlaySoundWithParams(const std::wstring&, bool, bool) override { return {}; }
    WeakPtr<ISound> PlaySound(const std::wstring& name, bool) override
    {
        played.push_back(name);
        return {};
    }
    WeakPtr<ISound> FindPlayingSound(const std::wstring&) override { return {}; }
    void GetPlayingSoundsOfClass(const std::wstring&, std::vector<WeakPtr<ISound>>&) override {}
    void PauseAll(bool) override {}
    void PauseClass(const std::wstring&, bool) override {}
    void MuteAll(bool) override {}
    void StopAll() override {}
    void StopClass(const std::wstring&) override {}
    void SetClassVolume(const std::wstring&, float) override {}
    std::wstring GetSoundClass(const std::wstring&) override { return {}; }
    float GetDefaultVolume(const std::wstring&) override { return 1; }
    int32_t GetPriority(const std::wstring&) override { return 0; }
    void Update() override {}
    void ExecuteCommand(const std::vector<std::wstring>&, const InstanceHandle&) override {}

    std::vector<std::wstring> played;
};

using Sounds = std::vector<std::wstring>;

class MultipleVideoTest : public VideoWorld
{
protected:
    void SetUp() override
    {
        // Lua and the user interface come first, because MakeImage below creates the image under
        // the interface's root.
        ASSERT_TRUE(lua.Init());
        ui = std::make_unique<UserInterface>(nullptr, nullptr);
        ASSERT_TRUE(ui->Init());
        // One-frame videos at 2 frames a second: a play lasts 60 updates (frame, then the end).
        VideoSpec spec;
        // Each file gets its own brightness, a 50, b 100 and c 150, so the lumas that Run returns
        // show which entry played.
        for (auto [name, luma] :
             {std::pair{L"a.ogv", 50}, std::pair{L"b.ogv", 100}, std::pair{L"c.ogv", 150}})
            Write(name, TheoraFiles::Encode(spec, {TheoraFiles::FlatFrame(spec, uint8_t(luma))}));
        image = MakeImage(L"screen");
        ASSERT_NE(image, nullptr);
    }
    void TearDown() override
    {
        // The playlist goes before the interface: destroying the list touches the image it shows
        // (see the ownership test), and that image belongs to the interface.
        playlist.reset();
        ui.reset();
    }

    PlaylistImage* MakeImage(const std::wstring& name)
    {
        Instance_Base* made = nullptr;
        Instance_Movie::CreateInstanceCore(ui->GetRoot(), L"", name, true, PlaylistImage::StaticClass(),
                                           &made);
        // This is null when creation failed or made something other than a PlaylistImage, which is
        // why callers assert the result.
        return dynamic_cast<PlaylistImage*>(made);
    }

    MultipleVideo& Playlist()
    {
        // Replaces any earlier playlist, destroying it. The shared clock is what Run advances, so
        // playback follows Run's updates.
        playlist = std::make_unique<MultipleVideo>();
        playlist->SetClock(&clock);
        return *playlist;
    }

    // Draws the image for that many 60ths of a second; the lumas shown, one per new frame.
    std::vector<int> Run(int updates, PlaylistImage* on = nullptr)
    {
        PlaylistImage* target = on ? on : image;
        std::vector<int> shown;
        for (int i = 0; i < updates; ++i)
        {
            clock.Advance(kTicksPerUpdate);
            // Clearing lastLuma first tells an update that uploaded a frame apart from one that
            // did not. The old value is restored afterwards so the image keeps its last frame.
            // Example: at 60 updates a play, Run(4 * 60) gives one luma per play, four in all.
            const int before = target->lastLuma;
            target->lastLuma = 0;
            target->Frame();
            if (target->lastLuma != 0)
                shown.push_back(target->lastLuma);
            else
                target->lastLuma = before;
        }
        return shown;
    }

    LuaMgr lua;
    std::unique_ptr<UserInterface> ui;
    PlayedSounds sounds;
    PlaylistImage* image = nullptr;
    std::unique_ptr<MultipleVideo> playlist;
};

MATCHER_P(LumasNear, expected, "")
{
    // Lists of different lengths never match. Otherwise each luma may differ from the expected one
    // by at most 2.
    if (arg.size() != expected.size())
        return false;
    for (size_t i = 0; i < arg.size(); ++i)
        if (std::abs(arg[i] - expected[i]) > 2)
            return false;
    return true;
}

TEST_F(MultipleVideoTest, PlaysInOrderWithRepeatsAndTheirSounds)
{
    MultipleVideo& list = Playlist();
    list.AddVideoEntry(L"c.ogv", L"", L"c-sound", 3, 1, 0.0f);
    list.AddVideoEntry(L"a.ogv", L"", L"a-sound", 1, 2, 0.0f);
    list.AddVideoEntry(L"none.ogv", L"", L"never", 0, 0, 0.0f); // repeat 0: not added
    list.AddVideoEntry(L"b.ogv", L"", L"", 2, 1, 0.0f);
    // Entries come back sorted by their fourth argument (a 1, b 2, c 3), not in the order they
    // were added. The entry with repeat 0 is absent.
    EXPECT_EQ(list.GetVideoFiles(), (std::vector<std::wstring>{L"a.ogv", L"b.ogv", L"c.ogv"}));
    // The first entry, a, has a repeat count of 2, and that is the remaining count reported here.
    EXPECT_EQ(list.GetRemaining(), 2u);
    list.SetImage(image);
    EXPECT_EQ(MultipleVideo::ShownBy(image->GetVideoSource()), &list);
    ASSERT_TRUE(list.Open(false, 0.0f));
    EXPECT_EQ(list.GetWidth(), 16);

    // Four plays of 60 updates each: a twice (its repeat of 2), then b, then c.
    EXPECT_THAT(Run(4 * 60), LumasNear(std::vector<int>{50, 50, 100, 150}));
    // b has an empty sound name, so its play adds nothing to the list.
    EXPECT_EQ(sounds.played, (Sounds{L"a-sound", L"a-sound", L"c-sound"})) << "a sound with every play";
    // Idle after the last play.
    EXPECT_FALSE(list.IsActive());
    EXPECT_EQ(list.GetWidth(), -1);
    EXPECT_EQ(list.GetCurrent(), -1);
    // Once finished, the list refuses both updates and a new Open.
    EXPECT_FALSE(list.Update());
    EXPECT_FALSE(list.Open(false, 0.0f));
    EXPECT_TRUE(Run(120).empty());
    // A stray end notice of a finished list does not wind its count below 0 and start an entry.
    static_cast<ITheoraEventListener&>(list).OnTheoraEvent(L"a.ogv");
    EXPECT_EQ(list.GetCurrent(), -1);
    EXPECT_EQ(list.GetRemaining(), 0u);
    EXPECT_TRUE(Run(120).empty());
}

TEST_F(MultipleVideoTest, ALoopingListStartsAgainAtItsFirstEntry)
{
    MultipleVideo& list = Playlist();
    list.AddVideoEntry(L"a.ogv", L"", L"", 1, 1, 0.0f);
    list.AddVideoEntry(L"b.ogv", L"", L"", 2, 2, 0.0f);
    list.SetImage(image);
    // The true first argument makes the list loop. After b's two plays it goes back to a, so seven
    // plays give a, b, b, a, b, b, a.
    ASSERT_TRUE(list.Open(true, 0.0f));
    EXPECT_THAT(Run(7 * 60), LumasNear(std::vector<int>{50, 100, 100, 50, 100, 100, 50}));
    EXPECT_TRUE(list.IsActive());
}

TEST_F(MultipleVideoTest, EntriesOfOneOrderKeepTheirTurnAndAddingRewinds)
{
    MultipleVideo& list = Playlist();
    list.AddVideoEntry(L"b.ogv", L"", L"", 5, 1, 0.0f);
    list.AddVideoEntry(L"c.ogv", L"", L"", 5, 1, 0.0f);
    list.AddVideoEntry(L"a.ogv", L"", L"", 5, 1, 0.0f);
    EXPECT_EQ(list.GetVideoFiles(), (std::vector<std::wstring>{L"b.ogv", L"c.ogv", L"a.ogv"}));
    list.SetImage(image);
    ASSERT_TRUE(list.Open(false, 0.0f));
    // 90 updates are one full play of b (60) plus 30 updates into c, whose single frame has
    // already been shown.
    EXPECT_THAT(Run(90), LumasNear(std::vector<int>{100, 150})); // b, and c has begun
    EXPECT_EQ(list.GetCurrent(), 1);
    // The new entry sorts ahead at order 1. The list goes back to entry 0, with the new entry's
    // repeat count of 3 remaining.
    list.AddVideoEntry(L"a.ogv", L"", L"", 1, 3, 0.0f);
    EXPECT_EQ(list.GetCurrent(), 0);
    EXPECT_EQ(list.GetRemaining(), 3u);
}

TEST_F(MultipleVideoTest, AVideoThatCannotOpenKeepsTheListOnIt)
{
    MultipleVideo& list = Playlist();
    list.AddVideoEntry(L"missing.ogv", L"", L"", 1, 1, 0.0f);
    list.AddVideoEntry(L"a.ogv", L"", L"", 2, 1, 0.0f);
    list.SetImage(image);
    // Open succeeds even though the first file is missing. The list then stays on that entry: 300
    // updates show nothing, and a is never reached.
    EXPECT_TRUE(list.Open(false, 0.0f));
    EXPECT_TRUE(Run(300).empty());
    EXPECT_EQ(list.GetCurrent(), 0);
}

TEST_F(MultipleVideoTest, TheImageShowsTheListWithoutOwningIt)
{
    PlaylistImage* second = MakeImage(L"second");
    ASSERT_NE(second, nullptr);
    {
        MultipleVideo& list = Playlist();
        list.AddVideoEntry(L"a.ogv", L"", L"", 1, 1, 0.0f);
        list.SetImage(image);
        list.SetImage(image); // again: still shown once, nothing deleted
        EXPECT_EQ(MultipleVideo::ShownBy(image->GetVideoSource()), &list);
        list.SetImage(second);
        EXPECT_EQ(image->GetVideoSource(), nullptr) << "the previous image lets go";
        EXPECT_EQ(MultipleVideo::ShownBy(second->GetVideoSource()), &list);
        ASSERT_TRUE(list.Open(false, 0.0f));
        EXPECT_THAT(Run(40, second), LumasNear(std::vector<int>{50}));
        // This destroys the list. The reference `list` is not used after this point in this block.
        playlist.reset();
        EXPECT_EQ(second->GetVideoSource(), nullptr) << "a playlist that goes leaves no image showing it";
    }
    // An image that goes first leaves the list idle.
    MultipleVideo& list = Playlist();
    list.AddVideoEntry(L"a.ogv", L"", L"", 1, 1, 0.0f);
    list.SetImage(second);
    ASSERT_TRUE(list.Open(false, 0.0f));
    // Delete(false) followed by the root's DeletePending removes the image before the list is
    // checked.
    second->Delete(false);
    ui->GetRoot()->DeletePending();
    EXPECT_FALSE(list.IsActive());
    EXPECT_FALSE(list.Update());
    EXPECT_EQ(list.GetWidth(), -1);
}

TEST_F(MultipleVideoTest, ScriptsBuildAndStartAPlaylist)
{
    // Puts the image into Lua as the global `screen`, for the script's SetImage.
    image->CreateLuaTable();
    image->PushTable();
    lua_setglobal(lua.GetState(), "screen");
    ASSERT_TRUE(lua.DoString(LR"(
        list = Make("MultipleVideo")()
        list:AddVideoEntry("b.ogv", "", "b-sound", 2, 1, 0)
        list:AddVideoEntry("a.ogv", "", "a-sound", 1, 1, 0)
        list:AddVideoEntry("c.ogv", "", "c-sound", 3)      -- too few arguments: nothing
        list:AddVideoEntry("c.ogv", "", "c-sound", 3, 0, 0) -- repeat 0: nothing
        early = list:Play(false, 0)                         -- no image yet
        list:SetImage({})                                   -- not an image
        list:SetImage(screen)
        missing = select("#", list:Play(false))
        started = list:Play(false, 0)
    )"));
    auto global = [&](const char* name)
    {
        lua_getglobal(lua.GetState(), name);
        // Booleans are written as "true" or "false". Numbers come back through lua_tostring's
        // conversion, and anything it cannot convert becomes "nil".
        std::string text = lua_isboolean(lua.GetState(), -1)
                               ? (lua_toboolean(lua.GetState(), -1) ? "true" : "false")
                               : (lua_tostring(lua.GetState(), -1) ?: "nil");
        lua_pop(lua.GetState(), 1);
        return text;
    };
    EXPECT_EQ(global("early"), "false");
    EXPECT_EQ(global("missing"), "0") << "no result without both arguments";
    EXPECT_EQ(global("started"), "true");
    MultipleVideo* list = MultipleVideo::ShownBy(image->GetVideoSource());
    ASSERT_NE(list, nullptr);
    // Only a and b were added, sorted by order. The call with too few arguments and the one with
    // repeat 0 added nothing.
    EXPECT_EQ(list->GetVideoFiles(), (std::vector<std::wstring>{L"a.ogv", L"b.ogv"}));
    // The Play made before the image was set returned false and played no sound. Only a-sound is
    // heard, because only the successful Play started the first entry.
    EXPECT_EQ(sounds.played, (Sounds{L"a-sound"})) << "the first entry started";
    EXPECT_TRUE(list->IsActive());
    // The script's playlist is the script's: the test lets it go before the user interface.
    delete list;
    EXPECT_EQ(image->GetVideoSource(), nullptr);
}

} // namespace
} // namespace VideoTest
