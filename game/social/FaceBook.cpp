// The game's social-network object; see FaceBook.h.
#include "game/social/FaceBook.h"

#include "engine/core/diagnostics/Logger.h"
#include "engine/core/text/StringFormat.h"
#include "engine/core/text/TextConversion.h"

using namespace TarnEngine;

namespace
{

FaceBookMaker& maker()
{
    // The maker is created on first use, so SetFaceBookMaker and MakeFaceBook work whatever the
    // order of static initialisation.
    static FaceBookMaker installed;
    return installed;
}

void logSocial(const std::wstring& text)
{
    // Nothing is logged while no logger is installed.
    if (ILogger* logger = ILogger::Get())
        logger->Log(LogGame, __FILE__, __LINE__, L"%s", text);
}

} // namespace

FaceBook::FaceBook(std::unique_ptr<FaceBookContext> givenContext, std::unique_ptr<ModalWindowContext> display)
    : context(std::move(givenContext)), modal(std::move(display))
{
    // Without a given context, the default one reaches the real file, library, random source and
    // profile.
    if (!context)
        context = std::make_unique<FaceBookContext>();
}

FaceBook::~FaceBook()
{
    module.Release();
}

int32_t FaceBook::StatusOfState(int32_t state)
{
    // Connection states collapse into the few statuses the game shows; any state not listed, such
    // as eNotAllowed, reads as idle.
    switch (state)
    {
    case linkwell::eAllowed:
        return StatusReady;
    case linkwell::eConnecting:
    case linkwell::eConnected:
    case linkwell::eCheckingPerm:
    case linkwell::eSettingSalt:
        return StatusWorking;
    case linkwell::ePosting:
        return StatusPosting;
    case linkwell::eConnectFailed:
    case linkwell::eConnectRejected:
        return StatusFailed;
    default:
        return StatusIdle;
    }
}

std::wstring FaceBook::MakeSalt()
{
    return SocialText::MakeSalt([this](uint8_t* out, size_t count)
                                { return context->RandomBytes(out, count); });
}

std::u16string FaceBook::GetSuffix() const
{
    // A suffix that was never assigned has no text and gives an empty string.
    return suffix.Text() ? std::u16string(suffix.Text()) : std::u16string();
}

// ---- Start-up.

bool FaceBook::Init(int32_t gameNumber)
{
    std::wstring line;
    // On any early failure the game number is not kept and the object holds no connection.
    if (!readDistributionLine(line))
        return false;
    game = gameNumber;
    const SocialText::Distribution distribution = SocialText::ReadDistribution(line);
    // Once the distribution line has been read, the player is reset: an Init that then fails at
    // the library still leaves user id 0 and a fresh salt.
    forgetPlayer();
    if (!loadLibrary())
        return false;
    // The library stays loaded until the destructor, even without its export.
    const MakeKilnFactoryFn make = module.FactoryMaker();
    if (!make)
    {
        logSocial(L"liblinkwell.so has no MakeKilnFactory: the game runs without the social network");
        return false;
    }
    connect(make, distribution);
    logSocial(L"social network: on");
    return true;
}

bool FaceBook::readDistributionLine(std::wstring& line)
{
    std::string bytes;
    if (!context->ReadDistributionFile(bytes, SocialText::MaxDistributionLine))
    {
        logSocial(L"no \"lwcache.bin\": the game runs without the social network");
        return false;
    }
    line = SocialText::FirstDistributionLine(bytes);
    if (line.empty())
    {
        logSocial(L"\"lwcache.bin\" has an empty first line: the game runs without the social network");
        return false;
    }
    return true;
}

void FaceBook::forgetPlayer()
{
    loginTried = false;
    lastState = linkwell::eNotConected;
    player.userId = 0;
    player.salt = MakeSalt();
}

bool FaceBook::loadLibrary()
{
    if (module.Load([this] { return context->LoadLibrary(); }))
        return true;
    logSocial(L"liblinkwell.so did not load: the game runs without the social network");
    return false;
}

linkwell::ConnectionParams FaceBook::connectionParams()
{
    linkwell::ConnectionParams params;
    // The library's logging is switched off for both the file and the debugger.
    params.version.Assign(linkwell::kInterfaceVersion);
    // Requests always go to the relay; the distribution's own address only travels in the suffix.
    params.serverUrl.Assign(context->RelayAddress().c_str());
    params.logToFile = 0;
    params.logToDebugger = 0;
    return params;
}

