/*
 * Moves the pointer, works the first mouse button and reads screen pixels through X functions
 * looked up at run time. The calls share one Api object whose display stays non-null only if both
 * libraries, the symbols and the XTEST extension were found. Without a display the input calls do
 * nothing and grab returns an empty vector.
 */
#include "XTestScreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <dlfcn.h>

namespace
{
// Loaded at run time, as JUCE loads Xlib, so the test links no X library of its own.
struct Api
{
    using OpenDisplay = Display* (*) (const char*);
    using Flush = int (*) (Display*);
    using GetImage = XImage* (*) (Display*, Drawable, int, int, unsigned int, unsigned int, unsigned long, int);
    using QueryExtension = Bool (*) (Display*, int*, int*, int*, int*);
    using FakeMotion = int (*) (Display*, int, int, int, unsigned long);
    using FakeButton = int (*) (Display*, unsigned int, Bool, unsigned long);

    Display* display = nullptr;
    Flush flush = nullptr;
    GetImage getImage = nullptr;
    FakeMotion fakeMotion = nullptr;
    FakeButton fakeButton = nullptr;

    Api()
    {
        auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
        auto* xtst = dlopen ("libXtst.so.6", RTLD_NOW | RTLD_GLOBAL);
        if (x11 == nullptr || xtst == nullptr)
            return;
        auto open = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        flush = reinterpret_cast<Flush> (dlsym (x11, "XFlush"));
        getImage = reinterpret_cast<GetImage> (dlsym (x11, "XGetImage"));
        auto query = reinterpret_cast<QueryExtension> (dlsym (xtst, "XTestQueryExtension"));
        fakeMotion = reinterpret_cast<FakeMotion> (dlsym (xtst, "XTestFakeMotionEvent"));
        fakeButton = reinterpret_cast<FakeButton> (dlsym (xtst, "XTestFakeButtonEvent"));
        if (open == nullptr || flush == nullptr || getImage == nullptr || query == nullptr || fakeMotion == nullptr ||
            fakeButton == nullptr)
            return;
        // A null name makes Xlib use the DISPLAY environment variable.
        display = open (nullptr);
        int a = 0, b = 0, c = 0, d = 0;
        if (display != nullptr && ! query (display, &a, &b, &c, &d))
            display = nullptr;
    }
};

Api& api()
{
    // Built on the first call, so the libraries are loaded and the display opened once per
    // process.
    static Api instance;
    return instance;
}
} // namespace

namespace xtestscreen
{
bool available()
{
    return api().display != nullptr;
}

void moveTo (int x, int y)
{
    if (! available())
        return;
    // Screen -1 means the one the pointer is on. Xlib buffers requests, so without the flush the
    // event could wait unsent.
    api().fakeMotion (api().display, -1, x, y, CurrentTime);
    api().flush (api().display);
}

void press()
{
    if (! available())
        return;
    // The button stays down until release(), so a moveTo in between makes a drag.
    api().fakeButton (api().display, 1, True, CurrentTime);
    api().flush (api().display);
}

void release()
{
    if (! available())
        return;
    api().fakeButton (api().display, 1, False, CurrentTime);
    api().flush (api().display);
}

// Pixels come row by row: with w = 100, column 5 of row 2 is at index 205. Sizes of zero or less
// are refused before the cast to unsigned.
std::vector<std::uint32_t> grab (int x, int y, int w, int h)
{
    std::vector<std::uint32_t> pixels;
    if (! available() || w <= 0 || h <= 0)
        return pixels;
    auto* d = api().display;
    auto* image = api().getImage (d, DefaultRootWindow (d), x, y, (unsigned) w, (unsigned) h, AllPlanes, ZPixmap);
    if (image == nullptr)
        return pixels;
    pixels.reserve ((size_t) w * (size_t) h);
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            pixels.push_back ((std::uint32_t) XGetPixel (image, col, row));
    // XGetPixel and XDestroyImage are macros that call through the image itself, so Api needs no
    // entry for them.
    XDestroyImage (image);
    return pixels;
}
} // namespace xtestscreen
