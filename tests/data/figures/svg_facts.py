# Reads a figure SVG with an XML parser and prints what the figure tests check, as JSON:
# the page, the font size, each atom's centre and outline, each bond's ends, each label and
# lead line, each contour of the density mesh.
import json
import re
import sys
import xml.etree.ElementTree as ET

NS = "{http://www.w3.org/2000/svg}"


def points(d):
    numbers = [float(n) for n in re.findall(r"-?\d+(?:\.\d+)?", d)]
    return [numbers[i:i + 2] for i in range(0, len(numbers) - 1, 2)]


root = ET.parse(sys.argv[1]).getroot()
view = [float(v) for v in root.get("viewBox").split()]
facts = {"width": view[2], "height": view[3], "atoms": [], "bonds": [], "labels": [],
         "leads": [], "counts": {}}
for element in root.iter():
    kind = element.get("class")
    if kind is None:
        continue
    facts["counts"][kind] = facts["counts"].get(kind, 0) + 1
    if kind == "labels":
        facts["font"] = float(element.get("font-size"))
    elif kind == "atom":
        atom = {"label": element.get("data-label"), "cx": float(element.get("data-cx")),
                "cy": float(element.get("data-cy"))}
        shape = element[0]
        atom["shape"] = shape.get("class")
        if shape.tag == NS + "circle":
            atom["r"] = float(shape.get("r"))
        else:
            atom["outline"] = points(shape.get("d"))
        facts["atoms"].append(atom)
    elif kind == "bond":
        halves = list(element)
        facts["bonds"].append({"from": element.get("data-from"), "to": element.get("data-to"),
                               "start": [float(halves[0].get("x1")), float(halves[0].get("y1"))],
                               "end": [float(halves[-1].get("x2")), float(halves[-1].get("y2"))]})
    elif kind == "lead":
        facts["leads"].append([float(element.get(k)) for k in ("x1", "y1", "x2", "y2")])
    elif kind == "density":
        facts.setdefault("density", []).append(
            {"sign": element.get("data-sign"), "level": float(element.get("data-level")),
             "density": float(element.get("data-density")), "map": element.get("data-map"),
             "stroke": element.get("stroke"), "points": points(element.get("d"))})
    elif kind == "label":
        facts["labels"].append({"text": element.text, "label": element.get("data-label"),
                                "x": float(element.get("x")), "y": float(element.get("y"))})
colours = set()
for element in root.iter():
    for attribute in ("stroke", "fill"):
        if element.get(attribute):
            colours.add(element.get(attribute))
facts["colours"] = sorted(colours)
print(json.dumps(facts))
