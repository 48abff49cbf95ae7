/*
 * Parses strip counts out of part names and maps block port bits to routing-element handles in a
 * flat table. build() first sizes each block's run of slots, then adds the elements to the route
 * and stores their handles. get() repeats the same slot arithmetic, so it needs an earlier build()
 * on the same placement.
 */
#include "host/devices/gen_support.h"

bool gen_parse_strip_part_name(const std::string& name, const std::string& prefix, int max_strips, int* strips) {
  const std::size_t p = prefix.size();
  // At most four digits pass, so n cannot overflow, and refusing a leading '0' also rules out
  // zero. With prefix "KV-S", "KV-S12" gives 12.
  if (name.rfind(prefix, 0) != 0 || name.size() <= p || name.size() > p + 4 || name[p] == '0') return false;
  int n = 0;
  for (std::size_t i = p; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    n = n * 10 + (name[i] - '0');
  }
  if (n > max_strips) return false;
  *strips = n;
  return true;
}

void GEN_PORT_RE_TABLE::build(const DYGR_PLACE_INFO& place, DYGR_ROUTE_INFO* route, const HAS_RE& has_re, const WINDOW_OF& window_of,
                              int rank) {
  m_first.assign(place.block_count() + 1, 0);
  for (uint32_t b = 0; b < place.block_count(); ++b) {
    const DYGR_PLACE_BLOCK* blk = place.get_block(DYGR_PLACE_INFO::gid_of(b));
    int slots = 0;
    if (blk->implementation != nullptr) {
      for (const DYGR_BLK_PORT_INFO& p : blk->implementation->get_port_info_list()) slots += p.get_bus_width();
    }
    // Blocks with 3 and 2 port bits give m_first 0, 3, 5, the last entry being the table size.
    m_first[b + 1] = m_first[b] + slots;
  }
  // Bits that has_re refuses or that are not routed keep -1, which get() then returns.
  m_res.assign(static_cast<std::size_t>(m_first.back()), -1);
  for (uint32_t b = 0; b < place.block_count(); ++b) {
    const DYGR_PLACE_BLOCK* blk = place.get_block(DYGR_PLACE_INFO::gid_of(b));
    if (blk->implementation == nullptr) continue;
    const int window = window_of(*blk);
    for (const DYGR_BLK_PORT_INFO& p : blk->implementation->get_port_info_list()) {
      if (!has_re(b, p)) continue;
      for (int bit = 0; bit < p.get_bus_width(); ++bit) {
        if (p.get_route_type(bit) != DYGR_ROUTE_TYPE_ROUTED) continue;
        const int index = p.get_element_base_index() + bit;
        m_res[m_first[b] + index] =
            route->add_re(window, p.get_element(), blk->x + p.get_x_offset(bit), blk->y + p.get_y_offset(bit), blk->sub_location, index, rank);
      }
    }
  }
}

int GEN_PORT_RE_TABLE::get(const DYGR_PLACE_INFO& place, int gid, DYGR_PORT_KIND kind, int type, int bit, bool same_direction) const {
  if (gid == -1) return -1;
  const uint32_t b = DYGR_PLACE_INFO::index_of(gid);
  for (const DYGR_BLK_PORT_INFO& p : place.get_block(gid)->implementation->get_port_info_list()) {
    if (p.get_port_type_index() != type) continue;
    const bool directed = p.get_type() == DYGR_PORT_INPUT || p.get_type() == DYGR_PORT_OUTPUT;
    if (p.get_type() != kind && (same_direction || directed)) continue;
    // The caller must keep bit below the port's width, or the slot belongs to something else.
    return m_res[m_first[b] + p.get_element_base_index() + bit];
  }
  return -1;
}
