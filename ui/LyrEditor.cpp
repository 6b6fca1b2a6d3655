// The window's frame: construction, layout, the 30 Hz timer with its 10 Hz poll, the activity
// switch that follows the window's visibility, and the theme.
#include "ui/LyrEditor.h"
#include "plugin/LyrProcessor.h"
#include "ui/EditorDrawing.h"
#include "ui/fit/SettingsThatFit.h"
#include "ui/look/Preferences.h"
#include "ui/look/Theme.h"
#include "ui/view/Commands.h"
#include "ui/view/WindowState.h"

namespace
{
// Rate of the timer that copies the meter; polling happens on every kTicksPerPoll-th tick.
constexpr int kMeterHz = 30;
constexpr int kTicksPerPoll = 3; // the poll runs at 10 Hz

using editor::toRect;
} // namespace

LyrEditor::LyrEditor (LyrProcessor& p) : AudioProcessorEditor (p), processor (p)
{
    setOpaque (true);
    // The window joins the shared list before setTheme runs, so the theme it applies reaches this
    // window too.
    windows().add (this);
    setTheme (prefs::resolveAppearance());
    tooltipWindow.setLookAndFeel (&lookAndFeel);
    // Removed again in the destructor.
    juce::Desktop::getInstance().addDarkModeSettingListener (this);

    for (auto* b : {&modeButton, &detailsButton, &reanalyzeButton, &openButton, &keyButton, &keepButton})
        addAndMakeVisible (b);
    // Added hidden: updateButtons shows them only when the result has a tempo, and the settings
    // card appears through showSettings.
    addChildComponent (halfButton);
    addChildComponent (doubleButton);
    addAndMakeVisible (gearButton);
    addChildComponent (settingsPanel);
    settingsPanel.setAlwaysOnTop (true);

    for (auto* b : {&reanalyzeButton, &openButton, &keyButton, &keepButton, &halfButton, &doubleButton})
        b->style = FlatButton::Style::Subtle;
    for (auto* b : {&reanalyzeButton, &openButton, &keyButton, &keepButton})
        b->fontSize = 12.5f;
    modeButton.fontSize = detailsButton.fontSize = 14.0f;
    halfButton.fontSize = doubleButton.fontSize = 13.0f;
    modeButton.chevron = detailsButton.chevron = true;
    halfButton.setButtonText (juce::String::fromUTF8 ("\u00F72"));
    doubleButton.setButtonText (juce::String::fromUTF8 ("\u00D72"));
    halfButton.setTooltip ("Show half the tempo");
    doubleButton.setTooltip ("Show double the tempo");
    keepButton.setTooltip ("Off (default): analysis pauses itself once the key is stable, to save CPU. "
                           "On: keeps tracking key changes.");

    modeButton.setButtonText (editor::utf8 (view::modeButtonText (processor.mode.load())));
    // The details view's open state at launch comes from the saved preference, defaulting to
    // closed.
    detailsOpen = detailsButton.on = prefs::file()->getBoolValue (prefs::detailsOnLaunchKey, false);
    keyButton.setButtonText (editor::utf8 (view::keyButtonText (processor.originalKey.load())));
    keepButton.on = processor.continuous.load();
    keepButton.setButtonText (editor::utf8 (view::keepButtonText (keepButton.on)));
    wireCommands();

    // A provisional height only: relayout below sets the height the fit box and details need.
    setSize (view::kWindowWidth, 420);
    processor.applySettings();
    // The result is fetched before updateButtons and relayout, since both read it. syncActive then
    // tells the processor whether the window shows.
    result = processor.analyzer.latest();
    updateButtons();
    relayout();
    startTimerHz (kMeterHz);
    syncActive();
}

LyrEditor::~LyrEditor()
{
    // The timer stops first so no tick runs while the window is coming apart.
    stopTimer();
    juce::Desktop::getInstance().removeDarkModeSettingListener (this);
    juce::PopupMenu::dismissAllActiveMenus();
    windows().removeFirstMatchingValue (this);
    // The processor learns the window is gone and updates its activity, as syncActive does when
    // the window hides.
    processor.editorOpen = false;
    processor.updateActivity();
    // A file analysis still running stops; its completion then finds no window.
    processor.analyzer.fileCancel = true;
    tooltipWindow.setLookAndFeel (nullptr);
}

