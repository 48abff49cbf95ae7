#include "host/devices/part_table.h"

#include <memory>

namespace {

DEV_PART_MANAGER::TRAITS device_traits(std::initializer_list<int> traits) {
  DEV_PART_MANAGER::TRAITS bits;
  for (int t : traits) bits.set(static_cast<std::size_t>(t));
  return bits;
}

DEV_PART_MANAGER::PART_RECORD part_record(int speed_grade) {
  DEV_PART_MANAGER::PART_RECORD record;
  record.speed_grade = static_cast<DEV_SPEED_GRADE_ENUM>(speed_grade);
  return record;
}

// Stand-in device and part numbers; device numbers stay clear of the engineering-sample range.
std::vector<PART_RECORD> make_parts() {
  const auto module_trait = device_traits({DEV_DEVICE_TRAIT_HSSI_PLACEMENT_MODULE});
  return {
      {"TV-S1", DEV_FAMILY_TERMOLAV, static_cast<DEV_DEVICE_ENUM>(601), static_cast<DEV_PART_ENUM>(6011), module_trait, part_record(3)},
      {"KV-S1", DEV_FAMILY_KOLVANEV, static_cast<DEV_DEVICE_ENUM>(602), static_cast<DEV_PART_ENUM>(6021), module_trait, part_record(3)},
      {"RW-S1", DEV_FAMILY_RW, static_cast<DEV_DEVICE_ENUM>(603), static_cast<DEV_PART_ENUM>(6031), module_trait, part_record(3)},
      {"RK-S1", DEV_FAMILY_RK, static_cast<DEV_DEVICE_ENUM>(604), static_cast<DEV_PART_ENUM>(6041), module_trait, part_record(3)},
  };
}

}  // namespace

const std::vector<PART_RECORD>& all_parts() {
  static const std::vector<PART_RECORD> parts = make_parts();
  return parts;
}

const PART_RECORD* find_part(const std::string& name) {
  for (const PART_RECORD& p : all_parts()) {
    if (name == p.name) return &p;
  }
  return nullptr;
}

void make_current_device(const PART_RECORD& part) {
  DEV_PART_MANAGER::register_device(part.device, part.device_traits);
  DEV_PART_MANAGER::register_part(part.part, part.part_record);
  DMGR_UTILITY::set_current_device(std::make_unique<DEV_DEVICE>(part.name, std::make_unique<DEV_BASIC_INFO>(part.device, part.family),
                                                                std::make_unique<DEV_PART_INFO>(part.part)));
}
