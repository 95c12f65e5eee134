// The log-in window with real WebKitGTK on an X server of the test's own
// (Xvfb), against pages served on loopback. The scenarios run in a child
// process: GTK starts once per process and must not start in the suite's own.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "RelayServer.h"
#include "linkwell/browser/BrowserWindow.h"
#include "linkwell/browser/GtkBrowserWindow.h"
#include "tests/linkwell/browser/PageServer.h"
#include "tests/linkwell/browser/WebKitTestEnvironment.h"
#include "tests/linkwell/skin/SkinFixture.h"
#include "tests/platform/XServer.h"

using namespace linkwell;

namespace
{
// The parent test sets this variable in the child's environment; the child fixture runs its
// scenarios only when it is present.
const char* const kChildVariable = "LINKWELL_BROWSER_ON_X";
// A window still open this long after it was shown has hung; generous for a busy machine.
const unsigned kGuardSeconds = 60;

// Runs the child tests of filter on an Xvfb of their own (skipped without
// Xvfb), or with no display at all.
void runChild(const std::string& filter, bool onXServer)
{
    // Declared before the X server starts so that it lives until the child has ended.
    XServerSupport::XServer server;
    std::string display;
    if (onXServer)
    {
        // With no Xvfb on the machine the parent test is skipped rather than failed; GTEST_SKIP
        // also returns from runChild.
        const std::string xvfb = XServerSupport::findProgram("Xvfb");
        if (xvfb.empty())
            GTEST_SKIP() << "no Xvfb";
        display = server.Start(xvfb);
        ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    }

    // mkdtemp replaces the six Xs with a unique name and creates the folder, which becomes the
    // child's HOME and holds its suppression files.
    char folder[] = "/tmp/linkwell-browser-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string home = folder;
    // The sanitizer options point at suppression files written under the child's home, so an empty
    // string means they could not be made.
    const std::string lsanOptions = WebKitTestEnvironment::LeakOptions(home + "/lsan.supp");
    ASSERT_FALSE(lsanOptions.empty());

    // DISPLAY and WAYLAND_DISPLAY are dropped so the child sees only the display given here, or
    // none; LC_ALL is dropped because it would override the LANG set below.
    std::vector<std::string> environment;
    for (const std::string& entry : XServerSupport::currentEnvironment())
        if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
            entry.rfind("LC_ALL=", 0) != 0)
            environment.push_back(entry);
    XServerSupport::setVariable(environment, "LSAN_OPTIONS", lsanOptions);
    const std::string tsanOptions = WebKitTestEnvironment::ThreadOptions(home + "/tsan.supp");
    ASSERT_FALSE(tsanOptions.empty());
    XServerSupport::setVariable(environment, "TSAN_OPTIONS", tsanOptions);
    if (onXServer)
        XServerSupport::setVariable(environment, "DISPLAY", display);
    // The WebKit environment puts the child's caches, data, settings and runtime folder under the
    // temporary home.
    for (const auto& [name, value] : WebKitTestEnvironment::Variables(home))
        XServerSupport::setVariable(environment, name, value);
    // A user's locale that differs from the program's "C", to see that GTK leaves it alone.
    XServerSupport::setVariable(environment, "LANG", "C.UTF-8");
    // Without this variable the child's fixture skips every scenario, as it does in the parent.
    XServerSupport::setVariable(environment, kChildVariable, "1");
    // The child is this same test program, run again with a filter that selects only the child
    // scenarios.
    const pid_t child = XServerSupport::spawn(
        "/proc/self/exe", {"--gtest_filter=" + filter, "--gtest_brief=1"}, environment, nullptr);
    ASSERT_GT(child, 0);
    int status = 0;
    const pid_t waited = waitpid(child, &status, 0);
    // The folder is removed before the assertions below, so a failing child still leaves nothing
    // behind.
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    ASSERT_EQ(waited, child);
    // A crash or a kill shows as a signal rather than an exit code, and the signal number is
    // reported.
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a scenario on the X server failed; its output is above";
}

// Stands in for the notice box so the text can be checked without a dialog; each call is kept as
// "caption|text".
class NoticeRecorder : public BrowserNotice
{
public:
    void Show(const std::string& caption, const std::string& text) override
    {
        shown.push_back(caption + "|" + text);
    }
    std::vector<std::string> shown;
};

// Drives an open window from inside its loop. A window still open after the
// guard's limit is closed as the title bar would, and the scenario fails.
class Probe : public BrowserWindowProbe
{
public:
    // Optional hooks, each called after the probe has recorded what it needs, so a hook already
    // sees its own address in committed or refused.
    std::function<void(GtkWidget*, WebKitWebView*)> onShown;
    std::function<void(GtkWidget*, WebKitWebView*, const std::string&)> onCommitted;
    std::function<void(GtkWidget*, WebKitWebView*)> onFinished;
    std::function<void(GtkWidget*, WebKitWebView*, const std::string&)> onRefused;

    // Removing the guard on destruction keeps the timer from calling expire on a probe that is
    // gone.
    ~Probe() override { disarm(); }

    void Shown(GtkWidget* window, WebKitWebView* view) override
    {
        window_ = window;
        // The guard is armed when the window is shown; its timer runs on the window's own GTK
        // loop.
        guard_ = g_timeout_add_seconds(kGuardSeconds, &Probe::expire, this);
        if (onShown)
            onShown(window, view);
    }
    void Committed(GtkWidget* window, WebKitWebView* view, const std::string& address) override
    {
        committed.push_back(address);
        if (onCommitted)
            onCommitted(window, view, address);
    }
    void Finished(GtkWidget* window, WebKitWebView* view) override
    {
        if (onFinished)
            onFinished(window, view);
    }
    void Refused(GtkWidget* window, WebKitWebView* view, const std::string& address) override
    {
        refused.push_back(address);
        if (onRefused)
            onRefused(window, view, address);
    }
    // Safe to call more than once: guard_ is zeroed both here and in expire, so a source that has
    // already run is never removed a second time.
    void disarm()
    {
        if (guard_ != 0)
            g_source_remove(guard_);
        guard_ = 0;
    }

    std::vector<std::string> committed;
    std::vector<std::string> refused;
    bool expired = false;

private:
    // Runs once, after kGuardSeconds: it marks the scenario as hung and closes the window as the
    // title bar would, which lets Show return.
    static gboolean expire(gpointer self)
    {
        Probe* probe = static_cast<Probe*>(self);
        probe->guard_ = 0;
        probe->expired = true;
        gtk_window_close(GTK_WINDOW(probe->window_));
        return G_SOURCE_REMOVE;
    }
    GtkWidget* window_ = nullptr;
    guint guard_ = 0;
};

// What Show left behind: its return value, the last address it reported, whether a window opened
// and its end code.
struct Outcome
{
    bool result = false;
    std::string address;
    bool opened = false;
    int endCode = 0;
};

