#include "periph/hssi/hssi_fxmm_util.h"

#include <cstdio>
#include <deque>

#include "host/assign/dloc.h"
#include "host/assign/hdb.h"
#include "host/device/dev_device.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/netlist/wys_info.h"
#include "host/pcc/pflow_env.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_device_info.h"
#include "periph/hssi/hssi_utils.h"

#define HSSI_SOURCE "periph/hssi/hssi_fxmm_util"

HSSI_FXMM_UTIL* HSSI_FXMM_UTIL::s_instance = nullptr;

namespace {

bool one_of(int value, std::initializer_list<int> values) {
  for (int v : values) {
    if (v == value) return true;
  }
  return false;
}

}  // namespace

const char* hssi_fxmm_if_type_name(HSSI_FXMM_IF_TYPE type) {
  static const char* const names[] = {"NONE",      "TX_ONLY",        "RX_ONLY",     "TX_AND_RX",    "LCPLL_ONLY",
                                      "MCGB_ONLY", "MCGB_AND_LCPLL", "CDRPLL_ONLY", "CDRPLL_AND_TX"};
  return type >= 0 && type <= HSSI_FXMM_IF_TYPE_CDRPLL_AND_TX ? names[type] : "NONE";
}

HSSI_FXMM_UTIL* HSSI_FXMM_UTIL::get_instance() {
  if (s_instance != nullptr) return s_instance;
  const DEV_FAMILY_ENUM base = PFLOW_ENV::get()->cmp()->get_base_family();
  switch (base) {
    case DEV_FAMILY_KOLVANEV:
    case DEV_FAMILY_TERMOLAV:
      s_instance = hssi_new<HSSI_FXMM_UTIL_TV>(HSSI_SOURCE);
      break;
    case DEV_FAMILY_RW:
    case DEV_FAMILY_RK:  // the RK module runs the RW module's netlist steps
      s_instance = hssi_new<HSSI_FXMM_UTIL_RW>(HSSI_SOURCE);
      break;
    default: {
      char text[256];
      std::snprintf(text, sizeof text, "Unsupported base family %s for user family %s", DEV_FAMILY_MANAGER::get_user_string_name(base),
                    DEV_FAMILY_MANAGER::get_user_string_name(PFLOW_ENV::get()->user_family()));
      hssi_internal_error(text, HSSI_SOURCE, __LINE__);
    }
  }
  return s_instance;
}

void HSSI_FXMM_UTIL::delete_instance() {
  if (s_instance == nullptr) return;
  hssi_delete(s_instance);
}

CDB_ATOM_NODE* HSSI_FXMM_UTIL_RW::find_fxmm_related_atom(CDB_ATOM_NODE* atom, bool* flag, const void*) const {
  HSSI_ASSERT(atom);
  const int basic = cdb_get_atom_basic_type(atom->get_atom_type());
  if (one_of(basic, {189, 190, 319, 320})) return atom;
  if (basic == 201) {
    int vref_type = -1;
    cga_current_interface()->get_enum_data(atom, static_cast<CGA_ENUM_DATA_ENUM>(40), &vref_type);
    if ((vref_type == 4 || vref_type == 5) && flag != nullptr) *flag = true;
  }
  return nullptr;
}

