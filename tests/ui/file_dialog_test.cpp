// The file rows of the dialog: whole names with their extensions, long ones cut in the middle,
// and never two rows alike.
#include "ui/file_dialog.h"

#include <gtest/gtest.h>

#include <set>

TEST(FileDialogRows, NamesWithExtensionsCutInTheMiddle) {
    const std::vector<std::string> names = {"abc.res", "ABC.INS", "a_rather_long_name.res",
                                            "caf\xC3\xA9.ins", "exactly12.ab"};
    EXPECT_EQ(dialogFileRows(names),
              (std::vector<std::string>{"abc.res     ", "ABC.INS     ", "a_r~name.res",
                                        "caf\x82.ins    ", "exactly12.ab"}));
}

TEST(FileDialogRows, TwoFilesNeverShareARow) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"the same start and end", {"run_01_final.res", "run_02_final.res", "run_03_final.res"}},
        {"differing only far inside",
         {"structure_" + std::string(40, 'a') + "_x_" + std::string(40, 'b') + ".res",
          "structure_" + std::string(40, 'a') + "_y_" + std::string(40, 'b') + ".res"}},
        {"one '?' for different characters", {"\xE6\xB0\xB4.res", "\xE7\x81\xAB.res", "?.res"}},
        {"a cut that equals another name", {"abc~xyz1.res", "abcdefxyz1.res", "abcdefgxyz1.res"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> rows = dialogFileRows(c.names);
        ASSERT_EQ(rows.size(), c.names.size());
        EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()).size(), rows.size());
        for (const std::string& row : rows) EXPECT_EQ(row.size(), kDialogRowChars) << row;
    }
}