// Wraps one GtkBrowserWindow with the probe attached; the caller's options are taken by value and
// filled in here.
Outcome show(const std::string& first, Probe& probe, BrowserWindowOptions options = {},
             unsigned long owner = 0)
{
    options.probe = &probe;
    // A skin given directly turns off the search for a skin module, so the module cannot replace
    // the test's bitmaps.
    options.lookForSkinModule = options.lookForSkinModule && !options.skin;
    GtkBrowserWindow window("Log in", first, owner, std::move(options));
    Outcome outcome;
    // Show blocks in the window's loop until the window ends, with the probe's hooks running
    // inside that loop.
    outcome.result = window.Show(outcome.address);
    // The guard is removed at once so that it cannot fire after Show has returned.
    probe.disarm();
    outcome.opened = window.Opened();
    outcome.endCode = window.EndCode();
    // An expired guard means the outcome comes from the forced close, not from the scenario
    // itself.
    EXPECT_FALSE(probe.expired) << "the window did not end by itself within the limit";
    return outcome;
}

// Clicks the view as the player would (through the X server's test
// extension), at a point given in fractions of the view's size.
void clickView(WebKitWebView* view, double across, double down)
{
    // The fake pointer drives the X server's test extension, so the click travels the same path as
    // a real one.
    XServerSupport::FakePointer pointer;
    ASSERT_TRUE(pointer.Available()) << "libXtst is needed to click";
    GtkWidget* widget = GTK_WIDGET(view);
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    int x = 0;
    int y = 0;
    // The point is scaled from the view's allocation and then translated into top-level
    // coordinates; for example 0.25 across on a view 600 pixels wide is 150 pixels in.
    gtk_widget_translate_coordinates(
        widget, top, static_cast<int>(gtk_widget_get_allocated_width(widget) * across),
        static_cast<int>(gtk_widget_get_allocated_height(widget) * down), &x, &y);
    int ox = 0;
    int oy = 0;
    // Adding the top-level window's origin on the screen turns the point into root coordinates,
    // which the fake pointer needs.
    gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
    pointer.MoveTo(ox + x, oy + y);
    // A press and a release of button 1 make one click.
    pointer.Button(1, true);
    pointer.Button(1, false);
}

// A link over a part of the page (left and width in per cent), so that a click there follows it.
std::string linkOver(const std::string& href, int left, int width)
{
    // A fixed link of the full page height; for example left 50 and width 50 covers the right
    // half, so a click at 0.75 across follows it.
    return "<a href='" + href + "' style='position:fixed;top:0;height:100%;left:" + std::to_string(left) +
           "%;width:" + std::to_string(width) + "%'>" + href + "</a>";
}

// Closes the window as its title-bar button would.
void closeAsTitleBar(GtkWidget* window)
{
    gtk_window_close(GTK_WINDOW(window));
}

// Fixture for the scenarios that the parent runs in a child; each test gets its own page server on
// loopback.
class BrowserWindowXChild : public testing::Test
{
protected:
    void SetUp() override
    {
        // In the parent process there is no child variable, so these tests are skipped there and
        // run only through the BrowserWindowOnX tests.
        if (std::getenv(kChildVariable) == nullptr)
            GTEST_SKIP() << "runs on an X server through BrowserWindowOnX";
        ASSERT_FALSE(server.Base().empty());
    }
    PageServer server;
};
} // namespace

TEST(BrowserWindowOnX, Scenarios)
{
    // Every child scenario except the two that need a process or environment of their own.
    runChild("BrowserWindowXChild.*-BrowserWindowXChild.StartTimes:BrowserWindowXChild.WithoutDisplay*",
             true);
}

TEST(BrowserWindowOnX, StartTimes)
{
    // Its own child process, so that the first window measured there is the first of the process.
    runChild("BrowserWindowXChild.StartTimes", true);
}

TEST(BrowserWindowOnX, WithoutDisplay)
{
    // No X server: the child's environment then has no DISPLAY at all.
    runChild("BrowserWindowXChild.WithoutDisplayTheFirstAddressComesBackAtOnce", false);
}

