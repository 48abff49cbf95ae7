/*
 * Ties test cells to test sites through one shared symbol. create_device puts the site's type text
 * on the location as a resource, create_design asks for the atom's type text under the same
 * symbol, and both go through lower() first, so "ABC" on a site meets "abc" on an atom.
 */
#include "periph/hssi/hssi_fpp_te_test.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "host/device/dev_device.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/netlist/cdb.h"
#include "host/netlist/cga.h"
#include "host/pcc/pcc_module.h"
#include "host/pcc/pcc_translator.h"
#include "periph/hssi/hssi_device_info.h"

namespace {

std::string lower(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF, which a plain char can give for bytes above 127.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

HSSI_FPP_TE_TEST::HSSI_FPP_TE_TEST() : m_test_ip_type_symbol(FPP_SYMBOL::use("HSSI_TE_TEST_ATOM_IP_TYPE")) {}

bool HSSI_FPP_TE_TEST::create_device() {
  const DEV_DIE_INFO* die = m_device_info->get_die_info();
  if (die == nullptr) return true;
  const FPP_SYMBOL type = PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(DEV_ELEMENT_TEST_ATOM);
  for (FPP_LOCATION* location : m_fpp_device->get_locations(type)) {
    const int gid = location->gid();
    // The gid is tested before the die is asked; a site skipped here offers no IP type.
    if (gid == FPP_NO_GID || !die->can_give_string_data(gid, DEV_DIE_STRING_TEST_ATOM_ELEMENT)) continue;
    const FPP_SYMBOL ip_type = FPP_SYMBOL::use(lower(die->get_string_data(gid, DEV_DIE_STRING_TEST_ATOM_ELEMENT)));
    location->add_resource(FPP_RESOURCE::create_constant(m_test_ip_type_symbol, ip_type, 1), true);
  }
  return true;
}

bool HSSI_FPP_TE_TEST::create_design() {
  const FPP_SYMBOL type = PCC_TRANSLATOR::get()->dev_element_enum_to_symbol(DEV_ELEMENT_TEST_ATOM);
  for (FPP_CELL* cell : m_fpp_design->get_cells(type)) {
    const CDB_ATOM_NODE* atom = PCC_MODULE::get_atom_from_fpp_cell(cell);
    std::string ip_type;
    // A cell skipped here gets no requirement, so this feature does not restrict its site.
    if (atom == nullptr || !cga_current_interface()->get_string_data(atom, CGA_STRING_TE_TEST_ATOM_IP_TYPE, &ip_type)) continue;
    cell->add_requirement(FPP_REQUIREMENT(m_test_ip_type_symbol, FPP_SYMBOL::use(lower(ip_type)), 1, 0));
  }
  return true;
}
