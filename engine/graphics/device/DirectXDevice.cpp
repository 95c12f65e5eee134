// Adapter choice, creation, frames, present and recovery of the graphics device.
#include "engine/graphics/device/DirectXDevice.h"

#include "engine/core/base/ResourceManager.h"
#include "engine/core/diagnostics/Logger.h"
#include "engine/graphics/device/DynamicBuffers.h"
#include "engine/graphics/device/RenderStats.h"
#include "engine/graphics/device/RenderTarget.h"
#include "engine/graphics/textures/ResourceTextureD3D.h"

#include "platform/raster/RasterDevice.h"
#include "platform/raster/RasterSystem.h"
#include "platform/system/Clock.h"
#include "platform/window/MessageBox.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace TarnEngine
{

const wchar_t* const DeviceCaptionCriticalError = L"Critical Error";
const wchar_t* const DeviceMessageNoAdapter =
    L"We are unable to find a way to display the game adequately.\n\nThis may be due to other running "
    L"graphically intensive applications, or a computer that is below our minimum system requirements.";
const wchar_t* const DeviceMessageOutOfVideoMemory =
    L"Not enough available video memory. Please close any other graphically intensive applications that "
    L"are running to free up memory, and then try running this game again.";

using Raster::Result;

// A line on the rendering channel when there is a logger.
#define DEVICE_LOG(...)                                                                                      \
    do                                                                                                       \
    {                                                                                                        \
        if (ILogger* logger = ILogger::Get())                                                                \
            logger->Log(LogRendering, __FILE__, __LINE__, __VA_ARGS__);                                      \
    } while (0)

namespace
{

// An adapter is taken only when its largest texture is at least this many texels on both sides.
// The logical size is the default that services.logicalScreenSize starts from and may overwrite.
constexpr uint32_t MinimumTextureSide = 1024;
constexpr uint32_t LogicalWidth = 1024;
constexpr uint32_t LogicalHeight = 768;
// A fatal error never ends the process with 0.
constexpr int FatalExitCode = 1;

// Sort key for ChooseAdapter, where lower ranks are tried first: Hal is 0, Software is 1, and
// every other type, Reference included, is 2.
uint32_t typeRank(Raster::DeviceType type)
{
    switch (type)
    {
    case Raster::DeviceType::Hal:
        return 0;
    case Raster::DeviceType::Software:
        return 1;
    default:
        return 2;
    }
}

// Two identifiers name the same adapter only when the device identifier bytes and then the whole
// structure compare equal byte for byte.
bool sameAdapter(const Raster::AdapterIdentifier& a, const Raster::AdapterIdentifier& b)
{
    return std::memcmp(a.deviceIdentifier, b.deviceIdentifier, sizeof a.deviceIdentifier) == 0 &&
           std::memcmp(&a, &b, sizeof a) == 0;
}

// Gives every service the caller left empty a default and keeps the ones it supplied. The default
// fatalExit shows the message box and then ends the process with FatalExitCode, and the default
// desktop lock check always answers false. markDeviceCreated and frameHook get no default, so each
// use of them checks them first.
void fillDefaults(DeviceServices& s)
{
    if (!s.createSystem)
        s.createSystem = [] { return std::make_shared<Raster::RasterSystem>(); };
    if (!s.showMessage)
        s.showMessage = [](const std::wstring& caption, const std::wstring& text)
        { Platform::ShowSystemMessageBox(nullptr, caption, text); };
    if (!s.fatalExit)
        s.fatalExit = [](const std::wstring& caption, const std::wstring& text)
        {
            Platform::ShowSystemMessageBox(nullptr, caption, text);
            std::exit(FatalExitCode);
        };
    if (!s.sleep)
        s.sleep = [](uint32_t ms) { Platform::SleepMilliseconds(ms); };
    if (!s.isDesktopLocked)
        s.isDesktopLocked = [] { return false; };
    if (!s.logicalScreenSize)
        s.logicalScreenSize = [](uint32_t& w, uint32_t& h)
        {
            w = LogicalWidth;
            h = LogicalHeight;
        };
}

} // namespace

// The state cache is bound to this device, and the services are filled at once, so later calls to
// the defaulted services never find an empty function.
DirectXDevice::DirectXDevice(DeviceServices deviceServices)
    : stateCache(this), services(std::move(deviceServices))
{
    fillDefaults(services);
}

// Order matters here. First every subscriber gives its storage up through NotifyLost. Then each
// one is taken out of the set before its OnDeviceDestroyed runs, so a subscriber that removes
// itself there finds nothing to remove. begin() is read again on every round because the set may
// change during the call. The device and then the system go last.
DirectXDevice::~DirectXDevice()
{
    // Resources still held elsewhere give their storage up and forget the device, so that they can
    // be used or deleted later without reaching it.
    NotifyLost();
    while (!subscribers.empty())
    {
        RenderEventSubscriber* subscriber = *subscribers.begin();
        subscribers.erase(subscribers.begin());
        subscriber->OnDeviceDestroyed();
    }
    Shutdown();
    system.reset();
    subscribers.clear();
    recreateFinishListeners.clear();
}

// Only the fixed present parameters are set here: one back buffer, copy swap, windowed as the
// opposite of fullScreen, an automatic 16-bit depth buffer, and one vertical blank per present.
// Back buffer size and format come from ApplyBackBufferRule inside CreateDevice. The state becomes
// running only when creation succeeds.
bool DirectXDevice::Init(IRenderWindow* renderWindow, bool fullScreen)
{
    window = renderWindow;
    system = services.createSystem();
    if (!system)
        return false;
    presentParams = Raster::PresentParams{};
    presentParams.backBufferCount = 1;
    presentParams.swapEffect = Raster::Value::SwapEffectCopy;
    presentParams.deviceWindow = window ? window->GetSdlWindow() : nullptr;
    presentParams.windowed = !fullScreen;
    presentParams.enableAutoDepthStencil = true;
    presentParams.autoDepthStencilFormat = Raster::Format::D16;
    presentParams.flags = 0;
    presentParams.fullScreenRefreshRate = 0;
    presentParams.presentationInterval = Raster::Value::PresentIntervalOne;
    if (!CreateDevice())
        return false;
    state = StateRunning;
    return true;
}

// With the state at StateNone, BeginFrame returns false at once until Init runs again.
void DirectXDevice::Shutdown()
{
    state = StateNone;
    Invalidate();
    inScene = false;
    device.reset();
}

// Candidates must be on the target monitor, must not be in excluded, and must report caps for Hal
// or, failing that, for Reference. A stable sort orders them by typeRank and then puts hardware
// transform and lighting first, keeping adapter order among equals. The first candidate with large
// enough textures goes into caps. For example, with adapter 0 on Hal without T&L and adapter 1 on
// Hal with T&L, adapter 1 is tried first.
bool DirectXDevice::ChooseAdapter(const std::vector<Raster::AdapterIdentifier>& excluded)
{
    if (!system)
        return false;
    // Without a window, the monitor is the one the system gives for a null window.
    const uintptr_t target = window ? window->GetMonitor() : system->MonitorOfWindow(nullptr);
    std::vector<Raster::DeviceCaps> candidates;
    const uint32_t count = system->GetAdapterCount();
    for (uint32_t adapter = 0; adapter < count; ++adapter)
    {
        Raster::AdapterIdentifier identifier;
        system->GetAdapterIdentifier(adapter, 0, identifier);
        const bool isExcluded = std::any_of(excluded.begin(), excluded.end(),
                                            [&](const auto& e) { return sameAdapter(e, identifier); });
        if (isExcluded || system->GetAdapterMonitor(adapter) != target)
            continue;
        Raster::DeviceCaps found;
        if (system->GetDeviceCaps(adapter, Raster::DeviceType::Hal, found) != Result::Ok &&
            system->GetDeviceCaps(adapter, Raster::DeviceType::Reference, found) != Result::Ok)
            continue;
        // CreateDevice reads the adapter number back from caps, so it is stored in the caps taken.
        found.adapterOrdinal = adapter;
        candidates.push_back(found);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Raster::DeviceCaps& a, const Raster::DeviceCaps& b)
                     {
                         if (typeRank(a.deviceType) != typeRank(b.deviceType))
                             return typeRank(a.deviceType) < typeRank(b.deviceType);
                         const bool tlA = a.devCaps & Raster::Value::DevCapsHwTransformAndLight;
                         const bool tlB = b.devCaps & Raster::Value::DevCapsHwTransformAndLight;
                         return tlA && !tlB;
                     });
    for (const auto& candidate : candidates)
    {
        if (candidate.maxTextureWidth >= MinimumTextureSide &&
            candidate.maxTextureHeight >= MinimumTextureSide)
        {
            caps = candidate;
            return true;
        }
    }
    return false;
}