TEST_F(BrowserWindowXChild, WithoutDisplayTheFirstAddressComesBackAtOnce)
{
    // Runs only in the child started without a display, so the scenario filter of the X child can
    // keep it out.
    if (std::getenv("DISPLAY") != nullptr)
        GTEST_SKIP() << "runs without a display";
    const std::string first = server.Base() + "/login";
    GtkBrowserWindow window("Log in", first, 0);
    std::string last;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(window.Show(last));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(last, first);
    EXPECT_FALSE(window.Opened());
    // The first address comes back unchanged and the page server receives nothing, because the
    // window ends before any page is requested.
    EXPECT_NE(log.find("cannot open a display"), std::string::npos) << log;
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(BrowserWindowXChild, LoginRedirectEndsOnTheUserIdPageWhichClosesItself)
{
    // The relay stand-in's log-in: /login redirects to /done?userid=4242, whose script closes the page.
    relay::RelayServer relay;
    ASSERT_TRUE(relay.Running());
    Probe probe;
    // The relay server's log-in page redirects, and the page it ends on closes itself.
    const Outcome outcome = show(relay.BaseUrl() + "/login", probe);
    EXPECT_TRUE(outcome.result);
    EXPECT_TRUE(outcome.opened);
    EXPECT_EQ(outcome.address, relay.BaseUrl() + "/done?userid=4242");
    // End code 0 is the one for a page that closed its own window, and the address is the page it
    // ended on.
    EXPECT_EQ(outcome.endCode, 0);
    const std::vector<relay::RecordedRequest> requests = relay.Requests();
    // At least two requests: the log-in page and the page it redirects to, each a GET.
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/login");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].target, "/done?userid=4242");
    // The child was started with LANG set to C.UTF-8, so a locale other than "C" here would mean
    // starting GTK changed the program's locale.
    EXPECT_STREQ(setlocale(LC_ALL, nullptr), "C") << "GTK took the user's locale for the whole program";
}

TEST_F(BrowserWindowXChild, TitleBarCloseAfterANavigationGivesTheNavigatedAddress)
{
    // The first page navigates by script, so the window commits a second address without a click.
    server.Page("/first", "<html><body><script>location.href = '/second';</script></body></html>");
    server.Page("/second", "<html><body>Second</body></html>");
    Probe probe;
    // Finished also runs for the first page; only the second one closes the window.
    probe.onFinished = [&](GtkWidget* window, WebKitWebView* view)
    {
        const char* uri = webkit_web_view_get_uri(view);
        if (uri != nullptr && std::string(uri).find("/second") != std::string::npos)
            closeAsTitleBar(window);
    };
    const Outcome outcome = show(server.Base() + "/first", probe);
    // End code 2 marks a close through the title bar, and the last address is the navigated one,
    // not the first.
    EXPECT_EQ(outcome.endCode, 2);
    EXPECT_EQ(outcome.address, server.Base() + "/second");
}

TEST_F(BrowserWindowXChild, RefusedPortShowsTheNoticeAndKeepsTheFirstAddress)
{
    // A loopback port with nothing listening, so the page load fails with a network error.
    const std::string first = "http://127.0.0.1:" + std::to_string(PageServer::ClosedPort()) + "/login";
    NoticeRecorder notice;
    BrowserWindowOptions options;
    options.notice = &notice;
    Probe probe;
    testing::internal::CaptureStderr();
    const Outcome outcome = show(first, probe, std::move(options));
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_EQ(notice.shown.size(), 1u);
    // The first 14 characters are the caption "Network error" and the separator the recorder puts
    // after it.
    EXPECT_EQ(notice.shown[0].substr(0, 14), "Network error|");
    // End code -1 and the unchanged first address follow from the failed load, with the browser's
    // error written to standard error.
    EXPECT_EQ(outcome.endCode, -1);
    EXPECT_EQ(outcome.address, first);
    EXPECT_NE(errors.find("Browser error: "), std::string::npos);
}

namespace
{
// The real notice, found among the top-level windows while it runs its own
// loop, read, and answered with its OK button.
struct NoticeReader
{
    std::string title;
    std::string text;
    bool answered = false;
    guint source = 0;

    // Polled every 20 ms from the notice's own loop until a visible message dialog exists; if
    // several are visible, the last one listed is read.
    static gboolean look(gpointer data)
    {
        NoticeReader* self = static_cast<NoticeReader*>(data);
        GList* windows = gtk_window_list_toplevels();
        GtkWidget* box = nullptr;
        for (GList* w = windows; w != nullptr; w = w->next)
            if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
                box = GTK_WIDGET(w->data);
        g_list_free(windows);
        if (box == nullptr)
            return G_SOURCE_CONTINUE;
        self->title = gtk_window_get_title(GTK_WINDOW(box));
        gchar* text = nullptr;
        // The "text" property comes back as a newly allocated copy, which is freed once it has
        // been copied into the struct.
        g_object_get(box, "text", &text, nullptr);
        self->text = text != nullptr ? text : "";
        g_free(text);
        // Answered as the player would, with the one button the box has.
        GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
        if (ok != nullptr)
        {
            gtk_button_clicked(GTK_BUTTON(ok));
            self->answered = true;
        }
        // Zeroed so that the test does not remove a source that has already returned
        // G_SOURCE_REMOVE.
        self->source = 0;
        return G_SOURCE_REMOVE;
    }
};
} // namespace

// No notice is given in the options, so the window shows its own GTK message box, which the reader
// finds and answers.
TEST_F(BrowserWindowXChild, RefusedPortShowsTheRealNoticeWithAnOkButton)
{
    const std::string first = "http://127.0.0.1:" + std::to_string(PageServer::ClosedPort()) + "/login";
    NoticeReader reader;
    Probe probe;
    probe.onShown = [&](GtkWidget*, WebKitWebView*)
    { reader.source = g_timeout_add(20, NoticeReader::look, &reader); };
    testing::internal::CaptureStderr();
    const Outcome outcome = show(first, probe);
    testing::internal::GetCapturedStderr();
    // A reader that never found the box still has a pending source pointing at this stack frame,
    // so it is removed here.
    if (reader.source != 0)
        g_source_remove(reader.source);
    EXPECT_TRUE(reader.answered);
    EXPECT_EQ(reader.title, "Network error");
    EXPECT_EQ(reader.text, "We are sorry, there is error occurred while connecting!\nWindow will now close.");
    EXPECT_EQ(outcome.endCode, -1);
    EXPECT_EQ(outcome.address, first);
}

namespace
{
// What the titled page's window showed, read once the view has its title and has finished loading.
struct TitleCheck
{
    GtkWidget* window = nullptr;
    std::string title;
    bool decorated = false;
    std::string status;
    bool done = false;

    // A notify::title handler, forwarding to look.
    static void check(WebKitWebView* view, GParamSpec*, TitleCheck* self) { self->look(view); }
    // Called from the title change and from Finished because either may come last; it acts once,
    // when the title matches and loading has stopped.
    void look(WebKitWebView* view)
    {
        const char* pageTitle = webkit_web_view_get_title(view);
        if (done || pageTitle == nullptr || std::string(pageTitle) != "Relay Log In" ||
            webkit_web_view_is_loading(view))
            return;
        done = true;
        title = gtk_window_get_title(GTK_WINDOW(window));
        decorated = gtk_window_get_decorated(GTK_WINDOW(window));
        // The plain frame holds a box; its last child, when it is a label, is the status line
        // below the page.
        GtkWidget* column = gtk_bin_get_child(GTK_BIN(window));
        if (GTK_IS_BOX(column))
        {
            GList* children = gtk_container_get_children(GTK_CONTAINER(column));
            GList* last = g_list_last(children);
            if (last != nullptr && GTK_IS_LABEL(last->data))
                status = gtk_label_get_text(GTK_LABEL(last->data));
            g_list_free(children);
        }
        // The window is closed only after everything was read, so Show returns with an end code of
        // 2.
        closeAsTitleBar(window);
    }
};
} // namespace

// Without a skin the window keeps the system decoration and its own status line.
TEST_F(BrowserWindowXChild, PageTitleBecomesTheWindowTitleAndThePlainFrameHasItsStatusLine)
{
    server.Page("/titled", "<html><head><title>Relay Log In</title></head><body>x</body></html>");
    Probe probe;
    TitleCheck seen;
    probe.onShown = [&](GtkWidget* window, WebKitWebView* view)
    {
        seen.window = window;
        // After the window's own handler, which sets the caption.
        g_signal_connect(view, "notify::title", G_CALLBACK(TitleCheck::check), &seen);
    };
    // Covers the case where the title arrived before loading finished, so that the title handler
    // found the view still loading.
    probe.onFinished = [&](GtkWidget*, WebKitWebView* view) { seen.look(view); };
    // No skin module beside the test program, nor on the library path.
    const Outcome outcome = show(server.Base() + "/titled", probe);
    EXPECT_TRUE(seen.done);
    EXPECT_EQ(seen.title, "Relay Log In");
    EXPECT_TRUE(seen.decorated);
    EXPECT_EQ(seen.status, "Loaded");
    // Closed through the title bar by TitleCheck, hence end code 2.
    EXPECT_EQ(outcome.endCode, 2);
}

namespace
{
// Where the window is on the screen, as the X server has it, and whom it is transient for.
struct Placement
{
    // Left at -1 so that a Read which never ran shows as a wrong value.
    int x = -1, y = -1, width = -1, height = -1;
    Window transientFor = 0;
    bool modal = false;

    void Read(GtkWidget* window)
    {
        GdkWindow* gdkWindow = gtk_widget_get_window(window);
        Display* display = GDK_WINDOW_XDISPLAY(gdkWindow);
        const Window xid = GDK_WINDOW_XID(gdkWindow);
        Window root = 0;
        Window child = 0;
        int wx = 0;
        int wy = 0;
        unsigned w = 0;
        unsigned h = 0;
        unsigned border = 0;
        unsigned depth = 0;
        // XGetGeometry gives the size; its position would be relative to the parent, which may be
        // a window manager's frame.
        XGetGeometry(display, xid, &root, &wx, &wy, &w, &h, &border, &depth);
        // Translating the origin into root coordinates gives the position on the screen.
        XTranslateCoordinates(display, xid, root, 0, 0, &x, &y, &child);
        width = static_cast<int>(w);
        height = static_cast<int>(h);
        // The transient-for hint stays 0 when the window has no owner.
        XGetTransientForHint(display, xid, &transientFor);
        modal = gtk_window_get_modal(GTK_WINDOW(window));
    }
};
} // namespace

// The owner is a plain X window on the child's own server; the log-in window must lie exactly over
// it, be transient for it and be modal.
TEST_F(BrowserWindowXChild, OwnerWindowRectangleIsCoveredExactly)
{
    Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    const Window owner = XCreateSimpleWindow(x, DefaultRootWindow(x), 100, 80, 800, 600, 0, 0, 0);
    XMapWindow(x, owner);
    // XSync makes sure the X server knows the owner before the log-in window looks it up.
    XSync(x, False);
    server.Page("/page", "<html><body>x</body></html>");
    Probe probe;
    Placement placement;
    probe.onFinished = [&](GtkWidget* window, WebKitWebView*)
    {
        placement.Read(window);
        closeAsTitleBar(window);
    };
    // The owner's X window id is passed as the owner argument; the options stay at their defaults.
    const Outcome outcome = show(server.Base() + "/page", probe, {}, owner);
    EXPECT_EQ(placement.x, 100);
    EXPECT_EQ(placement.y, 80);
    EXPECT_EQ(placement.width, 800);
    EXPECT_EQ(placement.height, 600);
    EXPECT_EQ(placement.transientFor, owner);
    EXPECT_TRUE(placement.modal);
    EXPECT_EQ(outcome.endCode, 2);
    // The owner and the connection are released only after Show has returned, while the owner is
    // no longer needed.
    XDestroyWindow(x, owner);
    XCloseDisplay(x);
}

TEST_F(BrowserWindowXChild, WithoutOwnerTheWindowIsCentredAtItsOwnSize)
{
    server.Page("/page", "<html><body>x</body></html>");
    Probe probe;
    Placement placement;
    probe.onFinished = [&](GtkWidget* window, WebKitWebView*)
    {
        placement.Read(window);
        closeAsTitleBar(window);
    };
    // An owner the X server does not know counts as none.
    testing::internal::CaptureStderr();
    // An id the X server does not know: the window logs it and goes on as if it had no owner.
    show(server.Base() + "/page", probe, {}, 0x7FFFFFF);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("not known to the X server"), std::string::npos);
    // The test's X server has a 1280 x 1024 screen.
    EXPECT_EQ(placement.width, 700);
    EXPECT_EQ(placement.height, 650);
    EXPECT_EQ(placement.x, (1280 - 700) / 2);
    EXPECT_EQ(placement.y, (1024 - 650) / 2);
    EXPECT_EQ(placement.transientFor, 0u);
}

