// A simple cubic lattice of L^3 classical unit spins, periodic, with the
// coupling K between neighbours, and its heat-bath sweep in checkerboard
// order: the sites whose x + y + z is even, then the odd ones.  The six
// neighbours of a site all lie on the other sublattice, so the local fields
// of one sublattice do not change while it is updated, and all of its
// cosines can be drawn in one batch with o1_distribution::fill.
//
// The update of a site turns its spin towards the local field h = K (sum of
// the six neighbours): the cosine of its angle to h is drawn from
// exp(H x - H) with H = |h|, the azimuth uniformly.  L must be even, so
// that the two sublattices alternate across the periodic boundary.
#pragma once

#include "o1tables/sampler.h"

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace checkerboard {

struct spin {
    double x, y, z;
};

// A unit vector at the cosine c to the unit vector n, at the azimuth phi.
inline spin around(const spin &n, double c, double phi)
{
    // A unit vector e1 perpendicular to n, and e2 = n x e1.
    spin e1 = std::fabs(n.x) < 0.9 ? spin{0.0, -n.z, n.y} : spin{-n.z, 0.0, n.x};
    const double l = std::sqrt(e1.x * e1.x + e1.y * e1.y + e1.z * e1.z);
    e1 = {e1.x / l, e1.y / l, e1.z / l};
    const spin e2 = {n.y * e1.z - n.z * e1.y, n.z * e1.x - n.x * e1.z, n.x * e1.y - n.y * e1.x};
    const double s = std::sqrt(std::fmax(0.0, 1.0 - c * c));
    const double a = s * std::cos(phi), b = s * std::sin(phi);
    return {c * n.x + a * e1.x + b * e2.x, c * n.y + a * e1.y + b * e2.y, c * n.z + a * e1.z + b * e2.z};
}

class lattice {
public:
    // All spins up (an ordered start).
    explicit lattice(int L) : L_(L), spins_(static_cast<std::size_t>(L) * L * L, spin{0.0, 0.0, 1.0})
    {
        for (int z = 0; z < L; z++)
            for (int y = 0; y < L; y++)
                for (int x = 0; x < L; x++)
                    sublattice_[(x + y + z) % 2].push_back(site(x, y, z));
    }

    int L() const { return L_; }
    std::size_t size() const { return spins_.size(); }
    const std::vector<int> &sublattice(int parity) const { return sublattice_[parity]; }
    spin &operator[](int i) { return spins_[static_cast<std::size_t>(i)]; }

    // K times the sum of the six neighbours of site i.
    spin field(int i, double K) const
    {
        const int x = i % L_, y = (i / L_) % L_, z = i / (L_ * L_);
        const int n[6] = {site(x + 1, y, z), site(x - 1, y, z), site(x, y + 1, z),
                          site(x, y - 1, z), site(x, y, z + 1), site(x, y, z - 1)};
        spin f{0.0, 0.0, 0.0};
        for (int j : n) {
            const spin &s = spins_[static_cast<std::size_t>(j)];
            f.x += s.x;
            f.y += s.y;
            f.z += s.z;
        }
        return {K * f.x, K * f.y, K * f.z};
    }

    // The mean of s_i . s_j over the 3 L^3 bonds.
    double bond_energy() const
    {
        double sum = 0.0;
        for (int z = 0; z < L_; z++)
            for (int y = 0; y < L_; y++)
                for (int x = 0; x < L_; x++) {
                    const spin &a = spins_[static_cast<std::size_t>(site(x, y, z))];
                    for (int j : {site(x + 1, y, z), site(x, y + 1, z), site(x, y, z + 1)}) {
                        const spin &b = spins_[static_cast<std::size_t>(j)];
                        sum += a.x * b.x + a.y * b.y + a.z * b.z;
                    }
                }
        return sum / (3.0 * static_cast<double>(spins_.size()));
    }

    // |the mean spin|.
    double magnetization() const
    {
        spin m{0.0, 0.0, 0.0};
        for (const spin &s : spins_) {
            m.x += s.x;
            m.y += s.y;
            m.z += s.z;
        }
        return std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z) / static_cast<double>(spins_.size());
    }

private:
    int site(int x, int y, int z) const
    {
        x = (x + L_) % L_;
        y = (y + L_) % L_;
        z = (z + L_) % L_;
        return x + L_ * (y + L_ * z);
    }

    int L_;
    std::vector<spin> spins_;
    std::vector<int> sublattice_[2];
};

// The turn of site i towards its field f, of length H, by the cosine c.
inline void turn(lattice &s, int i, const spin &f, double H, double c, double phi)
{
    const spin n = H > 0.0 ? spin{f.x / H, f.y / H, f.z / H} : spin{0.0, 0.0, 1.0};
    s[i] = around(n, c, phi);
}

// One sweep, a sublattice at a time: the fields of its sites, one fill for
// all their cosines, then the azimuths and the new spins.  `field` and
// `H` and `cosine` are the caller's buffers (kept between sweeps).
template <class G>
void sweep_with_fill(lattice &s, double K, const o1tables::o1_distribution &draw, G &gen, std::vector<spin> &field,
                     std::vector<double> &H, std::vector<double> &cosine)
{
    std::uniform_real_distribution<double> azimuth(0.0, 2.0 * std::numbers::pi);
    for (int parity : {0, 1}) {
        const std::vector<int> &sites = s.sublattice(parity);
        field.resize(sites.size());
        H.resize(sites.size());
        cosine.resize(sites.size());
        for (std::size_t k = 0; k < sites.size(); k++) {
            field[k] = s.field(sites[k], K);
            H[k] = std::sqrt(field[k].x * field[k].x + field[k].y * field[k].y + field[k].z * field[k].z);
        }
        draw.fill(gen, H, cosine);
        for (std::size_t k = 0; k < sites.size(); k++)
            turn(s, sites[k], field[k], H[k], cosine[k], azimuth(gen));
    }
}

} // namespace checkerboard
