/*
 * Tests the power-of-two FFT. The in-place complex forward transform is checked against a direct
 * O(n²) DFT, and the real-input transform against the complex one. A constant-input check and
 * rejection of invalid sizes follow. forwardReal writes n/2 + 1 output bins and uses a
 * caller-supplied scratch buffer of n complex values.
 */
#include "analysis/signal/FFT.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
std::vector<std::complex<double>> naiveDft (const std::vector<std::complex<float>>& x)
{
    const auto n = x.size();
    std::vector<std::complex<double>> out (n);
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t i = 0; i < n; ++i)
            out[k] += std::complex<double> (x[i]) * std::polar (1.0, -2.0 * M_PI * double (k * i % n) / double (n));
    return out;
}

class FFTAgainstDft : public ::testing::TestWithParam<int>
{
};

TEST_P (FFTAgainstDft, MatchesDirectTransformOnRandomInput)
{
    const int n = GetParam();
    const auto re = test::noise (static_cast<std::size_t> (n), 1.0f, 7);
    const auto im = test::noise (static_cast<std::size_t> (n), 1.0f, 8);
    std::vector<std::complex<float>> x (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t> (i)] = {re[static_cast<std::size_t> (i)], im[static_cast<std::size_t> (i)]};

    const auto expected = naiveDft (x);
    lyr::FFT fft (n);
    fft.forward (x.data());
    // Float rounding grows with the number of terms summed, so the tolerance scales with n.
    const double tol = 1e-5 * n;
    for (int k = 0; k < n; ++k)
    {
        EXPECT_NEAR (x[static_cast<std::size_t> (k)].real(), expected[static_cast<std::size_t> (k)].real(), tol)
            << "bin " << k;
        EXPECT_NEAR (x[static_cast<std::size_t> (k)].imag(), expected[static_cast<std::size_t> (k)].imag(), tol)
            << "bin " << k;
    }
}

INSTANTIATE_TEST_SUITE_P (Sizes, FFTAgainstDft, ::testing::Values (2, 4, 8, 64, 256, 1024));

TEST (FFT, RealTransformMatchesComplexTransform)
{
    for (int n : {2, 16, 1024, 16384})
    {
        const auto in = test::noise (static_cast<std::size_t> (n), 1.0f, 3);
        std::vector<std::complex<float>> full (static_cast<std::size_t> (n));
        for (int i = 0; i < n; ++i)
            full[static_cast<std::size_t> (i)] = {in[static_cast<std::size_t> (i)], 0.0f};
        lyr::FFT fft (n);
        fft.forward (full.data());

        // One guard value past n/2 must survive: exactly n/2 + 1 bins are written.
        std::vector<std::complex<float>> out (static_cast<std::size_t> (n / 2 + 2), {42.0f, 42.0f});
        std::vector<std::complex<float>> scratch (static_cast<std::size_t> (n));
        fft.forwardReal (in.data(), out.data(), scratch.data());
        for (int k = 0; k <= n / 2; ++k)
            EXPECT_LT (std::abs (out[static_cast<std::size_t> (k)] - full[static_cast<std::size_t> (k)]), 1e-3f)
                << "n " << n << " bin " << k;
        EXPECT_EQ (out[static_cast<std::size_t> (n / 2 + 1)], std::complex<float> (42.0f, 42.0f));
    }
}

TEST (FFT, ConstantInputGivesOnlyDc)
{
    const int n = 512;
    std::vector<float> in (n, 1.0f);
    std::vector<std::complex<float>> out (n / 2 + 1), scratch (n);
    lyr::FFT (n).forwardReal (in.data(), out.data(), scratch.data());
    // Summing 512 ones puts n into the DC bin, and every other bin should be near zero.
    EXPECT_NEAR (out[0].real(), n, 1e-3);
    for (int k = 1; k <= n / 2; ++k)
        EXPECT_LT (std::abs (out[static_cast<std::size_t> (k)]), 1e-3f);
}

TEST (FFT, RejectsSizesThatAreNotPowersOfTwo)
{
    // Size 1 is rejected along with 0, negatives and non-powers of two, all with the same message.
    // 2 is the smallest accepted size.
    for (int n : {1, 0, -8, 12, 1000})
    {
        try
        {
            lyr::FFT fft (n);
            ADD_FAILURE() << "size " << n << " accepted";
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_STREQ (e.what(), "FFT size must be a power of two");
        }
    }
    EXPECT_NO_THROW (lyr::FFT (2));
}
} // namespace
