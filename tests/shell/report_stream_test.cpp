// The streamed report against the document tree it replaced: the same bytes, on awkward
// values, on our fixtures and on real files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <sstream>
#include <unordered_map>

#include "files/ins_reader.h"
#include "files/structure_file.h"
#include "geometry/adp.h"
#include "geometry/symmetry_equivalents.h"
#include "model/connectivity.h"
#include "shell/report.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string dumped(const json& doc) {
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

// The tree the report used to build, kept to show the streamed document is the same.
json legacyStructureJson(const ProgramState& ps) {
    auto element = [](const ElementInfo& row) -> json {
        return {{"symbol", row.symbol},
                {"atomicNumber", row.atomicNumber},
                {"radius", row.radius},
                {"colour", row.colour},
                {"name", row.name}};
    };
    auto mark = [](char c) { return std::string(1, c); };
    const UnitCell& c = ps.cell;
    json doc;
    doc["cell"] = {{"wavelength", c.wavelength},
                   {"cellA", c.cellA},
                   {"cellB", c.cellB},
                   {"cellC", c.cellC},
                   {"cellAlpha", c.cellAlpha},
                   {"cellBeta", c.cellBeta},
                   {"cellGamma", c.cellGamma},
                   {"cosAlpha", c.cosAlpha},
                   {"cosBeta", c.cosBeta},
                   {"cosGamma", c.cosGamma},
                   {"sinGamma", c.sinGamma},
                   {"yFromZ", c.yFromZ},
                   {"volumeFactor", c.volumeFactor},
                   {"zFromZ", c.zFromZ}};
    doc["lattType"] = ps.lattType;
    doc["sfacCount"] = ps.sfacCount;
    json sfac = json::array();
    for (int slot = 0; slot <= ps.sfacCount && slot < kSfacSlots; ++slot)
        sfac.push_back(element(ps.sfacTable[slot]));
    doc["sfac"] = sfac;
    json ops = json::array();
    for (const SymOp& op : ps.symOps)
        ops.push_back({{"r", op.r}, {"t", op.t}, {"text", symOpText(op)}});
    doc["symOps"] = ops;
    json atoms = json::array();
    std::unordered_map<const Atom*, size_t> index;
    for (const Atom& a : ps.atoms) {
        index.emplace(&a, atoms.size());
        atoms.push_back({{"label", a.label},
                         {"labelAsRead", a.labelAsRead},
                         {"element", a.element},
                         {"x", a.x},
                         {"y", a.y},
                         {"z", a.z},
                         {"fixedX", a.fixedX},
                         {"fixedY", a.fixedY},
                         {"fixedZ", a.fixedZ},
                         {"orthX", a.orthX},
                         {"orthY", a.orthY},
                         {"orthZ", a.orthZ},
                         {"u11", a.u11},
                         {"u22", a.u22},
                         {"u33", a.u33},
                         {"u12", a.u12},
                         {"u13", a.u13},
                         {"u23", a.u23},
                         {"sof", a.sof},
                         {"kind", a.kind},
                         {"targetKind", a.targetKind},
                         {"ridingAfix", a.ridingAfix},
                         {"hfixCode", a.hfixCode},
                         {"bonded", a.bonded},
                         {"nonPeakBonds", a.nonPeakBonds},
                         {"covalentRadius", a.covalentRadius},
                         {"colour", elementColour(ps.elements, a.element)},
                         {"fragment", a.fragment},
                         {"deleteMark", mark(a.deleteMark)},
                         {"grownMark", mark(a.grownMark)},
                         {"centroidMark", mark(a.centroidMark)}});
    }
    doc["atoms"] = atoms;
    json bonds = json::array();
    for (const Atom& a : ps.atoms)
        for (const Atom* partner : a.bondList) bonds.push_back({index[&a], index[partner]});
    doc["bonds"] = bonds;
    json texts;
    for (const ParameterTextField& field : kParameterTextFields)
        texts[field.name] = ps.texts.*field.text;
    doc["texts"] = texts;
    doc["actaFlag"] = ps.actaFlag;
    json errors = json::array();
    for (const ReaderError& e : ps.readerErrors)
        errors.push_back({{"number", e.number}, {"line", e.line}, {"message", e.message}});
    doc["errors"] = errors;
    doc["structureCentre"] = ps.structureCentre;
    return doc;
}

