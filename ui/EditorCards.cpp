// The detune and tempo cards and the box of settings that fit, with the deciding-note card.
#include "plugin/LyrProcessor.h"
#include "ui/EditorDrawing.h"
#include "ui/LyrEditor.h"
#include "ui/fit/SettingsThatFit.h"
#include "ui/look/JuceCompat.h"
#include "ui/look/Neu.h"
#include "ui/look/Theme.h"
#include "ui/view/CardTexts.h"

#include <cmath>

namespace
{
// Every fit row, and the placeholder line shown when there are no rows, takes this many pixels
// from the top of the card.
constexpr int kFitRowHeight = 34;

/** Takes up to height pixels from the top of r (r shrinks) and returns them. */
juce::Rectangle<int> takeTop (juce::Rectangle<int>& r, int height)
{
    // The jmin caps the take at what is left, so once the box is used up every later take returns
    // a zero-height rectangle and r never gets a negative height.
    return r.removeFromTop (juce::jmin (height, r.getHeight()));
}
} // namespace

void LyrEditor::drawStats (juce::Graphics& g)
{
    juce::Rectangle<int> left, right;
    // statRects fills both rectangles by reference: left holds the detune card and right holds the
    // tempo card.
    statRects (left, right);
    const auto detune = view::detuneCard (result.get());
    // Only the detune card passes tag as true, so only it gets the accent dot and label in its sub
    // row. Its value colour switches to accent text when the card text asks for it.
    drawStat (g, left, editor::utf8 (detune.title), editor::utf8 (detune.value), editor::utf8 (detune.sub), true,
              detune.accentValue ? theme::accentText() : theme::text());
    // The tempo text is built from the processor's current tempoShift, so the repaint after
    // stepTempo shows the new value.
    const auto tempo = view::tempoCard (result.get(), processor.tempoShift.load());
    drawStat (g, right, editor::utf8 (tempo.title), editor::utf8 (tempo.value), editor::utf8 (tempo.sub), false,
              theme::text());
}

void LyrEditor::drawStat (juce::Graphics& g, juce::Rectangle<int> r, const juce::String& title,
                          const juce::String& value, const juce::String& sub, bool tag, juce::Colour valueColour)
{
    neu::raised (g, r.toFloat(), 20.0f, 0.75f);
    // Inside 18 px side and 13 px vertical padding the rows stack as 14 caption, 2 gap, 32 value
    // and 16 sub, 64 px in all. On a shorter card the later rows shrink to what remains.
    auto inner = r.reduced (18, 13);
    const auto captionRow = takeTop (inner, 14);
    takeTop (inner, 2);
    const auto valueRow = takeTop (inner, 32);
    auto subRow = takeTop (inner, 16);

    editor::caption (g, captionRow, title, juce::Justification::topLeft);
    g.setColour (valueColour);
    // The value's font size comes from the value text itself through view::statValueSize.
    g.setFont (theme::font (view::statValueSize (value.toStdString()), true));
    g.drawText (value, valueRow, juce::Justification::centredLeft, true);

    if (tag)
    {
        g.setColour (theme::accent());
        // The 6 px dot sits 18 px in, on the card's padding edge, and is centred vertically on the
        // sub row: its top is the row's middle minus 3.
        g.fillEllipse ((float)r.getX() + 18.0f, (float)(subRow.getY() + subRow.getHeight() / 2 - 3), 6.0f, 6.0f);
        const auto tagFont = theme::font (11.5f, true);
        g.setColour (theme::accentText());
        g.setFont (tagFont);
        // The label starts 29 px from the card edge: 18 px padding, the 6 px dot, then a 5 px gap.
        const int tagX = r.getX() + 29;
        // The width is floored at zero so a very narrow card cannot get a negative width. The last
        // argument is false, so the label is clipped rather than ellipsised.
        g.drawText ("Auto-Tune", tagX, subRow.getY(), juce::jmax (0, inner.getRight() - tagX), subRow.getHeight(),
                    juce::Justification::centredLeft, false);
        // Measured label width, rounded up, plus 19 px: 11 px from the padding edge to the label
        // and 8 px of gap after it. For example, a 60.2 px label removes 61 + 19 = 80 px from the
        // sub row.
        const int tagWidth = (int)std::ceil (compat::stringBounds (tagFont, "Auto-Tune").getWidth()) + 19;
        subRow.removeFromLeft (juce::jmin (tagWidth, subRow.getWidth()));
    }
    g.setColour (theme::textSecondary());
    g.setFont (theme::font (11.5f, false));
    // The sub text fills what is left of its row, so on the tagged card it starts after the label.
    g.drawText (sub, subRow, juce::Justification::centredLeft, true);
}