// Each failed try adds the adapter's identifier to excluded, and ChooseAdapter skips it on the
// next pass. Without a system the bound is one pass, and ChooseAdapter fails in it. When every
// pass fails or no adapter is left, the no-adapter message is shown and the result is false.
bool DirectXDevice::CreateDevice()
{
    std::vector<Raster::AdapterIdentifier> excluded;
    // Every pass excludes one adapter, so the passes end; the bound guards against adapters whose
    // identity cannot be read.
    const uint32_t passes = (system ? system->GetAdapterCount() : 0) + 1;
    for (uint32_t pass = 0; pass < passes; ++pass)
    {
        if (!ChooseAdapter(excluded))
            break;
        const uint32_t adapter = caps.adapterOrdinal;
        auto exclude = [&]
        {
            Raster::AdapterIdentifier identifier;
            system->GetAdapterIdentifier(adapter, 0, identifier);
            excluded.push_back(identifier);
        };
        // Hardware vertex processing is asked for only on a Hal device with the T&L cap; any other
        // device gets software processing.
        const bool hardwareTL = (caps.devCaps & Raster::Value::DevCapsHwTransformAndLight) &&
                                caps.deviceType == Raster::DeviceType::Hal;
        const uint32_t processing = hardwareTL ? Raster::Value::CreateHardwareVertexProcessing
                                               : Raster::Value::CreateSoftwareVertexProcessing;
        Raster::DisplayMode mode;
        if (system->GetAdapterDisplayMode(adapter, mode) != Result::Ok)
        {
            exclude();
            continue;
        }
        // The desktop mode is recorded before the format checks, because BackBufferRule reads it
        // for windowed and widescreen layouts.
        desktopFormat = mode.format;
        desktopWidth = mode.width;
        desktopHeight = mode.height;
        // Full screen uses X8R8G8B8 when A8R8G8B8 textures work on it, otherwise R5G6B5 when
        // R5G6B5 textures do. An adapter with neither is excluded.
        if (system->CheckDeviceFormat(adapter, caps.deviceType, Raster::Format::X8R8G8B8, 0,
                                      Raster::ResourceType::Texture, Raster::Format::A8R8G8B8) == Result::Ok)
            fullScreenFormat = Raster::Format::X8R8G8B8;
        else if (system->CheckDeviceFormat(adapter, caps.deviceType, Raster::Format::R5G6B5, 0,
                                           Raster::ResourceType::Texture,
                                           Raster::Format::R5G6B5) == Result::Ok)
            fullScreenFormat = Raster::Format::R5G6B5;
        else
        {
            exclude();
            continue;
        }
        presentParams.presentationInterval = Raster::Value::PresentIntervalOne;
        // ApplyBackBufferRule then replaces this with the layout's size and format, and sizes the
        // window's client area to match, before the device is made.
        presentParams.backBufferFormat = presentParams.windowed ? desktopFormat : fullScreenFormat;
        ApplyBackBufferRule();
        SDL_Window* focus = window ? window->GetSdlWindow() : nullptr;
        if (system->CreateDevice(adapter, caps.deviceType, focus, processing, presentParams, device) !=
            Result::Ok)
        {
            device.reset();
            exclude();
            continue;
        }
        adapterMonitor = system->GetAdapterMonitor(adapter);
        DEVICE_LOG(L"Graphics device on adapter %u, back buffer %ux%u", adapter,
                   presentParams.backBufferWidth, presentParams.backBufferHeight);
        if (services.markDeviceCreated)
            services.markDeviceCreated();
        // No scene is open on a new device. Restore applies the state defaults, tells every
        // subscriber about the reset and clears the colour target, and it always returns true.
        inScene = false;
        return Restore();
    }
    DEVICE_LOG(L"No graphics adapter can show the window");
    services.showMessage(DeviceCaptionCriticalError, DeviceMessageNoAdapter);
    return false;
}

