#pragma once
// The window's light and dark palettes, the process-wide flag that picks between them, and the one
// font helper. Every colour is chosen at the moment of drawing, so a theme change shows at the next
// repaint without telling anyone but the components that must repaint.
#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace theme
{
/** [message thread] The process-wide theme flag: true light, false dark (the value at load). Shared by
    every open window; whoever changes it refreshes the look and feel and repaints. */
bool& lightFlag();

/** [message thread] The light ARGB value when the flag is set, else the dark one. */
juce::Colour pick (juce::uint32 light, juce::uint32 dark);

/** One role of the palette: a light and a dark ARGB value. Calling it gives the value in force. */
struct Pair
{
    juce::uint32 light;
    juce::uint32 dark;

    /** [message thread] The colour for the current flag. */
    juce::Colour operator()() const { return pick (light, dark); }
};

inline constexpr Pair background{0xFFF9F8F8, 0xFF2A2D33};    // window fill, file-drop overlay
inline constexpr Pair surface{0xFFFBFAFA, 0xFF2C2F35};       // menus, tooltips, raised panels
inline constexpr Pair well{0xFFEFEDED, 0xFF222428};          // pressed-in wells
inline constexpr Pair text{0xFF1D2025, 0xFFF3F4F6};          // primary text
inline constexpr Pair textSecondary{0xFF5C626B, 0xFF8E949D}; // captions, descriptions, arrows
inline constexpr Pair textFaint{0xFF6B717A, 0xFF5B6068};     // disabled text, separators, hints
inline constexpr Pair accent{0xFFE5560F, 0xFFFF6A2B};        // ticks, dots, accent fills
inline constexpr Pair accentText{0xFFC2410C, 0xFFFF6A2B};    // ticked items, selected segment, "on"
inline constexpr Pair accentDeep{0xFFC2410C, 0xFFE0430D};    // deep end of the accent gradient
inline constexpr Pair amber{0xFFA3530A, 0xFFFFB454};         // amber highlights
inline constexpr Pair shadow{0xFF968C8C, 0xFF111316};        // dark shadow of panels and wells
inline constexpr Pair outline{0x1A000000, 0x14FFFFFF};       // popup-menu outline

/** The default typeface at `size` pixels high, bold or plain. Every text of the window uses it. */
juce::Font font (float size, bool bold);

/** [message thread] Whether the system is in dark mode: juce::Desktop's answer, unless an answer was
    set with overrideSystemDarkMode. */
bool systemIsDark();

/** [message thread] Replaces the system's dark-mode answer (tests; no desktop here reports one);
    std::nullopt asks the system again. */
void overrideSystemDarkMode (std::optional<bool> dark);
} // namespace theme