//==============================================================================
void LyrEditor::drawFit (juce::Graphics& g, juce::Rectangle<int> r)
{
    neu::raised (g, r.toFloat(), 22.0f, 0.9f);
    auto inner = r.reduced (20, 16);
    // The early phase is read once here. It picks the title and also keeps the deciding-note card
    // away.
    const bool early = earlyPhase();
    editor::caption (g, takeTop (inner, 14), view::fitTitle (result.get(), early), juce::Justification::topLeft);
    takeTop (inner, 10);

    // With no rows the card shows only the placeholder line and stops, so no row or deciding card
    // is drawn.
    const auto rows = fitRows (result.get());
    if (rows.empty())
    {
        g.setColour (theme::textSecondary());
        g.setFont (theme::font (12.5f, false));
        g.drawText ("Play the track: keys that fit show up here.", takeTop (inner, kFitRowHeight),
                    juce::Justification::centredLeft, true);
        return;
    }

    // Only the first row is lit, and only once the result counts as ready.
    const bool ready = view::isReady (result.get());
    for (std::size_t i = 0; i < rows.size(); ++i)
        drawFitRow (g, r, takeTop (inner, kFitRowHeight), rows[i].tonic, rows[i].minor, rows[i].score, i == 0 && ready);

    // The deciding-note card is drawn only while the key is neither ready nor in the early phase.
    if (ready || early)
        return;
    // An empty line from decideLine means no card is drawn.
    const auto line = decideLine (*result);
    if (line.empty())
        return;
    takeTop (inner, 8);
    // An 8 px gap, then a 46 px card. The text is fitted into at most two lines inside a 16 by 6
    // px inset.
    const auto card = takeTop (inner, 46);
    neu::raised (g, card.toFloat(), 16.0f, 0.6f);
    g.setColour (theme::amber());
    g.setFont (theme::font (12.0f, false));
    g.drawFittedText (editor::utf8 (line), card.reduced (16, 6), juce::Justification::centredLeft, 2);
}

void LyrEditor::drawFitRow (juce::Graphics& g, juce::Rectangle<int> box, juce::Rectangle<int> row, int tonic,
                            bool minor, float score, bool lit)
{
    // ix and iw are the card's inner span with 20 px margins, matching drawFit's reduced (20, 16).
    const int ix = box.getX() + 20, iw = box.getWidth() - 40;
    const int cy = row.getY() + row.getHeight() / 2;

    g.setColour (editor::keyColour (tonic, minor));
    g.fillEllipse ((float)ix + 1.0f, (float)cy - 5.0f, 10.0f, 10.0f);

    g.setColour (lit ? theme::accentText() : theme::text());
    g.setFont (theme::font (15.0f, true));
    // The key name sits in a 106 px column starting 42 px from the card edge, just right of the
    // colour dot.
    g.drawText (editor::utf8 (view::lowerKey (tonic, minor)), box.getX() + 42, row.getY(), 106, row.getHeight(),
                juce::Justification::centredLeft, true);

    // The track starts 154 px in and is iw - 188 wide, so it ends 8 px before the 46 px percent
    // column. For example, a 400 px card gives iw = 360 and a 172 px track.
    const juce::Rectangle<float> track ((float)box.getX() + 154.0f, (float)cy - 5.0f, (float)(iw - 188), 10.0f);
    neu::inset (g, track, 5.0f, false);
    // A score at or below 0.005 leaves only the empty track.
    if (score > 0.005f)
    {
        // The score is capped at 1 and the fill is at least 10 px wide, the two 5 px corners, so
        // small scores still show a full pill. For example, 0.02 × 172 = 3.4 px becomes 10 px.
        const auto fill = track.withWidth (juce::jmax (juce::jmin (score, 1.0f) * track.getWidth(), 10.0f));
        juce::Path bar;
        bar.addRoundedRectangle (fill, 5.0f);
        if (lit)
        {
            neu::orangeFill (g, bar, fill, true);
        }
        else
        {
            g.setGradientFill (juce::ColourGradient (theme::textFaint().brighter (0.3f), fill.getTopLeft(),
                                                     theme::textSecondary().brighter (0.15f), fill.getTopRight(),
                                                     false));
            g.fillPath (bar);
        }
    }

    g.setColour (lit ? theme::accentText() : theme::text());
    g.setFont (theme::font (13.0f, true));
    // The percentage is right-aligned in a 46 px column that ends at the inner right edge.
    g.drawText (editor::utf8 (view::percentText (score)), ix + iw - 46, row.getY(), 46, row.getHeight(),
                juce::Justification::centredRight, true);
}
