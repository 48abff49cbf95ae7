// The FXMM interface utility: family-dependent answers about FXMM reconfiguration-interface atoms
// (what an interface reconfigures, which atoms lie behind it, where they are assigned). One
// process-wide instance, chosen by the compiler's base family: the RW variant works, the TV
// variant (TERMOLAV and KOLVANEV) gives neutral answers.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "host/device/dev_element.h"
#include "host/netlist/cal_util.h"

class CDB_ATOM_NODE;
class HSSI_DEVICE_INFO;

// What an FXMM interface reconfigures.
enum HSSI_FXMM_IF_TYPE : int {
  HSSI_FXMM_IF_TYPE_NONE = 0,
  HSSI_FXMM_IF_TYPE_TX_ONLY = 1,
  HSSI_FXMM_IF_TYPE_RX_ONLY = 2,
  HSSI_FXMM_IF_TYPE_TX_AND_RX = 3,
  HSSI_FXMM_IF_TYPE_LCPLL_ONLY = 4,
  HSSI_FXMM_IF_TYPE_MCGB_ONLY = 5,
  HSSI_FXMM_IF_TYPE_MCGB_AND_LCPLL = 6,
  HSSI_FXMM_IF_TYPE_CDRPLL_ONLY = 7,
  HSSI_FXMM_IF_TYPE_CDRPLL_AND_TX = 8,
};

// "NONE", "TX_ONLY", ... as the debug lines write them.
const char* hssi_fxmm_if_type_name(HSSI_FXMM_IF_TYPE type);

// One step of a path from an FXMM interface to the atoms behind it.
using HSSI_FXMM_PATH_ROW = CAL_UTIL_PATH_STEP;

// The paths from an FXMM interface to the atoms that carry users' assignments, with the atom types
// of `family`: receive buffer, input buffer and pin; transmit buffer, output buffer and pin.
constexpr int HSSI_FXMM_PATH_STEPS = 3;
using HSSI_FXMM_PATH = std::array<HSSI_FXMM_PATH_ROW, HSSI_FXMM_PATH_STEPS>;
HSSI_FXMM_PATH hssi_fxmm_receive_path(DEV_FAMILY_ENUM family);
HSSI_FXMM_PATH hssi_fxmm_transmit_path(DEV_FAMILY_ENUM family);

class HSSI_FXMM_UTIL {
 public:
  // The instance of the compiler's base family, made on first use: 8 and 49 give the TV variant,
  // 42 and 41 the RW variant; any other is an internal error.
  static HSSI_FXMM_UTIL* get_instance();
  // Deletes the instance; nothing when there is none.
  static void delete_instance();

  virtual ~HSSI_FXMM_UTIL() = default;
  // The atom itself when it is of an FXMM-related kind; sets *flag when the atom allows inserted
  // atoms without a template. The third argument is not read.
  virtual CDB_ATOM_NODE* find_fxmm_related_atom(CDB_ATOM_NODE* atom, bool* flag, const void* unused = nullptr) const = 0;
  // What the interface's output 4620 reaches.
  virtual HSSI_FXMM_IF_TYPE classify_fxmm_interface(CDB_ATOM_NODE* fxmm_if_atom) const = 0;
  // Reports, for an interface merged from two simplex interfaces by their reconfiguration group,
  // the group and the location assignments behind it that must agree. True when it posted.
  virtual bool check_merged_interface_locations(CDB_ATOM_NODE* fxmm_if_atom) const = 0;
  // Appends to `atoms` the atoms reached from `atom` along the rows.
  virtual bool get_atom_nodes(const CDB_ATOM_NODE* atom, const HSSI_FXMM_PATH_ROW* rows, int row_count,
                              std::vector<CDB_ATOM_NODE*>* atoms) const = 0;
  // The atom's location assignment, and in *location the die gid it names (-1 when none).
  virtual std::string get_location_assignment(const HSSI_DEVICE_INFO* device_info, const CDB_ATOM_NODE* atom, int* location) const = 0;

 private:
  static HSSI_FXMM_UTIL* s_instance;
};

class HSSI_FXMM_UTIL_RW : public HSSI_FXMM_UTIL {
 public:
  CDB_ATOM_NODE* find_fxmm_related_atom(CDB_ATOM_NODE* atom, bool* flag, const void* unused = nullptr) const override;
  HSSI_FXMM_IF_TYPE classify_fxmm_interface(CDB_ATOM_NODE* fxmm_if_atom) const override;
  bool check_merged_interface_locations(CDB_ATOM_NODE* fxmm_if_atom) const override;
  bool get_atom_nodes(const CDB_ATOM_NODE* atom, const HSSI_FXMM_PATH_ROW* rows, int row_count,
                      std::vector<CDB_ATOM_NODE*>* atoms) const override;
  std::string get_location_assignment(const HSSI_DEVICE_INFO* device_info, const CDB_ATOM_NODE* atom, int* location) const override;

  // The check of a TX_AND_RX or CDRPLL_AND_TX interface: its group (on the interface, or else on
  // the atoms behind it) as an error, and every location assignment behind it as an info.
  bool check_group_assignment_locations(const HSSI_DEVICE_INFO* device_info, CDB_ATOM_NODE* fxmm_if_atom, HSSI_FXMM_IF_TYPE kind) const;
};

class HSSI_FXMM_UTIL_TV : public HSSI_FXMM_UTIL {
 public:
  CDB_ATOM_NODE* find_fxmm_related_atom(CDB_ATOM_NODE*, bool*, const void* = nullptr) const override { return nullptr; }
  HSSI_FXMM_IF_TYPE classify_fxmm_interface(CDB_ATOM_NODE*) const override { return HSSI_FXMM_IF_TYPE_NONE; }
  bool check_merged_interface_locations(CDB_ATOM_NODE*) const override { return false; }
  bool get_atom_nodes(const CDB_ATOM_NODE*, const HSSI_FXMM_PATH_ROW*, int, std::vector<CDB_ATOM_NODE*>*) const override { return true; }
  std::string get_location_assignment(const HSSI_DEVICE_INFO*, const CDB_ATOM_NODE*, int*) const override { return ""; }
};
