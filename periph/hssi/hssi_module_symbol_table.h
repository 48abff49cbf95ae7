// The process-wide, reference-counted table that turns the device database's enumerations and
// the transceiver interface's port records into placement symbols, creating those the framework
// does not know yet. It keeps no cache: every lookup goes to the framework's symbol store.
#pragma once

#include <cstdint>

#include "host/device/dev_device.h"
#include "host/device/hinf_device_data.h"
#include "host/fpp/fpp_symbol.h"
#include "host/netlist/db_port_types.h"
#include "host/pcc/pcc_translator.h"

class HSSI_MODULE_SYMBOL_TABLE {
 public:
  virtual ~HSSI_MODULE_SYMBOL_TABLE();

  // Takes a reference, making the table on first use.
  static HSSI_MODULE_SYMBOL_TABLE* acquire();
  // Gives a reference back; the last one deletes the table. Without a table, nothing happens.
  static void release();
  // The table, or null; takes no reference.
  static HSSI_MODULE_SYMBOL_TABLE* get();

  int32_t reference_count() const { return m_count; }

  // Cluster type: null for type 0; otherwise the symbol named by its debug string.
  FPP_SYMBOL lookup(HINF_CLUSTER_TYPE_ENUM cluster_type) const;
  FPP_SYMBOL lookup(DEV_ELEMENT_ENUM element) const { return PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(element); }
  FPP_SYMBOL lookup(DB_OUTPUT_PORT_TYPE port) const { return PCC_TRANSLATOR::get()->oport_enum_to_symbol(port, 0); }
  FPP_SYMBOL lookup(DB_INPUT_PORT_TYPE port) const { return PCC_TRANSLATOR::get()->iport_enum_to_symbol(port, 0); }
  // The first port of a group of rotated input ports stands for the whole group.
  FPP_SYMBOL lookup_logical_iport(const HINF_CONST_ARRAY_WRAPPER<HINF_ROTATED_IPORT>& iports) const;
  // "HSSI_DEV_PIN_<pin data debug string>"; null for -1.
  FPP_SYMBOL lookup_dev_pin(DEV_PIN_BOOL_DATA_ENUM pin_data) const;
  // "HSSI_TO_PLD_IN-<element>-<output port>-<index>".
  FPP_SYMBOL lookup_hssi_to_pld_in(const HINF_ELEMENT_OPORT_INFO& oport) const;
  // "PLD_TO_HSSI_OUT-<element>-<input port>-<index>-<number>".
  FPP_SYMBOL lookup_pld_to_hssi_out(const HINF_ELEMENT_IPORT_INFO& iport, int number) const;

 private:
  HSSI_MODULE_SYMBOL_TABLE() = default;
  template <class T, class... Args>
  friend T* mem_new_wrapper(MEM_TRACKER*, const char*, Args&&...);

  int32_t m_count = 0;
  static HSSI_MODULE_SYMBOL_TABLE* m_singleton;
};