//==============================================================================
void LyrEditor::relayout()
{
    // The fit box's height depends on the current result and status, and the details view's
    // presence depends on detailsOpen.
    const auto layout = view::layoutWindow (fitHeight(), detailsOpen);
    dialArea = toRect (layout.dial);
    wellArea = toRect (layout.well);
    statsArea = toRect (layout.stats);
    fitArea = toRect (layout.fit);
    hintArea = toRect (layout.hint);
    detailsArea = toRect (layout.details);
    if (getHeight() != layout.height)
        setSize (view::kWindowWidth, layout.height); // calls resized()
    setStaticDirty();
    // setSize calls resized only when the size changes, so the explicit call re-places the buttons
    // for new areas even at an unchanged height.
    resized();
}

int LyrEditor::fitHeight() const
{
    const int rows = (int)fitRows (result.get()).size();
    // The extra line is counted only with a result, outside the early phase, while the key is not
    // yet ready and decideLine has text.
    const bool decidingLine =
        view::hasResult (result.get()) && !earlyPhase() && !result->keyReady && !decideLine (*result).empty();
    return view::fitBoxHeight (rows, decidingLine);
}

void LyrEditor::statRects (juce::Rectangle<int>& left, juce::Rectangle<int>& right) const
{
    view::Box l, r;
    view::splitInTwo ({statsArea.getX(), statsArea.getY(), statsArea.getWidth(), statsArea.getHeight()}, l, r);
    left = toRect (l);
    right = toRect (r);
}

void LyrEditor::resized()
{
    view::WindowLayout layout;
    // Only the stats, hint and details boxes are filled in; placeButtons places the buttons and
    // the settings card from these.
    layout.stats = {statsArea.getX(), statsArea.getY(), statsArea.getWidth(), statsArea.getHeight()};
    layout.hint = {hintArea.getX(), hintArea.getY(), hintArea.getWidth(), hintArea.getHeight()};
    layout.details = {detailsArea.getX(), detailsArea.getY(), detailsArea.getWidth(), detailsArea.getHeight()};
    const auto b = view::placeButtons (layout, settingsPanel.getWidth(), settingsPanel.getHeight());

    modeButton.setBounds (toRect (b.mode));
    gearButton.setBounds (toRect (b.gear));
    settingsPanel.setTopLeftPosition (b.settingsCard.x, b.settingsCard.y);
    detailsButton.setBounds (toRect (b.details));
    openButton.setBounds (toRect (b.open));
    reanalyzeButton.setBounds (toRect (b.reanalyze));
    doubleButton.setBounds (toRect (b.dbl));
    halfButton.setBounds (toRect (b.half));
    hintLineArea = toRect (view::hintLineBox (b, layout));
    // The original-key and keep-listening buttons show only while details are open and the layout
    // offers their row.
    const bool detailRow = detailsOpen && b.detailRow;
    if (detailRow)
    {
        keyButton.setBounds (toRect (b.key));
        keepButton.setBounds (toRect (b.keep));
    }
    keyButton.setVisible (detailRow);
    keepButton.setVisible (detailRow);
    // Keeps the tooltip window above the children placed just now.
    tooltipWindow.toFront (false);
    setStaticDirty();
}

void LyrEditor::updateButtons()
{
    const bool hasTempo = view::hasResult (result.get()) && result->hasTempo;
    halfButton.setVisible (hasTempo);
    doubleButton.setVisible (hasTempo);
    // The sign of tempoShift picks the lit button: negative lights ÷2, positive lights ×2, and
    // zero lights neither.
    halfButton.on = processor.tempoShift.load() < 0;
    doubleButton.on = processor.tempoShift.load() > 0;
    halfButton.repaint();
    doubleButton.repaint();
}

