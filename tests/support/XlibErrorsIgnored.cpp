// Xlib's default error handler ends the process on the first X error, and a bare Xvfb without a
// window manager raises some (focus and property requests on fresh windows). JUCE installs its
// own handler only in standalone apps, so the test binary installs one before main runs.
// No JUCE header here: Xlib's Font and Time clash with juce:: names.
#include <X11/Xlib.h>

#include <dlfcn.h>

namespace
{
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

struct XlibErrorsIgnored
{
    XlibErrorsIgnored()
    {
        // The same library JUCE loads at run time; the test binary does not link it.
        void* xlib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
        if (xlib == nullptr)
            return;

        using InitThreads = Status (*)();
        using SetHandler = XErrorHandler (*) (XErrorHandler);
        if (auto initThreads = reinterpret_cast<InitThreads> (dlsym (xlib, "XInitThreads")))
            initThreads();
        if (auto setHandler = reinterpret_cast<SetHandler> (dlsym (xlib, "XSetErrorHandler")))
            setHandler (ignoreXError);
    }
};

const XlibErrorsIgnored installed;
} // namespace
