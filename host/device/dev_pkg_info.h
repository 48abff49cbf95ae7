// Package information of the device database: the package's pins, each with the pads it bonds to
// (none for a pin without a pad, such as a supply pin), its name and boolean pin data (what the
// pin can carry, DEV_PIN_BOOL_DATA_ENUM).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Integer pin data: the power region of a pin (a DEV_POWER_REGION_ENUM value).
inline constexpr int DEV_PIN_INT_POWER_REGION = 13;

class DEV_PKG_INFO {
 public:
  int get_num_pins() const { return static_cast<int>(m_pins.size()); }
  // The pin's name; "" for a pin index out of range.
  std::string get_pin_name(int pin) const { return valid(pin) ? m_pins[pin].name : std::string(); }
  // The indexes (DEV_PAD_INFO::get_pad) of the pads the pin bonds to; none out of range.
  const std::vector<int>& get_list_of_pad_ids(int pin) const;
  // Whether the pin has a value of the boolean datum, and the value (false when it has none).
  bool is_valid_pin_bool_enum(int pin, int datum) const { return valid(pin) && m_pins[pin].bools.count(datum) != 0; }
  bool get_pin_bool_data(int pin, int datum) const;

  // The pin of a name, -1 for none; the pin's integer datum (DEV_PIN_INT_POWER_REGION: its power
  // region), 0 when it has none.
  int get_pin_id_by_string(const std::string& name) const;
  int get_pin_int_data(int pin, int datum) const;

  // Package nets, by name in the package's order. Each has a name string (datum 0), its pins
  // (datum 0) and its rows (datum 0: each a power-region name and a supply name). An unknown net
  // or datum gives "" and empty lists.
  const std::vector<std::string>& get_list_of_pkg_net_names() const { return m_net_names; }
  std::string get_pkg_net_string_data(const std::string& net, int datum) const;
  std::vector<std::string> get_pkg_net_vec_string_data(const std::string& net, int datum) const;
  std::vector<std::vector<std::string>> get_pkg_net_2d_string_data(const std::string& net, int datum) const;

  // Building (device generators): a new pin, its index.
  int add_pin(const std::string& name, std::vector<int> pad_ids);
  void set_pin_bool_data(int pin, int datum, bool value);
  void set_pin_int_data(int pin, int datum, int value);
  // A new package net (a second net of a name replaces the first's data).
  void add_pkg_net(const std::string& net, const std::string& name_string, std::vector<std::string> pins,
                   std::vector<std::vector<std::string>> rows);

 private:
  struct PIN {
    std::string name;
    std::vector<int> pad_ids;
    std::map<int, bool> bools;
    std::map<int, int> ints;
  };
  struct NET {
    std::string name_string;
    std::vector<std::string> pins;
    std::vector<std::vector<std::string>> rows;
  };
  std::vector<std::string> m_net_names;
  std::map<std::string, NET> m_nets;
  std::map<std::string, int> m_pin_by_name;
  bool valid(int pin) const { return pin >= 0 && pin < static_cast<int>(m_pins.size()); }
  std::vector<PIN> m_pins;
};

class DEV_DEVICE;

// The package of a device, or null when the device record has none. The package is kept beside
// the device record: a device generator gives it (null takes it away), and the device's
// destruction takes it away.
DEV_PKG_INFO* dev_get_pkg_info(const DEV_DEVICE* device);
void dev_set_pkg_info(const DEV_DEVICE* device, std::unique_ptr<DEV_PKG_INFO> package);
