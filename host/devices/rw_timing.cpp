#include "host/devices/rw_timing.h"

#include <cstring>

namespace {

constexpr auto SG = [](int grade) { return static_cast<DEV_SPEED_GRADE_ENUM>(grade); };

// RW-S1 to RW-S4 each carry one of the four speed grades of the delay map; RW-S5 carries grade 3,
// which the map does not know; every other RW part is RW-S1's grade. The 100-degree slow and
// -40-degree fast corners are the map's extremes.
struct ENTRY {
  const char* name;  // a part name, or "RW-S*" for every other RW part
  PART_TIMING timing;
};
const ENTRY k_table[] = {
    {"RW-S1", {SG(47), DEV_TIMING_MODEL_SLOW_100C, DEV_TIMING_MODEL_FAST_M40C}},
    {"RW-S2", {SG(12), DEV_TIMING_MODEL_SLOW_100C, DEV_TIMING_MODEL_FAST_M40C}},
    {"RW-S3", {SG(16), DEV_TIMING_MODEL_SLOW_85C, DEV_TIMING_MODEL_FAST_0C}},
    {"RW-S4", {SG(6), DEV_TIMING_MODEL_SLOW_0C, DEV_TIMING_MODEL_FAST_M40C}},
    {"RW-S5", {SG(3), DEV_TIMING_MODEL_SLOW_85C, DEV_TIMING_MODEL_FAST_0C}},
    {"RW-S*", {SG(47), DEV_TIMING_MODEL_SLOW_100C, DEV_TIMING_MODEL_FAST_M40C}},
};

}  // namespace

const PART_TIMING* find_part_timing(const PART_RECORD& part) {
  for (const ENTRY& e : k_table) {
    if (std::strcmp(e.name, part.name) == 0) return &e.timing;
  }
  if (part.family == DEV_FAMILY_RW && part.strips > 0) return &k_table[std::size(k_table) - 1].timing;
  return nullptr;
}

void register_part_timing(const PART_RECORD& part) {
  const PART_TIMING* timing = find_part_timing(part);
  if (timing == nullptr) return;
  DEV_PART_MANAGER::PART_RECORD record = part.part_record;
  record.speed_grade = timing->speed_grade;
  DEV_PART_MANAGER::register_part(part.part, record);
  DEV_OPERATING_CONDITIONS::register_part(part.part, timing->slow_corner, timing->fast_corner);
}

void rw_fill_timing_tables(HINF_DEVICE_DATA* data) {
  auto ip = [](int v) { return static_cast<DB_INPUT_PORT_TYPE>(v); };
  data->set_bonding_chain_port_record({{7568, 6554, 7569, 6553}});
  auto select = [&](int element, int parameter, std::vector<int> ports) {
    HINF_IPORT_ROTATION_INFO info{static_cast<DEV_ELEMENT_ENUM>(element), {}, {ip(ports.front()), 0}};
    info.select_parameter = parameter;
    for (std::size_t i = 0; i < ports.size(); ++i) {
      info.iports.push_back({ip(ports[i]), 0});
      info.select_values.push_back(static_cast<int>(i));
    }
    data->iport_select_infos().push_back(info);
  };
  select(DEV_ELEMENT_HSSI_PMA_TX_CGB, 8951, {6801, 6799, 9605, 6813});
  select(1947, 8679, {9633});
  for (int parameter : {8748, 7815, 7816}) select(DEV_ELEMENT_HSSI_REFCLK_DIVIDER, parameter, {9632});
}
