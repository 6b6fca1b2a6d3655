// The details view: the key timeline with the transpose card on the left, the pitch profile with
// its legend and deciding notes on the right.
#include "plugin/LyrProcessor.h"
#include "ui/EditorDrawing.h"
#include "ui/LyrEditor.h"
#include "ui/fit/SettingsThatFit.h"
#include "ui/look/Neu.h"
#include "ui/look/Theme.h"
#include "ui/view/CardTexts.h"
#include "ui/view/DetailsView.h"

#include "analysis/core/KeyNames.h"

#include <functional>

namespace
{
// As in the cards, the take is clamped so an exhausted box yields empty rectangles instead of
// negative sizes.
juce::Rectangle<int> takeTop (juce::Rectangle<int>& r, int height)
{
    return r.removeFromTop (juce::jmin (height, r.getHeight()));
}

// The same clamp, applied to width taken from the left.
juce::Rectangle<int> takeLeft (juce::Rectangle<int>& r, int width)
{
    return r.removeFromLeft (juce::jmin (width, r.getWidth()));
}

/** The outline of shape as dashes of dash pixels, filled in colour. */
void fillDashed (juce::Graphics& g, const juce::Path& shape, float dash, juce::Colour colour)
{
    // Dash and gap have the same length.
    const float dashes[] = {dash, dash};
    juce::Path dashed;
    // The 1 px outline is turned into a filled path of dash pieces, so fillPath draws only the
    // dashed border.
    juce::PathStrokeType (1.0f).createDashedStroke (dashed, shape, dashes, 2);
    g.setColour (colour);
    g.fillPath (dashed);
}

juce::Path roundedBox (juce::Rectangle<float> r, float corner)
{
    juce::Path p;
    p.addRoundedRectangle (r, corner);
    return p;
}

/** One bar of the pitch profile, by how the note stands to the profile key. */
void drawProfileBar (juce::Graphics& g, juce::Rectangle<float> bar, bool hasResult, bool tonic, bool inKey)
{
    const auto shape = roundedBox (bar, 4.0f);
    // Without a result every bar gets the empty fill. Otherwise the tonic is orange, other in-key
    // notes get a vertical gradient, and notes outside the key are only a dashed outline.
    if (!hasResult)
    {
        g.setColour (editor::emptyFill());
        g.fillPath (shape);
    }
    else if (tonic)
    {
        neu::orangeFill (g, shape, bar, true);
    }
    else if (inKey)
    {
        g.setGradientFill (juce::ColourGradient (theme::textSecondary().brighter (0.25f), bar.getTopLeft(),
                                                 theme::textSecondary().darker (0.15f), bar.getBottomLeft(), false));
        g.fillPath (shape);
    }
    else
    {
        fillDashed (g, shape, 3.0f, theme::textSecondary().withAlpha (0.6f));
    }
}

/** The piano-coloured chip under a bar with the note's name. */
void drawNoteChip (juce::Graphics& g, juce::Rectangle<float> chip, int pitchClass, bool tonic)
{
    const bool light = theme::lightFlag();
    const bool black = view::isBlackKey (pitchClass);
    const auto shape = roundedBox (chip, 4.0f);
    // The tonic's accent colour wins over the black or white piano colour.
    if (tonic)
        g.setColour (theme::accent());
    else if (black)
        g.setColour (editor::themed (0xFF2A2D33, 0xFF121315));
    else
        g.setColour (light ? juce::Colours::white : juce::Colour (0xFFD6D9DE));
    g.fillPath (shape);
    // A thin dark border is drawn only on white chips in the light theme.
    if (light && !black && !tonic)
    {
        g.setColour (juce::Colour (0x22000000));
        g.strokePath (shape, juce::PathStrokeType (0.8f));
    }

    if (tonic)
        g.setColour (juce::Colours::white);
    else if (black)
        g.setColour (editor::themed (0xFFE8E9EC, 0xFF8E949D));
    else
        g.setColour (juce::Colour (0xFF2A2D33));
    g.setFont (theme::font (10.0f, true));
    g.drawText (lyr::pitchClassName (pitchClass), chip.toNearestInt(), juce::Justification::centred, true);
}

/** Lays legend items out from the left of a row: a swatch and its label in width pixels each. */
struct LegendRow
{
    juce::Graphics& g;
    juce::Rectangle<int> row;

    void item (int width, const std::function<void (juce::Rectangle<float>)>& swatch, const juce::String& label)
    {
        const auto taken = takeLeft (row, width);
        // The swatch is a 10 px square at the slot's left, centred on the row. The label starts 15
        // px right of the slot's left edge, inside the slot's width.
        swatch ({(float)taken.getX(), (float)(row.getY() + row.getHeight() / 2 - 5), 10.0f, 10.0f});
        g.setColour (theme::textSecondary());
        g.setFont (theme::font (10.5f, false));
        g.drawText (label, taken.getX() + 15, row.getY(), juce::jmax (0, taken.getWidth() - 15), row.getHeight(),
                    juce::Justification::centredLeft, true);
    }
};
} // namespace

