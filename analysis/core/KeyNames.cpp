#include "analysis/core/KeyNames.h"

#include "analysis/core/ClassicLocale.h"
#include "analysis/core/KeyIndex.h"
#include "analysis/core/Numeric.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lyr
{
namespace
{
constexpr const char* kPitchClassNames[12] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B"};

// Pitch class of each key letter, indexed by letter minus 'a'.
constexpr int kLetterPitchClass[7] = {9, 11, 0, 2, 4, 5, 7};

// Residues this small are rounding noise from the subtraction, not a real fine tune.
constexpr double kFineCentsEpsilon = 1e-9;

// The white-space set of the C locale, spelled out so a host's locale cannot change parsing.
bool isSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char toLowerAscii (char c) noexcept
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char> (c - 'A' + 'a') : c;
}

std::string settingsText (int tonic, bool minor, int transpose, double detuneCents)
{
    return formatClassic ("Key: %s\nScale: %s\nTranspose: %d semitones\nDetune: %.1f Hz", pitchClassName (tonic),
                          minor ? "Minor" : "Major", transpose, tunedConcertA (detuneCents));
}
} // namespace

const char* pitchClassName (int pitchClass) noexcept
{
    return kPitchClassNames[lyr::pitchClass (pitchClass)];
}

std::string keyName (int pitchClass, bool minor)
{
    return std::string (pitchClassName (pitchClass)) + (minor ? " Minor" : " Major");
}

bool parseKeyName (const std::string& text, int& tonic, bool& minor)
{
    std::string s;
    s.reserve (text.size());
    for (const char c : text)
        if (!isSpace (c))
            s.push_back (toLowerAscii (c));

    if (s.empty() || s[0] < 'a' || s[0] > 'g')
        return false;

    int letterClass = kLetterPitchClass[s[0] - 'a'];
    std::size_t used = 1;
    if (s.size() > 1)
    {
        const char c = s[1];
        if (c == '#' || c == 's')
        {
            ++letterClass;
            used = 2;
        }
        else if (c == 'b')
        {
            // "bb" is B flat, but "Abx" must not read as A flat: a flat needs the end or a mode suffix after it.
            const bool last = s.size() == 2;
            const char next = last ? '\0' : s[2];
            if (last || next == 'm' || next == 'i' || next == 'a')
            {
                --letterClass;
                used = 2;
            }
        }
    }
    tonic = lyr::pitchClass (letterClass);

    const std::string suffix = s.substr (used);
    if (suffix.empty() || suffix == "maj" || suffix == "major")
    {
        minor = false;
        return true;
    }
    if (suffix == "m" || suffix == "min" || suffix == "minor")
    {
        minor = true;
        return true;
    }
    return false;
}

std::string formatTime (double seconds)
{
    constexpr double kMaxSeconds = static_cast<double> (std::numeric_limits<int>::max());
    // The negated test also catches NaN.
    const double clamped = !(seconds > 0.0) ? 0.0 : std::min (std::round (seconds), kMaxSeconds);
    const int n = static_cast<int> (clamped);
    return formatClassic ("%02d:%02d", n / 60, n % 60);
}

TransposeRecommendation computeTransposeRecommendation (double cents) noexcept
{
    TransposeRecommendation r;
    if (!std::isfinite (cents))
        return r;

    constexpr double kMaxInt = static_cast<double> (std::numeric_limits<int>::max());
    const double semitones = std::clamp (std::round (-cents / 100.0), -kMaxInt, kMaxInt);
    r.semitones = static_cast<int> (semitones);
    const double fine = -100.0 * semitones - cents;
    r.fineCents = std::abs (fine) < kFineCentsEpsilon ? 0.0 : fine;
    return r;
}

std::string AutoTuneSettings::text() const
{
    return settingsText (tonic, minor, transpose, detuneCents);
}

std::string AlternativeSetting::text() const
{
    return settingsText (tonic, minor, transpose, detuneCents);
}
} // namespace lyr