// Widescreen applies only in full screen, when the screen is at least the logical size and at
// least 1.5 times as wide as it is high. For example, with a 1920x1080 screen and a 1024x768
// logical size, the ratio is 1.78, so the back buffer is 1920x1080. viewScale is then 1080/768 =
// 1.40625, the picture shown is 1080*1024/768 = 1440 wide, and viewOffsetX is (1920-1440)/2 = 240.
// A 1280x1024 screen (ratio 1.25) keeps the logical size.
DirectXDevice::BackBufferLayout DirectXDevice::BackBufferRule(bool widescreen) const
{
    uint32_t width = LogicalWidth;
    uint32_t height = LogicalHeight;
    services.logicalScreenSize(width, height);
    BackBufferLayout layout;
    // In full screen the screen is the size the window really got: a window manager that refuses
    // the size (or none at all) leaves the window smaller than the desktop, and a picture laid out
    // for the desktop would be cut off and the pointer misplaced.
    uint32_t screenWidth = desktopWidth;
    uint32_t screenHeight = desktopHeight;
    uint32_t realWidth = 0, realHeight = 0;
    if (!presentParams.windowed && window && window->GetFullScreenSize(realWidth, realHeight))
    {
        screenWidth = realWidth;
        screenHeight = realHeight;
    }
    if (widescreen && !presentParams.windowed && height > 0 && screenHeight > 0 && screenWidth >= width &&
        screenHeight >= height && float(screenWidth) / float(screenHeight) >= 1.5f)
    {
        layout.width = screenWidth;
        layout.height = screenHeight;
        layout.format = desktopFormat;
        layout.viewScale = float(screenHeight) / float(height);
        const int32_t shown = int32_t(screenHeight) * int32_t(width) / int32_t(height);
        layout.viewOffsetX = (int32_t(screenWidth) - shown) / 2;
    }
    else
    {
        layout.width = width;
        layout.height = height;
        layout.format = presentParams.windowed ? desktopFormat : fullScreenFormat;
    }
    return layout;
}

