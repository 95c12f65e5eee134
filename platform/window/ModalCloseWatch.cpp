#include "platform/window/ModalCloseWatch.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Platform
{

namespace
{

constexpr auto kPollInterval = std::chrono::milliseconds(10);
// Once the watch has fired, the requests go out again at this pace: the modal
// window may be mapped only after the first ones (its toolkit was starting),
// or open a notice of its own.
constexpr auto kResendInterval = std::chrono::milliseconds(100);
// The root, a window manager's frame, the client inside it, and one more
// level for a frame that nests its decoration.
constexpr int kTreeDepth = 4;

// What the predicate looks for among the queued events of the game window.
struct CloseLook
{
    ::Window window = 0;
    Atom protocols = 0;
    Atom deleteWindow = 0;
    bool seen = false;
};

Bool lookForClose(Display*, XEvent* event, XPointer argument)
{
    CloseLook* look = reinterpret_cast<CloseLook*>(argument);
    if (event->type == ClientMessage && event->xclient.window == look->window &&
        event->xclient.message_type == look->protocols && event->xclient.format == 32 &&
        Atom(event->xclient.data.l[0]) == look->deleteWindow)
        look->seen = true;
    // Nothing is taken out: the engine handles the request once the modal loop has ended.
    return False;
}

} // namespace

// The game window's connection (SDL's, whose queue is only looked at; SDL has
// made Xlib thread-safe) and a connection of the watch's own, on XCB, whose
// errors come back with each reply instead of going to the process-wide
// handler that SDL or GTK installed.
struct ModalCloseWatch::X11
{
    Display* gameDisplay = nullptr;
    ::Window gameWindow = 0;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t protocols = 0;
    xcb_atom_t deleteWindow = 0;
    xcb_atom_t processId = 0;

    ~X11()
    {
        if (connection != nullptr)
            xcb_disconnect(connection);
    }

    bool Open(SDL_Window* window)
    {
        const char* name = nullptr;
        if (window != nullptr)
        {
            SDL_SysWMinfo info;
            SDL_VERSION(&info.version);
            if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
            {
                gameDisplay = info.info.x11.display;
                gameWindow = info.info.x11.window;
                name = DisplayString(gameDisplay);
            }
        }
        if (gameDisplay == nullptr && std::getenv("DISPLAY") == nullptr)
            return false;
        int screenNumber = 0;
        connection = xcb_connect(name, &screenNumber);
        if (xcb_connection_has_error(connection))
            return false;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
            xcb_screen_next(&screens);
        if (screens.rem == 0)
            return false;
        root = screens.data->root;
        protocols = atom("WM_PROTOCOLS");
        deleteWindow = atom("WM_DELETE_WINDOW");
        processId = atom("_NET_WM_PID");
        return protocols != 0 && deleteWindow != 0 && processId != 0;
    }

    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t found = reply != nullptr ? reply->atom : 0;
        std::free(reply);
        return found;
    }

    bool GameCloseQueued()
    {
        if (gameDisplay == nullptr)
            return false;
        CloseLook look;
        look.window = gameWindow;
        look.protocols = protocols;
        look.deleteWindow = deleteWindow;
        XEvent unused;
        XCheckIfEvent(gameDisplay, &unused, &lookForClose, reinterpret_cast<XPointer>(&look));
        return look.seen;
    }

    // Asks every shown top-level window of this process but the game's to close.
    void CloseOthers()
    {
        std::vector<xcb_window_t> found;
        collect(root, 1, found);
        for (xcb_window_t window : found)
        {
            xcb_client_message_event_t event;
            std::memset(&event, 0, sizeof event);
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = window;
            event.type = protocols;
            event.data.data32[0] = deleteWindow;
            event.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&event));
        }
        xcb_flush(connection);
    }

private:
    // The children's answers are asked for all at once and read after: one
    // round trip a level, not one a window.
    void collect(xcb_window_t parent, int depth, std::vector<xcb_window_t>& found)
    {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, parent), nullptr);
        if (tree == nullptr)
            return;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        struct Asked
        {
            xcb_window_t window;
            xcb_get_window_attributes_cookie_t attributes;
            xcb_get_property_cookie_t owner;
            xcb_get_property_cookie_t protocols;
        };
        std::vector<Asked> asked;
        asked.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
            asked.push_back(
                {children[i], xcb_get_window_attributes(connection, children[i]),
                 xcb_get_property(connection, 0, children[i], processId, XCB_ATOM_CARDINAL, 0, 1),
                 xcb_get_property(connection, 0, children[i], this->protocols, XCB_ATOM_ATOM, 0, 32)});
        std::free(tree);
        std::vector<xcb_window_t> deeper;
        for (const Asked& each : asked)
        {
            xcb_get_window_attributes_reply_t* attributes =
                xcb_get_window_attributes_reply(connection, each.attributes, nullptr);
            xcb_get_property_reply_t* owner = xcb_get_property_reply(connection, each.owner, nullptr);
            xcb_get_property_reply_t* listed = xcb_get_property_reply(connection, each.protocols, nullptr);
            const bool shown = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            const bool ours =
                owner != nullptr && owner->format == 32 && xcb_get_property_value_length(owner) >= 4 &&
                *static_cast<const uint32_t*>(xcb_get_property_value(owner)) == uint32_t(getpid());
            bool closable = false;
            if (listed != nullptr && listed->format == 32)
            {
                const xcb_atom_t* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(listed));
                const int atomCount = xcb_get_property_value_length(listed) / 4;
                for (int i = 0; i < atomCount && !closable; ++i)
                    closable = atoms[i] == deleteWindow;
            }
            if (shown && ours && closable)
            {
                if (each.window != gameWindow)
                    found.push_back(each.window);
            }
            else if (shown && depth < kTreeDepth)
                deeper.push_back(each.window);
            std::free(attributes);
            std::free(owner);
            std::free(listed);
        }
        for (xcb_window_t window : deeper)
            collect(window, depth + 1, found);
    }
};

ModalCloseWatch::ModalCloseWatch(SDL_Window* gameWindow, std::function<bool()> closeRequested)
    : closeRequested_(std::move(closeRequested))
{
    x11_ = std::make_unique<X11>();
    if (!x11_->Open(gameWindow))
    {
        x11_.reset();
        return;
    }
    thread_ = std::thread([this] { run(); });
}

ModalCloseWatch::~ModalCloseWatch()
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void ModalCloseWatch::run()
{
    auto next = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> hold(lock_);
    while (!stopping_)
    {
        hold.unlock();
        if (!fired_.load() && ((closeRequested_ && closeRequested_()) || x11_->GameCloseQueued()))
            fired_.store(true);
        const auto now = std::chrono::steady_clock::now();
        if (fired_.load() && now >= next)
        {
            x11_->CloseOthers();
            next = now + kResendInterval;
        }
        hold.lock();
        wake_.wait_for(hold, kPollInterval, [this] { return stopping_; });
    }
}

} // namespace Platform