TEST_F(BrowserWindowXChild, ClickedLinkToAFileIsRefusedAndTheWindowStaysOnItsPage)
{
    // WebKit itself keeps a web page from opening file: addresses, before our
    // policy is asked; the second link, of a scheme WebKit would follow,
    // reaches the policy, so its refusal marks the point where both clicks
    // have been dealt with.
    server.Page("/links", "<html><body>" + linkOver("file:///etc/passwd", 0, 50) +
                              linkOver("unknown-scheme:page", 50, 50) + "</body></html>");
    // The first link covers the left half and the second the right half, so the clicks at 0.25 and
    // 0.75 hit one each.
    Probe probe;
    bool clicked = false;
    probe.onFinished = [&](GtkWidget*, WebKitWebView* view)
    {
        // Finished may come again; the clicks are made only once.
        if (clicked)
            return;
        clicked = true;
        clickView(view, 0.25, 0.5);
        clickView(view, 0.75, 0.5);
    };
    probe.onRefused = [&](GtkWidget* window, WebKitWebView*, const std::string& address)
    {
        // Only the second link's refusal closes the window, as that refusal comes after both
        // clicks.
        if (address == "unknown-scheme:page")
            closeAsTitleBar(window);
    };
    testing::internal::CaptureStderr();
    const Outcome outcome = show(server.Base() + "/links", probe);
    testing::internal::GetCapturedStderr();
    ASSERT_FALSE(probe.refused.empty());
    EXPECT_EQ(probe.refused.back(), "unknown-scheme:page");
    // Only the first page was ever committed, so neither link navigated and the address is
    // unchanged.
    EXPECT_EQ(probe.committed, std::vector<std::string>{server.Base() + "/links"});
    EXPECT_EQ(outcome.address, server.Base() + "/links");
    EXPECT_EQ(outcome.endCode, 2);
}

