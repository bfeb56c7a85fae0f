// CIF files through the File dialog (the blocks in turn, the caption) and the figures from the
// menus (the width in EDIT, "Export picture" in INPUT/OUTPUT), driven by scripts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "program_session.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using program_test::readText;
using program_test::Session;

std::string click(int x, int y) {
    return "move " + std::to_string(x) + " " + std::to_string(y) + "\nclick\nwait 30\n";
}
const std::string kQuit = click(879, 985) + "key n\nwait 20\n";
const std::string kFile = click(879, 935);
const std::string kEdit = click(879, 885);
const std::string kInputOutput = click(879, 765);
const std::string kFigureWidth = click(879, 585);  // EDIT, row 10
const std::string kFigureStyle = click(879, 555);  // EDIT, rows 11 to 14
const std::string kFigureFont = click(879, 525);
const std::string kFigureDpi = click(879, 495);
const std::string kFigureHLabels = click(879, 465);
const std::string kExportPicture = click(879, 585);  // INPUT/OUTPUT, row 6

std::string fileRow(int k) {
    return click(890, 840 - 30 * k);
}

std::string captionOf(const json& state, int number) {
    for (const json& b : state["buttons"])
        if (b["number"] == number) return b["caption"];
    return "<undefined>";
}

std::string statusLines(const json& state, int count) {
    std::string text;
    for (int n = 0; n < count; ++n) text += state["status"][n]["text"].get<std::string>() + "|";
    return text;
}

}  // namespace

TEST(CifProgram, DialogListsCifFilesAndTheSameFileGivesTheNextBlock) {
    Session s("cifdialog");
    fs::copy_file(fs::path(RESVIEW_TEST_DATA) / "cif" / "two_blocks.cif", s.dir / "two_blocks.cif");
    s.copyExample("benzene_p-1.res", s.dir / "a.res");
    s.copyExample("benzene_p-1.res", s.dir / "b.INS");
    std::ofstream(s.dir / "c.Cif") << "data_c\n";
    std::ofstream(s.dir / "notes.txt") << "x";
    const std::string script = kFile + "state dialog.json\n" + fileRow(4) + "wait 50\n" +
                               "state first.json\n" + kFile + fileRow(4) + "wait 50\n" +
                               "snap second.png\nstate second.json\n" + kFile + fileRow(1) +
                               "wait 50\nstate res.json\n";
    s.run(script + kQuit);
    ASSERT_EQ(s.status, 0) << s.err;
    const json dialog = s.state("dialog.json");
    EXPECT_EQ(captionOf(dialog, 11), "a.res       ");
    EXPECT_EQ(captionOf(dialog, 12), "b.INS       ");
    EXPECT_EQ(captionOf(dialog, 13), "c.Cif       ");
    EXPECT_EQ(captionOf(dialog, 14), "two~ocks.cif");
    EXPECT_EQ(captionOf(dialog, 15), "<undefined>");  // no notes.txt

    const json first = s.state("first.json");
    EXPECT_EQ(first["cifBlock"]["name"], "first");
    EXPECT_EQ(first["cifBlock"]["count"], 2);
    EXPECT_EQ(first["atoms"].size(), 5u);
    // the name is cut so that the block always shows
    EXPECT_EQ(first["state"]["fileCaption"], "two_b [1/2]");
    // the block's notice on the status lines, and among the errors
    EXPECT_EQ(statusLines(first, 4), "line 25: 1 site|without coordinates|left out| |");
    EXPECT_EQ(first["errors"].back()["message"], "line 25: 1 site without coordinates left out");
    const json second = s.state("second.json");
    EXPECT_EQ(second["cifBlock"]["name"], "second");
    EXPECT_EQ(second["cifBlock"]["index"], 1);
    EXPECT_EQ(second["atoms"].size(), 2u);
    EXPECT_EQ(second["state"]["fileCaption"], "two_b [2/2]");
    EXPECT_EQ(second["state"]["windowTitle"], "resview - two_blocks.cif [2 of 2]");
    const json res = s.state("res.json");
    EXPECT_FALSE(res.contains("cifBlock"));
    EXPECT_EQ(res["state"]["fileCaption"], "a");
    EXPECT_EQ(res["state"]["windowTitle"], "resview - a.res");
}

TEST(CifProgram, CommandLineNameAndOneBlock) {
    Session s("cifcommandline");
    fs::copy_file(fs::path(RESVIEW_TEST_DATA) / "cif" / "two_blocks.cif", s.dir / "two_blocks.cif");
    std::ofstream(s.dir / "one.cif")
        << "data_one\n_cell_length_a 5\n_cell_length_b 6\n_cell_length_c 7\nloop_\n"
           "_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
           "C1 0.1 0.2 0.3\nC2 0.3 0.2 0.3\n";
    // "two_blocks.cif" from the command line and its full path from the dialog: the same file
    s.run("wait 30\nstate a.json\n" + kFile + fileRow(2) + "wait 50\nstate b.json\n" + kFile +
              fileRow(1) + "wait 50\nstate c.json\n" + kQuit,
          "two_blocks.cif");
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.state("a.json")["cifBlock"]["name"], "first");
    EXPECT_EQ(s.state("b.json")["cifBlock"]["name"], "second");
    const json one = s.state("c.json");
    EXPECT_EQ(one["state"]["fileCaption"], "one");  // one block: nothing to say
    EXPECT_EQ(one["cifBlock"]["count"], 1);
    EXPECT_EQ(one["atoms"].size(), 2u);
}

