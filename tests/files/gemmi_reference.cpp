// gemmi's answers for the CIF tests; see gemmi_reference.h.
#include "gemmi_reference.h"

#include <gemmi/cif.hpp>
#include <gemmi/symmetry.hpp>

bool gemmiGroupOperators(const std::string& name, std::vector<GemmiOperator>& operators) {
    const gemmi::SpaceGroup* group = gemmi::find_spacegroup_by_name(name);
    if (!group) return false;
    operators.clear();
    for (const gemmi::Op& op : group->operations()) {
        GemmiOperator mine;
        mine.triplet = op.triplet();
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) mine.rot[i][j] = op.rot[i][j] / gemmi::Op::DEN;
            mine.tran[i] = static_cast<double>(op.tran[i]) / gemmi::Op::DEN;
        }
        operators.push_back(mine);
    }
    return true;
}

size_t gemmiSiteRows(const std::string& path) {
    gemmi::cif::Document doc = gemmi::cif::read_file(path);
    for (gemmi::cif::Block& block : doc.blocks)
        if (gemmi::cif::Column column = block.find_values("_atom_site_fract_x"))
            return static_cast<size_t>(column.length());
    return 0;
}
