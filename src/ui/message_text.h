// Messages for the screen: text in the code page of the screen font, long names cut in the
// middle, and messages laid out over as many short lines as they need.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// UTF-8 text (a file name) in the screen's code page: ASCII as it stands, Latin letters the
// code page holds ("é", "Ñ", "ß") as its codes, anything else (other characters, bytes that
// are not UTF-8, control characters) as "?".
std::string toCodePage(std::string_view utf8);

// The text cut to `width` characters by a "~" in the middle, so that its start and its end
// both show ("/home/user/x.ins", 10 -> "/ho~/x.ins"); text that fits is returned as it is.
std::string shortenMiddle(std::string_view text, size_t width);

// The message with the path it names shown in the code page; the rest is left as it is (it is
// screen text already: labels and lines of a structure file).
std::string withCodePagePath(std::string_view message, std::string_view path);

// The message in at most `maxLines` lines of at most `width` characters, broken at blanks
// where it can. When it is too long, the path it names (when `path` is not empty and occurs
// in it) is shortened in the middle to a line of its own, or less until the message fits;
// what still does not is cut.
std::vector<std::string> messageLines(std::string_view message, std::string_view path, size_t width,
                                      size_t maxLines);