// Uses the fixture's bitmaps as a skin, screenshots the drawn frame, then presses its close button
// with the fake pointer.
TEST_F(BrowserWindowXChild, SkinnedFrameIsDrawnAndItsCloseButtonEndsTheWindow)
{
    server.Page("/skinned", "<html><body style='background:#000'></body></html>");
    SkinFixture::Bitmaps files;
    BrowserWindowOptions options;
    options.skin = files.Source();
    Probe probe;
    XServerSupport::FakePointer pointer;
    ASSERT_TRUE(pointer.Available()) << "libXtst is needed to press the close button";

    // Filled by the screenshot callback: the decoration state, the window size, the picture itself
    // and the minimum size the window manager is told.
    struct Seen
    {
        bool decorated = true;
        int width = 0, height = 0;
        GdkPixbuf* shot = nullptr;
        long minimumWidth = -1, minimumHeight = -1;
    } seen;
    // The screenshot is taken once the window has drawn after the page loaded.
    static const auto screenshot = [](gpointer data) -> gboolean
    {
        auto* pair = static_cast<std::pair<Seen*, GtkWidget*>*>(data);
        Seen& seen = *pair->first;
        GtkWidget* window = pair->second;
        GdkWindow* gdkWindow = gtk_widget_get_window(window);
        // Syncing with the display first makes sure the drawing has reached the X server before it
        // is read back.
        gdk_display_sync(gdk_window_get_display(gdkWindow));
        seen.decorated = gtk_window_get_decorated(GTK_WINDOW(window));
        seen.width = gdk_window_get_width(gdkWindow);
        seen.height = gdk_window_get_height(gdkWindow);
        // The picture covers the whole window, frame included.
        seen.shot = gdk_pixbuf_get_from_window(gdkWindow, 0, 0, seen.width, seen.height);
        // The minimum size as the window manager is told it.
        XSizeHints hints{};
        long supplied = 0;
        // The minimum size stays -1 when the window gives the window manager no PMinSize hint.
        if (XGetWMNormalHints(GDK_WINDOW_XDISPLAY(gdkWindow), GDK_WINDOW_XID(gdkWindow), &hints, &supplied) &&
            (hints.flags & PMinSize))
        {
            seen.minimumWidth = hints.min_width;
            seen.minimumHeight = hints.min_height;
        }
        return G_SOURCE_REMOVE;
    };
    // Both callbacks share one pointer to this pair; the window half is filled in once the page
    // has finished.
    std::pair<Seen*, GtkWidget*> context{&seen, nullptr};
    // Returning FALSE lets the window's own drawing go on; the screenshot is only queued.
    static const auto drawn = [](GtkWidget*, cairo_t*, gpointer data) -> gboolean
    {
        g_idle_add_full(G_PRIORITY_LOW, screenshot, data, nullptr);
        return FALSE;
    };
    probe.onFinished = [&](GtkWidget* window, WebKitWebView*)
    {
        context.second = window;
        // Connected after the window's own draw handler, and a redraw is queued so a draw surely
        // follows the load.
        g_signal_connect_after(window, "draw", G_CALLBACK(+drawn), &context);
        gtk_widget_queue_draw(window);
    };
    // Pressed once the screenshot exists: the window's own draws may come later too.
    struct Press
    {
        // Shared with a 50 ms timer that waits for the screenshot before pressing.
        Seen* seen;
        GtkWidget* window;
        XServerSupport::FakePointer* pointer;
        bool pressed;
        guint source;
    } press{&seen, nullptr, &pointer, false, 0};
    // The press timer starts once the window is shown and keeps polling until the screenshot
    // exists.
    probe.onShown = [&](GtkWidget* window, WebKitWebView*)
    {
        press.window = window;
        press.source = g_timeout_add(
            50,
            [](gpointer data) -> gboolean
            {
                Press* p = static_cast<Press*>(data);
                if (p->seen->shot == nullptr)
                    return G_SOURCE_CONTINUE;
                int ox = 0;
                int oy = 0;
                gdk_window_get_origin(gtk_widget_get_window(p->window), &ox, &oy);
                // The close button: the right-most 20 x 20 pixels of the top edge.
                p->pointer->MoveTo(ox + p->seen->width - 10, oy + 10);
                p->pointer->Button(1, true);
                p->pointer->Button(1, false);
                p->pressed = true;
                p->source = 0;
                return G_SOURCE_REMOVE;
            },
            &press);
    };
    const Outcome outcome = show(server.Base() + "/skinned", probe, std::move(options));
    // A timer that never pressed would still point at this stack frame, so it is removed once Show
    // returns.
    if (press.source != 0)
        g_source_remove(press.source);
    EXPECT_TRUE(press.pressed);
    // Pressing the skin's close button gives end code -1, not the 2 of the title bar.
    EXPECT_EQ(outcome.endCode, -1);
    EXPECT_FALSE(seen.decorated);
    // The frame without system decoration must report the minimum size computed from the fixture's
    // piece sizes.
    EXPECT_EQ(seen.minimumWidth, 10 + 12 + 60 + 100);
    EXPECT_EQ(seen.minimumHeight, 400);
    ASSERT_NE(seen.shot, nullptr);

    const int w = seen.width;
    const int h = seen.height;
    const auto colours = SkinFixture::Colours();
    // A pixel's bytes start at py times the row stride plus px times the channel count; the first
    // three bytes are compared with the fixture's colour for that piece.
    const auto pixelIs = [&](int px, int py, int piece)
    {
        const guchar* p = gdk_pixbuf_get_pixels(seen.shot) + py * gdk_pixbuf_get_rowstride(seen.shot) +
                          px * gdk_pixbuf_get_n_channels(seen.shot);
        return p[0] == colours[piece][0] && p[1] == colours[piece][1] && p[2] == colours[piece][2];
    };
    EXPECT_TRUE(pixelIs(1, 1, kSkinTopLeft));
    EXPECT_TRUE(pixelIs(w - 2, 25, kSkinTopRight));
    EXPECT_TRUE(pixelIs(1, h - 2, kSkinBottomLeft));
    EXPECT_TRUE(pixelIs(w - 5, h - 2, kSkinBottomRight));
    EXPECT_TRUE(pixelIs(w - 10, 10, kSkinCloseButton));
    // The caption piece is centred over the inner width, with the top edge either side.
    const int inner = w - 10 - 12;
    const int captionX = 10 + (inner - 100) / 2;
    EXPECT_TRUE(pixelIs(captionX, 5, kSkinCaption));
    EXPECT_TRUE(pixelIs(captionX + 99, 5, kSkinCaption));
    EXPECT_TRUE(pixelIs(captionX - 1, 5, kSkinTopEdge));
    EXPECT_TRUE(pixelIs(captionX + 100, 5, kSkinTopEdge));
    EXPECT_TRUE(pixelIs(3, 200, kSkinLeftEdge));
    EXPECT_TRUE(pixelIs(w - 9, 200, kSkinRightEdge));
    // The status text ("Loaded") in white at the bottom left, from 5 pixels in
    // and 20 above the bottom; nothing white elsewhere along the bottom.
    const auto whiteIn = [&](int left, int right, int top, int bottom)
    {
        int count = 0;
        for (int py = std::max(top, 0); py < std::min(bottom, h); ++py)
            for (int px = std::max(left, 0); px < std::min(right, w); ++px)
            {
                const guchar* p = gdk_pixbuf_get_pixels(seen.shot) +
                                  py * gdk_pixbuf_get_rowstride(seen.shot) +
                                  px * gdk_pixbuf_get_n_channels(seen.shot);
                count += p[0] == 255 && p[1] == 255 && p[2] == 255;
            }
        return count;
    };
    // More than 20 white pixels where the status text is drawn, and none in the five-pixel margin
    // left of it or right of x 200 near the bottom.
    EXPECT_GT(whiteIn(5, 120, h - 20, h), 20);
    EXPECT_EQ(whiteIn(0, 5, h - 20, h), 0);
    EXPECT_EQ(whiteIn(200, w, h - 14, h), 0);
    // The picture came from gdk_pixbuf_get_from_window, which gives a new reference that the test
    // must drop.
    g_object_unref(seen.shot);
}