// Members added since the legacy tree (top level or per atom) are left out of the comparison.
json keysOf(json doc, const json& legacy) {
    for (auto it = doc.begin(); it != doc.end();)
        it = legacy.contains(it.key()) ? std::next(it) : doc.erase(it);
    return doc;
}

json restrictedTo(json doc, const json& legacy) {
    doc = keysOf(doc, legacy);
    for (size_t n = 0; n < doc["atoms"].size() && n < legacy["atoms"].size(); ++n)
        doc["atoms"][n] = keysOf(doc["atoms"][n], legacy["atoms"][n]);
    return doc;
}

std::string streamed(const ProgramState& ps) {
    std::ostringstream out;
    {
        JsonWriter w(out);
        writeObject(w, structureMembers(ps));
    }
    return out.str() + "\n";
}

void expectSameDocument(const std::string& path) {
    SCOPED_TRACE(path);
    ProgramState ps;
    buildElementTable(ps.elements);
    ASSERT_TRUE(readStructureFile(ps, path, "").loaded);
    rebuildConnectivity(ps);
    centreStructure(ps);
    std::string text = streamed(ps);
    json doc = json::parse(text);
    // the layout is the library's own, byte for byte
    EXPECT_TRUE(text == dumped(doc));
    // and the content is what the tree held
    json legacy = legacyStructureJson(ps);
    EXPECT_TRUE(dumped(restrictedTo(doc, legacy)) == dumped(legacy));
}

}  // namespace

// Values where a hand-written printer would differ from the library's.
TEST(JsonWriter, PrintsWhatTheLibraryDumps) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> doubles{0.0,
                                -0.0,
                                1.0,
                                -1.5,
                                1e-7,
                                1.5e-5,
                                123456789012345678.0,
                                1e21,
                                1e22,
                                0.1,
                                2.0 / 3.0,
                                5e-324,
                                1.7976931348623157e308,
                                nan,
                                inf};
    std::vector<float> floats{0.00512f, 1.1f, -0.0f, 3.4e38f, 1e-30f, 100.0f};
    std::vector<std::string> strings{"",
                                     "C1",
                                     "a\"b\\c",
                                     "tab\there",
                                     std::string("\x01\x1f", 2),
                                     "\x7f",
                                     "\xc3\xa9t\xc3\xa9",
                                     "bad \xe9 byte",
                                     "\xff\xfe",
                                     std::string("nul\0in", 6)};
    json tree = json::object();
    tree["doubles"] = doubles;
    tree["floats"] = floats;
    tree["strings"] = strings;
    tree["ints"] = {std::numeric_limits<int64_t>::min(), -1, 0, uint64_t(-1), int16_t(-32768)};
    tree["empty"] = {{"array", json::array()}, {"object", json::object()}};
    tree["flags"] = {true, false};
    tree["nested"] = {{"m", {{{1, 2}, {3}}, json::array()}}};

    std::ostringstream out;
    {
        JsonWriter w(out);
        writeObject(w, {{"strings",
                         [&](JsonWriter& w) {
                             w.beginArray();
                             for (const std::string& text : strings) w.value(text);
                             w.endArray();
                         }},
                        {"doubles",
                         [&](JsonWriter& w) {
                             w.beginArray();
                             for (double x : doubles) w.value(x);
                             w.endArray();
                         }},
                        {"floats",
                         [&](JsonWriter& w) {
                             w.beginArray();
                             for (float x : floats) w.value(x);
                             w.endArray();
                         }},
                        {"ints",
                         [&](JsonWriter& w) {
                             w.beginArray();
                             w.value(std::numeric_limits<int64_t>::min());
                             w.value(-1);
                             w.value(0u);
                             w.value(uint64_t(-1));
                             w.value(int16_t(-32768));
                             w.endArray();
                         }},
                        {"flags",
                         [&](JsonWriter& w) {
                             w.value(std::array<bool, 2>{true, false});
                         }},
                        {"empty",
                         [&](JsonWriter& w) {
                             writeObject(w, {{"object", [](JsonWriter& w) { writeObject(w, {}); }},
                                             {"array", [](JsonWriter& w) {
                                                  w.beginArray();
                                                  w.endArray();
                                              }}});
                         }},
                        {"nested", [&](JsonWriter& w) {
                             writeObject(w, {{"m", [](JsonWriter& w) {
                                                  w.beginArray();
                                                  w.beginArray();
                                                  w.value(std::array<int, 2>{1, 2});
                                                  w.value(std::array<int, 1>{3});
                                                  w.endArray();
                                                  w.beginArray();
                                                  w.endArray();
                                                  w.endArray();
                                              }}});
                         }}});
    }
    EXPECT_EQ(out.str() + "\n", dumped(tree));
}

