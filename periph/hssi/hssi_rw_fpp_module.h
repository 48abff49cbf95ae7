// HSSI_RW_FPP_MODULE: the placement module of the RW family, a driver over an ordered list of
// placement features. The device, design and post-placement steps hand the work to the features
// in list order (each given its context just before its call, the step stopping at the first
// that fails); the netlist steps run the shared netlist operations; the placer hooks route
// can_likely_place to the feature that registered a cell and sort_locations to the floorplanner.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "periph/hssi/hssi_module_base.h"

class HSSI_ERROR_MESSAGE;
class HSSI_FPP_FEATURE;

class HSSI_RW_FPP_MODULE : public HSSI_MODULE_BASE_TV_RW {
 public:
  // Builds the feature list: 14 features, without the RJ channel feature when
  // "cut_rw_hssi_allow_rj_on_any_part" is on and without the CDR PLL feature when
  // "hssi_rw_enable_cdr_pll_place_checks" is off (both read at the first construction of the
  // process). Installs the transceiver netlist-clustering factory.
  HSSI_RW_FPP_MODULE();
  ~HSSI_RW_FPP_MODULE() override;

  const std::string& name() const override { return m_name; }

  bool can_likely_place(FPP_CELL* cell, FPP_LOCATION* location, int* cost, MSG_POST** message) override;
  void sort_locations(FPP_CELL* sample, std::vector<FPP_LOCATION*>& candidates) override;

  bool create_device() override;
  bool alter_device() override;
  bool cleanup_device() override;
  bool create_design() override;
  bool cleanup_design() override;
  bool netlist_read_assignments() override;
  bool netlist_legalize_without_design() override;
  bool pre_placement_legality_checks() override;
  bool post_process_legal_placement() override;
  bool post_placement_annotation_op() override;
  bool add_optional_constraints() override;
  // A supply requirement the placer could not meet is explained by the power-supply feature.
  void user_error(const FPP_FAILED_CONSTRAINT& failure, FPP_MSG_OVERRIDE& msg_override) override;
  // A power supply's requirement by the supply's user name ("VCCT_TRB").
  bool user_requirement(FPP_SYMBOL name, std::string* text) override;

  // The transmit or receive partner of a channel cell (or location) inside its duplex channel
  // cluster, the duplex cluster itself for any other member, null outside a duplex cluster.
  FPP_CELL* get_paired_channel_cell(FPP_CELL* cell) override;
  FPP_LOCATION* get_paired_channel_location(FPP_LOCATION* location) override;
  // The registered group of the element, or null.
  HSSI_DESIGN_ELEMENT_GROUP* get_design_element_group(FPP_DESIGN_ELEMENT* element) override;
  // Lets one feature answer can_likely_place for the cell; a cell registered twice is an internal
  // error.
  bool register_can_likely_place_feature(FPP_CELL* cell, HSSI_FPP_FEATURE* feature) override;
  // Stores a copy of the group; an element already in a group is an internal error (nothing is
  // stored then).
  void register_design_element_group(const HSSI_DESIGN_ELEMENT_GROUP& group) override;
  // Empties both registries.
  void clear_design_state();

  const std::vector<HSSI_FPP_FEATURE*>& features() const { return m_features; }
  HSSI_ERROR_MESSAGE* floorplanner() const { return m_hssi_err_msg; }

 protected:
  std::string m_name;
  std::vector<HSSI_FPP_FEATURE*> m_features;  // owned
  HSSI_ERROR_MESSAGE* m_hssi_err_msg = nullptr;

 private:
  friend class HSSI_RW_FPP_MODULE_TEST_PEER;

  // Design elements by id(), a null element first.
  struct ELEMENT_LESS {
    bool operator()(const FPP_DESIGN_ELEMENT* a, const FPP_DESIGN_ELEMENT* b) const;
  };

  // Writes the module's context into the feature.
  void set_feature_context(HSSI_FPP_FEATURE* feature);
  // Calls the operation on each feature in list order, each given its context first, until one
  // answers false; that answer (true for an empty list).
  bool run_features(bool (HSSI_FPP_FEATURE::*step)());

  std::map<FPP_CELL*, HSSI_FPP_FEATURE*> m_can_likely_place_map;
  std::map<FPP_DESIGN_ELEMENT*, HSSI_DESIGN_ELEMENT_GROUP*, ELEMENT_LESS> m_design_element_group_map;
  std::vector<HSSI_DESIGN_ELEMENT_GROUP*> m_design_element_groups;  // owned
};