// Not a check: the time from Show to the first committed page, printed for
// the record, for the first window of a process and for the next.
TEST_F(BrowserWindowXChild, StartTimes)
{
    server.Page("/page", "<html><body>x</body></html>");
    // Both windows run in one process: "cold" includes starting WebKit, "warm" reuses it.
    for (const char* which : {"cold", "warm"})
    {
        Probe probe;
        const auto start = std::chrono::steady_clock::now();
        // Stays -1 in the printed line when no page was ever committed.
        double milliseconds = -1;
        probe.onCommitted = [&](GtkWidget* window, WebKitWebView*, const std::string&)
        {
            milliseconds =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            // Closed at once, so the second window starts in the same process right after.
            closeAsTitleBar(window);
        };
        const Outcome outcome = show(server.Base() + "/page", probe);
        EXPECT_EQ(outcome.endCode, 2);
        std::printf("log-in window, Show to first committed page (%s): %.1f ms\n", which, milliseconds);
    }
}

TEST_F(BrowserWindowXChild, PageClosesItselfAfterSeveralNavigations)
{
    // As a real log-in does: the player follows links through pages of the
    // network, each an entry of the history, and the last page closes the window.
    server.Page("/one", "<html><body>" + linkOver("/two", 0, 100) + "</body></html>");
    server.Page("/two", "<html><body>" + linkOver("/done?userid=77", 0, 100) + "</body></html>");
    server.Page("/done", "<html><body><script>window.close();</script></body></html>");
    Probe probe;
    // Each page but the last has one full-page link, so a click in the middle follows it.
    probe.onFinished = [&](GtkWidget*, WebKitWebView* view)
    {
        const std::string uri = webkit_web_view_get_uri(view);
        if (uri.find("/done") == std::string::npos)
            clickView(view, 0.5, 0.5);
    };
    const Outcome outcome = show(server.Base() + "/one", probe);
    // Three commits: /one, /two and the done page, which closes itself with end code 0.
    EXPECT_EQ(probe.committed.size(), 3u);
    EXPECT_EQ(outcome.endCode, 0);
    EXPECT_EQ(outcome.address, server.Base() + "/done?userid=77");
}

// ---- What a page of the log-in window may not do: download, open windows, be granted
// permissions, reach local files. Each is refused without a word to the player.

