#pragma once
// The window's soft relief: panels raised out of the surface by a dark shadow below right and a
// light glint above left, wells pressed in by the same two shadows cast inwards, and the orange
// accent fill. Colours come from the theme in force at the moment of drawing. [message thread]
#include <juce_graphics/juce_graphics.h>

#include <initializer_list>

namespace neu
{
/** A raised rounded panel on r. depth scales the shadows' blur and offset (1 full height; the window
    uses 0.45 to 1). */
void raised (juce::Graphics& g, juce::Rectangle<float> r, float radius, float depth);

/** A pressed-in well on r: the inscribed ellipse when round, else a rounded rectangle. The inner
    shadows do not scale. Leaves the clip as it found it. */
void inset (juce::Graphics& g, juce::Rectangle<float> r, float radius, bool round);

/** Fills shape with the accent gradient laid across r (normally the shape's bounds), over an orange
    glow when glow is set. */
void orangeFill (juce::Graphics& g, juce::Path shape, juce::Rectangle<float> r, bool glow);

/** Strokes the open line through points in the current colour, with curved joints and rounded ends:
    the ticks, arrows and chevrons of the window. */
void strokeOpenPath (juce::Graphics& g, std::initializer_list<juce::Point<float>> points, float width);
} // namespace neu
