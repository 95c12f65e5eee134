// The log-in window's refusals, which need no display: they return before GTK starts.
#include "linkwell/browser/BrowserWindow.h"
#include "../LinkwellTestSupport.h"
#include "linkwell/factory/BrowserModule.h"

#include <gtest/gtest.h>

using namespace linkwell;

// Each address is refused by Show before GTK or a display is needed: Show still reports success,
// copies the first address unchanged into out, logs the "only http and https" line, and the window
// never opens.
TEST(BrowserWindow, AddressesThatAreNotWebAddressesAreNotOpened)
{
    // The empty string and a plain error text count as not web addresses just as the file: and
    // javascript: schemes do, so all four take the same refusal path.
    for (const char* first : {"file:///etc/passwd", "Failed to perform request", "", "javascript:close()"})
    {
        const FBString address(first);
        // The caption is passed as UTF-16 and the address as an FBString, the types the window's
        // factory function takes.
        IBrowserWindow* window = CreateGtkBrowserWindow(u"Halcyra Facebook Connect", &address, nullptr);
        ASSERT_NE(window, nullptr);
        FBString out;
        // Standard error is captured per address so that each refusal's own log line is searched;
        // GetCapturedStderr must end each capture before the next one starts.
        testing::internal::CaptureStderr();
        EXPECT_TRUE(window->Show(&out)) << first;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_STREQ(out.Text(), first);
        EXPECT_NE(log.find("only http and https"), std::string::npos) << first;
        // The cast depends on CreateGtkBrowserWindow handing out a BrowserWindow, whose inner
        // window reports whether it was ever opened.
        EXPECT_FALSE(static_cast<BrowserWindow*>(window)->Window().Opened());
        // Each iteration destroys its window before the next is made, so no two windows are alive
        // at once.
        window->Destroy(kDestroyFree);
    }
}

// The window comes from its own module, opened beside liblinkwell.so as the game loads it.
TEST(BrowserWindow, FactoryHandsOutTheWindowFromItsModule)
{
    // The shared library is loaded as the game loads it, and the browser module is then looked up
    // beside it.
    linkwell_test::LoadedLibrary library;
    ASSERT_TRUE(library.Loaded());
    IClientFactory* factory = library.MakeFactory();
    ASSERT_NE(factory, nullptr);
    const FBString address("Failed to perform request");
    IBrowserWindow* window = factory->CreateBrowserWindow(u"caption", &address, nullptr);
    // A null window here usually means the browser module was not found next to the library named
    // in the message.
    ASSERT_NE(window, nullptr) << "liblinkwell_browser.so beside " LINKWELL_LIBRARY;
    FBString out;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(window->Show(&out));
    // The capture only keeps the refusal's log out of the test output; its text is not checked
    // here.
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(out.Text(), "Failed to perform request");
    // The window goes before the factory that made it.
    window->Destroy(kDestroyFree);
    factory->Destroy(kDestroyFree);
}

// A module that is missing or lacks the entry refuses the window and says why;
// one that loads serves every later call.
TEST(BrowserWindow, ModuleThatCannotBeOpenedRefusesTheWindow)
{
    struct Case
    {
        std::string path;
        const char* said;
    };
    // One case has no file at all; the other is a library that loads but lacks the window's entry
    // function, so both the load step and the symbol step report their own reason.
    const Case refused[] = {
        {"/nonexistent/liblinkwell_browser.so", "did not load"},
        {LINKWELL_LIBRARY, "has no LinkwellCreateBrowserWindow"},
    };
    for (const Case& c : refused)
    {
        testing::internal::CaptureStderr();
        EXPECT_EQ(LoadBrowserModule(c.path), nullptr) << c.path;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("The log-in window cannot open"), std::string::npos) << log;
        EXPECT_NE(log.find(c.said), std::string::npos) << log;
    }
    // The default module path names the browser module file.
    EXPECT_NE(BrowserModulePath().find("liblinkwell_browser.so"), std::string::npos);

    // The first successful load is kept: the next call returns the same function even for a path
    // that does not exist.
    CreateBrowserWindowFn create = LoadBrowserModule(LINKWELL_BROWSER_MODULE);
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(LoadBrowserModule("/nonexistent/liblinkwell_browser.so"), create);
    const FBString address("javascript:close()");
    IBrowserWindow* window = create(u"caption", &address, nullptr);
    ASSERT_NE(window, nullptr);
    FBString out;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(window->Show(&out));
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(out.Text(), "javascript:close()");
    window->Destroy(kDestroyFree);
}
