#pragma once
// Transceiver PMA utility of the compiler utility library for the TERMOLAV family: what the
// current device allows of the PMA's power supplies.

#include <string>
#include <vector>

#include "host/base/big_time.h"
#include "host/device/dev_device.h"

#include "host/base/big_time.h"

class CDB_ATOM_NODE;

// The time parameter of a transceiver buffer atom that holds its data rate (the RW rules' data
// rate parameter).
inline constexpr int CUT_HSSI_BUFFER_DATA_RATE = 7500;

// The string parameter of a transceiver atom that lists the voltages it accepts for a supply: the
// parameter's id is this base plus the supply's value, its text the voltage values separated by
// commas ("10,14").
inline constexpr int CGA_STRING_HSSI_SUPPLY_VOLTAGES_BASE = 7000;
// The integer parameter of a TX or RX buffer atom that holds the supply's voltage (a
// DEV_VOLTAGE_ENUM value) after placement: this base plus the supply's value.
inline constexpr int CGA_INT_HSSI_SUPPLY_VOLTAGE_SETTING_BASE = 7100;

class CUT_TERMOLAV_HSSI_PMA_UTIL {
 public:
  // The process-wide utility.
  static CUT_TERMOLAV_HSSI_PMA_UTIL* get_util();

  // The voltages the supply may take on the current device, in the device database's order; none
  // without a current device or its basic information.
  std::vector<DEV_VOLTAGE_ENUM> get_legal_voltages_for_current_device(DEV_POWER_SUPPLY_ENUM supply) const;
  // The voltages of the supply that the atom accepts, in the order its parameter lists them; an
  // atom without the parameter accepts every legal voltage. Entries that are no voltage number
  // are left out. False only without an atom.
  bool get_power_supply_voltage_for_hssi_atom(const CDB_ATOM_NODE* atom, DEV_POWER_SUPPLY_ENUM supply,
                                              std::vector<DEV_VOLTAGE_ENUM>& acceptable) const;
  // Whether a TX CGB runs in bonded mode: its enumerated parameter 5020 is 1.
  static bool is_tx_cgb_bonded_mode(const CDB_ATOM_NODE* atom);
  // The name a user knows the supply by ("VCC_HSSI_RX", ...; "power supply <n>" for a supply the
  // transceivers do not use).
  std::string get_user_string_for_power_supply(DEV_POWER_SUPPLY_ENUM supply) const;
  // The voltage a supply takes in a power region when no placed cell asks for one: the part's own
  // default of the supply where the part records one, else the device's default.
  DEV_VOLTAGE_ENUM get_default_voltage_for_current_part(DEV_POWER_SUPPLY_ENUM supply, int power_region) const;
  // The default voltage of a supply on the current device (the KOLVANEV rules ask it for some
  // supplies instead of the part's default): the first legal voltage of the supply
  // (DEV_VOLTAGE_AUTO when it has none).
  DEV_VOLTAGE_ENUM get_default_voltage_for_current_device(DEV_POWER_SUPPLY_ENUM supply) const;
  // Whether the current device may lower a transceiver supply when its buffers run slowly: the
  // KOLVANEV devices (base family 8) may.
  bool is_power_based_on_data_rate() const;
  // A TX or RX buffer atom's data rate: its time parameter CUT_HSSI_BUFFER_DATA_RATE ("0 Mbps"
  // when it has none).
  BIG_TIME get_data_rate_from_hssi_buffer(const CDB_ATOM_NODE* atom) const;
  // Writes the buffer atom's parameters that follow the supply's voltage; false without an atom.
  bool set_supply_voltage_dependent_parameters(CDB_ATOM_NODE* atom, DEV_POWER_SUPPLY_ENUM supply, DEV_VOLTAGE_ENUM voltage) const;
};

// Voltage conversions of the compiler utility library.
class CUT_VOLTAGE_UTIL {
 public:
  // The value in millivolts of a voltage: 1_0V (10) is 1000, 1_1V (14) is 1100, 0_95V (17, the
  // KOLVANEV reduced transceiver supply) is 950; false for any other voltage (AUTO and INVALID
  // included).
  static bool get_int_voltage_from_dev_enum(DEV_VOLTAGE_ENUM voltage, int* value);
};
