#pragma once
// The look of the window's popup menus (and of any tooltip window given it). The window's own
// components draw themselves; this look and feel is handed only to the menus.
#include <juce_gui_basics/juce_gui_basics.h>

/** Popup menus in the window's style: a rounded surface card, inset highlight, accent ticks.
    [message thread] */
class QuenLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** JUCE's default colour scheme, then refresh(). */
    QuenLookAndFeel();
    ~QuenLookAndFeel() override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    /** The shortcut text, icon and text colour are ignored. */
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    /** 9 pixels for a separator, 30 for any item; 26 pixels wider than JUCE's own measure. */
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    int getPopupMenuBorderSize() override;

    /** Copies the current theme into the popup-menu and tooltip colour ids. Call it whenever the
        theme flag may have changed. */
    void refresh();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuenLookAndFeel)
};
