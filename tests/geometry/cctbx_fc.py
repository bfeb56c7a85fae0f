# |Fc| of a SHELX .res model by cctbx (IT1992 form factors, no f' and f'', direct sum), for the
# optional check in density_reference_test.cpp. Reads "h k l" lines on stdin, prints one |Fc|
# a line.
# usage: /usr/bin/python3 cctbx_fc.py FILE.res < INDICES
import sys

import iotbx.shelx
from cctbx import miller
from cctbx.array_family import flex


def main():
    structure = iotbx.shelx._cctbx_xray_structure_from(file=open(sys.argv[1]))
    structure.scattering_type_registry(table="it1992")
    indices = flex.miller_index()
    for line in sys.stdin:
        words = line.split()
        if len(words) == 3:
            indices.append(tuple(int(w) for w in words))
    mset = miller.set(structure.crystal_symmetry(), indices, anomalous_flag=True)
    fc = mset.structure_factors_from_scatterers(structure, algorithm="direct").f_calc()
    for value in flex.abs(fc.data()):
        print("%.6f" % value)


main()