// Used before each creation and reset. It writes the layout into the present parameters and the
// view members, and asks the window for a client area of the back buffer's size.
void DirectXDevice::ApplyBackBufferRule()
{
    const BackBufferLayout layout = BackBufferRule(widescreenMode);
    presentParams.backBufferWidth = layout.width;
    presentParams.backBufferHeight = layout.height;
    presentParams.backBufferFormat = layout.format;
    viewScale = layout.viewScale;
    viewOffsetX = layout.viewOffsetX;
    viewOffsetY = layout.viewOffsetY;
    if (window)
        window->SetClientSize(presentParams.backBufferWidth, presentParams.backBufferHeight, true);
}

// Any open scene is ended first, because the reset happens outside a scene. A failure maps the
// result to a suspended state that BeginFrame acts on, and a missing device counts as lost. After
// a successful reset the state cache's defaults are applied again, and the scene is reopened only
// if one was open and BeginScene succeeds.
bool DirectXDevice::ResetDevice()
{
    const bool wasInScene = inScene;
    if (inScene && device)
        device->EndScene();
    inScene = false;
    ApplyBackBufferRule();
    const Result result = device ? device->Reset(presentParams) : Result::NotAvailable;
    if (result != Result::Ok)
    {
        switch (result)
        {
        case Result::OutOfVideoMemory:
            state = StateOutOfVideoMemory;
            break;
        case Result::DriverInternalError:
            state = StateDriverFailure;
            break;
        case Result::DeviceLost:
        case Result::NotAvailable:
            state = StateLost;
            break;
        default:
            state = StateResetFailure;
            break;
        }
        Invalidate();
        DEVICE_LOG(L"Device reset failed (%S), state 0x%x", Raster::ResultName(result), state);
        return false;
    }
    stateCache.ApplyDefaults();
    if (wasInScene && device->BeginScene() == Result::Ok)
        inScene = true;
    return true;
}

// Each step looks up the next entry past the subscriber just called instead of advancing an
// iterator. A subscriber that leaves during its own call therefore does not break the walk, and
// one added with a larger key is still reached.
void DirectXDevice::NotifyLost()
{
    // Walked by key, so a subscriber that leaves during the walk does not upset it.
    for (auto it = subscribers.begin(); it != subscribers.end();)
    {
        RenderEventSubscriber* subscriber = *it;
        subscriber->OnDeviceLost();
        it = subscribers.upper_bound(subscriber);
    }
}

// Uses the same walk as NotifyLost. The subscribers' answers are ignored, only the colour target
// is cleared (to clearColour), and the result is always true.
bool DirectXDevice::Restore()
{
    stateCache.ApplyDefaults();
    for (auto it = subscribers.begin(); it != subscribers.end();)
    {
        RenderEventSubscriber* subscriber = *it;
        subscriber->OnDeviceReset();
        it = subscribers.upper_bound(subscriber);
    }
    Clear(true, false, clearColour);
    return true;
}

