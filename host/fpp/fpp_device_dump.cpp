/*
 * Renders a device as text in two passes over its locations and one over its routing nodes. The
 * first pass records which location owns each resource; the second prints locations with their
 * children and resources, looking shared resources up in that record. Everything is appended to
 * one string in the order the device's lists give.
 */
#include "host/fpp/fpp_device_dump.h"

#include <unordered_map>

#include "host/base/gen.h"
#include "host/fpp/fpp_device.h"

namespace {

std::string sym(FPP_SYMBOL s) { return s ? s.text() : std::string("-"); }

// The sentinel is tested before the cast, so it prints as "-" and not as a number; any other id
// becomes eight hex digits, e.g. 26 gives 0x0000001a.
std::string payload(int gid) { return gid == FPP_NO_GID ? std::string("-") : stl_sprintf("0x%08x", static_cast<uint32_t>(gid)); }

// A shared resource names the location that owns it ("shared owner=<id>", "owner=-" when no
// location owns it).
void dump_resource(std::string& out, const FPP_LOCATION::RESOURCE_REF& ref, const std::unordered_map<const FPP_RESOURCE*, int>& owners) {
  const FPP_RESOURCE& r = *ref.resource;
  std::string ownership = "owned";
  if (!ref.owned) {
    const auto owner = owners.find(ref.resource);
    ownership = owner != owners.end() ? stl_sprintf("shared owner=%d", owner->second) : std::string("shared owner=-");
  }
  switch (r.kind()) {
    case FPP_RESOURCE::CONSTANT:
      out += stl_sprintf("  resource constant %s value=%s amount=%d %s\n", sym(r.name()).c_str(), sym(r.value()).c_str(), r.amount(), ownership.c_str());
      break;
    case FPP_RESOURCE::OPTION:
    case FPP_RESOURCE::MULTIVALUE: {
      std::string options;
      // The comma depends on whether text has been gathered yet: options A and B give "A,B", and
      // an empty list is printed as "-" below.
      for (FPP_SYMBOL o : r.options()) options += (options.empty() ? "" : ",") + sym(o);
      out += stl_sprintf("  resource %s %s options=%s amount=%d %s\n", r.kind() == FPP_RESOURCE::OPTION ? "option" : "multivalue",
                         sym(r.name()).c_str(), options.empty() ? "-" : options.c_str(), r.amount(), ownership.c_str());
      break;
    }
    case FPP_RESOURCE::SIMPLE:
      out += stl_sprintf("  resource simple %s value=%s count=%d amount=%d %s\n", sym(r.name()).c_str(), sym(r.value()).c_str(), r.count(),
                         r.amount(), ownership.c_str());
      break;
    case FPP_RESOURCE::MERGE:
      out += stl_sprintf("  resource merge %s merge=%d %s\n", sym(r.name()).c_str(), r.merge_flag() ? 1 : 0, ownership.c_str());
      break;
  }
}

}  // namespace

std::string fpp_dump_device(const FPP_DEVICE& device) {
  std::string out = stl_sprintf("fpp-device locations %zu rrnodes %zu\n", device.locations().size(), device.rr_nodes().size());
  // Filled completely before anything is printed, because a location may share a resource whose
  // owner comes later in the list. The map is only searched, not iterated, so its hash order and
  // the pointer values can't reach the output.
  std::unordered_map<const FPP_RESOURCE*, int> owners;
  for (const FPP_LOCATION* loc : device.locations()) {
    for (const FPP_LOCATION::RESOURCE_REF& r : loc->resources()) {
      // emplace keeps the first entry, so if two locations claimed the same resource the earlier
      // one would be named.
      if (r.owned) owners.emplace(r.resource, loc->id());
    }
  }
  for (const FPP_LOCATION* loc : device.locations()) {
    out += stl_sprintf("location %s %s id=%d payload=%s", sym(loc->type()).c_str(), loc->cname(), loc->id(), payload(loc->payload()).c_str());
    if (loc->has_exact_coordinate()) out += stl_sprintf(" xyz=%d,%d,%d", loc->x(), loc->y(), loc->z());
    out += stl_sprintf(" mergeable=%d\n", loc->allows_mergable_cells() ? 1 : 0);
    for (const FPP_LOCATION* c : loc->children()) out += stl_sprintf("  child %d %s\n", c->id(), c->cname());
    for (const FPP_LOCATION::RESOURCE_REF& r : loc->resources()) dump_resource(out, r, owners);
  }
  for (const FPP_RR_NODE* n : device.rr_nodes()) {
    out += stl_sprintf("rrnode %d", n->id());
    // A node without a location gets neither field, so its port is not shown either.
    if (n->location() != nullptr) out += stl_sprintf(" location=%d port=%s", n->location()->id(), sym(n->port()).c_str());
    out += stl_sprintf(" payload=%s capacity=%d cost=%d", payload(n->payload()).c_str(), n->capacity(), n->base_cost());
    if (n->has_coords()) out += stl_sprintf(" coords=%d,%d,%d", n->x(), n->y(), n->z());
    if (!n->attributes().empty()) {
      out += " attributes=";
      for (std::size_t i = 0; i < n->attributes().size(); ++i) out += (i == 0 ? "" : ",") + n->attributes()[i].text();
    }
    if (!n->fanout().empty()) {
      out += " fanout=";
      // The separator sits in the format string: ids 4 and 9 give "fanout=4,9".
      for (std::size_t i = 0; i < n->fanout().size(); ++i) out += stl_sprintf(i == 0 ? "%u" : ",%u", n->fanout().ids()[i]);
    }
    if (n == device.core_routing_node()) out += " core-routing";
    if (!n->name().empty()) out += " name=\"" + n->name() + "\"";
    out += "\n";
  }
  return out;
}
