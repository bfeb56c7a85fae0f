// Atom names of HTAB lines resolved as SHELXL reads them (SHELXL manual, RESI): "NAME_n" is
// the atom of residue n, an unsuffixed name the atom of the residue the line stands in (0
// outside residues), "_$n" a symmetry equivalent of that atom.
#pragma once

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "files/ins_reader.h"

struct ResolvedHtab {
    std::string line;
    NamedAtom donor, acceptor;
    bool resolved = false;  // both names are atoms of the file
};

inline std::string upperWord(std::string word) {
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return word;
}

// The atom a name means in a line of residue `current`; false when there is none.
inline bool resolveName(const Structure& ps, const std::string& word, int current,
                        NamedAtom& atom) {
    std::string label = word, rest;
    const size_t bar = word.find('_');
    if (bar != std::string::npos) label = word.substr(0, bar), rest = word.substr(bar + 1);
    int residue = current;
    if (!rest.empty() && rest[0] != '$') {
        const size_t next = rest.find('_');
        residue = std::stoi(rest.substr(0, next));
    }
    for (const Atom& a : ps.atoms)
        if (upperWord(a.label) == upperWord(label) && a.residue == residue) {
            atom = {upperWord(label), static_cast<int16_t>(residue)};
            return true;
        }
    return false;
}

// Every HTAB line of an .ins text with its two names resolved against the atoms it holds.
inline std::vector<ResolvedHtab> resolvedHtabLines(const std::string& text) {
    Structure ps;
    buildElementTable(ps.elements);
    readStructureText(ps, text, nullptr);
    std::vector<ResolvedHtab> found;
    std::istringstream in(text);
    int current = 0;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string keyword, first, second;
        words >> keyword >> first >> second;
        keyword = upperWord(keyword.substr(0, 4));
        if (keyword == "END") break;
        if (keyword == "RESI") {
            current = 0;
            std::istringstream args(line.substr(4));
            for (std::string word; args >> word;)
                if (std::isdigit(static_cast<unsigned char>(word[0]))) {
                    current = std::stoi(word);
                    break;
                }
        }
        if (keyword != "HTAB" || second.empty()) continue;
        ResolvedHtab htab{line, {}, {}, false};
        htab.resolved = resolveName(ps, first, current, htab.donor) &&
                        resolveName(ps, second, current, htab.acceptor);
        found.push_back(htab);
    }
    return found;
}