// The walk runs over a copy, so listeners may add or remove themselves during the call. One
// removed during the walk is still called this time.
void DirectXDevice::NotifyRecreateFinished()
{
    const auto listeners = recreateFinishListeners;
    for (IRecreateFinishListener* listener : listeners)
        listener->OnRecreateFinished();
}

// The state and the invalidation are repeated on every call, but the fatal message and exit happen
// only on the first. If a supplied fatalExit returns, BeginFrame keeps landing here and draws
// nothing.
void DirectXDevice::FatalVideoMemory()
{
    state = StateOutOfVideoMemory;
    Invalidate();
    if (fatalShown)
        return;
    fatalShown = true;
    DEVICE_LOG(L"Video memory exhausted");
    services.fatalExit(DeviceCaptionCriticalError, DeviceMessageOutOfVideoMemory);
}

// Only running out of video memory and losing the device change the state; any other failure just
// yields a null object.
void DirectXDevice::OnCreationFailure(Result result)
{
    if (result == Result::OutOfVideoMemory)
        FatalVideoMemory();
    else if (result == Result::DeviceLost)
    {
        state = StateLost;
        Invalidate();
    }
}

// Textures have one level and are A8R8G8B8. A render target lives in the default pool with
// render-target usage, and any other texture is managed. The result is null before creation,
// without a device, or when creation fails.
std::shared_ptr<Raster::RasterTexture> DirectXDevice::MakeTexture(uint32_t width, uint32_t height,
                                                                  bool renderTarget)
{
    std::shared_ptr<Raster::RasterTexture> texture;
    if (!IsCreated() || !device)
        return texture;
    const Result result = device->CreateTexture(
        width, height, 1, renderTarget ? Raster::Value::UsageRenderTarget : 0, Raster::Format::A8R8G8B8,
        renderTarget ? Raster::Pool::Default : Raster::Pool::Managed, texture);
    if (result != Result::Ok)
    {
        OnCreationFailure(result);
        texture.reset();
    }
    return texture;
}

std::shared_ptr<Raster::RasterSurface> DirectXDevice::MakeDepthSurface(uint32_t width, uint32_t height)
{
    std::shared_ptr<Raster::RasterSurface> surface;
    if (!IsCreated() || !device)
        return surface;
    const Result result =
        device->CreateDepthStencilSurface(width, height, Raster::Format::D16, true, surface);
    if (result != Result::Ok)
    {
        OnCreationFailure(result);
        surface.reset();
    }
    return surface;
}

// Offscreen surfaces live in system memory; alpha chooses A8R8G8B8 over X8R8G8B8.
std::shared_ptr<Raster::RasterSurface> DirectXDevice::MakeOffscreenSurface(uint32_t width, uint32_t height,
                                                                           bool alpha)
{
    std::shared_ptr<Raster::RasterSurface> surface;
    if (!IsCreated() || !device)
        return surface;
    const Result result = device->CreateOffscreenPlainSurface(
        width, height, alpha ? Raster::Format::A8R8G8B8 : Raster::Format::X8R8G8B8, Raster::Pool::SystemMem,
        surface);
    if (result != Result::Ok)
    {
        OnCreationFailure(result);
        surface.reset();
    }
    return surface;
}

// The buffer is destroyed and null is returned when its Create fails.
std::unique_ptr<IDynamicVertexBuffer> DirectXDevice::CreateDynamicVertexBuffer(IBufferFiller* filler,
                                                                               uint32_t count,
                                                                               uint32_t stride, uint32_t fvf,
                                                                               bool readable)
{
    auto buffer = std::make_unique<DynamicVertexBuffer>(this, filler, count, stride, fvf, readable);
    if (!buffer->Create())
        return nullptr;
    return buffer;
}

std::unique_ptr<IDynamicIndexBuffer> DirectXDevice::CreateDynamicIndexBuffer(IBufferFiller* filler,
                                                                             uint32_t count, bool readable)
{
    auto buffer = std::make_unique<DynamicIndexBuffer>(this, filler, count, readable);
    if (!buffer->Create())
        return nullptr;
    return buffer;
}

// A counter shared by every call gives each dynamic texture its own name. These textures are not
// added to the resource manager.
RefPtr<IResourceTexture> DirectXDevice::CreateDynamicTexture(Recreater* recreater, uint32_t statsCounter)
{
    static uint32_t next = 0;
    const std::wstring name = L"dynamic_texture_" + std::to_wstring(next++);
    return RefPtr<IResourceTexture>(new ResourceTextureD3D(this, recreater, name, statsCounter));
}

