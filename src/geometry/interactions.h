// Hydrogen bonds and short contacts through every symmetry operator and lattice translation,
// and the SHELXL texts (EQIV operators, HTAB lines) that name them.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "model/structure.h"

// Where the partner of an interaction sits: op (index into symOps) applied, then the lattice
// translation shift added.
struct SymmetryCode {
    int op = 0;
    std::array<int, 3> shift{};
    bool operator==(const SymmetryCode&) const = default;
};

// Which atoms a search takes.
enum class InteractionScope : uint8_t {
    AsymmetricUnit,  // the stored atoms, each against every image of the others
    ShownAtoms,      // the stored and grown atoms where they stand, no further images
};

struct HydrogenBond {
    const Atom* donor = nullptr;
    const Atom* hydrogen = nullptr;
    const Atom* acceptor = nullptr;  // the atom whose image accepts (among shown atoms: itself)
    SymmetryCode code;
    std::string op;                    // EQIV text of code, "" for the identity
    std::array<double, 3> position{};  // fractional coordinates of the acceptor's image
    double dDH = 0, dHA = 0, dDA = 0;  // Å
    double angleDHA = 0;               // degrees
};

struct ShortContact {
    const Atom* atom1 = nullptr;
    const Atom* atom2 = nullptr;  // the asymmetric-unit atom whose image is the partner
    SymmetryCode code;
    std::string op;
    std::array<double, 3> position{};  // fractional coordinates of atom2's image
    double distance = 0;               // Å
};

// Van der Waals radius in Å of an element symbol ("C ", "CL", "Cl"); 0 when not tabulated.
double vanDerWaalsRadius(std::string_view element);

// The operator as SHELXL writes it in EQIV: "-x+1, -y+2, -z+1", "x-y, x, z+1/6".
std::string eqivText(const SymOp& op, const std::array<int, 3>& shift);
// eqivText for a code of ps, "" for the identity with no translation.
std::string codeText(const Structure& ps, const SymmetryCode& code);

// ShownAtoms once a grown atom (not a peak, not deleted) is in the list: the picture then shows
// more than the asymmetric unit, and what lies between its atoms is what matters.
InteractionScope interactionScope(const Structure& ps);

// A search finds at most this many interactions (before one seen twice is merged); it keeps
// at most kMostBondedImages bonded images per atom searched (the connectivity's own bound of
// bonds per atom) or kMostInteractions, whichever is more; and it looks at most at the larger
// of kMostInteractionLooks and kInteractionLooksPerImage per image (atom times operator)
// pairs of an image and an atom, bonded neighbours included. An ordinary structure of any
// size stays far below these; a cell whose edge is shorter than the reach crowds every image
// near every atom, and this is what ends such a search in seconds and a few hundred MB, with
// what it found so far.
constexpr size_t kMostInteractions = 200000;
constexpr size_t kMostBondedImages = 24;
constexpr size_t kMostInteractionLooks = 200000000;
constexpr size_t kInteractionLooksPerImage = 20000;

// Why a search ended.
enum class SearchStop : uint8_t {
    Done,
    InteractionLimit,  // kMostInteractions found
    LookLimit,         // the bound of looks or of bonded images met
};
// The status line's words for a search that stopped ("" for Done).
std::string searchStopText(SearchStop stop);

// Every D-H...A of the structure, sorted by donor in list order, then d(H...A). `stop`, when
// given, says whether a bound ended the search.
std::vector<HydrogenBond> findHydrogenBonds(
    const Structure& ps, const InteractionLimits& limits,
    InteractionScope scope = InteractionScope::AsymmetricUnit, SearchStop* stop = nullptr);
// Every pair closer than its van der Waals sum plus the margin that is neither bonded nor
// bonded to a common atom, each pair once; sorted by first atom, then distance. A pair within
// one molecule (one fragment, the identity) only with limits.intramolecular.
std::vector<ShortContact> findShortContacts(
    const Structure& ps, const InteractionLimits& limits,
    InteractionScope scope = InteractionScope::AsymmetricUnit, SearchStop* stop = nullptr);

// The acceptors' (partners') images as grown atoms, as growing makes them: a copy of the
// atom at the image's place, marked grown, after its source atom; none where an atom already
// sits, and none for the atom itself (no operator). Connectivity is left to the caller.
// Returns how many were added.
int addAcceptorImages(Structure& ps, const std::vector<HydrogenBond>& bonds);
int addPartnerImages(Structure& ps, const std::vector<ShortContact>& contacts);

// The lines the picture draws for them: H to the acceptor's image, atom1 to atom2's image.
std::vector<InteractionLine> hydrogenBondLines(const std::vector<HydrogenBond>& bonds);
std::vector<InteractionLine> contactLines(const std::vector<ShortContact>& contacts);
// Adds to ps.interactionLines the lines it does not hold yet (one between the same two places
// is the same line, whichever search drew it); returns how many were new.
size_t addInteractionLines(Structure& ps, const std::vector<InteractionLine>& lines);

// Why a typed limit is refused, "" when it is taken (and stored in `value`): a number, the
// margin within ±5 Å, the minimum angle from 0 up to, not including, 180°.
std::string marginProblem(std::string_view text, double& value);
std::string minAngleProblem(std::string_view text, double& value);

// An atom's name in a line written outside residues: "O1", or "O1_3" in residue 3 (SHELXL
// manual, RESI: an unsuffixed name means the atom of the residue the line is in).
std::string htabName(const Atom& atom);
// The SHELXL lines for hydrogen bonds found under `ops`: one "EQIV $n op" per distinct
// operator and translation, then one "HTAB D A" or "HTAB D A_$n" per bond, none repeated; the
// names as htabName gives them ("HTAB O1_3 N1_3_$1"), so the lines go outside residues.
// Lines of `existing` (the file's own EQIV/HTAB lines, any case and spacing) are not written
// again; their EQIV operators are used by number, and their numbers are not reused.
std::vector<std::string> htabLines(const SymOpList& ops, const std::vector<HydrogenBond>& bonds,
                                   const std::vector<std::string>& existing = {});
// The number n of the "EQIV $n" among `lines` (any case and spacing; other lines skipped) whose
// operator is `op`, translation included; 0 when none. `next`, when given, gets the lowest
// number above all of theirs.
int eqivNumberOf(const std::vector<std::string>& lines, const SymOp& op, int* next = nullptr);
// The EQIV and HTAB instruction lines of the file as read.
std::vector<std::string> fileHtabLines(const StructureSource& source);
// "Write HTAB": the lines for the hydrogen bonds under ps's limits, added to those the next
// .ins already adds, none twice. Returns how many lines the next .ins adds now; `bondCount`,
// when given, gets how many hydrogen bonds there are, lines already there or not.
size_t queueHtabLines(Structure& ps, size_t* bondCount = nullptr);
