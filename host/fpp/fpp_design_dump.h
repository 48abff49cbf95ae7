#pragma once
// A stable text dump of the placement framework's design, for tests and for people. A header
// line "fpp-design cells N links N", then one line per live cell in creation order,
// "cell <id> <type> <name> atom=<atom id or -> parent=<cell id or ->", followed by its
// requirements, port restrictions and region on lines of their own; then one line per live link
// in creation order ("link <id> <source id>.<port> -> <destination id>.<port> type=<n>"), the
// macrocells and the directives. Objects refer to each other by id.

#include <string>

class FPP_DESIGN;

std::string fpp_dump_design(const FPP_DESIGN& design);