// A resource found under the name is reused only when it is a texture. Otherwise a new one is made
// with the file recreater and added to the manager under that name.
RefPtr<IResourceTexture> DirectXDevice::CreateTexture(const std::wstring& name, uint32_t statsCounter)
{
    ResourceManager* manager = ResourceManager::Get();
    if (manager)
    {
        RefPtr<ResourceBaseCounted> found = manager->Find(name);
        if (auto* texture = dynamic_cast<IResourceTexture*>(found.Get()))
            return RefPtr<IResourceTexture>(texture);
    }
    RefPtr<IResourceTexture> texture(
        new ResourceTextureD3D(this, GetFileTextureRecreater(), name, statsCounter));
    if (manager)
        manager->Add(name, WeakPtr<ResourceBaseCounted>(texture.Get()));
    return texture;
}

// Null when the target cannot Load.
RefPtr<IRenderTarget> DirectXDevice::CreateRenderTarget(IRenderTargetListener* listener, ImageSize size)
{
    static uint32_t next = 0;
    const std::wstring name = L"render_target_" + std::to_wstring(next++);
    RefPtr<IRenderTarget> target(new RenderTarget(this, listener, size, name));
    if (!target->Load())
        return nullptr;
    return target;
}

// Null is ignored, and adding a subscriber twice leaves one entry.
void DirectXDevice::AddEventSubscriber(RenderEventSubscriber* subscriber)
{
    if (subscriber)
        subscribers.insert(subscriber);
}

void DirectXDevice::RemoveEventSubscriber(RenderEventSubscriber* subscriber)
{
    subscribers.erase(subscriber);
}

// Duplicates are kept, and RemoveRecreateFinishListener takes out only the first match.
void DirectXDevice::AddRecreateFinishListener(IRecreateFinishListener* listener)
{
    if (listener)
        recreateFinishListeners.push_back(listener);
}

void DirectXDevice::RemoveRecreateFinishListener(IRecreateFinishListener* listener)
{
    auto it = std::find(recreateFinishListeners.begin(), recreateFinishListeners.end(), listener);
    if (it != recreateFinishListeners.end())
        recreateFinishListeners.erase(it);
}

// Returns false, drawing nothing, while the device is shut down or is being recovered.
bool DirectXDevice::BeginFrame()
{
    if (state == StateNone)
        return false;
    if (state & StateSuspended)
    {
        // Out of video memory stays fatal each frame. A lost device that reports "not reset" is
        // reset, and one that reports Ok needs no reset. In both cases everyone restores and false
        // is returned, so the first frame after a recovery is skipped. Any other answer waits 100
        // ms and tries again next frame. A state such as the plain suspension from SetLost(false)
        // is left as it is.
        switch (state)
        {
        case StateOutOfVideoMemory:
            FatalVideoMemory();
            return false;
        case StateLost:
            if (device)
            {
                const Result level = device->TestCooperativeLevel();
                if (level == Result::DeviceNotReset || level == Result::Ok)
                {
                    NotifyLost();
                    if (level == Result::DeviceNotReset && !ResetDevice())
                        return false;
                    Restore();
                    state = StateRunning;
                    Invalidate();
                    NotifyRecreateFinished();
                    return false;
                }
                services.sleep(100);
                return false;
            }
            // A lost device that is gone altogether can only be made again.
            [[fallthrough]];
        // The device is dropped and made again on whichever adapter now suits the window. On
        // failure the state stays, so the next frame tries again after a one-second wait.
        case StateMonitorLeft:
        case StateDriverFailure:
        case StateResetFailure:
            NotifyLost();
            inScene = false;
            device.reset();
            if (CreateDevice())
            {
                state = StateRunning;
                Invalidate();
                NotifyRecreateFinished();
            }
            else
            {
                DEVICE_LOG(L"Device re-creation failed, state 0x%x", state);
                services.sleep(1000);
            }
            break;
        default:
            break;
        }
    }
    // A successful re-creation falls through to here and may still draw this frame; nothing is
    // drawn without the redraw mark.
    if (!IsRunning() || !redrawMark || !device)
        return false;
    if (device->BeginScene() != Result::Ok)
        return false;
    inScene = true;
    stateCache.SetRenderState(Raster::RenderState::CullMode, Raster::Value::CullNone, false);
    const bool debugDraw = RenderStats::Get().IsDebugDraw();
    // With clearOnBegin, colour and depth are cleared to clearColour, or to 0 in debug draw.
    // Otherwise only depth is cleared, except that debug draw clears both to 0.
    if (clearOnBegin)
        return Clear(true, true, debugDraw ? 0 : clearColour);
    return debugDraw ? Clear(true, true, 0) : Clear(false, true, 0);
}