namespace
{
namespace fs = std::filesystem;

// Every file under HOME with its bytes, but for the folders that the test's environment gives
// WebKit for its own caches, storage and settings, and the toolkit's settings cache in the runtime
// folder (which the environment puts at HOME too).
std::map<std::string, std::string> homeFiles()
{
    // Compares bytes, not just names, so a changed file counts just as a new one does.
    const fs::path home = std::getenv("HOME");
    std::map<std::string, std::string> files;
    std::error_code error;
    for (auto it =
             fs::recursive_directory_iterator(home, fs::directory_options::skip_permission_denied, error);
         it != fs::recursive_directory_iterator(); it.increment(error))
    {
        // Stops at the first iteration error and returns what was read so far.
        if (error)
            break;
        const fs::path relative = fs::relative(it->path(), home);
        // The first component of the relative path decides whether the entry belongs to a skipped
        // folder.
        const std::string top = relative.begin()->string();
        if (top == "cache" || top == "data" || top == "config" || top == "dconf")
        {
            // Not descending into a skipped folder keeps its contents out of the map.
            if (it->is_directory())
                it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file())
        {
            // Each regular file is read whole, so a changed byte changes the map.
            std::ifstream in(it->path(), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            files[relative.string()] = bytes.str();
        }
        else if (!it->is_directory())
            files[relative.string()] = "(not a plain file)";
    }
    return files;
}

// Lists names and sizes for a failure message, without the contents.
std::string describe(const std::map<std::string, std::string>& files)
{
    std::string text;
    for (const auto& [name, bytes] : files)
        text += "  " + name + " (" + std::to_string(bytes.size()) + " bytes)\n";
    return text;
}

// The values the page sent to /report?key=value, by key; several for one key are joined by ",".
std::map<std::string, std::string> reports(const PageServer& server)
{
    // Request lines are searched for "/report?"; the query is the text after those 8 characters up
    // to the next space.
    std::map<std::string, std::string> found;
    for (const std::string& line : server.Requests())
    {
        const size_t at = line.find("/report?");
        if (at == std::string::npos)
            continue;
        // For "GET /report?opened=nothing HTTP/1.1" the query is "opened=nothing"; with no space
        // after it, find gives npos and substr takes the rest of the line.
        const std::string query = line.substr(at + 8, line.find(' ', at) - at - 8);
        const size_t equals = query.find('=');
        if (equals == std::string::npos)
            continue;
        // Values keep the URL encoding the page gave them; a second value for a key is appended
        // after a comma.
        std::string& value = found[query.substr(0, equals)];
        value += (value.empty() ? "" : ",") + query.substr(equals + 1);
    }
    return found;
}

// Pages that include it route /report to an empty reply, so each report becomes one request the
// server records.
const char* const kReportScript = "function report(key, value) {"
                                  "  fetch('/report?' + key + '=' + encodeURIComponent(value));"
                                  "}";

// Closes the window (as its title bar would) once the test's condition holds, looking every 20 ms.
struct CloseWhen
{
    // Must be set before Start; it is called from the window's loop every 20 ms.
    std::function<bool()> done;
    GtkWidget* window = nullptr;
    guint source = 0;
    bool closed = false;

    void Start(GtkWidget* shown)
    {
        window = shown;
        // The timer runs on the loop that Show runs, so done and the close happen between the
        // page's own events.
        source = g_timeout_add(20, &CloseWhen::look, this);
    }
    // Called after Show returns, because the struct lives on the test's stack.
    void Stop()
    {
        if (source != 0)
            g_source_remove(source);
        source = 0;
    }
    static gboolean look(gpointer data)
    {
        CloseWhen* self = static_cast<CloseWhen*>(data);
        if (!self->done())
            return G_SOURCE_CONTINUE;
        // Zeroed before returning G_SOURCE_REMOVE, so a later Stop does not remove the source
        // again.
        self->source = 0;
        self->closed = true;
        closeAsTitleBar(self->window);
        return G_SOURCE_REMOVE;
    }
};

// Counts the downloads of the view's web context that have ended (finished, failed or cancelled),
// as seen from outside the window; disconnected when the object goes.
struct DownloadEnds
{
    WebKitWebContext* context = nullptr;
    gulong handler = 0;
    int started = 0;
    int ended = 0;

    // The handler goes on the view's web context, which sees the downloads the view starts.
    void Watch(WebKitWebView* view)
    {
        context = webkit_web_view_get_context(view);
        handler = g_signal_connect(context, "download-started", G_CALLBACK(&DownloadEnds::onStarted), this);
    }
    // Disconnecting keeps the context from calling into this struct after it is gone.
    ~DownloadEnds()
    {
        if (handler != 0)
            g_signal_handler_disconnect(context, handler);
    }
    // Each started download gets a finished handler, so ended catches up with started once all
    // have ended.
    static void onStarted(WebKitWebContext*, WebKitDownload* download, DownloadEnds* self)
    {
        ++self->started;
        g_signal_connect(download, "finished", G_CALLBACK(&DownloadEnds::onEnded), self);
    }
    static void onEnded(WebKitDownload*, DownloadEnds* self) { ++self->ended; }
};

// A page that downloads as soon as it is shown: its script clicks a link with a download name.
std::string downloadPage(const std::string& name)
{
    // The script clicks the link as soon as the page is parsed, so the download starts with no
    // input from the player.
    return "<html><body><a id='save' href='/file.txt' download='" + name +
           "'>save</a><script>document.getElementById('save').click();</script></body></html>";
}

// The home folder before and after, the window's outcome, its refused addresses and the log
// written meanwhile.
struct DownloadOutcome
{
    std::map<std::string, std::string> before;
    std::map<std::string, std::string> after;
    Outcome outcome;
    std::vector<std::string> refused;
    std::string log;
};

// Shows the page and waits until every download it started has come to an end (finished, failed or
// cancelled), or, when none started, until the window refused one; then the title bar closes the
// window.
DownloadOutcome showDownload(PageServer& server, const std::string& path)
{
    // The snapshot is taken before the window exists, so anything the page writes shows up in the
    // after map.
    DownloadOutcome result;
    result.before = homeFiles();
    DownloadEnds downloads;
    CloseWhen close;
    Probe probe;
    probe.onShown = [&](GtkWidget* window, WebKitWebView* view)
    {
        downloads.Watch(view);
        // With a download started, wait until every one has ended; with none, wait for the
        // window's first refusal.
        close.done = [&]
        { return downloads.started > 0 ? downloads.ended == downloads.started : !probe.refused.empty(); };
        close.Start(window);
    };
    testing::internal::CaptureStderr();
    result.outcome = show(server.Base() + path, probe);
    result.log = testing::internal::GetCapturedStderr();
    // Removes the polling source if Show returned before the condition held.
    close.Stop();
    result.refused = probe.refused;
    result.after = homeFiles();
    return result;
}
} // namespace

TEST_F(BrowserWindowXChild, ADownloadOntoAnExistingNameLeavesThePlayersFileAsItWas)
{
    const fs::path home = std::getenv("HOME");
    // The file exists before the page tries to save a download under the same name.
    std::ofstream(home / "notes.txt", std::ios::binary) << "the player's own notes\n";
    server.Route("/file.txt", relay::ScriptedReply::Text("written by the page\n"));
    server.Page("/save", downloadPage("notes.txt"));
    const DownloadOutcome result = showDownload(server, "/save");
    // The before and after maps must match byte for byte; the message lists both when they differ.
    EXPECT_EQ(result.after, result.before) << "before:\n"
                                           << describe(result.before) << "after:\n"
                                           << describe(result.after);
    EXPECT_EQ(result.outcome.endCode, 2);
    // Closed through the title bar by CloseWhen, and the window logs that it refused the download.
    EXPECT_NE(result.log.find("refused a download"), std::string::npos) << result.log;
}

// A name that does not exist yet: no new file may appear anywhere under home.
TEST_F(BrowserWindowXChild, ADownloadOfANewNameWritesNothingUnderHome)
{
    server.Route("/file.txt", relay::ScriptedReply::Text("written by the page\n"));
    server.Page("/save", downloadPage("fresh.txt"));
    const DownloadOutcome result = showDownload(server, "/save");
    EXPECT_EQ(result.after, result.before) << "before:\n"
                                           << describe(result.before) << "after:\n"
                                           << describe(result.after);
    EXPECT_NE(result.log.find("refused a download"), std::string::npos) << result.log;
}

TEST_F(BrowserWindowXChild, AnAttachmentReplyWritesNothingAndTheWindowStaysOnItsPage)
{
    relay::ScriptedReply attachment = relay::ScriptedReply::Text("an attachment\n");
    // A reply that asks to be saved as a file, reached by navigating to it rather than by a
    // download link.
    attachment.headers.push_back("Content-Disposition: attachment; filename=\"attached.txt\"");
    server.Route("/attached", attachment);
    server.Page("/page", "<html><body><script>location.href = '/attached';</script></body></html>");
    const DownloadOutcome result = showDownload(server, "/page");
    EXPECT_EQ(result.after, result.before) << "before:\n"
                                           << describe(result.before) << "after:\n"
                                           << describe(result.after);
    // The window stays on the page that navigated, since the attachment is never shown as a page.
    EXPECT_EQ(result.outcome.address, server.Base() + "/page");
    EXPECT_NE(result.log.find("refused"), std::string::npos) << result.log;
}

TEST_F(BrowserWindowXChild, NoPageOpensASecondWindow)
{
    // A link that opens a new window and a script that does, each from a click of the player (a
    // page's script may open windows only then); the script reports what window.open gave.
    server.Page("/popup", "<html><body>popup</body></html>");
    server.Route("/report", relay::ScriptedReply::Text(""));
    server.Page("/page", std::string("<html><body style='margin:0'>") +
                             "<a href='/popup?link' target='_blank' style='position:fixed;top:0;left:0;"
                             "width:50%;height:100%'>link</a>"
                             "<div id='open' style='position:fixed;top:0;left:50%;width:50%;height:100%'>"
                             "open</div><script>" +
                             kReportScript +
                             "document.getElementById('open').addEventListener('click', function () {"
                             "  var opened = window.open('/popup?script', 'other');"
                             "  report('opened', opened ? 'a window' : 'nothing');"
                             "});</script></body></html>");
    Probe probe;
    CloseWhen close;
    // Counted once, in the first poll after the page has reported what window.open gave.
    int windows = 0;
    bool clicked = false;
    // The count is taken while the window is still open, so the log-in window itself is the one
    // visible top-level expected.
    close.done = [&]
    {
        if (reports(server).count("opened") == 0)
            return false;
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* w = toplevels; w != nullptr; w = w->next)
            windows += gtk_widget_get_visible(GTK_WIDGET(w->data)) ? 1 : 0;
        g_list_free(toplevels);
        return true;
    };
    // The clicks are made once, as user gestures, since a script may open windows only from one;
    // the left half holds the link, the right half the scripted open.
    probe.onFinished = [&](GtkWidget* window, WebKitWebView* view)
    {
        if (clicked)
            return;
        clicked = true;
        clickView(view, 0.25, 0.5);
        clickView(view, 0.75, 0.5);
        close.Start(window);
    };
    testing::internal::CaptureStderr();
    const Outcome outcome = show(server.Base() + "/page", probe);
    const std::string log = testing::internal::GetCapturedStderr();
    close.Stop();
    EXPECT_TRUE(close.closed);
    EXPECT_EQ(windows, 1) << "visible top-level windows while the page ran";
    EXPECT_EQ(reports(server)["opened"], "nothing");
    // No request for the popup page reached the server by either way.
    for (const std::string& line : server.Requests())
        EXPECT_EQ(line.find("/popup"), std::string::npos) << line;
    // The target=_blank link must not navigate the log-in window itself either.
    EXPECT_EQ(probe.committed, std::vector<std::string>{server.Base() + "/page"});
    EXPECT_EQ(outcome.endCode, 2);
    EXPECT_NE(log.find("refused to open a new window"), std::string::npos) << log;
}

