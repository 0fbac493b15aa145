// Xlib's default error handler ends the process on the first X error, and a test program is
// not a JUCE application, so JUCE installs none. Before anything else runs, this sets up
// Xlib for threads and installs a handler that ignores errors. No JUCE headers here: Xlib's
// Font and Time clash with juce:: names. Xlib is opened as JUCE opens it, at run time.
#include <X11/Xlib.h>

#include <dlfcn.h>

namespace
{
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}

struct XlibErrorGuard
{
    XlibErrorGuard()
    {
        auto* xlib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
        if (xlib == nullptr)
            return;

        using InitThreads = Status (*)();
        using SetErrorHandler = XErrorHandler (*) (XErrorHandler);

        if (auto initThreads = reinterpret_cast<InitThreads> (dlsym (xlib, "XInitThreads")))
            initThreads();
        if (auto setErrorHandler = reinterpret_cast<SetErrorHandler> (dlsym (xlib, "XSetErrorHandler")))
            setErrorHandler (ignoreXError);
    }
};

const XlibErrorGuard guard;
} // namespace