void LyrEditor::drawDetails (juce::Graphics& g, juce::Rectangle<int> r)
{
    view::Box left, right;
    // The split works on view::Box values, so the rectangle goes in as x, y, width, height and
    // comes back through toRect.
    view::splitInTwo ({r.getX(), r.getY(), r.getWidth(), r.getHeight()}, left, right);
    drawTimelinePanel (g, editor::toRect (left));
    // The profile's inner height is the whole details height minus 32, the 16 px top and bottom
    // padding.
    drawProfilePanel (g, editor::toRect (right), juce::jmax (0, r.getHeight() - 32));
}

void LyrEditor::drawTimelinePanel (juce::Graphics& g, juce::Rectangle<int> panel)
{
    neu::inset (g, panel.toFloat(), 22.0f, false);
    // The inner area has 22 px side and 16 px vertical padding, floored at zero so a tiny panel
    // gives an empty area.
    juce::Rectangle<int> inner (panel.getX() + 22, panel.getY() + 16, juce::jmax (0, panel.getWidth() - 44),
                                juce::jmax (0, panel.getHeight() - 32));
    editor::caption (g, takeTop (inner, 14), "Key timeline", juce::Justification::topLeft);
    takeTop (inner, 8);
    const auto strip = takeTop (inner, 26);

    if (view::hasResult (result.get()) && !result->timeline.empty())
    {
        // timelinePills returns x and width relative to the strip for the given strip width, so
        // each pill is offset by the strip's x.
        for (const auto& pill : view::timelinePills (result->timeline, strip.getWidth()))
        {
            const juce::Rectangle<float> box ((float)(strip.getX() + pill.x), (float)strip.getY(), (float)pill.width,
                                              (float)strip.getHeight());
            g.setColour (editor::keyColour (pill.tonic, pill.minor).withAlpha (0.9f));
            g.fillRoundedRectangle (box, 13.0f);
            if (pill.labelled)
            {
                g.setColour (juce::Colour (0xFF16181B));
                g.setFont (theme::font (11.5f, true));
                // Only pills marked labelled get text, inset 10 px on each side and clipped to the
                // pill.
                g.drawText (editor::utf8 (view::lowerKey (pill.tonic, pill.minor)), strip.getX() + pill.x + 10,
                            strip.getY(), pill.width - 20, strip.getHeight(), juce::Justification::centredLeft, true);
            }
        }
        takeTop (inner, 6);
        g.setColour (theme::textSecondary());
        g.setFont (theme::font (11.0f, false));
        g.drawText (view::sectionsText (result->timeline.size()), takeTop (inner, 16), juce::Justification::centredLeft,
                    true);
    }
    else
    {
        // Without a result or timeline, an empty half-transparent strip holds the place.
        g.setColour (editor::emptyFill().withAlpha (0.5f));
        g.fillRoundedRectangle (strip.toFloat(), 13.0f);
    }

    // The transpose card appears only when an original key is set; a negative value means none.
    if (processor.originalKey.load() >= 0)
        drawTransposeCard (g, panel);
}

void LyrEditor::drawTransposeCard (juce::Graphics& g, juce::Rectangle<int> panel)
{
    // The card is 44 px tall with its top 104 px above the panel bottom. The raised shape is inset
    // 14 px from the sides, and the text row 30 px.
    const int top = panel.getBottom() - 104;
    neu::raised (g, juce::Rectangle<int> (panel.getX() + 14, top, panel.getWidth() - 28, 44).toFloat(), 16.0f, 0.55f);
    juce::Rectangle<int> row (panel.getX() + 30, top, juce::jmax (0, panel.getWidth() - 60), 44);
    editor::caption (g, takeLeft (row, 84), "Transpose", juce::Justification::centredLeft);

    g.setColour (view::hasResult (result.get()) ? theme::text() : theme::textFaint());
    g.setFont (theme::font (18.0f, true));
    g.drawText (editor::utf8 (view::transposeText (result.get())), takeLeft (row, 80), juce::Justification::centredLeft,
                true);

    g.setColour (theme::accent());
    // The dot's top is bottom - 85, which is 19 px below the card top. With its 6 px height that
    // centres it on the 44 px card: 19 + 3 = 22.
    g.fillEllipse ((float)row.getX(), (float)(panel.getBottom() - 85), 6.0f, 6.0f);
    g.setColour (theme::accentText());
    g.setFont (theme::font (11.5f, true));
    // The label starts 11 px after the row's x, which is where the dot sits.
    g.drawText ("Auto-Tune", row.getX() + 11, row.getY(), juce::jmax (0, row.getWidth() - 11), row.getHeight(),
                juce::Justification::centredLeft, true);
}

