/*
 * Turns a design into text, one line per object, appended to a single string in a fixed order:
 * cells with their details, links, macrocells, directives. Objects point at each other by id, so
 * the text holds no addresses. The design is only read, and the order within each section is the
 * order its getters give. Optional fields are left out or shown as "-".
 */
#include "host/fpp/fpp_design_dump.h"

#include "host/fpp/fpp_design.h"

namespace {

// A null value becomes "-", so the column after the requirement's name still has something in it.
std::string value_text(const FPP_VAL& value) { return value.is_null() ? std::string("-") : value.text(); }

}  // namespace

std::string fpp_dump_design(const FPP_DESIGN& design) {
  const auto& links = design.get_links();
  std::string out = "fpp-design cells " + std::to_string(design.get_cells().size()) + " links " + std::to_string(links.size()) + "\n";
  for (const FPP_CELL* cell : design.get_cells()) {
    out += "cell " + std::to_string(cell->id()) + " " + cell->type().text() + " " + cell->name() +
           " atom=" + (cell->payload() == FPP_NO_PAYLOAD ? std::string("-") : std::to_string(cell->payload())) +
           " parent=" + (cell->parent() == nullptr ? std::string("-") : std::to_string(cell->parent()->id())) + "\n";
    for (const FPP_REQUIREMENT& r : cell->requirements()) {
      std::string value = value_text(r.value);
      // A list of accepted values takes the place of the single value: A and B print as "A,B",
      // whatever r.value holds.
      if (!r.values.empty()) {
        value.clear();
        for (FPP_SYMBOL v : r.values) value += (value.empty() ? "" : ",") + v.text();
      }
      out += "  requirement " + r.name.text() + " " + value + " count=" + std::to_string(r.count);
      if (r.flags != 0) out += " flags=" + std::to_string(r.flags);
      // Group 0 is a real group and is printed; a negative number means no group. Flags differ, as
      // zero leaves them out.
      if (r.group >= 0) out += " group=" + std::to_string(r.group);
      out += "\n";
    }
    for (const auto& [port, restrictions] : cell->restricted_ports()) {
      for (const FPP_PORT_RESTRICTION& r : restrictions) {
        out += "  restriction " + port.text() + " " + r.restriction.text();
        if (r.flags != 0) out += " flags=" + std::to_string(r.flags);
        out += "\n";
      }
    }
    // A cell without a region gives null here and gets no region line.
    if (const FPP_REGION_CONSTRAINT* region = cell->region()) {
      const FPP_BBOX& b = region->box;
      out += "  region " + std::to_string(b.x1) + "," + std::to_string(b.y1) + " " + std::to_string(b.x2) + "," + std::to_string(b.y2);
      if (!region->name.empty()) out += " " + region->name;
      out += "\n";
    }
  }
  for (const FPP_LINK* link : links) {
    out += "link " + std::to_string(link->id()) + " " + std::to_string(link->source_cell()->id()) + "." + link->source_port().text() +
           " -> " + std::to_string(link->destination_cell()->id()) + "." + link->destination_port().text() +
           " type=" + std::to_string(link->type()) + "\n";
  }
  for (const FPP_MACROCELL* macrocell : design.get_macrocells()) {
    // A macrocell may lack a type; the null symbol is tested before its text is taken.
    out += "macrocell " + std::to_string(macrocell->id()) + " " + (macrocell->type() ? macrocell->type().text() : std::string("-")) +
           " " + macrocell->name() + " cells=";
    for (std::size_t i = 0; i < macrocell->children().size(); ++i) out += (i ? "," : "") + std::to_string(macrocell->children()[i]->id());
    out += "\n";
  }
  for (const FPP_SYMBOL symbol : design.get_directive(FPP_PLACER::DFS_SKIP_DOWNSTREAM)) out += "directive DFS_SKIP_DOWNSTREAM " + symbol.text() + "\n";
  return out;
}
