/*
 * Keeps a registry of packages keyed by device address, and implements the pin and net look-ups of
 * a package. A pin is named by its index in the order of adding, which add_pin returns and the
 * setters and getters take. Getters answer an out-of-range pin or unknown net with an empty or
 * zero value, while the pin setters report it as an internal error.
 */
#include "host/device/dev_pkg_info.h"

#include "host/msg/msg.h"

namespace {

// Never destroyed: a device that outlives it (the current device, a static whose construction may
// come first) still removes its package from it when the process exits.
std::map<const DEV_DEVICE*, std::unique_ptr<DEV_PKG_INFO>>& packages() {
  static auto* map = new std::map<const DEV_DEVICE*, std::unique_ptr<DEV_PKG_INFO>>();
  return *map;
}

}  // namespace

// The registry keeps ownership: the pointer dangles once the device's package is replaced or taken
// away.
DEV_PKG_INFO* dev_get_pkg_info(const DEV_DEVICE* device) {
  const auto it = packages().find(device);
  return it != packages().end() ? it->second.get() : nullptr;
}

void dev_set_pkg_info(const DEV_DEVICE* device, std::unique_ptr<DEV_PKG_INFO> package) {
  if (package == nullptr) {
    packages().erase(device);
  } else {
    // Assigning over an existing entry destroys the device's previous package.
    packages()[device] = std::move(package);
  }
}

const std::vector<int>& DEV_PKG_INFO::get_list_of_pad_ids(int pin) const {
  // The result is a reference, so the empty answer needs an object that outlives the call.
  static const std::vector<int> none;
  return valid(pin) ? m_pins[pin].pad_ids : none;
}

bool DEV_PKG_INFO::get_pin_bool_data(int pin, int datum) const {
  if (!valid(pin)) return false;
  const auto it = m_pins[pin].bools.find(datum);
  // False covers both a missing datum and one stored as false; is_valid_pin_bool_enum tells them
  // apart.
  return it != m_pins[pin].bools.end() && it->second;
}

int DEV_PKG_INFO::add_pin(const std::string& name, std::vector<int> pad_ids) {
  m_pins.push_back({name, std::move(pad_ids), {}, {}});
  // emplace leaves an existing entry alone, so with duplicate names the look-up by name finds the
  // first pin and later ones are reached by index only.
  m_pin_by_name.emplace(name, static_cast<int>(m_pins.size()) - 1);
  return static_cast<int>(m_pins.size()) - 1;
}

void DEV_PKG_INFO::set_pin_int_data(int pin, int datum, int value) {
  if (!valid(pin)) MSG_INTERNAL_ERROR::report("pin out of range", "DEV", "host/device/dev_pkg_info", __LINE__);
  m_pins[pin].ints[datum] = value;
}

int DEV_PKG_INFO::get_pin_id_by_string(const std::string& name) const {
  const auto it = m_pin_by_name.find(name);
  return it != m_pin_by_name.end() ? it->second : -1;
}

int DEV_PKG_INFO::get_pin_int_data(int pin, int datum) const {
  if (!valid(pin)) return 0;
  const auto it = m_pins[pin].ints.find(datum);
  return it != m_pins[pin].ints.end() ? it->second : 0;
}

void DEV_PKG_INFO::add_pkg_net(const std::string& net, const std::string& name_string, std::vector<std::string> pins,
                               std::vector<std::vector<std::string>> rows) {
  // Tested before the assignment below creates the entry; a replaced net thus keeps its place in
  // the order and is listed once.
  if (m_nets.count(net) == 0) m_net_names.push_back(net);
  m_nets[net] = {name_string, std::move(pins), std::move(rows)};
}

std::string DEV_PKG_INFO::get_pkg_net_string_data(const std::string& net, int datum) const {
  const auto it = m_nets.find(net);
  return it != m_nets.end() && datum == 0 ? it->second.name_string : std::string();
}

std::vector<std::string> DEV_PKG_INFO::get_pkg_net_vec_string_data(const std::string& net, int datum) const {
  const auto it = m_nets.find(net);
  return it != m_nets.end() && datum == 0 ? it->second.pins : std::vector<std::string>();
}

std::vector<std::vector<std::string>> DEV_PKG_INFO::get_pkg_net_2d_string_data(const std::string& net, int datum) const {
  const auto it = m_nets.find(net);
  return it != m_nets.end() && datum == 0 ? it->second.rows : std::vector<std::vector<std::string>>();
}

void DEV_PKG_INFO::set_pin_bool_data(int pin, int datum, bool value) {
  if (!valid(pin)) MSG_INTERNAL_ERROR::report("pin out of range", "DEV", "host/device/dev_pkg_info", __LINE__);
  m_pins[pin].bools[datum] = value;
}