void DirectXDevice::EndFrame()
{
    if (device)
        device->EndScene();
    inScene = false;
}

// A loss at present waits 100 ms and marks the device lost for BeginFrame. When the desktop is not
// locked, it waits another 100 ms and invalidates the window so it is painted again. Any other
// failed present is ignored.
void DirectXDevice::Present()
{
    if (!IsRunning() || !device)
        return;
    const Result result = device->Present();
    if (result == Result::DeviceLost)
    {
        DEVICE_LOG(L"Device lost at present");
        services.sleep(100);
        state = StateLost;
        Invalidate();
        if (!services.isDesktopLocked())
        {
            services.sleep(100);
            if (window)
                window->Invalidate();
        }
        return;
    }
    if (result != Result::Ok)
        return;
    if (services.frameHook)
        services.frameHook();
    // The debug hue step spreads one full turn over the last frame's draws, for example 360/90 = 4
    // degrees for 90 draw calls, or 1 when there were none. The counter then starts again at zero.
    RenderStats& stats = RenderStats::Get();
    stateCache.ResetDebugHue(stats.drawCalls ? 360.0f / float(stats.drawCalls) : 1.0f);
    stats.drawCalls = 0;
}

// Nothing is drawn without a device or either buffer. Both buffers are bound at their starts, so
// the call's index and vertex ranges count from the buffer starts.
void DirectXDevice::DrawIndexed(const DrawCall& call, IDynamicVertexBuffer* vertices,
                                IDynamicIndexBuffer* indices)
{
    if (!device || !vertices || !indices)
        return;
    vertices->Bind(0, false);
    indices->Bind(false);
    stateCache.ApplyMaterial(call);
    device->DrawIndexedPrimitive(call.primitiveType, 0, call.minVertexIndex, call.vertexCount,
                                 call.startIndex, call.primitiveCount);
    // A mask material clears the depth buffer right after its draw.
    if (call.material & eMaterialMaskClear)
        Clear(false, true, 0);
    ++RenderStats::Get().drawCalls;
}

// Depth is cleared to 1.0. The result is false without a device or when the clear fails.
bool DirectXDevice::Clear(bool colour, bool depth, uint32_t clearColourValue)
{
    if (!device)
        return false;
    const uint32_t flags =
        (colour ? Raster::Value::ClearTarget : 0u) | (depth ? Raster::Value::ClearZBuffer : 0u);
    return device->Clear(flags, clearColourValue, 1.0f) == Result::Ok;
}

// False during a full-screen switch as well as while the device is not cooperative.
bool DirectXDevice::CanRender()
{
    return IsCreated() && IsRunning() && !changingMode && device &&
           device->TestCooperativeLevel() == Result::Ok;
}

// recover picks the lost state, which BeginFrame recovers from; otherwise the plain suspension is
// left alone by BeginFrame.
void DirectXDevice::SetLost(bool recover)
{
    state = recover ? StateLost : StateSuspended;
    Invalidate();
}

// Asking for a window while already windowed does nothing, but asking for full screen always
// resets. changingMode keeps CanRender false throughout. A failed reset marks the device lost so
// BeginFrame recovers it, and the windowed flag keeps its new value.
bool DirectXDevice::SetFullscreen(bool fullScreen)
{
    if (presentParams.windowed && !fullScreen)
        return false;
    changingMode = true;
    presentParams.windowed = !fullScreen;
    NotifyLost();
    if (!ResetDevice())
    {
        state = StateLost;
        Invalidate();
        changingMode = false;
        return false;
    }
    Restore();
    changingMode = false;
    NotifyRecreateFinished();
    Invalidate();
    return true;
}

bool DirectXDevice::SetBackBufferSize(uint32_t width, uint32_t height)
{
    // Nothing happens when the size is already the back buffer's.
    if (width == presentParams.backBufferWidth && height == presentParams.backBufferHeight)
        return true;
    presentParams.backBufferWidth = width;
    presentParams.backBufferHeight = height;
    NotifyLost();
    if (!ResetDevice())
        return false;
    Restore();
    Invalidate();
    NotifyRecreateFinished();
    return true;
}