void LyrEditor::setStaticDirty()
{
    staticDirty = true;
}

bool LyrEditor::earlyPhase() const
{
    return view::earlyPhase (processor.analyzer.status.load(), processor.analyzer.heardSeconds.load());
}

//==============================================================================
void LyrEditor::syncActive()
{
    // Acts only on a change, so the processor's activity is updated once per show or hide.
    const bool nowShowing = isShowing();
    if (nowShowing == showing)
        return;
    showing = nowShowing;
    processor.editorOpen = nowShowing;
    processor.updateActivity();
    // Forces the next poll to fetch the result and relayout, since the analyser may have moved on
    // while the window was hidden.
    lastGeneration = -1;
}

void LyrEditor::visibilityChanged()
{
    syncActive();
}

void LyrEditor::parentHierarchyChanged()
{
    syncActive();
}

void LyrEditor::timerCallback()
{
    syncActive();
    // A hidden window copies and polls nothing.
    if (!showing)
        return;
    copyMeter();
    // Ticks 0, 3, 6 and so on poll, giving 10 polls a second at 30 Hz; the first tick polls at
    // once.
    if (tickCount++ % kTicksPerPoll == 0)
        poll();
}

void LyrEditor::copyMeter()
{
    const auto written = processor.analyzer.meterCount.load (std::memory_order_acquire);
    // No new meter values since the last copy means nothing to copy or redraw.
    if (written == lastMeterCount)
        return;
    lastMeterCount = written;
    view::copyNewestLevels (processor.analyzer.meter, written, levels);
    // meterRepaintsWell decides from the new peak and quietTicks whether the well needs a redraw;
    // only the well is repainted.
    if (view::meterRepaintsWell (view::peakOf (levels), quietTicks))
        repaint (wellArea);
}

void LyrEditor::poll()
{
    auto& analyzer = processor.analyzer;
    const auto status = analyzer.status.load();
    // −1 stands for no file analysis in progress.
    const float progress = analyzer.fileBusy.load() ? analyzer.fileProgress.load() : -1.0f;
    const double heard = analyzer.heardSeconds.load();
    const auto generation = analyzer.resultGeneration.load (std::memory_order_acquire);

    // A new result leaves a failed file's error up: it stays until the next file or Re-analyze.
    const bool changed = (std::int64_t)generation != lastGeneration;
    if (changed)
    {
        lastGeneration = generation;
        result = analyzer.latest();
        updateButtons();
        relayout();
    }
    else if (fitHeight() != fitArea.getHeight())
    {
        // The status or the early phase changed what the fit box shows.
        relayout();
    }

    // pollRepaints compares against marks, the values last drawn, and a repaint rebuilds the
    // static layer.
    if (view::pollRepaints (marks, status, progress, heard, changed))
    {
        setStaticDirty();
        repaint();
    }
}

//==============================================================================
void LyrEditor::applyTheme()
{
    lookAndFeel.refresh();
    setStaticDirty();
    repaint();
    for (auto* child : getChildren())
        child->repaint();
}

void LyrEditor::setTheme (bool light)
{
    // One flag shared by every window in the process, which is why all open windows are redrawn.
    theme::lightFlag() = light;
    for (auto* window : windows())
        window->applyTheme();
}

juce::Array<LyrEditor*>& LyrEditor::windows()
{
    // A function-local static: one list for the whole process, created on first use.
    static juce::Array<LyrEditor*> open;
    return open;
}

void LyrEditor::applyAppearance (int mode)
{
    setTheme (prefs::lightForAppearance (mode));
}

void LyrEditor::darkModeSettingChanged()
{
    // Only appearance modes from 2 upwards follow the system; lower modes keep their fixed theme.
    if (prefs::appearanceMode() < 2)
        return;
    setTheme (!theme::systemIsDark());
}

void LyrEditor::mouseDown (const juce::MouseEvent&)
{
    // Only presses that land on the window itself arrive here, not presses on its child
    // components.
    showSettings (false);
}
