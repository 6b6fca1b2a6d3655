// The window's two layers: the cached static layer (background, header, dial, cards, fit box,
// details view, hint) and the key well with its live level trace, drawn on every paint; and the
// drop overlay while a file is dragged over the window.
#include "plugin/LyrProcessor.h"
#include "ui/EditorDrawing.h"
#include "ui/LyrEditor.h"
#include "ui/fit/SettingsThatFit.h"
#include "ui/look/Neu.h"
#include "ui/look/Theme.h"
#include "ui/view/CardTexts.h"
#include "ui/view/WindowState.h"

#include "analysis/core/KeyNames.h"

#include <cmath>

namespace
{
// The dial's scale runs from -3π/4 to +3π/4, measured clockwise from straight up.
constexpr float kDialStart = -2.3561945f;
// 3π/2, a 270° sweep: the scale ends at -3π/4 + 3π/2 = +3π/4.
constexpr float kDialSweep = 4.712389f;
// With 55 ticks, indices 0, 9, …, 54 are major, so both ends of the scale get a major tick.
constexpr int kTicks = 55, kMajorTickEvery = 9;

juce::Point<float> onDial (juce::Point<float> centre, float radius, float angle)
{
    // Angles run clockwise from straight up and screen y grows downwards, so x uses sin and y
    // subtracts cos.
    return {centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle)};
}

juce::Path dialArc (juce::Point<float> centre, float radius, float toAngle)
{
    juce::Path arc;
    // JUCE arc angles also run clockwise from twelve o'clock, so this arc lines up with the ticks
    // placed by onDial.
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, kDialStart, toAngle, true);
    return arc;
}

// Shared by the grey track and the value arc, so the value arc covers the track exactly.
const juce::PathStrokeType kArcStroke (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

/** One line of the well's text in a box of the given height at y, across the well. */
void wellLine (juce::Graphics& g, juce::Rectangle<int> well, int y, int height, const juce::String& text,
               juce::Font font, juce::Colour colour, juce::Justification justification)
{
    g.setColour (colour);
    g.setFont (font);
    // Inset 8 pixels on each side; text that does not fit is cut short with an ellipsis.
    g.drawText (text, well.getX() + 8, y, well.getWidth() - 16, height, justification, true);
}
} // namespace

// Everything except the well is rendered once into staticCache at physical pixel size. For
// example, 860×420 at scale 2 gives a 1720×840 image, which is then drawn back at 1/2. The well is
// drawn on top on every paint because its trace changes at the meter rate. The drop overlay comes
// last so it covers both layers.
void LyrEditor::paint (juce::Graphics& g)
{
    const float scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const int w = juce::roundToInt ((float)getWidth() * scale), h = juce::roundToInt ((float)getHeight() * scale);
    // The cache is rebuilt when something marked it dirty, or when the window size or display
    // scale changed the pixel size.
    if (staticDirty || !staticCache.isValid() || staticCache.getWidth() != w || staticCache.getHeight() != h)
    {
        // jmax keeps the image at least 1×1 for a zero-sized window. An RGB image without alpha is
        // enough because paintStatic begins with fillAll.
        staticCache = juce::Image (juce::Image::RGB, juce::jmax (1, w), juce::jmax (1, h), false);
        juce::Graphics cacheGraphics (staticCache);
        cacheGraphics.addTransform (juce::AffineTransform::scale (scale));
        paintStatic (cacheGraphics);
        staticDirty = false;
    }
    g.drawImageTransformed (staticCache, juce::AffineTransform::scale (1.0f / scale));
    paintWell (g);
    if (dropHover)
        paintDropOverlay (g);
}

void LyrEditor::paintStatic (juce::Graphics& g)
{
    g.fillAll (theme::background());
    drawHeader (g);
    drawDial (g, dialArea.toFloat());
    drawStats (g);
    drawFit (g, fitArea);
    // The layout gives the details view an empty area while it is closed.
    if (!detailsArea.isEmpty())
        drawDetails (g, detailsArea);
    drawHint (g, hintLineArea);
}