TEST(ExportProgram, FigureSettingsFromTheEditMenuAndExportPicture) {
    Session s("exportmenu");
    s.copyExample("benzene_p-1.res", s.dir / "benzene.res");
    const std::string script = "wait 30\nstate start.json\n" + kEdit + kFigureWidth +
                               "type 90\nkey Enter\nwait 30\n" + kFigureStyle + kFigureFont +
                               "type 11\nkey Enter\nwait 30\n" + kFigureDpi +
                               "type 150\nkey Enter\nwait 30\n" + kFigureHLabels +
                               "state edit.json\n" + kEdit + kInputOutput + "state menu.json\n" +
                               kExportPicture + "state exported.json\n" + kInputOutput;
    s.run(script + kQuit, "benzene.res");
    ASSERT_EQ(s.status, 0) << s.err;
    const json start = s.state("start.json")["state"], edited = s.state("edit.json")["state"];
    EXPECT_EQ(start["figureWidthMm"], 160);
    EXPECT_EQ(start["figureStyle"], "colour");
    EXPECT_EQ(start["figureFontPt"], 8);
    EXPECT_EQ(start["figureDpi"], 300);
    EXPECT_EQ(start["figureHLabels"], false);
    EXPECT_EQ(edited["figureWidthMm"], 90);
    EXPECT_EQ(edited["figureStyle"], "black");
    EXPECT_EQ(edited["figureFontPt"], 11);
    EXPECT_EQ(edited["figureDpi"], 150);
    EXPECT_EQ(edited["figureHLabels"], true);
    EXPECT_EQ(edited["undoDepth"], 0);  // not a change to the structure
    EXPECT_EQ(captionOf(s.state("menu.json"), 8), "Export picture     ");
    const json exported = s.state("exported.json");
    EXPECT_EQ(statusLines(exported, 6), "Written:|benzene.png,|benzene.svg,|benzene.pdf| | |");
    EXPECT_EQ(exported["status"][0]["colour"], 3);
    EXPECT_FALSE(fs::exists(s.dir / "benzene_4x.png"));
    EXPECT_GT(fs::file_size(s.dir / "benzene.pdf"), 100u);
    const std::string svg = readText(s.dir / "benzene.svg");
    EXPECT_NE(svg.find("width=\"90.00mm\""), std::string::npos);
    EXPECT_NE(svg.find("font-size=\"11.00\""), std::string::npos);
    EXPECT_EQ(svg.find("stroke=\"#008200\""), std::string::npos);  // black, not carbon green
    // 90 mm at 150 dpi: 531 pixels wide (the PNG's IHDR width, big-endian at byte 16)
    const std::string png = readText(s.dir / "benzene.png");
    ASSERT_GT(png.size(), 24u);
    const auto byte = [&](size_t n) { return static_cast<unsigned char>(png[n]); };
    EXPECT_EQ((byte(16) << 24) | (byte(17) << 16) | (byte(18) << 8) | byte(19), 531);
}

TEST(ExportProgram, ExportThatCannotWriteSaysWhy) {
    Session s("exportfails");
    s.copyExample("benzene_p-1.res", s.dir / "benzene.res");
    fs::create_directories(s.dir / "benzene.svg");
    s.run("wait 30\n" + kInputOutput + kExportPicture + "state failed.json\n" + kInputOutput +
              kInputOutput + "state again.json\n" + kInputOutput + kQuit,
          "benzene.res");
    ASSERT_EQ(s.status, 0) << s.err;
    const json failed = s.state("failed.json");
    EXPECT_EQ(failed["status"][0]["colour"], 4);
    // the reason first, then the path over the lines it needs
    EXPECT_EQ(failed["status"][0]["text"], "Is a directory:");
    std::string path;
    for (int n = 1; n < 8 && failed["status"][n]["text"] != " "; ++n)
        path += failed["status"][n]["text"].get<std::string>();
    EXPECT_EQ(path, (s.dir / "benzene.svg").string());
    EXPECT_TRUE(fs::is_directory(s.dir / "benzene.svg"));
    EXPECT_FALSE(fs::exists(s.dir / "benzene.pdf"));
    // the next visit to the menu starts with clear lines
    EXPECT_EQ(statusLines(s.state("again.json"), 8), " | | | | | | | |");
}

TEST(ExportProgram, TheShownDensityMapInTheExportedPicture) {
    Session s("exportdensity");
    const fs::path data = fs::path(RESVIEW_TEST_DATA) / "density";
    fs::copy_file(data / "two_atoms.res", s.dir / "two_atoms.res");
    fs::copy_file(data / "two_atoms.hkl", s.dir / "two_atoms.hkl");
    s.run("wait 30\nkey M\nwait 30\nstate shown.json\n" + kInputOutput + kExportPicture +
              kInputOutput + kQuit,
          "two_atoms.res");
    ASSERT_EQ(s.status, 0) << s.err;
    EXPECT_EQ(s.state("shown.json")["density"]["map"]["shown"], true);
    const std::string svg = readText(s.dir / "two_atoms.svg");
    EXPECT_NE(svg.find("<path class=\"density\" data-sign=\"+\""), std::string::npos);
}
