/*
 * Holds three pieces of process-wide state: the family utility, the device data tables and a list
 * of the families of live modules. Utility and data are made on first request for the current
 * compilation's families and replaced when a later compilation needs others, unless a live module
 * still depends on the old ones. The utility's device view is built on the data, so destroying the
 * data deletes such a view first. The pointers handed out stay owned here and dangle once the
 * matching destroy function has run.
 */
#include "periph/hssi/hssi_util.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "host/base/cfg.h"
#include "host/base/gen.h"
#include "host/base/ztl_bool_vector.h"
#include "host/netlist/cdb.h"
#include "host/pcc/pcc_env.h"
#include "host/pcc/pflow_env.h"
#include "periph/hssi/hssi_common.h"
#include "periph/hssi/hssi_device_info.h"
#include "periph/hssi/hssi_module_base.h"

#define HSSI_SOURCE "periph/hssi/hssi_util"

namespace {

enum class UTIL_VARIANT { NONE, TV, KV };

HSSI_UTIL* s_util = nullptr;
// Set and reset together with s_util, so it tells which class the held utility has without asking
// the object.
UTIL_VARIANT s_util_variant = UTIL_VARIANT::NONE;

HINF_DEVICE_DATA* s_device_data = nullptr;

// The families of every live module, one entry per module.
std::vector<std::pair<DEV_FAMILY_ENUM, DEV_FAMILY_ENUM>> s_live_modules;

UTIL_VARIANT variant_of(DEV_FAMILY_ENUM base) {
  switch (base) {
    case DEV_FAMILY_KOLVANEV:
      return UTIL_VARIANT::KV;
    case DEV_FAMILY_RK:  // the RK module runs the RW steps
    case DEV_FAMILY_RW:
    case DEV_FAMILY_TERMOLAV:
      return UTIL_VARIANT::TV;
    default:
      return UTIL_VARIANT::NONE;
  }
}

const char* family_name(DEV_FAMILY_ENUM family) { return DEV_FAMILY_MANAGER::get_user_string_name(family); }

// Reads the option once per process.
bool enable_all_elements() {
  static const bool on = cfg_is_on("hssi_enable_all_elements", false);
  return on;
}

}  // namespace

HSSI_UTIL::~HSSI_UTIL() {
  hssi_delete(m_device_info);
}

bool HSSI_UTIL::is_engineering_sample_part() const { return hssi_return_false(); }

// Picks the enabled elements in layers and then builds the view from them. The device data is
// fetched first because the view is constructed on it and because it contributes extra elements of
// its own.
void HSSI_UTIL::init_device_info(DEV_DEVICE* device, CDB_ATOM_NETLIST* netlist, bool rw_mode, bool logical_port_bundles) {
  const bool all_elements = enable_all_elements();
  if (m_device_info != nullptr) {
    // A built view is kept even if the arguments differ from those it was built with; a new
    // netlist or mode has no effect until the view is unbuilt or dropped.
    if (m_device_info->is_built()) return;
    hssi_delete(m_device_info);
  }
  HINF_DEVICE_DATA* data = hssi_get_device_data();

  ZTL_BOOL_VECTOR enabled(DEV_ELEMENT_MAX);
  if (all_elements || netlist == nullptr) {
    enabled.fill_all(true);
  } else {
    if (PCC_ENV::get()->is_enable_all_elements()) {
      enabled.fill_all(true);
      // Cleared before the netlist walk, so a test atom that really occurs in the netlist switches
      // its element on again.
      enabled.set(DEV_ELEMENT_TEST_ATOM, false);
    }
    for (CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE)) {
      const DEV_ELEMENT_ENUM element = atom->get_default_dev_element();
      // The range check comes before the cast: a negative element would turn into a huge unsigned
      // index.
      if (element >= 0 && element < DEV_ELEMENT_MAX) enabled.set(static_cast<uint32_t>(element));
    }
  }
  // Applied last, so these elements are on whichever branch was taken above.
  for (DEV_ELEMENT_ENUM element : data->get_extra_enabled_elements()) {
    if (element >= 0 && element < DEV_ELEMENT_MAX) enabled.set(static_cast<uint32_t>(element));
  }

  m_device_info = hssi_new<HSSI_DEVICE_INFO>(HSSI_SOURCE, device, data, rw_mode, logical_port_bundles);
  m_device_info->init(enabled);
}

HSSI_DEVICE_INFO* HSSI_UTIL::get_device_info() const { return m_device_info; }

// HSSI_UTIL_KV adds no override, so asking a KOLVANEV utility for a bonding parameter utility ends
// in this error.
HSSI_CTRL_PLANE_BONDING_PARAM_UTIL* HSSI_UTIL::find_ctrl_plane_bonding_param_util(DEV_ELEMENT_ENUM) {
  hssi_internal_error("HSSI_UTIL::find_ctrl_plane_bonding_param_util() needs to be overriden by the derived class", HSSI_SOURCE,
                      __LINE__);
}

HSSI_UTIL_TV::~HSSI_UTIL_TV() = default;

bool HSSI_UTIL_TV::is_engineering_sample_part() const {
  DEV_DEVICE* device = DMGR_UTILITY::get_current_device();
  if (device == nullptr || device->get_basic_info() == nullptr || device->get_part_info() == nullptr) return false;
  return DEV_PART_MANAGER::test_part_trait_of(device->get_part_info()->get_part(), DEV_PART_TRAIT_ENGINEERING_SAMPLE);
}

HSSI_DEVICE_INFO* HSSI_UTIL_TV::get_device_info() const {
  HSSI_ASSERT(m_device_info != NULL);
  return m_device_info;
}

