// SHELX .hkl and SHELXL .fcf reflection files; see reflection_file.h.
#include "files/reflection_file.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>

#include "base/text_format.h"
#include "files/file_bytes.h"

namespace {

// The next line of `text` from `pos`, without its line end.
std::string_view nextLine(std::string_view text, size_t& pos) {
    const size_t end = text.find_first_of("\r\n", pos);
    std::string_view line =
        text.substr(pos, end == std::string_view::npos ? text.size() - pos : end - pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
    if (end != std::string_view::npos && text[end] == '\r' && pos < text.size() &&
        text[pos] == '\n')
        ++pos;
    return line;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool parseInt(std::string_view field, int& value) {
    field = trimmed(field);
    if (field.empty()) {
        value = 0;  // a blank Fortran field reads as 0
        return true;
    }
    if (field.front() == '+') field.remove_prefix(1);
    auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    return ec == std::errc() && end == field.data() + field.size();
}

// A number, "1.234(5)" read as 1.234; `decimals` are implied when the field has no point, as
// Fortran's F8.2 reads it.
bool parseReal(std::string_view field, double& value, int decimals = 0) {
    field = trimmed(field);
    if (const size_t paren = field.find('('); paren != std::string_view::npos)
        field = field.substr(0, paren);
    if (field.empty()) {
        value = 0;
        return decimals > 0;  // a blank Fortran field reads as 0; a CIF value is never blank
    }
    std::string copy(field);
    char* end = nullptr;
    value = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return false;
    if (decimals > 0 && copy.find_first_of(".eE") == std::string::npos)
        value /= std::pow(10.0, decimals);
    return true;
}

std::string lineMessage(size_t line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

}  // namespace

std::string readHklText(std::string_view text, int hklf, ReflectionSet& out) {
    ReflectionSet set;
    set.hklf = hklf;
    size_t pos = 0;
    for (size_t number = 1; pos < text.size(); ++number) {
        std::string_view line = nextLine(text, pos);
        const std::string_view content = trimmed(line);
        if (content.empty()) break;  // reads as 0 0 0
        if (line.size() < 28 && trimmed(line.substr(std::min<size_t>(line.size(), 20))).empty())
            return lineMessage(number,
                               "truncated: h k l, " +
                                   std::string(hklf == 3 ? "F, sigma(F)" : "F^2, sigma(F^2)") +
                                   " need columns 1-28");
        Reflection r;
        const std::string_view fields[6] = {line.substr(0, 4),
                                            line.substr(4, 4),
                                            line.substr(8, 4),
                                            line.substr(12, 8),
                                            line.substr(std::min<size_t>(line.size(), 20), 8),
                                            line.substr(std::min<size_t>(line.size(), 28), 4)};
        if (!parseInt(fields[0], r.h) || !parseInt(fields[1], r.k) || !parseInt(fields[2], r.l))
            return lineMessage(number, "h k l are not whole numbers in columns 1-12");
        if (r.h == 0 && r.k == 0 && r.l == 0) break;
        if (!parseReal(fields[3], r.f2, 2) || !parseReal(fields[4], r.sigma, 2))
            return lineMessage(number, "not a number in columns 13-28");
        if (!parseInt(fields[5], r.batch)) r.batch = 0;  // a batch column is optional
        if (hklf == 3) {
            // F, σ(F) -> F², σ(F²) = 2 F σ(F)
            r.sigma = 2 * std::abs(r.f2) * r.sigma;
            r.f2 = r.f2 * std::abs(r.f2);
        }
        set.reflections.push_back(r);
    }
    if (set.reflections.empty()) return "no reflections before the 0 0 0 line";
    out = std::move(set);
    return "";
}

namespace {

// Whitespace-separated CIF words of a line; a quoted word keeps its blanks.
std::vector<std::string_view> cifWords(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size() || line[i] == '#') break;
        const char quote = line[i];
        size_t end;
        if (quote == '\'' || quote == '"') {
            end = line.find(quote, i + 1);
            if (end == std::string_view::npos) end = line.size();
            words.push_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        end = line.find_first_of(" \t", i);
        if (end == std::string_view::npos) end = line.size();
        words.push_back(line.substr(i, end - i));
        i = end;
    }
    return words;
}

bool tagIs(std::string_view word, std::string_view tag) {
    return word.size() == tag.size() && upperCased(word) == upperCased(tag);
}

}  // namespace

std::string readFcfText(std::string_view text, ReflectionSet& out) {
    ReflectionSet set;
    set.hklf = 0;
    static constexpr std::string_view kCellTags[6] = {"_cell_length_a",   "_cell_length_b",
                                                      "_cell_length_c",   "_cell_angle_alpha",
                                                      "_cell_angle_beta", "_cell_angle_gamma"};
    int cellSeen = 0;
    std::vector<std::string> tags;  // of the loop being read
    bool inLoopTags = false, inReflnLoop = false;
    std::vector<std::string_view> pending;      // values of the row being read
    int col[7] = {-1, -1, -1, -1, -1, -1, -1};  // h k l Fo² σ Fc(or Fc²) φ
    bool fcSquared = false;
    size_t pos = 0;
    bool sawLoop = false;
    for (size_t number = 1; pos < text.size(); ++number) {
        std::string_view line = nextLine(text, pos);
        if (!line.empty() && line[0] == ';') {  // a text field: skip to its closing line
            while (pos < text.size()) {
                ++number;
                std::string_view inner = nextLine(text, pos);
                if (!inner.empty() && inner[0] == ';') break;
            }
            continue;
        }
        std::vector<std::string_view> words = cifWords(line);
        if (words.empty()) continue;
        if (tagIs(words[0], "loop_")) {
            if (inReflnLoop) break;
            tags.clear();
            inLoopTags = true;
            continue;
        }
        if (words[0][0] == '_') {
            if (inReflnLoop) break;  // the reflections are over
            if (inLoopTags) {
                tags.emplace_back(upperCased(words[0]));
                continue;
            }
            for (int n = 0; n < 6; ++n)
                if (tagIs(words[0], kCellTags[n]) && words.size() > 1 &&
                    parseReal(words[1], set.cell[n]))
                    ++cellSeen;
            if (tagIs(words[0], "_shelx_refln_list_code") && words.size() > 1) {
                int code = 0;
                if (parseInt(words[1], code)) set.listCode = code;
            }
            continue;
        }
        if (inLoopTags) {
            inLoopTags = false;
            auto find = [&](std::string_view tag) {
                for (size_t n = 0; n < tags.size(); ++n)
                    if (tags[n] == tag) return static_cast<int>(n);
                return -1;
            };
            col[0] = find("_REFLN_INDEX_H");
            if (col[0] >= 0) {
                sawLoop = true;
                inReflnLoop = true;
                col[1] = find("_REFLN_INDEX_K");
                col[2] = find("_REFLN_INDEX_L");
                col[3] = find("_REFLN_F_SQUARED_MEAS");
                col[4] = find("_REFLN_F_SQUARED_SIGMA");
                col[5] = find("_REFLN_F_CALC");
                col[6] = find("_REFLN_PHASE_CALC");
                if (col[5] < 0) {
                    col[5] = find("_REFLN_F_SQUARED_CALC");
                    fcSquared = col[5] >= 0;
                }
                for (int n = 0; n < 5; ++n)
                    if (col[n] < 0)
                        return "the _refln_ loop lacks h, k, l, F_squared_meas or "
                               "F_squared_sigma";
            }
        }
        if (!inReflnLoop) continue;
        pending.insert(pending.end(), words.begin(), words.end());
        while (pending.size() >= tags.size()) {
            Reflection r;
            double value[7] = {};
            for (int n = 0; n < 7; ++n)
                if (col[n] >= 0 && !parseReal(pending[col[n]], value[n]))
                    return lineMessage(number, "not a number: " + std::string(pending[col[n]]));
            r.h = static_cast<int>(std::lround(value[0]));
            r.k = static_cast<int>(std::lround(value[1]));
            r.l = static_cast<int>(std::lround(value[2]));
            r.f2 = value[3];
            r.sigma = value[4];
            r.fc = fcSquared ? std::sqrt(std::max(0.0, value[5])) : value[5];
            r.phase = value[6];
            set.reflections.push_back(r);
            pending.erase(pending.begin(), pending.begin() + static_cast<long>(tags.size()));
        }
    }
    if (!sawLoop) return "no _refln_ loop with _refln_index_h";
    if (!pending.empty()) return "the last reflection is cut short";
    if (set.reflections.empty()) return "no reflections in the _refln_ loop";
    set.hasPhases = col[6] >= 0;
    set.hasCell = cellSeen == 6;
    if (set.listCode == 0) set.listCode = set.hasPhases ? 6 : 4;
    out = std::move(set);
    return "";
}

std::string readReflectionFile(const std::string& path, int hklf, ReflectionSet& out) {
    std::string bytes, reason;
    if (!readWholeFile(path, bytes, reason)) return reason + ": " + path;
    const bool fcf =
        path.size() > 4 && tagIs(std::string_view(path).substr(path.size() - 4), ".fcf");
    ReflectionSet set;
    std::string message = fcf ? readFcfText(bytes, set) : readHklText(bytes, hklf, set);
    if (!message.empty()) return message + ": " + path;
    set.path = path;
    out = std::move(set);
    return "";
}

std::string reflectionMismatch(const ReflectionSet& set, const std::array<double, 6>& cell) {
    if (!set.hasCell) return "";
    for (int n = 0; n < 6; ++n) {
        // an .fcf gives the cell to its esd; 0.1 % (0.1° for angles) is far beyond that
        const double allowed = n < 3 ? 1e-3 * cell[n] : 0.1;
        if (std::abs(set.cell[n] - cell[n]) > allowed)
            return "the reflections are of another cell (" + std::to_string(set.cell[n]) +
                   " against " + std::to_string(cell[n]) + ")";
    }
    return "";
}

std::string reflectionFileBeside(const std::string& structurePath) {
    const size_t slash = structurePath.find_last_of('/');
    const size_t dot = structurePath.find_last_of('.');
    const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                 ? structurePath.substr(0, dot)
                                 : structurePath;
    for (const char* ending : {".hkl", ".HKL", ".Hkl", ".fcf", ".FCF", ".Fcf"}) {
        const std::string path = stem + ending;
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error)) return path;
    }
    return "";
}
