/*
 * Draws UI pieces with no display into images on the current theme's background, writes them out
 * as PNG files and counts pixels in them. ThemeScope swaps the global light flag for one scope, so
 * a test picks the theme before anything is drawn. drawOnBackground paints with a callback and
 * snapshotOnBackground paints a real component under a parent that fills the background. The
 * counting helpers then probe rectangles of those images, and the two window probes apply them to
 * fixed regions of the full window.
 */
#include "Render.h"
#include "ui/look/Theme.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace uitest
{
// The old flag is read in the initialiser, before the body overwrites it; nested scopes undo in
// reverse order.
ThemeScope::ThemeScope (bool light) : saved (theme::lightFlag())
{
    theme::lightFlag() = light;
}

ThemeScope::~ThemeScope()
{
    theme::lightFlag() = saved;
}

std::string themeName (bool light)
{
    return light ? "light" : "dark";
}

juce::Image drawOnBackground (int w, int h, const std::function<void (juce::Graphics&)>& draw)
{
    // The image starts cleared to transparent; the fill makes every pixel opaque before draw runs.
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.fillAll (theme::background());
    draw (g);
    return image;
}

namespace
{
/** Stands in for the window: fills the background behind its one child. */
struct Backdrop : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (theme::background()); }
};
} // namespace

juce::Image snapshotOnBackground (juce::Component& component)
{
    // addAndMakeVisible would take the component from any parent it had; removing it at the end
    // leaves it parentless again.
    jassert (component.getParentComponent() == nullptr);
    Backdrop backdrop;
    backdrop.setSize (component.getWidth(), component.getHeight());
    // The component's position stays at (0, 0) after the call.
    component.setTopLeftPosition (0, 0);
    backdrop.addAndMakeVisible (component);
    // The true includes children in the snapshot, and the scale of 1 keeps one pixel per unit.
    auto image = backdrop.createComponentSnapshot (backdrop.getLocalBounds(), true, 1.0f);
    backdrop.removeChildComponent (&component);
    return image;
}

void save (const juce::Image& image, const std::string& name)
{
    const juce::File folder (QUENDRIX_UI_IMAGES);
    folder.createDirectory();
    const auto file = folder.getChildFile (juce::String (name) + ".png");
    // juce::FileOutputStream appends to an existing file, so a PNG from an earlier run is removed
    // first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    // ASSERT_TRUE leaves only this function on failure; the calling test goes on.
    ASSERT_TRUE (out.openedOk() && png.writeImageToStream (image, out)) << file.getFullPathName();
}

int channelDistance (juce::Colour a, juce::Colour b)
{
    // Alpha is ignored. For example, (200, 100, 50) against (190, 120, 50) gives max(10, 20, 0) =
    // 20.
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()));
}

int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (channelDistance (image.getPixelAt (x, y), colour) <= tolerance)
                ++count;
    return count;
}

bool isOrange (juce::Colour c)
{
    // For example, (230, 130, 40) counts: 230 > 180, 230 > 190 and 130 > 40.
    return c.getRed() > 180 && c.getRed() > c.getGreen() + 60 && c.getGreen() > c.getBlue();
}

bool isOrangeTint (juce::Colour c)
{
    // Unlike isOrange there is no floor on red and the margin is 30, so dim accents blended over
    // grey still count.
    return c.getRed() > c.getGreen() + 30 && c.getGreen() > c.getBlue();
}

int countOrange (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += isOrange (image.getPixelAt (x, y)) ? 1 : 0;
    return count;
}

int tonicNamePixels (const juce::Image& window)
{
    // The well is centred on (159, 187); the arc runs 77 pixels out and the mode line starts at 191.
    return countOrange (window, {124, 140, 70, 48});
}

int firstPillLabelPixels (const juce::Image& window, int stripTop)
{
    // The first pill spans x 46 to 193 with ends of radius 13; its label is drawn in 0xFF16181B.
    return countNear (window, {60, stripTop + 2, 118, 22}, juce::Colour (0xFF16181B), 40);
}
} // namespace uitest
