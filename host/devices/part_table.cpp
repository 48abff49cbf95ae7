#include "host/devices/part_table.h"

#include <deque>
#include <memory>

#include "host/assign/dloc.h"
#include "host/devices/gen_support.h"
#include "host/devices/kv_generator.h"
#include "host/devices/rw_generator.h"
#include "host/devices/tv_generator.h"
// Speed grades and corners of the RW parts.
#include "host/devices/rw_timing.h"

namespace {

DEV_PART_MANAGER::TRAITS device_traits(std::initializer_list<int> traits) {
  DEV_PART_MANAGER::TRAITS bits;
  for (int t : traits) bits.set(static_cast<std::size_t>(t));
  return bits;
}

DEV_PART_MANAGER::PART_RECORD part_record(int speed_grade, std::initializer_list<int> part_traits = {}, int pin_count = 0,
                                          const char* package_suffix = "") {
  DEV_PART_MANAGER::PART_RECORD record;
  record.speed_grade = static_cast<DEV_SPEED_GRADE_ENUM>(speed_grade);
  for (int t : part_traits) record.traits.set(static_cast<std::size_t>(t));
  record.pin_count = pin_count;
  record.package_suffix = package_suffix;
  return record;
}

// TERMOLAV parts come in a 1152-pin package "F"; the affected engineering-sample part in the
// 1517-pin package "A", which has four dead PMA triplets.
constexpr int k_tv_pins = 1152;
constexpr const char* k_tv_package = "F";

// Stand-in device and part numbers; device numbers stay clear of the engineering-sample range.
// TV-S<N> for N > 1 gets device 60000 + N and part 600000 + N, TV-S<N>-2C device 63000 + N and
// TV-S<N>-NA 65000 + N (parts 10 times the device); RW-S<N> for N > 1 gets device
// 70000 + N and part 700000 + N; RK-S<N> for N > 1 device 80000 + N and part 800000 + N; KV-S<N> for
// N > 1 device 800000 + N, KV-S<N>-F17 810000 + N and KV-S<N>-ES 820000 + N (parts 10 times the
// base plus N). The RW and RK parts have speed grade 47, one that the RW family's timing tables know.
std::vector<PART_RECORD> make_parts() {
  const auto module_trait = device_traits({DEV_DEVICE_TRAIT_HSSI_PLACEMENT_MODULE});
  return {
      {"TV-S1", DEV_FAMILY_TERMOLAV, static_cast<DEV_DEVICE_ENUM>(601), static_cast<DEV_PART_ENUM>(6011), module_trait,
       part_record(3, {}, k_tv_pins, k_tv_package), 1},
      {"KV-S1", DEV_FAMILY_KOLVANEV, static_cast<DEV_DEVICE_ENUM>(602), static_cast<DEV_PART_ENUM>(6021), module_trait, part_record(3), 1},
      {"RW-S1", DEV_FAMILY_RW, static_cast<DEV_DEVICE_ENUM>(603), static_cast<DEV_PART_ENUM>(6031), module_trait, part_record(47), 1},
      {"RK-S1", DEV_FAMILY_RK, static_cast<DEV_DEVICE_ENUM>(604), static_cast<DEV_PART_ENUM>(6041), module_trait, part_record(47), 1},
      // An engineering-sample part of TV-S1's device.
      {"TV-S1-ES", DEV_FAMILY_TERMOLAV, static_cast<DEV_DEVICE_ENUM>(605), static_cast<DEV_PART_ENUM>(6051), module_trait,
       part_record(3, {DEV_PART_TRAIT_ENGINEERING_SAMPLE}, k_tv_pins, k_tv_package), 1},
      // An engineering-sample part of an affected device (493 to 503): four strips, of which the
      // last four triplets (strips 2 and 3) are dead.
      {"TV-S4-ES", DEV_FAMILY_TERMOLAV, static_cast<DEV_DEVICE_ENUM>(495), static_cast<DEV_PART_ENUM>(4951), module_trait,
       part_record(3, {DEV_PART_TRAIT_ENGINEERING_SAMPLE}, 1517, "A"), 4},
      // A two-strip KOLVANEV part of device 40 in a 780-pin package: its strips share one power
      // region (13), where every other KOLVANEV part's strips lie in regions 1 and 2.
      {"KV-S2-780", DEV_FAMILY_KOLVANEV, static_cast<DEV_DEVICE_ENUM>(40), static_cast<DEV_PART_ENUM>(401), module_trait,
       part_record(3, {}, 780, ""), 2},
  };
}

// Generated parts, made on first request and kept (with their names) for the process.
struct GENERATED_PARTS {
  std::deque<std::string> names;
  std::deque<PART_RECORD> records;
};

GENERATED_PARTS& generated_parts() {
  static GENERATED_PARTS parts;
  return parts;
}

}  // namespace

const std::vector<PART_RECORD>& all_parts() {
  static const std::vector<PART_RECORD> parts = make_parts();
  return parts;
}

