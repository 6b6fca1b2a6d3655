#include "X11Session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <functional>

namespace uitest
{
namespace
{
Atom atom (Display* d, const char* name)
{
    return XInternAtom (d, name, False);
}

bool hasProperty (Display* d, Window w, Atom property)
{
    int count = 0;
    Atom* properties = XListProperties (d, w, &count);
    bool found = false;
    for (int i = 0; i < count; ++i)
        found = found || properties[i] == property;
    if (properties != nullptr)
        XFree (properties);
    return found;
}
/** X errors are not fatal here: a drag source's window may be gone when the target answers it. */
int ignoreError (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

X11Session::X11Session() : display (XOpenDisplay (nullptr))
{
    // Installed before the plug-in's JUCE starts, so its shutdown restores this one, not Xlib's
    // default, which ends the process at the first error.
    XSetErrorHandler (ignoreError);
}

X11Session::~X11Session()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

juce::Image X11Session::grab (juce::Rectangle<int> area) const
{
    juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    XImage* shot = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(), (unsigned)area.getWidth(),
                              (unsigned)area.getHeight(), AllPlanes, ZPixmap);
    if (shot == nullptr)
        return image;
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto p = XGetPixel (shot, x, y);
            image.setPixelAt (x, y,
                              juce::Colour ((juce::uint8) ((p & shot->red_mask) >> 16),
                                            (juce::uint8) ((p & shot->green_mask) >> 8),
                                            (juce::uint8) (p & shot->blue_mask)));
        }
    XDestroyImage (shot);
    return image;
}

void X11Session::moveTo (juce::Point<int> at) const
{
    XTestFakeMotionEvent (display, -1, at.x, at.y, CurrentTime);
    XFlush (display);
}

void X11Session::button (bool down) const
{
    XTestFakeButtonEvent (display, 1, down ? True : False, CurrentTime);
    XFlush (display);
}

void X11Session::focus (unsigned long window) const
{
    XSetInputFocus (display, (Window)window, RevertToParent, CurrentTime);
    XFlush (display);
}

unsigned long X11Session::findDropTarget (unsigned long top) const
{
    const Atom aware = atom (display, "XdndAware");
    std::function<Window (Window)> deepest = [&] (Window w) -> Window
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = hasProperty (display, w, aware) ? w : 0;
        if (XQueryTree (display, w, &root, &parent, &children, &count) != 0)
        {
            for (unsigned i = 0; i < count; ++i)
                if (const auto inner = deepest (children[i]))
                    found = inner;
            if (children != nullptr)
                XFree (children);
        }
        return found;
    };
    return deepest ((Window)top);
}

//==============================================================================
FileDrag::FileDrag (const std::string& path) : uriList ("file://" + path + "\r\n")
{
    // Two threads share this connection: the source's server and the test's messages.
    XInitThreads();
    display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    source = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);
    // Owned from time 1: JUCE asks for the data with the pointer's packed coordinates as the request
    // time, which a fresh Xvfb (whose clock starts at 0) would otherwise take as a time from the future
    // or from before the selection was owned, and refuse.
    XSetSelectionOwner (display, atom (display, "XdndSelection"), source, 1);
    XFlush (display);
    server = std::thread ([this] { serve(); });
}

FileDrag::~FileDrag()
{
    stop = true;
    if (server.joinable())
        server.join();
    if (display != nullptr)
    {
        XDestroyWindow (display, source);
        XCloseDisplay (display);
    }
}

void FileDrag::send (long type, long l1, long l2, long l3, long l4)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.display = display;
    e.xclient.window = target;
    e.xclient.message_type = (Atom)type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)source;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XLockDisplay (display);
    XSendEvent (display, target, False, NoEventMask, &e);
    XFlush (display);
    XUnlockDisplay (display);
}

void FileDrag::enter (unsigned long window)
{
    if (display == nullptr || window == 0)
        return;
    target = window;
    constexpr long xdndVersion = 3;
    send ((long)atom (display, "XdndEnter"), xdndVersion << 24, (long)atom (display, "text/uri-list"), None, None);
    // The pointer comes in over the screen's left edge: a small packed position, so a request time
    // that the clock of a display started moments ago accepts.
    hover ({0, 200});
}

void FileDrag::hover (juce::Point<int> at)
{
    send ((long)atom (display, "XdndPosition"), 0, ((long)at.x << 16) | (long)at.y, CurrentTime,
          (long)atom (display, "XdndActionCopy"));
}

void FileDrag::drop()
{
    send ((long)atom (display, "XdndDrop"), 0, CurrentTime, 0, 0);
}

void FileDrag::leave()
{
    send ((long)atom (display, "XdndLeave"), 0, 0, 0, 0);
}

void FileDrag::serve()
{
    // The target asks for the file list with a selection request; everything else is ignored.
    while (!stop)
    {
        XLockDisplay (display);
        while (XPending (display) > 0)
        {
            XEvent e;
            XNextEvent (display, &e);
            if (e.type != SelectionRequest)
                continue;
            const auto& request = e.xselectionrequest;
            XChangeProperty (display, request.requestor, request.property, request.target, 8, PropModeReplace,
                             (const unsigned char*)uriList.data(), (int)uriList.size());
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.display = display;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.property = request.property;
            reply.xselection.time = request.time;
            XSendEvent (display, request.requestor, False, NoEventMask, &reply);
            XFlush (display);
            answered = true;
        }
        XUnlockDisplay (display);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}
} // namespace uitest
