// A stand-in plug-in for the flow's paths: its module fails the pre-placement checks (with a
// posted error) when the option "test_plugin_fail_checks" is on, and raises an internal error
// from create_device when "test_plugin_internal_error" is on; with "test_plugin_fail_silently" the
// checks fail without posting anything.
//
// With "test_plugin_place" on it gives the placer work: three channels CH0..CH2 (type TP_CH,
// output node O, input node I, wire Wi from CHi.O to CH(i+1 mod 3).I; no wires with
// "test_plugin_unroutable"), atoms "tx" and "rx" with a cell each and a link tx.O -> rx.I. With
// "test_plugin_add_atom" its post-placement pass adds the atom "dup" (once), whose cell the next
// design gets (its cells made last atom first with "test_plugin_reverse_cells"; with
// "test_plugin_bonding" the pass reports "dup" as a dummy channel and a bonded group); with
// "test_plugin_error_after_placement" that pass posts an error and answers true. With
// "test_plugin_tamper" the module, told that rx was placed, puts tx on rx's channel behind the
// placer's back, so the placement the flow gets breaks the device's rules.
#include <algorithm>
#include <string>
#include <vector>

#include "host/base/cfg.h"
#include "host/device/dev_element.h"
#include "host/msg/msg.h"
#include "host/netlist/cdb.h"
#include "host/pcc/pcc_module.h"
#include "host/pcc/pcc_bonding_log.h"
#include "host/pcc/pcc_port_rotation_log.h"
#include "host/pcc/pflow_env.h"

namespace {

// The plug-in's messages, registered while the library is loaded.
const uint32_t k_ids[] = {178001, 178015};
const MSG_POST_TYPE k_types[] = {MSG_POST_TYPE_ERROR, MSG_POST_TYPE_ERROR};
const MSG_ID_REGISTRAR k_registrar(k_ids, k_types, 2);

class TEST_PLUGIN_MODULE : public PCC_MODULE {
 public:
  const std::string& name() const override {
    static const std::string name("TEST_PLUGIN_MODULE");
    return name;
  }
  bool create_device() override {
    if (cfg_is_on("test_plugin_internal_error")) MSG_INTERNAL_ERROR::report("device model broken", "TEST", "tests/flows/test_plugin", __LINE__);
    if (!cfg_is_on("test_plugin_place")) return true;
    FPP_DEVICE* device = get_fpp_device();
    std::vector<FPP_RR_NODE*> outs, ins;
    for (int i = 0; i < 3; ++i) {
      FPP_LOCATION* ch = device->create_location(m_channel, "CH" + std::to_string(i));
      outs.push_back(device->create_rr_node(ch, m_out));
      ins.push_back(device->create_rr_node(ch, m_in));
    }
    if (cfg_is_on("test_plugin_unroutable")) return true;
    for (int i = 0; i < 3; ++i) {
      FPP_RR_NODE* wire = device->create_rr_node(nullptr, FPP_NULL);
      wire->set_name("W" + std::to_string(i));
      device->connect(outs[i], wire);
      device->connect(wire, ins[(i + 1) % 3]);
    }
    return true;
  }
  bool create_design() override {
    if (!cfg_is_on("test_plugin_place")) return true;
    CDB_ATOM_NETLIST* netlist = PFLOW_ENV::get()->netlist();
    for (const char* name : {"tx", "rx"}) {
      if (netlist->find_atom(std::string(name)) == nullptr) netlist->create_atom(name, k_type, CDB_ATOM_BASIC_TYPE_NONE, k_element);
    }
    // With "test_plugin_reverse_cells" a design that holds "dup" makes its cells last atom first.
    std::vector<CDB_ATOM_NODE*> atoms;
    for (CDB_ATOM_NODE* atom : netlist->nodes()) atoms.push_back(atom);
    if (cfg_is_on("test_plugin_reverse_cells") && netlist->find_atom(std::string("dup")) != nullptr) std::reverse(atoms.begin(), atoms.end());
    for (CDB_ATOM_NODE* atom : atoms) create_cell(m_channel, atom);
    FPP_DESIGN* design = get_fpp_design();
    const CDB_ATOM_ID tx = netlist->find_atom(std::string("tx"))->get_id();
    const CDB_ATOM_ID rx = netlist->find_atom(std::string("rx"))->get_id();
    FPP_LINK::create(design->get_cell_by_payload(tx), m_out, design->get_cell_by_payload(rx), m_in);
    return true;
  }
  bool move(FPP_CELL* cell, FPP_LOCATION* from, FPP_LOCATION* to) override {
    if (to != nullptr && cell->name() == "rx" && cfg_is_on("test_plugin_tamper")) {
      FPP_CELL* tx = get_fpp_design()->get_cell_by_payload(PFLOW_ENV::get()->netlist()->find_atom(std::string("tx"))->get_id());
      tx->place(to);
    }
    return PCC_MODULE::move(cell, from, to);
  }
  bool post_process_legal_placement() override {
    CDB_ATOM_NETLIST* netlist = PFLOW_ENV::get()->netlist();
    if (cfg_is_on("test_plugin_add_atom") && netlist->find_atom(std::string("dup")) == nullptr) {
      netlist->create_atom("dup", k_type, CDB_ATOM_BASIC_TYPE_NONE, k_element);
      if (cfg_is_on("test_plugin_bonding")) pcc_record_dummy_channel({"dup", "tx"});
    }
    // A bonded group fixed up after placement (recorded again in every round).
    if (cfg_is_on("test_plugin_bonding")) pcc_record_bonded_group({"tx", {"rx", "tx"}});
    // A port moved to match the route, for the report's rotations (recorded again in every round).
    if (cfg_is_on("test_plugin_rotate")) pcc_record_port_rotation({"rx", "IPORT_2101/0", "IPORT_2102/0", {"enum 7 = 1"}});
    if (cfg_is_on("test_plugin_error_after_placement")) {
      MSG_E* message = new MSG_E(nullptr);
      message->fill_args("Placed, but the deskew cannot be met/178015");
      message->set_id(178015);
      message->post();
      delete message;
    }
    return true;
  }
  bool pre_placement_legality_checks() override {
    if (cfg_is_on("test_plugin_fail_silently")) return false;
    if (!cfg_is_on("test_plugin_fail_checks")) return true;
    MSG_E* message = new MSG_E(nullptr);
    message->fill_args("Design needs %1!d! channels but the device has none/178001", 4);
    message->set_id(178001);
    message->post();
    delete message;
    return false;
  }

 private:
  static constexpr CDB_ATOM_TYPE k_type = static_cast<CDB_ATOM_TYPE>(152);
  static constexpr DEV_ELEMENT_ENUM k_element = static_cast<DEV_ELEMENT_ENUM>(1851);
  FPP_SYMBOL m_channel = FPP_SYMBOL::use("TP_CH");
  FPP_SYMBOL m_out = FPP_SYMBOL::use("O");
  FPP_SYMBOL m_in = FPP_SYMBOL::use("I");
};

}  // namespace

extern "C" __attribute__((visibility("default"))) PCC_MODULE* hssi_fpp_create_module(DEV_FAMILY_ENUM) {
  return new TEST_PLUGIN_MODULE();
}
