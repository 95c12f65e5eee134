// The game's side of the social-network feature: it starts liblinkwell.so's connection to the relay
// server, follows the connection once a frame to drive the log-in and permission flow, keeps the
// player's user id, salt and switch in the current profile ("FACEBOOK_DATA") and posts for the
// scripts and the dialog. The library never calls back: the game polls. Without "lwcache.bin" (the
// distribution's SKU or address), the library or its export, Init fails and the game drops the
// object.
//
// The object keeps the flow; its parts have files of their own: the library, its factory and the
// connection (LinkwellModule), the texts it reads and makes (SocialText), the display around the
// modal log-in window (ModalWindow), the player's data (FaceBookData). What lies outside comes
// through FaceBookContext and ModalWindowContext, so that tests can stand in for it.
#pragma once

#include "game/core/IFaceBook.h"
#include "game/core/UIMessageBoxListener.h"
#include "game/social/FaceBookContext.h"
#include "game/social/FaceBookData.h"
#include "game/social/LinkwellModule.h"
#include "game/social/ModalWindow.h"
#include "game/social/SocialText.h"
#include "linkwell/Linkwell.h"

#include <functional>
#include <memory>
#include <string>

class FaceBook final : public IFaceBook, public UIMessageBoxListener
{
public:
    static constexpr const char16_t* LoginCaption = u"Halcyra Facebook Connect";

    explicit FaceBook(std::unique_ptr<FaceBookContext> context = nullptr,
                      std::unique_ptr<ModalWindowContext> display = nullptr);
    ~FaceBook() override;
    FaceBook(const FaceBook&) = delete;
    FaceBook& operator=(const FaceBook&) = delete;

    // IFaceBook
    bool Init(int32_t game) override;
    void LoadProfile() override;
    void Update() override;
    bool IsEnabled() const override { return player.enabled; }
    void Disable() override;
    void Restart() override;
    int32_t GetStatus() override;
    bool Post(int32_t templateId, const std::wstring& text) override;
    bool IsFirstOffer() const override { return firstOffer; }
    void ClearFirstOffer() override { firstOffer = false; }

    // UIMessageBoxListener: the log-in on the address kept for it.
    void HandleMsgBox(int32_t id, int32_t result) override;

    // One poll of the connection; Update runs it unless a message box is on top.
    void Poll();
    // The log-in window on the address; true when it ended on a user id.
    bool Login(const std::string& address);
    // A page of the relay in the same window; its last address is not used.
    void ShowPage(const std::string& address);
    // The user id, salt and switch into the current profile's "FACEBOOK_DATA".
    void SaveData();
    // From the current profile's "FACEBOOK_DATA" (FaceBookData::Load); false without a profile.
    bool LoadData();

    // A fresh salt from the context's random source (SocialText::MakeSalt).
    std::wstring MakeSalt();

    // The status for a connection state (the stopped flag aside).
    static int32_t StatusOfState(int32_t state);

    // State, for the tests.
    int64_t GetUserId() const { return player.userId; }
    const std::wstring& GetSalt() const { return player.salt; }
    void SetPendingLoginUrl(const std::string& address) { pendingLoginUrl = address; }
    std::u16string GetSuffix() const;
    bool IsStopped() const { return stopped; }
    bool HasConnection() const { return module.Connection() != nullptr; }
    bool HasLibrary() const { return module.HasLibrary(); }

private:
    // Init's steps.
    bool readDistributionLine(std::wstring& line);
    void forgetPlayer();
    bool loadLibrary();
    linkwell::ConnectionParams connectionParams();
    void connect(MakeKilnFactoryFn make, const SocialText::Distribution& distribution);
    void setSuffix(linkwell::IHttpClient& client, const SocialText::Distribution& distribution);

    // Poll's reactions to a new state.
    void react(int32_t state, const std::string& status);
    void onRefused(const std::string& status);

    // The modal window on the address; its last address (empty without a window).
    std::string showWindow(const std::string& address);
    std::string narrowSalt() const;
    void stopFlow();

    std::unique_ptr<FaceBookContext> context;
    ModalWindow modal;
    LinkwellModule module;
    int32_t game = 0;
    int32_t lastState = linkwell::eNotConected;
    FaceBookData player;
    bool firstOffer = false;
    bool stopped = false;
    bool loginTried = false;
    std::string pendingLoginUrl;
    linkwell::FBWString suffix;
    // Kept between polls, so that reading the status allocates nothing while it does not grow.
    linkwell::FBString statusText;
};

// Makes the game's social-network object at start-up: the real one unless a test installed a
// maker of its own (an empty maker restores the real one).
using FaceBookMaker = std::function<std::unique_ptr<IFaceBook>()>;
void SetFaceBookMaker(FaceBookMaker maker);
std::unique_ptr<IFaceBook> MakeFaceBook();