// The answers point at members of this object: they live as long as the utility and must not be
// deleted by the caller.
HSSI_CTRL_PLANE_BONDING_PARAM_UTIL* HSSI_UTIL_TV::find_ctrl_plane_bonding_param_util(DEV_ELEMENT_ENUM pcs_element) {
  switch (pcs_element) {
    case DEV_ELEMENT_HSSI_10G_TX_PCS:
      return &m_10g_tx_pcs_util;
    case DEV_ELEMENT_HSSI_8G_RX_PCS:
      return &m_8g_rx_pcs_util;
    case DEV_ELEMENT_HSSI_8G_TX_PCS:
      return &m_8g_tx_pcs_util;
    default:
      hssi_internal_error("Unknown PCS type in HSSI_UTIL_TV::find_ctrl_plane_bonding_param_util()", HSSI_SOURCE, __LINE__);
  }
}

HSSI_UTIL* hssi_get_util() {
  PFLOW_ENV* env = PFLOW_ENV::get();
  const DEV_FAMILY_ENUM base = env->cmp()->get_base_family();
  const UTIL_VARIANT variant = variant_of(base);
  // A utility made for the other variant would answer with the wrong family's rules; a live
  // module would keep using the one it was made with.
  if (s_util != nullptr && variant != UTIL_VARIANT::NONE && variant != s_util_variant) {
    // Only the base family is compared, since the variant depends on nothing else. A switch from
    // DEV_FAMILY_RW to DEV_FAMILY_TERMOLAV stays within TV and never gets here, while a switch to
    // DEV_FAMILY_KOLVANEV is refused as long as one RW module lives.
    const bool held = std::any_of(s_live_modules.begin(), s_live_modules.end(), [](const auto& m) { return variant_of(m.first) == s_util_variant; });
    if (held) {
      hssi_internal_error(stl_sprintf("The family utility cannot change to base family %s while a module lives", family_name(base)),
                          HSSI_SOURCE, __LINE__);
    }
    hssi_destroy_util();
  }
  if (s_util != nullptr) return s_util;

  switch (variant) {
    case UTIL_VARIANT::KV:
      s_util = hssi_new<HSSI_UTIL_KV>(HSSI_SOURCE);
      break;
    case UTIL_VARIANT::TV:
      s_util = hssi_new<HSSI_UTIL_TV>(HSSI_SOURCE);
      break;
    case UTIL_VARIANT::NONE:
      hssi_internal_error(stl_sprintf("Unsupported base family %s for user family %s", DEV_FAMILY_MANAGER::get_user_string_name(base),
                                      DEV_FAMILY_MANAGER::get_user_string_name(env->user_family())),
                          HSSI_SOURCE, __LINE__);
  }
  s_util_variant = variant;
  return s_util;
}

// Clears the globals before deleting, so s_util already reads null while the destructor runs and
// deletes the device view. Without a utility the call does nothing.
void hssi_destroy_util() {
  if (s_util == nullptr) return;
  HSSI_UTIL* util = s_util;
  s_util = nullptr;
  s_util_variant = UTIL_VARIANT::NONE;
  hssi_delete(util);
}

HINF_DEVICE_DATA* hssi_get_device_data() {
  PFLOW_ENV* env = PFLOW_ENV::get();
  const DEV_FAMILY_ENUM base = env->base_family();
  const DEV_FAMILY_ENUM user = env->user_family();
  // Tables of other families would give wrong answers: a compilation of other families gets its own.
  if (s_device_data != nullptr && (s_device_data->get_base_family() != base || s_device_data->get_user_family() != user)) {
    // A live module points into the data it was made with.
    const std::pair<DEV_FAMILY_ENUM, DEV_FAMILY_ENUM> held_families{s_device_data->get_base_family(), s_device_data->get_user_family()};
    // Both families must match here, unlike in hssi_get_util(), because the tables are made for
    // the exact pair of base and user family.
    if (std::find(s_live_modules.begin(), s_live_modules.end(), held_families) != s_live_modules.end()) {
      hssi_internal_error(stl_sprintf("The device data of families %s/%s cannot change to %s/%s while a module lives",
                                      family_name(s_device_data->get_base_family()), family_name(s_device_data->get_user_family()),
                                      family_name(base), family_name(user)),
                          HSSI_SOURCE, __LINE__);
    }
    hssi_destroy_device_data();
  }
  if (s_device_data == nullptr) s_device_data = hinf_device_data_create(base, user);
  return s_device_data;
}

void hssi_destroy_device_data() {
  if (s_device_data == nullptr) return;
  // A view keeps pointers into the data: left behind, it would read freed tables.
  if (s_util != nullptr && s_util->m_device_info != nullptr && s_util->m_device_info->get_device_data() == s_device_data) {
    hssi_delete(s_util->m_device_info);
  }
  hinf_device_data_destroy(s_device_data);
  s_device_data = nullptr;
}

// The list works as a multiset: two modules of the same families leave two entries, and each
// destruction removes one. The families given at destruction must therefore equal those given at
// construction, or the old entry stays and keeps blocking replacements. A destruction without an
// entry is ignored.
void hssi_module_lifetime(bool constructed, DEV_FAMILY_ENUM base_family, DEV_FAMILY_ENUM user_family) {
  const std::pair<DEV_FAMILY_ENUM, DEV_FAMILY_ENUM> families{base_family, user_family};
  if (constructed) {
    s_live_modules.push_back(families);
    return;
  }
  const auto it = std::find(s_live_modules.begin(), s_live_modules.end(), families);
  if (it != s_live_modules.end()) s_live_modules.erase(it);
}

int hssi_live_module_count() { return static_cast<int>(s_live_modules.size()); }
