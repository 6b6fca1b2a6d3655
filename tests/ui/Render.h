#pragma once
// Drawing the window's pieces with no display: into images, in a chosen theme, written to the build
// folder for a person to look at, and probed pixel by pixel.
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>

namespace uitest
{
/** Sets the theme flag for a scope and puts the old value back. */
class ThemeScope
{
public:
    explicit ThemeScope (bool light);
    ~ThemeScope();

private:
    bool saved;
};

/** "light" or "dark": test and image names. */
std::string themeName (bool light);

/** An image of w x h filled with the window background of the current theme, with draw called on it. */
juce::Image drawOnBackground (int w, int h, const std::function<void (juce::Graphics&)>& draw);

/** The component drawn as it would be in the window: on the background, through
    createComponentSnapshot of a parent that fills it. The component has no parent of its own and keeps
    its size; it is drawn at (0, 0). */
juce::Image snapshotOnBackground (juce::Component& component);

/** Writes the image as <name>.png into the build folder's image directory. */
void save (const juce::Image& image, const std::string& name);

/** The largest difference of the red, green and blue channels. */
int channelDistance (juce::Colour a, juce::Colour b);

/** Pixels in the area within tolerance of the colour. */
int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance);

/** Clearly orange: red well above green, green above blue. */
bool isOrange (juce::Colour c);

/** Tinted orange, as a faint accent over grey is: red above green, green above blue. */
bool isOrangeTint (juce::Colour c);

/** Pixels in the area that are clearly orange. */
int countOrange (const juce::Image& image, juce::Rectangle<int> area);

// Probes of the 860-pixel-wide window shared by its headless and its hosted tests. Each looks at a
// region that only the element it looks for can colour.

/** Orange pixels of the key's name in the well: the well's middle, clear of the dial's lit arc and
    its glow, above the mode line. */
int tonicNamePixels (const juce::Image& window);

/** Pixels in the labels' colour on the key timeline's first pill (songResult's first section, the
    strip's top at stripTop): between the pill's rounded ends, where only the label is dark. */
int firstPillLabelPixels (const juce::Image& window, int stripTop);
} // namespace uitest