void FaceBook::connect(MakeKilnFactoryFn make, const SocialText::Distribution& distribution)
{
    // Without a factory, client or connection the object stays, doing nothing.
    const linkwell::ConnectionParams params = connectionParams();
    if (!module.MakeFactory(make))
    {
        logSocial(L"the social-network library made no factory");
        return;
    }
    linkwell::IHttpClient* client = module.MakeClient();
    if (!client)
    {
        logSocial(L"the social-network library made no HTTP client");
        return;
    }
    // The suffix needs the client for escaping, so it is set before the connection is made; it
    // stays even when Connect fails.
    setSuffix(*client, distribution);
    if (!module.Connect(client, params))
        logSocial(L"the social-network library made no connection");
}

void FaceBook::setSuffix(linkwell::IHttpClient& client, const SocialText::Distribution& distribution)
{
    // An address takes precedence over a SKU, and with neither the suffix keeps its last value.
    // Example: SKU 12 gives ",sku:12".
    if (!distribution.url.empty())
    {
        const std::u16string wide = WStringToUtf16(distribution.url);
        linkwell::FBWString in(wide.c_str());
        linkwell::FBString escaped;
        // The library escapes the address before it goes into the suffix that every post carries.
        client.EscapeWide(&escaped, &in);
        const std::u16string widened =
            WStringToUtf16(L",url:" + AnsiToWString(escaped.Text() ? escaped.Text() : ""));
        suffix.Assign(widened.c_str());
    }
    else if (distribution.sku != 0)
        suffix.Assign(WStringToUtf16(StringPrintf(L",sku:%d", distribution.sku)).c_str());
}

// ---- The game's calls.

std::string FaceBook::narrowSalt() const
{
    return WStringToAnsi(player.salt);
}

void FaceBook::LoadProfile()
{
    // A change of profile drops any live connection and the previous player's state before the new
    // profile's data is read.
    if (linkwell::IConnection* connection = module.Connection())
        connection->Disconnect();
    firstOffer = false;
    stopped = false;
    player.userId = 0;
    player.salt = MakeSalt();
    player.enabled = false;
    // The first offer is due only when a profile exists but holds no usable data; without a
    // profile none is made.
    if (context->CurrentProfile() && !LoadData())
        firstOffer = true;
}

void FaceBook::Update()
{
    // The message box is modal over everything; the flow waits for it.
    if (context->MessageBoxOnTop())
        return;
    Poll();
}

void FaceBook::Disable()
{
    player.enabled = false;
    if (linkwell::IConnection* connection = module.Connection())
        connection->Disconnect();
    SaveData();
}

void FaceBook::Restart()
{
    // Clearing stopped lets Poll resume; with no connection, only the flags are reset.
    loginTried = false;
    firstOffer = false;
    stopped = false;
    linkwell::IConnection* connection = module.Connection();
    if (!connection)
        return;
    connection->Disconnect();
    // The connection starts again with the game number that Init kept.
    connection->Initialize(game);
}

int32_t FaceBook::GetStatus()
{
    // A stopped flow reads as stopped whatever state the connection is in.
    if (stopped)
        return StatusStopped;
    linkwell::IConnection* connection = module.Connection();
    if (!connection)
        return StatusIdle;
    return StatusOfState(connection->GetState(&statusText));
}

bool FaceBook::Post(int32_t templateId, const std::wstring& text)
{
    linkwell::IConnection* connection = module.Connection();
    if (!connection || !player.enabled)
        return false;
    std::u16string units = WStringToUtf16(text);
    // The distribution suffix is appended to every post after the UTF-16 conversion.
    units += GetSuffix();
    const linkwell::FBWString message(units.c_str());
    // The connection refuses unless it is ready, and a post too long for its block.
    return connection->PostMessage(templateId, message);
}

void FaceBook::HandleMsgBox(int32_t, int32_t)
{
    // The box's id and result are ignored; the address is whatever SetPendingLoginUrl last stored.
    Login(pendingLoginUrl);
}

// ---- The flow.

void FaceBook::stopFlow()
{
    stopped = true;
    player.enabled = false;
}