std::string known_part_names() {
  static_assert(TV_MAX_STRIPS == RW_MAX_STRIPS && RW_MAX_STRIPS == KV_MAX_STRIPS, "one range of N for every family");
  std::string names = "TV-S<N>, TV-S<N>-2C, TV-S<N>-NA, KV-S<N>, KV-S<N>-F17, KV-S<N>-ES, RW-S<N>, RK-S<N> (N from 1 to " +
                      std::to_string(TV_MAX_STRIPS) + ")";
  // The fixed parts that no generated name covers.
  for (const PART_RECORD& p : all_parts()) {
    TV_CONFIG tv;
    RW_CONFIG rw;
    KV_CONFIG kv;
    int strips = 0;
    if (!tv_parse_part_name(p.name, &tv) && !rw_parse_part_name(p.name, &rw) && !kv_parse_part_name(p.name, &kv) &&
        !gen_parse_strip_part_name(p.name, "RK-S", RW_MAX_STRIPS, &strips)) {
      names += std::string(", ") + p.name;
    }
  }
  return names;
}

const PART_RECORD* find_part(const std::string& name) {
  for (const PART_RECORD& p : all_parts()) {
    if (name == p.name) return &p;
  }
  TV_CONFIG tv_config;
  RW_CONFIG rw_config;
  KV_CONFIG kv_config;
  int strips = 0;
  int numbers = 0;
  const PART_RECORD* base = nullptr;
  if (tv_parse_part_name(name, &tv_config)) {
    strips = tv_config.strips;
    numbers = tv_config.columns == 2 ? 63000 : !tv_config.pma_aux ? 65000 : 60000;
    base = find_part("TV-S1");
  } else if (rw_parse_part_name(name, &rw_config)) {
    strips = rw_config.strips;
    numbers = 70000;
    base = find_part("RW-S1");
  } else if (gen_parse_strip_part_name(name, "RK-S", RW_MAX_STRIPS, &strips)) {
    numbers = 80000;
    base = find_part("RK-S1");
  } else if (kv_parse_part_name(name, &kv_config)) {
    strips = kv_config.strips;
    numbers = kv_config.f17 ? 810000 : kv_config.engineering_sample ? 820000 : 800000;
    base = find_part("KV-S1");
  } else {
    return nullptr;
  }
  GENERATED_PARTS& generated = generated_parts();
  for (const PART_RECORD& p : generated.records) {
    if (name == p.name) return &p;
  }
  generated.names.push_back(name);
  PART_RECORD record = *base;
  record.name = generated.names.back().c_str();
  record.device = static_cast<DEV_DEVICE_ENUM>(numbers + strips);
  record.part = static_cast<DEV_PART_ENUM>(10 * numbers + strips);
  record.strips = strips;
  if (kv_config.f17) record.family = DEV_FAMILY_KOLVANEV_F17;
  if (kv_config.engineering_sample) record.part_record.traits.set(DEV_PART_TRAIT_ENGINEERING_SAMPLE);
  generated.records.push_back(record);
  return &generated.records.back();
}

void make_current_device(const PART_RECORD& part) {
  DEV_PART_MANAGER::register_device(part.device, part.device_traits);
  DEV_PART_MANAGER::register_part(part.part, part.part_record);
  register_part_timing(part);
  auto basic = std::make_unique<DEV_BASIC_INFO>(part.device, part.family);
  auto part_info = std::make_unique<DEV_PART_INFO>(part.part);
  std::unique_ptr<DEV_DEVICE> device;
  if (part.family == DEV_FAMILY_TERMOLAV && part.strips > 0) {
    // The part's name gives its columns and PMA AUX blocks ("TV-S4-2C", "TV-S4-NA").
    TV_CONFIG config;
    if (!tv_parse_part_name(part.name, &config)) config = TV_CONFIG();
    config.strips = part.strips;
    config.dead_triplets = tv_dead_triplets_of_part(part.device, part.part_record.traits.test(DEV_PART_TRAIT_ENGINEERING_SAMPLE),
                                                    part.part_record.pin_count, part.part_record.package_suffix, config);
    device = tv_generate_device(config, part.name, std::move(basic), std::move(part_info));
  } else if (DEV_FAMILY_MANAGER::get_base_family_enum(part.family) == DEV_FAMILY_KOLVANEV && part.strips > 0) {
    KV_CONFIG config;
    config.strips = part.strips;
    device = kv_generate_device(config, part.name, std::move(basic), std::move(part_info));
  } else if ((part.family == DEV_FAMILY_RW || part.family == DEV_FAMILY_RK) && part.strips > 0) {
    // An RK part is the RW device reported as the RK family.
    RW_CONFIG config;
    config.strips = part.strips;
    device = rw_generate_device(config, part.name, std::move(basic), std::move(part_info));
  } else {
    DMGR_UTILITY::set_current_device(std::make_unique<DEV_DEVICE>(part.name, std::move(basic), std::move(part_info)));
    return;
  }
  DLOC_TRANSLATOR* locations = dloc_get_translator(part.part);
  locations->clear();
  const DEV_PAD_INFO* pads = device->get_pad_info();
  for (int i = 0; i < pads->get_num_pads(); ++i) {
    const DEV_PAD* pad = pads->get_pad(i);
    locations->add_pad(pad->get_string_data(DEV_PAD_STRING_IC_DESIGN_NAME), pad->get_int_data(DEV_PAD_INT_ELEMENT_GLOBAL_ID));
  }
  DMGR_UTILITY::set_current_device(std::move(device));
}