TEST(ReportStream, SameDocumentAsTheTreeOnFixtures) {
    int files = 0;
    for (const fs::path& dir : {fs::path(RESVIEW_EXAMPLES), fs::path(RESVIEW_TEST_DATA)}) {
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            std::string ext = entry.path().extension().string();
            if (ext != ".res" && ext != ".ins") continue;
            if (entry.path().parent_path().filename() == "refused") continue;  // not loaded
            ++files;
            expectSameDocument(entry.path().string());
        }
    }
    EXPECT_GT(files, 5);
}

TEST(ReportStream, SameDocumentAsTheTreeOnRealFiles) {
    fs::path dir(RESVIEW_REAL_DATA);
    if (!fs::is_directory(dir)) GTEST_SKIP() << "no real files at " << dir;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string ext = entry.path().extension().string();
        if (ext == ".res" || ext == ".ins") expectSameDocument(entry.path().string());
    }
}

// Enough atoms for the atoms to be printed in runs on several threads: anisotropic carbons,
// riding hydrogens and an oxygen whose U is a multiple of the carbon's before it, isotropic
// atoms, an NPD one, peaks. The runs must join into what one writer prints down the list.
TEST(ReportStream, AtomsPrintedInRunsJoinAsOneWriterPrintsThem) {
    std::string text = "TITL runs\nCELL 0.71073 40 41 42 90 95 90\nLATT 1\nSFAC C H O\n";
    char line[300];
    for (int n = 1; n <= 1500; ++n) {  // labels of four characters at most
        const double x = 0.001 * (n % 997), y = 0.0007 * n, z = 0.3 + 0.0001 * n;
        const double u = 0.02 + 0.00001 * n, npd = n % 211 == 0 ? -0.05 : 0.003;
        std::snprintf(line, sizeof line,
                      "C%d 1 %.5f %.5f %.5f 11 %.5f %.5f %.5f %.5f 0.001 %.5f\n"
                      "AFIX 43\nH%d 2 %.5f %.5f %.5f 11 -1.2\nAFIX 0\n"
                      "O%d 3 %.5f %.5f %.5f 11 %s\nQ%d 1 %.5f %.5f %.5f 11 0.05 1.2\n",
                      n % 1000, x, y, z, u, u + 0.001, u + 0.002, npd, 0.0005, n % 1000, x + 0.02,
                      y, z, n % 1000, x, y + 0.03, z, n % 3 ? "-1.5" : "0.031", n % 1000, x, y,
                      z + 0.05);
        text += line;
    }
    text += "HKLF 4\nEND\n";
    ProgramState ps;
    buildElementTable(ps.elements);
    readStructureText(ps, text, nullptr);
    ASSERT_EQ(ps.atoms.size(), 6000u);
    rebuildConnectivity(ps);
    centreStructure(ps);
    const std::string whole = streamed(ps);
    json doc = json::parse(whole);
    EXPECT_TRUE(whole == dumped(doc));

    std::ostringstream out;
    {
        JsonWriter w(out);
        w.beginArray();
        AdpWalk adps(ps.cell, ellipsoidScale(ps.ellipsoidProbability));
        ElementColours colours(ps.elements);
        for (const Atom& atom : ps.atoms) writeAtomJson(w, atom, colours.of(atom), adps.next(atom));
        w.endArray();
    }
    const json oneWriter = json::parse(out.str());
    ASSERT_EQ(doc["atoms"].size(), oneWriter.size());
    for (size_t n = 0; n < oneWriter.size(); ++n)
        ASSERT_EQ(doc["atoms"][n].dump(), oneWriter[n].dump()) << "atom " << n;
}