bool DirectXDevice::SetLockableBackBuffer(bool lockable)
{
    // Refused in the middle of a scene.
    if (inScene)
        return false;
    if (lockable)
    {
        NotifyLost();
        if (!device)
            return false;
        // The lockable flag goes only into a copy, so the stored parameters and every later reset
        // stay without it. A successful reset returns true without Restore.
        Raster::PresentParams copy = presentParams;
        copy.flags = Raster::Value::PresentFlagLockableBackBuffer;
        if (device->Reset(copy) == Result::Ok)
            return true;
        // Everyone gave their resources up: the next frame must restore them, as after a loss.
        state = StateLost;
        Invalidate();
        return false;
    }
    // Turning the flag off is an ordinary reset with the stored parameters. The result is true
    // even if the reset fails, and the state it sets is left for BeginFrame.
    if (ResetDevice())
    {
        Restore();
        NotifyRecreateFinished();
    }
    return true;
}

// Nothing is done while the window is still on the adapter's monitor.
void DirectXDevice::CheckMonitor()
{
    if (!window)
        return;
    if (window->GetMonitor() == adapterMonitor)
        return;
    DeviceRect monitorRect, windowRect;
    bool overlap = false;
    // Touching edges do not count as overlap. For example, a monitor spanning 0 to 1920 and a
    // window spanning 1900 to 2900 overlap by 20, so the device is kept. When either rectangle
    // cannot be read, there is no overlap, and BeginFrame re-creates the device for the window's
    // monitor.
    if (window->GetMonitorRect(adapterMonitor, monitorRect) && window->GetWindowRect(windowRect))
    {
        overlap =
            std::max(monitorRect.left, windowRect.left) < std::min(monitorRect.right, windowRect.right) &&
            std::max(monitorRect.top, windowRect.top) < std::min(monitorRect.bottom, windowRect.bottom);
    }
    if (!overlap)
    {
        state = StateMonitorLeft;
        Invalidate();
    }
}

void DirectXDevice::SetTransforms(const Matrix4* world, const Matrix4* view, const Matrix4* projection)
{
    // A null matrix passes a default-constructed one.
    auto convert = [](const Matrix4* m)
    {
        Raster::Matrix4 out;
        if (m)
            std::memcpy(out.m, m->m, sizeof out.m);
        return out;
    };
    stateCache.SetWorld(convert(world), false);
    stateCache.SetView(convert(view), false);
    stateCache.SetProjection(convert(projection), false);
}

uint32_t DirectXDevice::GetAvailableTextureMemory()
{
    // 0 without a device.
    return device ? device->GetAvailableTextureMem() : 0;
}

void DirectXDevice::GetBackBufferSize(uint32_t* width, uint32_t* height)
{
    // Null outputs are skipped.
    if (width)
        *width = presentParams.backBufferWidth;
    if (height)
        *height = presentParams.backBufferHeight;
}

void DirectXDevice::GetDesktopSize(uint32_t* width, uint32_t* height)
{
    // The desktop size recorded at the last device creation; null outputs are skipped.
    if (width)
        *width = desktopWidth;
    if (height)
        *height = desktopHeight;
}

void DirectXDevice::SetWidescreenMode(bool on)
{
    if (on == widescreenMode)
        return;
    // A window, or a desktop too narrow for borders, shows the same back buffer either way: the
    // reset would only throw away and make again everything the device holds (at start-up, when
    // the game turns the borders on, that is a whole back buffer and the presenter's texture).
    const BackBufferLayout next = BackBufferRule(on);
    // The new mode is stored even when no reset follows. A reset happens only when a device exists
    // and the new layout differs in size, format, scale or offset.
    const bool same = device && next.width == presentParams.backBufferWidth &&
                      next.height == presentParams.backBufferHeight &&
                      next.format == presentParams.backBufferFormat && next.viewScale == viewScale &&
                      next.viewOffsetX == viewOffsetX && next.viewOffsetY == viewOffsetY;
    widescreenMode = on;
    if (same)
        return;
    NotifyLost();
    if (ResetDevice())
    {
        Restore();
        NotifyRecreateFinished();
    }
    else
    {
        // A failed reset marks the device lost, so BeginFrame recovers it.
        state = StateLost;
        Invalidate();
    }
}

} // namespace TarnEngine
