// Bonds and molecular fragments derived from covalent radii and the bond tolerance, and the
// fragment listing xxx.dat.
#include "model/connectivity.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

double atomDistance(const Atom& a, const Atom& b) {
    double dx = static_cast<double>(a.orthX) - b.orthX;
    double dy = static_cast<double>(a.orthY) - b.orthY;
    double dz = static_cast<double>(a.orthZ) - b.orthZ;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double bondLimit(const Atom& a, const Atom& b, float bondTolerance) {
    return (static_cast<double>(a.covalentRadius) + b.covalentRadius) * bondTolerance;
}

namespace {

bool isPeak(const Atom& atom) { return atom.element == "Q "; }
bool isCentroid(const Atom& atom) { return atom.element == "CC"; }

bool bonds(const Atom& p, const Atom& q, float tolerance) {
    return p.deleteMark == ' ' && q.deleteMark == ' ' && !isCentroid(p) && !isCentroid(q) &&
           atomDistance(p, q) < bondLimit(p, q, tolerance);
}

void writeFragmentListing(ProgramState& ps) {
    if (ps.fragmentListingPath.empty() || ps.fragmentListingFailed) return;
    std::ofstream out(ps.fragmentListingPath, std::ios::binary | std::ios::trunc);
    if (out) out << fragmentListing(ps.atoms);
    if (out) out.close();
    if (!out) {
        // Nothing reads the listing back; say so once and go on.
        ps.fragmentListingFailed = true;
        ps.fragmentListingError =
            "Cannot write " + ps.fragmentListingPath + ": " + std::strerror(errno);
    }
}

}  // namespace

void rebuildConnectivity(ProgramState& ps) {
    releaseBonds(ps);
    for (Atom& atom : ps.atoms) {
        atom.colour = elementColour(ps.elements, atom.element);
        atom.covalentRadius = elementRadius(ps.elements, atom.element);
        atom.bonded = 0;
        atom.nonPeakBonds = 0;
        atom.fragment = 0;
    }
    for (auto p = ps.atoms.begin(); p != ps.atoms.end(); ++p) {
        for (auto q = std::next(p); q != ps.atoms.end(); ++q) {
            if (!bonds(*p, *q, ps.bondTolerance)) continue;
            if (!isPeak(*q)) ++p->nonPeakBonds;
            if (!isPeak(*p)) ++q->nonPeakBonds;
            p->bondList.insert(p->bondList.begin(), &*q);
            p->bonded = 1;
            q->bonded = 1;
        }
    }
    numberFragments(ps);
    writeFragmentListing(ps);
}

void numberFragments(ProgramState& ps) {
    std::vector<Atom*> order;
    order.reserve(ps.atoms.size());
    for (Atom& atom : ps.atoms) order.push_back(&atom);
    // Depth-first spreading with an explicit stack, visiting in the order the recursive
    // spread would: each entry is an atom and where its scan of the list goes on.
    std::vector<std::pair<size_t, size_t>> stack;
    int32_t number = 0;
    for (size_t first = 0; first < order.size(); ++first) {
        if (order[first]->fragment != 0) continue;
        ++number;
        order[first]->fragment = number;
        stack.push_back({first, 0});
        while (!stack.empty()) {
            auto& [a, scan] = stack.back();
            const Atom& from = *order[a];
            size_t b = scan;
            while (b < order.size() &&
                   (b == a || order[b]->fragment != 0 ||
                    !(atomDistance(from, *order[b]) < bondLimit(from, *order[b], ps.bondTolerance))))
                ++b;
            if (b == order.size()) {
                stack.pop_back();
                continue;
            }
            scan = b + 1;
            order[b]->fragment = number;
            stack.push_back({b, 0});
        }
    }
}

std::string fragmentListing(const AtomList& atoms) {
    std::string text;
    char field[16];
    for (const Atom& atom : atoms) {
        std::snprintf(field, sizeof field, "%10d", static_cast<int>(atom.fragment));
        text += atom.label;
        text += field;
        text += "\r\n";
    }
    return text;
}
