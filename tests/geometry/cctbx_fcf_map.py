# The Fo-Fc map of an .fcf (LIST 6) with its own phases, by cctbx, for the optional check in
# density_reference_test.cpp. Prints "sigma max min" in e/A^3.
# usage: /usr/bin/python3 cctbx_fcf_map.py FILE.fcf D_MIN NU NV NW (the grid to sample on)
import math
import sys

from cctbx import crystal, maptbx, miller, sgtbx, uctbx
from cctbx.array_family import flex


def main():
    path, d_min = sys.argv[1], float(sys.argv[2])
    cell, ops, tags, rows = {}, [], [], []
    in_ops = in_refl = False
    for line in open(path):
        words = line.split()
        if not words:
            continue
        if words[0] == "loop_":
            in_ops = in_refl = False
            tags = []
            continue
        if words[0].startswith("_cell_length_") or words[0].startswith("_cell_angle_"):
            cell[words[0]] = float(words[1].split("(")[0])
        elif words[0] == "_space_group_symop_operation_xyz":
            in_ops = True
        elif words[0].startswith("_refln_"):
            tags.append(words[0])
            in_refl = True
        elif in_ops and not words[0].startswith("_"):
            ops.append(words[-1])
        elif in_refl and not words[0].startswith("_"):
            rows.append(words)
    uc = uctbx.unit_cell([cell["_cell_length_" + x] for x in "abc"] +
                         [cell["_cell_angle_" + x] for x in ("alpha", "beta", "gamma")])
    group = sgtbx.space_group()
    for op in ops:
        group.expand_smx(op)
    symmetry = crystal.symmetry(unit_cell=uc, space_group=group)
    col = {t: n for n, t in enumerate(tags)}
    indices, coefficients = flex.miller_index(), flex.complex_double()
    for r in rows:
        h = tuple(int(r[col["_refln_index_" + x]]) for x in "hkl")
        if uc.d(h) < d_min:
            continue
        fo = math.sqrt(max(0.0, float(r[col["_refln_F_squared_meas"]])))
        fc = float(r[col["_refln_F_calc"]])
        phi = math.radians(float(r[col["_refln_phase_calc"]]))
        indices.append(h)
        coefficients.append((fo - fc) * complex(math.cos(phi), math.sin(phi)))
    # the file keeps Friedel opposites apart: their mean goes into the map
    mset = miller.set(symmetry, indices, anomalous_flag=True)
    gridding = maptbx.crystal_gridding(
        uc, space_group_info=sgtbx.space_group_info(group=group),
        pre_determined_n_real=tuple(int(n) for n in sys.argv[3:6]))
    fft = miller.array(mset, coefficients).average_bijvoet_mates().fft_map(
        crystal_gridding=gridding)
    fft.apply_volume_scaling()
    values = fft.real_map_unpadded().as_1d()
    mean = flex.mean(values)
    sigma = math.sqrt(flex.mean((values - mean) * (values - mean)))
    print("%.6f %.6f %.6f" % (sigma, flex.max(values), flex.min(values)))


main()