void LyrEditor::drawProfilePanel (juce::Graphics& g, juce::Rectangle<int> panel, int innerHeight)
{
    neu::inset (g, panel.toFloat(), 22.0f, false);
    juce::Rectangle<int> inner (panel.getX() + 22, panel.getY() + 16, juce::jmax (0, panel.getWidth() - 44),
                                innerHeight);
    editor::caption (g, takeTop (inner, 14), "Pitch profile", juce::Justification::topLeft);
    takeTop (inner, 6);
    const auto chart = takeTop (inner, 80);
    const auto labels = takeTop (inner, 20);

    const bool hasResult = view::hasResult (result.get());
    // Without a profile key there are no deciding notes and keyNotes is 0. Otherwise bit p of
    // keyNotes marks pitch class p as in the key.
    const auto key = view::profileKey (result.get());
    const auto deciding = key ? view::decidingNotes (*result, *key) : std::nullopt;
    const int keyNotes = key ? noteSet (key->tonic, key->minor) : 0;

    // The inner width is split into twelve equal columns, one per pitch class.
    const float cw = (float)inner.getWidth() / 12.0f;
    const float bottom = (float)chart.getBottom(), chartHeight = (float)chart.getHeight();
    for (int p = 0; p < 12; ++p)
    {
        const float cx = (float)inner.getX() + (float)p * cw;
        const float value = hasResult ? result->chroma[(std::size_t)p] : 0.0f;
        // The bar height is the chroma value times the 80 px chart, at least 4 px. For example,
        // 0.5 gives 40 px and 0 still gives 4 px.
        const float barHeight = juce::jmax (value * chartHeight, 4.0f);
        const bool tonic = key && p == key->tonic;
        drawProfileBar (g, {cx + 4.0f, bottom - barHeight, cw - 8.0f, barHeight}, hasResult, tonic,
                        ((keyNotes >> p) & 1) != 0);
        // The two deciding notes get an amber outline 2.5 px outside their bars.
        if (deciding && (p == deciding->a || p == deciding->b))
        {
            g.setColour (theme::amber());
            g.drawRoundedRectangle (
                {cx + 1.5f, bottom - barHeight - 2.5f, juce::jmax (0.0f, cw - 3.0f), barHeight + 5.0f}, 5.0f, 1.5f);
        }
        // A vocal marker is drawn only when the result has vocals and the pitch class's share is
        // over 0.25. It is a 2 px white line at that height.
        const float vocal = hasResult && result->hasVocal ? result->vocalPitchClasses[(std::size_t)p] : 0.0f;
        if (vocal > 0.25f)
        {
            g.setColour (juce::Colours::white.withAlpha (0.9f));
            g.fillRoundedRectangle ({cx + 4.0f, bottom - vocal * chartHeight, cw - 8.0f, 2.0f}, 1.0f);
        }
        // The note chip sits 3 px below the chart, in the 20 px label row.
        drawNoteChip (g, {cx + 2.0f, (float)chart.getBottom() + 3.0f, cw - 4.0f, (float)labels.getHeight() - 3.0f}, p,
                      tonic);
    }

    // The legend and deciding-note line need both a result and a key.
    if (!hasResult || !key)
        return;
    takeTop (inner, 8);
    LegendRow legend{g, takeTop (inner, 16)};
    // The legend slots are 58, 110 and 110 px wide, laid left to right.
    legend.item (
        58,
        [&] (juce::Rectangle<float> s)
        {
            g.setColour (theme::accent());
            g.fillRoundedRectangle (s, 2.5f);
        },
        "home");
    legend.item (
        110,
        [&] (juce::Rectangle<float> s)
        {
            g.setColour (theme::textSecondary());
            g.fillRoundedRectangle (s, 2.5f);
        },
        "in " + editor::utf8 (view::lowerKey (key->tonic, key->minor)));
    legend.item (
        110, [&] (juce::Rectangle<float> s) { fillDashed (g, roundedBox (s, 2.5f), 2.0f, theme::textSecondary()); },
        "outside the key");

    if (!deciding)
        return;
    // The deciding-note explanation takes its own 18 px row under the legend, with an amber
    // outline square as its swatch.
    const auto row = takeTop (inner, 18);
    g.setColour (theme::amber());
    g.drawRoundedRectangle ({(float)row.getX(), (float)(row.getY() + row.getHeight() / 2 - 5), 10.0f, 10.0f}, 2.5f,
                            1.3f);
    g.setColour (theme::textSecondary());
    g.setFont (theme::font (10.5f, false));
    g.drawText (editor::utf8 (view::decidingNotesText (*deciding, *key)), row.getX() + 15, row.getY(),
                juce::jmax (0, row.getWidth() - 15), row.getHeight(), juce::Justification::centredLeft, true);
}
