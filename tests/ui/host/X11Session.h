#pragma once
// What a user does to a window on an X display, done by the test: looking at it (a screenshot of
// the display itself), clicking on it (XTest) and dragging files over it from another program (an
// XDND drag source on a connection of its own). Needs DISPLAY; the test script starts Xvfb.
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <string>
#include <thread>

struct _XDisplay; // Xlib's Display, kept out of this header

namespace uitest
{
/** A second connection to the display the window is on. */
class X11Session
{
public:
    X11Session();
    ~X11Session();

    bool isOpen() const { return display != nullptr; }

    /** The screen's pixels in area, as the display shows them. */
    juce::Image grab (juce::Rectangle<int> area) const;

    /** Moves the pointer to a point of the screen. */
    void moveTo (juce::Point<int> at) const;
    /** Presses or releases the left button where the pointer is. */
    void button (bool down) const;

    /** Gives a window the keyboard focus, as a window manager does for the window a user works in. */
    void focus (unsigned long window) const;

    /** The deepest window under top that takes file drops (XdndAware), 0 when none. */
    unsigned long findDropTarget (unsigned long top) const;

private:
    ::_XDisplay* display = nullptr;
};

/** A drag of one file from another program: enter, hover, then drop or leave. */
class FileDrag
{
public:
    /** Starts the source on a connection of its own; path is the dragged file. */
    explicit FileDrag (const std::string& path);
    ~FileDrag();

    /** Enters target over the screen's left edge. The target then asks for the file list, which
        it has once listRead(); its own event loop must run meanwhile. */
    void enter (unsigned long target);
    bool listRead() const { return answered; }
    /** Moves the pointer to another point over the target. */
    void hover (juce::Point<int> at);
    void drop();
    void leave();

private:
    void send (long type, long l1, long l2, long l3, long l4);
    void serve();

    ::_XDisplay* display = nullptr;
    unsigned long source = 0, target = 0;
    std::string uriList;
    std::atomic<bool> answered{false}, stop{false};
    std::thread server;
};
} // namespace uitest
