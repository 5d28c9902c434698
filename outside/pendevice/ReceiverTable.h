#pragma once
// A calibration table as a receiver that calibrates itself keeps it: fitted
// from the taps of its own calibration targets, it turns a raw pen position
// into a position relative to the calibrated screen (0..1 across and down).

#include <array>
#include <optional>
#include <vector>

namespace kavro::pendevice {

class CReceiverTable {
public:
    struct SPoint {
        double x = 0.0;
        double y = 0.0;
    };

    // taps[i] is where target i (relative position) was tapped. Needs three
    // taps or more that span both axes; nullopt otherwise.
    static std::optional<CReceiverTable> Fit(const std::vector<SPoint>& taps, const std::vector<SPoint>& targets);
    SPoint Map(double x, double y) const;

private:
    static constexpr int kMaxTerms = 9;
    // Terms of a polynomial in the normalised position, as many as the taps
    // allow: 1, x, y, xy, x², y², x²y, xy², x²y². Nine taps on a grid are
    // met exactly.
    static void Terms(double x, double y, std::array<double, kMaxTerms>& out);
    SPoint Normalise(double x, double y) const;

    int m_terms = 0;
    double m_centreX = 0.0, m_centreY = 0.0, m_scaleX = 1.0, m_scaleY = 1.0;
    std::array<double, kMaxTerms> m_coefficientsX {};
    std::array<double, kMaxTerms> m_coefficientsY {};
};

} // namespace kavro::pendevice