void FaceBook::Poll()
{
    linkwell::IConnection* connection = module.Connection();
    if (!connection || stopped)
        return;
    // One reaction per change of state.
    const int32_t state = connection->GetState(&statusText);
    // Polls without a change return here, so each state is reacted to once until it changes.
    if (state == lastState)
        return;
    react(state, statusText.Text() ? statusText.Text() : "");
    lastState = state;
}

void FaceBook::react(int32_t state, const std::string& status)
{
    switch (state)
    {
    case linkwell::eConnectFailed:
    case linkwell::eConnectRejected:
        // Only a page of the relay is opened; a failure text leaves the dialog's "error" page.
        if (SocialText::IsPageAddress(status))
            ShowPage(status);
        break;
    case linkwell::eConnected:
        // The player is saved before the permission check, which sends the kept user id and salt.
        SaveData();
        module.Connection()->CheckPermissions(player.userId, narrowSalt().c_str());
        break;
    case linkwell::eAllowed:
        // The line is logged only on the change from disabled to enabled.
        if (!player.enabled)
            logSocial(L"social network: posting allowed");
        player.enabled = true;
        // A later refusal may open the log-in window again.
        loginTried = false;
        SaveData();
        break;
    case linkwell::eNotAllowed:
        onRefused(status);
        break;
    default:
        break;
    }
}

void FaceBook::onRefused(const std::string& status)
{
    // Refused again after a log-in: the flow stops until the next restart.
    if (loginTried)
        stopFlow();
    else if (SocialText::IsPageAddress(status))
    {
        Login(status);
        loginTried = true;
    }
    else
    {
        // No page to log in on: as a log-in that gave no user id.
        logSocial(L"the relay refused without a log-in page: the social network stops");
        stopFlow();
    }
}

std::string FaceBook::showWindow(const std::string& address)
{
    // No window opens without a factory, or for an address that is not a relay page.
    if (!module.HasFactory() || !SocialText::IsPageAddress(address))
        return {};
    const ModalWindow::Shown shown =
        modal.Run([&](void* owner) { return module.OpenWindow(LoginCaption, address, owner); });
    // These flags are only logged; the last address is returned either way.
    if (shown.programClosing)
        logSocial(L"social network: the program is closing; no window opens");
    if (shown.endedByCloseRequest)
        logSocial(L"social network: the program was asked to close; the window ended");
    return shown.lastAddress;
}

bool FaceBook::Login(const std::string& address)
{
    linkwell::IConnection* connection = module.Connection();
    if (!connection)
        return false;
    logSocial(L"social network: log-in window");
    // Full screen again only once the user id has gone to the relay.
    const ModalWindow::DisplayHold hold = modal.LeaveFullscreen();
    // The relay's last page names the user id; its address may come in upper case.
    const linkwell::FBString last(SocialText::LowerAscii(showWindow(address)).c_str());
    // found starts at the current id and is used only when ExtractUserId succeeds.
    int64_t found = player.userId;
    if (!connection->ExtractUserId(last, &found))
    {
        logSocial(L"the log-in window closed without a user id: the social network stops");
        stopFlow();
        return false;
    }
    // The player is bound to the salt at the relay.
    player.userId = found;
    // The id is saved before SetSalt, so the profile holds the new id whatever the relay call
    // does.
    SaveData();
    connection->SetSalt(player.userId, narrowSalt().c_str());
    return true;
}

void FaceBook::ShowPage(const std::string& address)
{
    logSocial(L"social network: page window");
    // The hold keeps the display out of full screen until ShowPage returns.
    const ModalWindow::DisplayHold hold = modal.LeaveFullscreen();
    showWindow(address);
}

// ---- The player's data.

void FaceBook::SaveData()
{
    // Without a profile, nothing is saved.
    if (XmlNode* profile = context->CurrentProfile())
        player.Save(*profile);
}

bool FaceBook::LoadData()
{
    const XmlNode* profile = context->CurrentProfile();
    // False without a profile, or when FaceBookData::Load rejects the stored data.
    return profile && player.Load(*profile);
}

// ---- The maker.

void SetFaceBookMaker(FaceBookMaker made)
{
    maker() = std::move(made);
}

std::unique_ptr<IFaceBook> MakeFaceBook()
{
    // A std::function tests true only when it holds a callable; otherwise the real object is built
    // with its default context and display.
    if (maker())
        return maker()();
    return std::make_unique<FaceBook>();
}
