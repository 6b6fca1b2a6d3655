#pragma once
// 16-bit PCM WAV files for the key-network tools (the rendered training and held-out songs).
#include <string>
#include <vector>

namespace keynet_tools
{
/** A WAV file's samples, one vector per channel, and its rate in Hz. */
struct WavFile
{
    std::vector<std::vector<float>> channels;
    double rate = 0.0;
};

/** Reads a 16-bit PCM WAV file; false for anything else (other sample widths, no data chunk). */
bool readWav16 (const std::string& path, WavFile& out);
} // namespace keynet_tools