TEST_F(BrowserWindowXChild, PermissionRequestsAreDenied)
{
    // Asked on a click of the player, which pointer lock needs; the page reports each answer.
    server.Route("/report", relay::ScriptedReply::Text(""));
    server.Page(
        "/page",
        std::string("<html><body style='margin:0'><div id='area' style='position:fixed;top:0;left:0;"
                    "width:100%;height:100%'>area</div><script>") +
            kReportScript +
            "document.addEventListener('pointerlockchange', function () {"
            "  report('pointerlock', document.pointerLockElement ? 'granted' : 'released');"
            "});"
            "document.addEventListener('pointerlockerror', function () { report('pointerlock', 'denied'); });"
            "document.getElementById('area').addEventListener('click', function () {"
            "  document.getElementById('area').requestPointerLock();"
            "  if (window.Notification)"
            "    Notification.requestPermission().then(function (p) { report('notification', p); });"
            "  else report('notification', 'none');"
            "  if (navigator.geolocation)"
            "    navigator.geolocation.getCurrentPosition(function () { report('geolocation', 'granted'); },"
            "      function (e) { report('geolocation', 'denied'); });"
            "  else report('geolocation', 'none');"
            "});</script></body></html>");
    Probe probe;
    CloseWhen close;
    bool clicked = false;
    // Three reports mean each of pointer lock, notification and geolocation has answered.
    close.done = [&] { return reports(server).size() >= 3; };
    probe.onFinished = [&](GtkWidget* window, WebKitWebView* view)
    {
        if (clicked)
            return;
        clicked = true;
        // One click at the centre hits the full-page area, giving the user gesture pointer lock
        // requires.
        clickView(view, 0.5, 0.5);
        close.Start(window);
    };
    testing::internal::CaptureStderr();
    const Outcome outcome = show(server.Base() + "/page", probe);
    const std::string log = testing::internal::GetCapturedStderr();
    close.Stop();
    std::map<std::string, std::string> answers = reports(server);
    // Pointer lock must be denied outright; the other two may answer anything but granted, such as
    // none when the page lacks the interface.
    EXPECT_EQ(answers["pointerlock"], "denied") << log;
    EXPECT_NE(answers["notification"], "granted");
    EXPECT_NE(answers["geolocation"], "granted");
    EXPECT_EQ(outcome.endCode, 2);
    EXPECT_NE(log.find("refused a permission request"), std::string::npos) << log;
}

TEST_F(BrowserWindowXChild, APageCannotReadALocalFile)
{
    // A file under the test's home whose content would appear in a report if any of the three
    // reads succeeded.
    const fs::path secret = fs::path(std::getenv("HOME")) / "secret.txt";
    std::ofstream(secret, std::ios::binary) << "SECRET-OF-THE-PLAYER\n";
    const std::string address = "file://" + secret.string();
    server.Route("/report", relay::ScriptedReply::Text(""));
    server.Page(
        "/page",
        std::string("<html><body><script>") + kReportScript + "var target = '" + address +
            "';"
            "fetch(target).then(function (r) { return r.text(); })"
            "  .then(function (t) { report('fetch', t); }, function () { report('fetch', 'refused'); });"
            "try {"
            "  var request = new XMLHttpRequest(); request.open('GET', target, false); request.send();"
            "  report('xhr', request.responseText || 'refused');"
            "} catch (e) { report('xhr', 'refused'); }"
            "var picture = new Image();"
            "picture.onload = function () { report('image', 'loaded'); };"
            "picture.onerror = function () { report('image', 'refused'); };"
            "picture.src = target;"
            "</script></body></html>");
    Probe probe;
    CloseWhen close;
    close.done = [&] { return reports(server).size() >= 3; };
    // Started when the window is shown, since the page's script runs on load without a click.
    probe.onShown = [&](GtkWidget* window, WebKitWebView*) { close.Start(window); };
    testing::internal::CaptureStderr();
    const Outcome outcome = show(server.Base() + "/page", probe);
    const std::string log = testing::internal::GetCapturedStderr();
    close.Stop();
    std::map<std::string, std::string> answers = reports(server);
    for (const char* way : {"fetch", "xhr", "image"})
        EXPECT_EQ(answers[way], "refused") << way << "\n" << log;
    // No request line may carry the file's content, whichever report it came in.
    for (const std::string& line : server.Requests())
        EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
    EXPECT_EQ(outcome.address, server.Base() + "/page");
}

TEST_F(BrowserWindowXChild, APageCannotOpenTheFileChooser)
{
    // A file field over the whole page, clicked by the player: the page would get to read the file
    // chosen. The field's change (or its absence) is reported once the chooser has been dealt with.
    server.Route("/report", relay::ScriptedReply::Text(""));
    server.Page("/page", std::string("<html><body style='margin:0'><input id='file' type='file' "
                                     "style='position:fixed;top:0;left:0;width:100%;height:100%'><script>") +
                             kReportScript +
                             "document.getElementById('file').addEventListener('change', function () {"
                             "  report('chosen', this.files.length);"
                             "});</script></body></html>");
    Probe probe;
    CloseWhen close;
    bool chooserShown = false;
    // Any visible file chooser is noted and cancelled so that its own loop ends; the window's
    // refusal also counts as done.
    close.done = [&]
    {
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* w = toplevels; w != nullptr; w = w->next)
            if (GTK_IS_FILE_CHOOSER(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data)))
            {
                chooserShown = true;
                // Cancelled as the player would, so that its own loop ends too.
                if (GTK_IS_DIALOG(w->data))
                    gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_CANCEL);
            }
        g_list_free(toplevels);
        return chooserShown || !probe.refused.empty();
    };
    bool clicked = false;
    probe.onFinished = [&](GtkWidget* window, WebKitWebView* view)
    {
        if (clicked)
            return;
        clicked = true;
        // One click anywhere hits the file field, which covers the whole page.
        clickView(view, 0.5, 0.5);
        close.Start(window);
    };
    testing::internal::CaptureStderr();
    const Outcome outcome = show(server.Base() + "/page", probe);
    const std::string log = testing::internal::GetCapturedStderr();
    close.Stop();
    // The chooser must never have appeared, and the window logs that it refused the page's request
    // for a file.
    EXPECT_FALSE(chooserShown);
    EXPECT_EQ(outcome.endCode, 2);
    EXPECT_NE(log.find("refused to let the page choose a local file"), std::string::npos) << log;
}