HSSI_FXMM_IF_TYPE HSSI_FXMM_UTIL_RW::classify_fxmm_interface(CDB_ATOM_NODE* fxmm_if_atom) const {
  if (!fxmm_if_atom->is_hssi_fxmm_if()) hssi_internal_error("hssi_fxmm_if_atom->is_hssi_fxmm_if()", HSSI_SOURCE, __LINE__);
  bool cdr = false, rx = false, tx = false, mcgb = false, lcpll = false;
  if (const CDB_ATOM_OTERM* out = fxmm_if_atom->get_output_term_by_type(DB_OPORT_FXMM_OUT)) {
    for (CDB_ATOM_ITERM* iterm : out->iterm_fanout(CDB_TRAVERSE)) {
      if (!iterm->is_connected() || iterm->is_vcc() || iterm->is_gnd()) continue;
      const int basic = cdb_get_atom_basic_type(iterm->get_atom()->get_atom_type());
      cdr |= one_of(basic, {10, 152});
      rx |= one_of(basic, {110, 117, 130, 133, 139, 161, 162, 163, 164, 165, 177, 178});
      tx |= one_of(basic, {111, 118, 131, 134, 140, 168, 169, 170, 183, 184});
      mcgb |= basic == 154;
      lcpll |= one_of(basic, {157, 227});
    }
  }
  HSSI_FXMM_IF_TYPE type = HSSI_FXMM_IF_TYPE_NONE;
  if (rx && cdr && !tx) {
    type = HSSI_FXMM_IF_TYPE_RX_ONLY;
  } else if (mcgb) {
    if (rx || tx || cdr) hssi_internal_error("!fxmmif_has_rxchnl && !fxmmif_has_txchnl && !fxmmif_has_cdrpll", HSSI_SOURCE, __LINE__);
    type = lcpll ? HSSI_FXMM_IF_TYPE_MCGB_AND_LCPLL : HSSI_FXMM_IF_TYPE_MCGB_ONLY;
  } else if (lcpll) {
    if (rx || tx || cdr) hssi_internal_error("!fxmmif_has_rxchnl && !fxmmif_has_txchnl && !fxmmif_has_cdrpll", HSSI_SOURCE, __LINE__);
    type = HSSI_FXMM_IF_TYPE_LCPLL_ONLY;
  } else if (cdr) {
    type = tx ? (rx ? HSSI_FXMM_IF_TYPE_TX_AND_RX : HSSI_FXMM_IF_TYPE_CDRPLL_AND_TX) : HSSI_FXMM_IF_TYPE_CDRPLL_ONLY;
  } else if (rx) {
    type = tx ? HSSI_FXMM_IF_TYPE_TX_AND_RX : HSSI_FXMM_IF_TYPE_RX_ONLY;
  } else if (tx) {
    type = HSSI_FXMM_IF_TYPE_TX_ONLY;
  }
  hssi_debug_printf("fxmmif_type is %s, atom_id = %d", hssi_fxmm_if_type_name(type), static_cast<int>(fxmm_if_atom->get_id()));
  hssi_debug_printf("FXMM_IF id name: %d, %s", static_cast<int>(fxmm_if_atom->get_id()), fxmm_if_atom->get_string_hpath().c_str());
  return type;
}

bool HSSI_FXMM_UTIL_RW::get_atom_nodes(const CDB_ATOM_NODE* atom, const HSSI_FXMM_PATH_ROW* rows, int row_count,
                                       std::vector<CDB_ATOM_NODE*>* atoms) const {
  std::deque<CAL_UTIL_PATH_STEP> steps(rows, rows + (row_count > 0 ? row_count : 0));
  return cal_util_get_atom_nodes(atom, steps, atoms);
}

std::string HSSI_FXMM_UTIL_RW::get_location_assignment(const HSSI_DEVICE_INFO* device_info, const CDB_ATOM_NODE* atom, int* location) const {
  std::string result;
  *location = -1;
  if (atom == nullptr) return result;
  const HDB_OPTION* option = HDB_LOCATION_OPTION::get_option(atom->get_instance_name());
  if (option == nullptr) return result;
  result = HDB_LOCATION_OPTION::get_value(option);
  const DEV_DEVICE* device = device_info != nullptr ? device_info->get_device() : nullptr;
  if (device == nullptr || device->get_part_info() == nullptr) return result;
  DEV_ELEMENT_ENUM element = DEV_ELEMENT_INVALID;
  int gid = -1;
  if (dloc_get_translator(device->get_part_info()->get_part())->parse(HDB_LOCATION_OPTION::create_asgn_string(result), &element, &gid) &&
      element != DEV_ELEMENT_INVALID) {
    *location = gid;
  }
  return result;
}