void LyrEditor::paintDropOverlay (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat().reduced (8.0f);
    g.setColour (theme::background().withAlpha (0.85f));
    g.fillRoundedRectangle (r, 22.0f);
    g.setColour (theme::accent());
    g.drawRoundedRectangle (r, 22.0f, 2.0f);
    g.setColour (theme::text());
    g.setFont (theme::font (20.0f, true));
    g.drawText ("Drop an audio file to analyze it", getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
void LyrEditor::drawHeader (juce::Graphics& g)
{
    g.setColour (theme::text());
    g.setFont (theme::font (20.0f, true));
    g.drawText ("Quendrix", 24, 14, 240, 26, juce::Justification::centredLeft, true);

    const auto& analyzer = processor.analyzer;
    // Snapshot of the analyser's atomics, taken once per paint of the static layer;
    // view::statusLine turns it into text and a tone.
    view::StatusInputs in;
    in.fileBusy = analyzer.fileBusy.load();
    in.fileProgress = analyzer.fileProgress.load();
    in.fileFailed = errorText.isNotEmpty();
    const auto lastFile = processor.getLastFile();
    in.lastFile = lastFile.toStdString();
    // True when the analyser's newest result belongs to the file the processor last started.
    in.fileResultShown = analyzer.resultGeneration.load() == processor.fileGeneration.load();
    in.status = analyzer.status.load();
    in.heardSeconds = analyzer.heardSeconds.load();
    const auto line = view::statusLine (in);
    // With no status text, neither the dot nor the line is drawn.
    if (line.text.empty())
        return;

    const auto colour = editor::toneColour (line.tone);
    g.setColour (colour);
    // The 7-pixel dot is centred near y 50.5, level with the middle of the text box that spans 42
    // to 60.
    g.fillEllipse (24.0f, 47.0f, 7.0f, 7.0f);
    g.setFont (theme::font (12.5f, false));
    g.drawText (editor::utf8 (line.text), 38, 42, 300, 18, juce::Justification::centredLeft, true);
}

void LyrEditor::drawHint (juce::Graphics& g, juce::Rectangle<int> r)
{
    g.setColour (errorText.isNotEmpty() ? theme::amber() : theme::textFaint());
    g.setFont (theme::font (11.5f, false));
    g.drawText (editor::utf8 (view::hintLine (processor.analyzer.status.load(), errorText.toStdString())), r,
                juce::Justification::centredRight, true);
}

//==============================================================================
void LyrEditor::drawDial (juce::Graphics& g, juce::Rectangle<float> r)
{
    // The dial face is raised, and the well in its middle is inset into it.
    neu::raised (g, r.reduced (2.0f), r.getWidth() / 2.0f, 1.0f);
    neu::inset (g, wellArea.toFloat(), 0.0f, true);

    // dialScale takes the result pointer as it is, including null before the first result.
    const auto scale = view::dialScale (result.get());
    const auto arcColour = scale.lit ? theme::accent() : theme::textSecondary().brighter (0.15f);
    const auto centre = r.getCentre();
    const float radius = r.getWidth() / 2.0f;
    drawDialTicks (g, centre, radius, arcColour, scale.lit, scale.fraction);

    g.setColour (editor::emptyFill().withAlpha (0.6f));
    // The full-length track from start to end of the sweep, 34 pixels inside the rim, where the
    // value arc will lie.
    g.strokePath (dialArc (centre, radius - 34.0f, kDialStart + kDialSweep), kArcStroke);
    // A fraction at or below 1% draws no value arc or knob; the ticks still show it.
    if (scale.valueArc && scale.fraction > 0.01f)
        drawDialArc (g, centre, radius, arcColour, scale.lit, scale.fraction);
}

void LyrEditor::drawDialTicks (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour arcColour,
                               bool lit, float fraction)
{
    for (int i = 0; i < kTicks; ++i)
    {
        // t runs from 0 to 1 inclusive: tick 54 gives 54/54 = 1. A tick lights when fraction ≥ t,
        // so a fraction of 0.5 lights ticks 0 through 27.
        const float t = (float)i / (float)(kTicks - 1);
        const float angle = kDialStart + t * kDialSweep;
        const bool major = i % kMajorTickEvery == 0;
        g.setColour (lit && fraction >= t ? arcColour.withAlpha (0.9f) : theme::textFaint().withAlpha (0.55f));
        // Every tick ends 7 pixels inside the rim; major ticks start 16 pixels in and minor ones
        // 12, so majors are longer and thicker.
        g.drawLine ({onDial (centre, radius - (major ? 16.0f : 12.0f), angle), onDial (centre, radius - 7.0f, angle)},
                    major ? 2.0f : 1.4f);
    }
}

void LyrEditor::drawDialArc (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour arcColour,
                             bool lit, float fraction)
{
    // For example, a fraction of 0.5 ends at -3π/4 + 0.5·3π/2 = 0, straight up.
    const float end = kDialStart + fraction * kDialSweep;
    const auto arc = dialArc (centre, radius - 34.0f, end);
    if (lit)
    {
        juce::Path outline;
        // DropShadow fills the path it is given, so the stroke's outline is built first to make
        // the glow follow the arc's shape.
        kArcStroke.createStrokedPath (outline, arc);
        juce::DropShadow (arcColour.withAlpha (0.5f), 9, {}).drawForPath (g, outline);
        g.setColour (arcColour);
    }
    else
    {
        g.setColour (arcColour.withAlpha (0.55f));
    }
    g.strokePath (arc, kArcStroke);

    g.setColour (lit ? arcColour : theme::textFaint().brighter (0.3f));
    // A 9-pixel knob marks the end of the value arc.
    g.fillEllipse (juce::Rectangle<float> (9.0f, 9.0f).withCentre (onDial (centre, radius - 34.0f, end)));
}

//==============================================================================
void LyrEditor::paintWell (juce::Graphics& g)
{
    // Repaints of other regions, such as a button, skip the trace and text entirely.
    if (!g.clipRegionIntersects (wellArea))
        return;
    drawLevelTrace (g, wellArea);
    drawWellText (g, wellArea);
}

void LyrEditor::drawLevelTrace (juce::Graphics& g, juce::Rectangle<int> well)
{
    // The saved state undoes the elliptical clip when this method returns, so the well's text is
    // not clipped to it.
    const juce::Graphics::ScopedSaveState saved (g);
    juce::Path clip;
    clip.addEllipse (well.toFloat().reduced (3.0f));
    g.reduceClipRegion (clip);

    // Floating-point steps: 150 bars share the well's width evenly.
    const float width = (float)well.getWidth();
    // For example, a well 180 pixels wide gives a step of 1.2 pixels and bars of max(0.6, 1) = 1
    // pixel.
    const float step = width / (float)view::kTraceLength, half = width / 2.0f;
    const float centreY = (float)well.getY() + (float)well.getHeight() / 2.0f;
    const float barWidth = juce::jmax (step - 0.6f, 1.0f);
    const auto colour = view::isReady (result.get()) ? theme::accent() : theme::textSecondary();
    for (int i = 0; i < view::kTraceLength; ++i)
    {
        const float x = (float)well.getX() + (float)i * step;
        // Distance of the bar's centre from the well's centre: 0 in the middle, 1 at the edges.
        const float fromCentre = std::abs (x + step / 2.0f - ((float)well.getX() + half)) / half;
        // 1 − d³ keeps the middle bright and fades the edges: d = 0.5 gives 0.875, and d = 1 gives
        // 0.
        const float window = juce::jmax (0.0f, 1.0f - fromCentre * fromCentre * fromCentre);
        // levels holds the oldest value first, so newer bars further right get more opacity, from
        // 0.08 up to almost 0.38 before windowing.
        const float age = std::pow ((float)i / (float)view::kTraceLength, 1.3f);
        const float alpha = (0.08f + 0.3f * age) * window;
        const float level = juce::jlimit (0.0f, 1.0f, levels[(std::size_t)i]);
        // The 0.6 power lifts quiet levels (0.25 → about 0.44), and the 0.5 minimum leaves silence
        // as a 1-pixel line.
        const float halfHeight = juce::jmax (0.5f, std::pow (level, 0.6f) * (float)well.getHeight() * 0.36f);
        g.setColour (colour.withAlpha (alpha));
        g.fillRect (x, centreY - halfHeight, barWidth, 2.0f * halfHeight);
    }
}

void LyrEditor::drawWellText (juce::Graphics& g, juce::Rectangle<int> well)
{
    // Vertical middle of the well; each case places its lines at offsets from it.
    const int m = well.getY() + well.getHeight() / 2;
    const auto status = processor.analyzer.status.load();
    const auto centred = juce::Justification::centred, centredTop = juce::Justification::centredTop;
    switch (view::wellShows (result.get(), status, processor.analyzer.heardSeconds.load()))
    {
        case view::WellShows::Key:
            wellLine (g, well, m - 42, 46, lyr::pitchClassName (result->tonic),
                      theme::font (result->minor ? 40.0f : 42.0f, true), theme::accentText(), centred);
            wellLine (g, well, m + 4, 22, result->minor ? "minor" : "major", theme::font (17.0f, false),
                      theme::text().withAlpha (0.92f), centred);
            // Confidence becomes a whole percent: 0.874 shows as "87% sure".
            wellLine (g, well, m + 26, 16, juce::String (std::lround (result->confidence * 100.0f)) + "% sure",
                      theme::font (12.0f, false), theme::textSecondary(), centredTop);
            break;
        case view::WellShows::Listening:
            wellLine (g, well, m - 42, 40, "Listening", theme::font (24.0f, true), theme::text().withAlpha (0.85f),
                      centred);
            // The cast drops the fraction: 12.9 seconds shows as "12 s heard".
            wellLine (g, well, m - 2, 44, juce::String ((long long)processor.analyzer.heardSeconds.load()) + " s heard",
                      theme::font (12.0f, false), theme::textSecondary(), centredTop);
            break;
        case view::WellShows::LeadingKeys:
        {
            // candidates[0] is shown as the leading key. otherNoteSet picks the runner-up's index,
            // and below 1 only the leading key is shown.
            const auto& best = result->candidates[0];
            wellLine (g, well, m - 42, 30, editor::utf8 (view::lowerKey (best.tonic, best.minor)),
                      theme::font (22.0f, true), theme::text(), centred);
            const int other = otherNoteSet (*result);
            if (other >= 1)
            {
                const auto& runnerUp = result->candidates[(std::size_t)other];
                wellLine (g, well, m - 12, 18, "or", theme::font (12.0f, false), theme::textSecondary(), centred);
                wellLine (g, well, m + 6, 30, editor::utf8 (view::lowerKey (runnerUp.tonic, runnerUp.minor)),
                          theme::font (22.0f, true), theme::text(), centred);
            }
            break;
        }
        case view::WellShows::Nothing:
            // Nothing to show yet: a large dash, then a line that depends on a busy file, the
            // status and whether a file failed.
            wellLine (g, well, m - 42, 54, editor::utf8 (view::kDash), theme::font (46.0f, true), theme::textFaint(),
                      centred);
            wellLine (g, well, m + 12, 30,
                      view::emptyWellLine (processor.analyzer.fileBusy.load(), status, errorText.isNotEmpty()),
                      theme::font (12.5f, false), theme::textSecondary(), centredTop);
            break;
    }
}
