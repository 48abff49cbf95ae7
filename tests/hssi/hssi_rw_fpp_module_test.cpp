// The RW and RK modules: the feature list, the feature frame (context, stop at the first false),
// the registries, channel pairing, the floorplanner reference and the basic model's GPIO rule.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "host/base/cfg.h"
#include "host/fpp/fpp_design.h"
#include "host/fpp/fpp_device.h"
#include "host/msg/msg.h"
#include "host/netlist/cga.h"
#include "host/netlist/cut_rw_hssi_pma_util.h"
#include "host/netlist/design_file.h"
#include "periph/hssi/hssi_device_info.h"
#include "periph/hssi/hssi_error_message.h"
#include "periph/hssi/hssi_fpp_basic_model.h"
#include "periph/hssi/hssi_fpp_bonding.h"
#include "periph/hssi/hssi_fpp_extract_re.h"
#include "periph/hssi/hssi_fpp_feature.h"
#include "periph/hssi/hssi_fpp_iport_rotation.h"
#include "periph/hssi/hssi_fpp_merge_pma_aux.h"
#include "periph/hssi/hssi_fpp_oport_rotation.h"
#include "periph/hssi/hssi_fpp_power_supply.h"
#include "periph/hssi/hssi_fpp_rr_adjust.h"
#include "periph/hssi/hssi_fpp_te_test.h"
#include "periph/hssi/hssi_module_symbol_table.h"
#include "periph/hssi/hssi_rk_fpp_module.h"
#include "periph/hssi/hssi_rw_fpp_cdr_pll.h"
#include "periph/hssi/hssi_rw_fpp_core_clock.h"
#include "periph/hssi/hssi_rw_fpp_module.h"
#include "periph/hssi/hssi_rw_fpp_pcie_hip.h"
#include "periph/hssi/hssi_rw_fpp_rj.h"
#include "periph/hssi/hssi_rw_fpp_rx_pin_ref.h"
#include "tests/hssi/hssi_framework_fixture.h"

// Replaces a module's feature list (the real list is fixed at construction).
class HSSI_RW_FPP_MODULE_TEST_PEER {
 public:
  static void set_features(HSSI_RW_FPP_MODULE* module, std::vector<HSSI_FPP_FEATURE*> features) {
    for (HSSI_FPP_FEATURE*& feature : module->m_features) delete feature;
    module->m_features = std::move(features);
  }
};

namespace {

// A feature that records its calls ("<name>.<step>") and answers as told.
struct RECORDING_FEATURE : HSSI_FPP_FEATURE {
  RECORDING_FEATURE(std::string name, std::vector<std::string>* log, bool answer = true) : name(std::move(name)), log(log), answer(answer) {}
  ~RECORDING_FEATURE() override { log->push_back(name + ".destroyed"); }
  bool step(const char* what) {
    log->push_back(name + "." + what);
    return answer;
  }
  bool create_device() override { return step("create_device"); }
  bool create_design() override { return step("create_design"); }
  bool alter_device() override { return step("alter_device"); }
  bool cleanup_device() override {
    cleanup_saw_design = m_fpp_design;
    return step("cleanup_device");
  }
  bool post_process_legal_placement() override { return step("post_process_legal_placement"); }
  bool can_likely_place(FPP_CELL*, FPP_LOCATION*, int* cost, MSG_POST**) override {
    *cost = 7;
    return step("can_likely_place");
  }
  std::string name;
  std::vector<std::string>* log;
  bool answer;
  FPP_DESIGN* cleanup_saw_design = nullptr;
};

class RwModuleTest : public HssiFrameworkTest {
 protected:
  void SetUp() override {
    HssiFrameworkTest::SetUp();
    use_part("RW-S1");
  }
  void TearDown() override {
    m_module.reset();
    while (HSSI_ERROR_MESSAGE::get_singleton() != nullptr) HSSI_ERROR_MESSAGE::release();
    HssiFrameworkTest::TearDown();
  }

  // A module whose features are recording features with the given answers ("a", "b", ...).
  void make_recording_module(const std::vector<bool>& answers) {
    m_module.reset(new HSSI_RW_FPP_MODULE());
    std::vector<HSSI_FPP_FEATURE*> features;
    for (std::size_t i = 0; i < answers.size(); ++i) features.push_back(new RECORDING_FEATURE(std::string(1, 'a' + i), &m_log, answers[i]));
    HSSI_RW_FPP_MODULE_TEST_PEER::set_features(m_module.get(), features);
    ASSERT_TRUE(m_module->netlist_read_assignments());  // the device info that the context needs
  }
  RECORDING_FEATURE* feature(std::size_t i) const { return static_cast<RECORDING_FEATURE*>(m_module->features().at(i)); }
  FPP_SYMBOL cluster(HINF_CLUSTER_TYPE_ENUM type) const { return m_module->get_symbol_table()->lookup(type); }

  DESIGN_FILE m_design;  // outlives the module
  MODULE_PTR<HSSI_RW_FPP_MODULE> m_module;
  std::vector<std::string> m_log;
};

std::vector<std::string> feature_classes(const HSSI_RW_FPP_MODULE& module) {
  std::vector<std::string> out;
  for (HSSI_FPP_FEATURE* f : module.features()) {
    const HSSI_FPP_FEATURE& ref = *f;
    out.push_back(typeid(ref).name());
  }
  return out;
}

std::vector<std::string> names_of(std::initializer_list<const std::type_info*> types) {
  std::vector<std::string> out;
  for (const std::type_info* t : types) out.push_back(t->name());
  return out;
}

const std::vector<std::string>& full_list() {
  static const std::vector<std::string> list = names_of(
      {&typeid(HSSI_FPP_BASIC_MODEL), &typeid(HSSI_FPP_IPORT_ROTATION), &typeid(HSSI_FPP_OPORT_ROTATION), &typeid(HSSI_FPP_POWER_SUPPLY),
       &typeid(HSSI_FPP_BONDING), &typeid(HSSI_RW_FPP_CORE_CLOCK), &typeid(HSSI_FPP_MERGE_PMA_AUX), &typeid(HSSI_RW_FPP_RJ),
       &typeid(HSSI_RW_FPP_CDR_PLL), &typeid(HSSI_RW_FPP_PCIE_HIP), &typeid(HSSI_FPP_TE_TEST), &typeid(HSSI_FPP_EXTRACT_RE),
       &typeid(HSSI_FPP_RR_ADJUST), &typeid(HSSI_RW_FPP_RX_PIN_REF)});
  return list;
}

std::vector<std::string> without(std::vector<std::string> list, std::initializer_list<const std::type_info*> types) {
  for (const std::type_info* t : types) std::erase(list, std::string(t->name()));
  return list;
}

}  // namespace

// The feature list: its composition and order by the two options, read once per process.
TEST_F(RwModuleTest, FeatureListHoldsFourteenFeaturesInOrder) {
  HSSI_RW_FPP_MODULE module;
  EXPECT_EQ(feature_classes(module), full_list());
  EXPECT_EQ(module.name(), "HSSI_RW_FPP_MODULE");
}

TEST_F(RwModuleTest, FeatureListWithoutRjFeature) {
  in_own_process([] {
    cfg_set_value("cut_rw_hssi_allow_rj_on_any_part", "on");
    HSSI_RW_FPP_MODULE module;
    // The CDR PLL feature follows the PMA aux merging directly.
    EXPECT_EQ(feature_classes(module), without(full_list(), {&typeid(HSSI_RW_FPP_RJ)}));
    EXPECT_EQ(module.features().size(), 13u);
  });
}

TEST_F(RwModuleTest, FeatureListWithoutRjAndCdrPllFeatures) {
  in_own_process([] {
    cfg_set_value("cut_rw_hssi_allow_rj_on_any_part", "on");
    cfg_set_value("hssi_rw_enable_cdr_pll_place_checks", "off");
    HSSI_RK_FPP_MODULE module;
    EXPECT_EQ(feature_classes(module), without(full_list(), {&typeid(HSSI_RW_FPP_RJ), &typeid(HSSI_RW_FPP_CDR_PLL)}));
  });
}

TEST_F(RwModuleTest, FeatureListOptionsAreReadAtTheFirstConstruction) {
  in_own_process([] {
    { HSSI_RW_FPP_MODULE first; }
    cfg_set_value("cut_rw_hssi_allow_rj_on_any_part", "on");
    cfg_set_value("hssi_rw_enable_cdr_pll_place_checks", "off");
    HSSI_RW_FPP_MODULE later;
    EXPECT_EQ(feature_classes(later), full_list());
  });
}

// The feature base's defaults change no result.
TEST_F(RwModuleTest, FeatureBaseDefaults) {
  HSSI_FPP_FEATURE feature;
  EXPECT_TRUE(feature.create_device());
  EXPECT_TRUE(feature.create_design());
  EXPECT_TRUE(feature.alter_device());
  EXPECT_TRUE(feature.cleanup_device());
  EXPECT_TRUE(feature.post_process_legal_placement());
  EXPECT_EQ(feature.next_cell_to_place(nullptr, {}), nullptr);
  std::vector<FPP_LOCATION*> candidates;
  EXPECT_TRUE(feature.sort_locations(nullptr, candidates));
  int cost = 3;
  MSG_POST* message = nullptr;
  EXPECT_TRUE(feature.can_likely_place(nullptr, nullptr, &cost, &message));
  EXPECT_EQ(cost, 3);
  EXPECT_TRUE(feature.move(nullptr, nullptr, nullptr));
  EXPECT_EQ(feature.m_env, nullptr);
  EXPECT_EQ(feature.m_fpp_design, nullptr);
  EXPECT_EQ(feature.m_symbol_table, nullptr);
}

TEST_F(RwModuleTest, FeatureAreAllCellsPlacedCountsCellsOfAnyType) {
  HSSI_FPP_FEATURE feature;
  EXPECT_FALSE(feature.are_all_cells_placed());  // never given a design
  FPP_DEVICE device;  // outlives the design placed on it
  FPP_DESIGN design;
  feature.m_fpp_design = &design;
  EXPECT_TRUE(feature.are_all_cells_placed());  // empty
  FPP_CELL* placed = design.create_cell(FPP_SYMBOL::use("ANY_TYPE"), "placed");
  ASSERT_TRUE(placed->place(device.create_location(FPP_SYMBOL::use("ANY_TYPE"), "L0")));
  EXPECT_TRUE(feature.are_all_cells_placed());
  design.create_cell(FPP_SYMBOL::use("OTHER_TYPE"), "unplaced");
  EXPECT_FALSE(feature.are_all_cells_placed());
}

// Running the list: each feature gets its context just before its call; the first false ends
// the step.
TEST_F(RwModuleTest, DeviceStepsStopAtTheFirstFalseAndRefreshTheContext) {
  make_recording_module({true, false, true});
  EXPECT_FALSE(m_module->create_device());
  EXPECT_EQ(m_log, (std::vector<std::string>{"a.create_device", "b.create_device"}));
  EXPECT_EQ(feature(2)->m_fpp_design, nullptr);  // never called, never given a context
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(feature(i)->m_module, m_module.get());
    EXPECT_EQ(feature(i)->m_fpp_design, m_module->get_fpp_design());
    EXPECT_EQ(feature(i)->m_fpp_device, m_module->get_fpp_device());
    EXPECT_EQ(feature(i)->m_env, PFLOW_ENV::get());
    EXPECT_EQ(feature(i)->m_device_data, m_module->get_device_data());
    EXPECT_EQ(feature(i)->m_device_info, hssi_get_util()->get_device_info());
    EXPECT_EQ(feature(i)->m_symbol_table, m_module->get_symbol_table());
    EXPECT_EQ(feature(i)->m_chip_db_entry, m_module->get_chip_db_entry());
  }
  m_log.clear();
  EXPECT_FALSE(m_module->alter_device());
  EXPECT_EQ(m_log, (std::vector<std::string>{"a.alter_device", "b.alter_device"}));
  m_log.clear();
  EXPECT_FALSE(m_module->post_process_legal_placement());  // an empty design counts as placed
  EXPECT_EQ(m_log, (std::vector<std::string>{"a.post_process_legal_placement", "b.post_process_legal_placement"}));
}

TEST_F(RwModuleTest, CleanupDeviceKeepsTheLastContextAndMarksTheDeviceInfoUnbuilt) {
  make_recording_module({true, true});
  ASSERT_TRUE(m_module->alter_device());
  feature(1)->m_fpp_design = nullptr;  // what a refresh would overwrite
  HSSI_DEVICE_INFO* info = hssi_get_util()->get_device_info();
  EXPECT_TRUE(m_module->cleanup_device());
  EXPECT_EQ(feature(0)->cleanup_saw_design, m_module->get_fpp_design());
  EXPECT_EQ(feature(1)->cleanup_saw_design, nullptr);
  EXPECT_FALSE(info->is_built());
  // The next netlist step builds a new one.
  ASSERT_TRUE(m_module->netlist_read_assignments());
  EXPECT_TRUE(hssi_get_util()->get_device_info()->is_built());
}

TEST_F(RwModuleTest, CreateDesignStopsAtTheFailingFeatureAndTakesTheFloorplanner) {
  make_recording_module({true, true, false, true});
  EXPECT_FALSE(m_module->create_design());
  EXPECT_EQ(m_log, (std::vector<std::string>{"a.create_design", "b.create_design", "c.create_design"}));
  ASSERT_NE(m_module->floorplanner(), nullptr);
  EXPECT_EQ(HSSI_ERROR_MESSAGE::get_singleton()->get_count(), 1);
  EXPECT_TRUE(m_module->cleanup_design());
  EXPECT_EQ(m_module->floorplanner(), nullptr);
  EXPECT_EQ(HSSI_ERROR_MESSAGE::get_singleton(), nullptr);
  EXPECT_TRUE(m_module->cleanup_design());  // nothing left to give back
}

// A second create_design without cleanup_design gives the first reference back before it takes
// one, so the floorplanner of the earlier design does not outlive its clean-up.
TEST_F(RwModuleTest, SecondCreateDesignHoldsOneFloorplannerReference) {
  make_recording_module({true});
  EXPECT_TRUE(m_module->create_design());
  EXPECT_TRUE(m_module->create_design());
  ASSERT_NE(HSSI_ERROR_MESSAGE::get_singleton(), nullptr);
  EXPECT_EQ(HSSI_ERROR_MESSAGE::get_singleton()->get_count(), 1);
  EXPECT_TRUE(m_module->cleanup_design());
  EXPECT_EQ(HSSI_ERROR_MESSAGE::get_singleton(), nullptr);
}

TEST_F(RwModuleTest, FloorplannerStepsAnswerTrueOutsideADesign) {
  make_recording_module({true});
  std::vector<FPP_LOCATION*> candidates = {nullptr};
  EXPECT_TRUE(m_module->pre_placement_legality_checks());
  EXPECT_TRUE(m_module->add_optional_constraints());
  m_module->sort_locations(nullptr, candidates);
  EXPECT_EQ(candidates.size(), 1u);
}

// An unplaced transceiver cell: no feature runs after placement, but the core-clock check does;
// the annotation step calls no solver until every cell is placed.
TEST_F(RwModuleTest, PostPlacementWithAnUnplacedTransceiverCellRunsNoFeature) {
  make_recording_module({true});
  FPP_CELL* ser = m_module->get_fpp_design()->create_cell(m_module->get_symbol_table()->lookup(DEV_ELEMENT_HSSI_PMA_TX_SER), "ser");
  msg_debug_enable("HSSI", 2);
  msg_debug_capture(true);
  msg_debug_clear_captured();
  EXPECT_TRUE(m_module->post_process_legal_placement());
  EXPECT_TRUE(m_log.empty());
  EXPECT_NE(msg_debug_captured().find("Start checking core clk connections....."), std::string::npos) << msg_debug_captured();
  msg_debug_capture(false);
  msg_debug_disable_all();
  // The first feature's design (given at the last refresh) is what the annotation step reads.
  ASSERT_TRUE(m_module->alter_device());
  CUT_RW_HSSI_PMA_UTIL::clear_propagation_log();
  EXPECT_TRUE(m_module->post_placement_annotation_op());  // unplaced cell: nothing solved
  EXPECT_TRUE(CUT_RW_HSSI_PMA_UTIL::propagation_log().empty());
  FPP_LOCATION* site = m_module->get_fpp_device()->create_location(ser->type(), "SER_SITE");
  m_module->get_fpp_design()->place(ser, site);
  EXPECT_TRUE(m_module->post_placement_annotation_op());
  EXPECT_EQ(CUT_RW_HSSI_PMA_UTIL::propagation_log().size(), 1u);
}

// A netlist that fails the RW connectivity check (an RX pin's input buffer that also drives core
// logic): create_design answers false without calling any feature, and still takes the
// floorplanner reference, which cleanup_design gives back.
TEST_F(RwModuleTest, FailedConnectivityCheckCallsNoFeatureAndTakesTheFloorplanner) {
  std::string error;
  ASSERT_TRUE(hssi_design_file_read_text("design d -part RW-S1\nrw_duplex d|ch0 d|rc0 d|lc0\natom d|ff core_ff\n"
                                         "connect d|ch0|rx_ibuf:114 d|ff:7439\n",
                                         "test.hssi", &m_design, &error))
      << error;
  PFLOW_ENV::get()->set_netlist(m_design.netlist.get());
  make_recording_module({true, true});
  msg_log_clear();
  EXPECT_FALSE(m_module->create_design());
  EXPECT_TRUE(m_log.empty());
  ASSERT_FALSE(msg_log().empty());
  EXPECT_EQ(msg_log()[0].id, 16242u) << msg_log()[0].text;
  ASSERT_NE(m_module->floorplanner(), nullptr);
  EXPECT_TRUE(m_module->cleanup_design());
  EXPECT_EQ(HSSI_ERROR_MESSAGE::get_singleton(), nullptr);
}

// A module whose first feature was never given a design answers the annotation step.
TEST_F(RwModuleTest, AnnotationWithoutAnyDesignAnswersTrue) {
  HSSI_RK_FPP_MODULE module;
  EXPECT_TRUE(module.post_placement_annotation_op());
}

// The RK module: its device and design steps do nothing; its netlist and post-placement steps
// run under base family 41.
TEST_F(RwModuleTest, RkModuleRunsItsStepsUnderItsOwnFamily) {
  use_part("RK-S1");
  ASSERT_EQ(PFLOW_ENV::get()->base_family(), DEV_FAMILY_RK);
  std::vector<std::string> log;
  MODULE_PTR<HSSI_RK_FPP_MODULE> module(new HSSI_RK_FPP_MODULE());
  EXPECT_EQ(module->name(), "HSSI_RK_FPP_MODULE");
  HSSI_RW_FPP_MODULE_TEST_PEER::set_features(module.get(), {new RECORDING_FEATURE("a", &log), new RECORDING_FEATURE("b", &log)});
  EXPECT_TRUE(module->netlist_read_assignments());
  EXPECT_TRUE(module->create_device());
  EXPECT_TRUE(module->alter_device());
  EXPECT_TRUE(module->create_design());
  EXPECT_EQ(module->floorplanner(), nullptr);
  EXPECT_TRUE(module->pre_placement_legality_checks());
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(module->post_process_legal_placement());  // with the core-clock check of family 41
  EXPECT_EQ(log, (std::vector<std::string>{"a.post_process_legal_placement", "b.post_process_legal_placement"}));
  EXPECT_TRUE(module->post_placement_annotation_op());
  EXPECT_TRUE(module->cleanup_design());
  EXPECT_TRUE(module->cleanup_device());
  module.reset();
  EXPECT_EQ(log, (std::vector<std::string>{"a.post_process_legal_placement", "b.post_process_legal_placement", "b.destroyed",
                                            "a.destroyed"}));
}

// can_likely_place goes to the one feature that registered the cell.
TEST_F(RwModuleTest, CanLikelyPlaceGoesToTheRegisteredFeature) {
  make_recording_module({false});
  FPP_DESIGN* design = m_module->get_fpp_design();
  FPP_CELL* registered = design->create_cell(FPP_SYMBOL::use("T"), "registered");
  FPP_CELL* other = design->create_cell(FPP_SYMBOL::use("T"), "other");
  EXPECT_TRUE(m_module->register_can_likely_place_feature(registered, feature(0)));
  int cost = 0;
  MSG_POST* sentinel = reinterpret_cast<MSG_POST*>(&cost);
  MSG_POST* message = sentinel;
  EXPECT_TRUE(m_module->can_likely_place(other, nullptr, &cost, &message));
  EXPECT_EQ(cost, 0);
  EXPECT_EQ(message, sentinel);
  EXPECT_FALSE(m_module->can_likely_place(registered, nullptr, &cost, &message));
  EXPECT_EQ(cost, 7);
  const HOST_INTERNAL_ERROR error = expect_internal_error([&] { m_module->register_can_likely_place_feature(registered, feature(0)); });
  EXPECT_EQ(error.text(), "it == m_can_likely_place_map.end()");
  EXPECT_TRUE(m_module->cleanup_design());
  EXPECT_TRUE(m_module->can_likely_place(registered, nullptr, &cost, &message));
}

TEST_F(RwModuleTest, DesignElementGroupsKeepTheirOrderUntilCleanup) {
  make_recording_module({true});
  FPP_DESIGN* design = m_module->get_fpp_design();
  FPP_CELL* a = design->create_cell(FPP_SYMBOL::use("T"), "a");
  FPP_CELL* b = design->create_cell(FPP_SYMBOL::use("T"), "b");
  FPP_CELL* c = design->create_cell(FPP_SYMBOL::use("T"), "c");
  FPP_CELL* d = design->create_cell(FPP_SYMBOL::use("T"), "d");
  HSSI_DESIGN_ELEMENT_GROUP given = {c, a, b};
  m_module->register_design_element_group(given);
  given.clear();  // the module keeps its own copy
  m_module->register_design_element_group({});
  for (FPP_CELL* cell : {a, b, c}) {
    const HSSI_DESIGN_ELEMENT_GROUP* group = m_module->get_design_element_group(cell);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(*group, (HSSI_DESIGN_ELEMENT_GROUP{c, a, b}));
  }
  EXPECT_EQ(m_module->get_design_element_group(d), nullptr);
  // An element already in a group stops the registration before anything is stored.
  const HOST_INTERNAL_ERROR error = expect_internal_error([&] { m_module->register_design_element_group({d, b}); });
  EXPECT_EQ(error.text(), "cell_map_iter == map_iter_end");
  EXPECT_EQ(m_module->get_design_element_group(d), nullptr);
  EXPECT_TRUE(m_module->cleanup_design());
  for (FPP_CELL* cell : {a, b, c, d}) EXPECT_EQ(m_module->get_design_element_group(cell), nullptr);
}

// The partner of a channel cell or location inside its duplex channel cluster.
TEST_F(RwModuleTest, PairedChannelCellsAndLocations) {
  make_recording_module({true});
  FPP_DESIGN* design = m_module->get_fpp_design();
  const FPP_SYMBOL duplex = cluster(HINF_CLUSTER_TYPE_DUPLEX_CHANNEL);
  const FPP_SYMBOL tx = cluster(HINF_CLUSTER_TYPE_TX_CHANNEL);
  const FPP_SYMBOL rx = cluster(HINF_CLUSTER_TYPE_RX_CHANNEL);
  const FPP_SYMBOL ser = FPP_SYMBOL::use("SER");
  FPP_CELL* d = design->create_cell(duplex, "d");
  FPP_CELL* t = design->create_cell(tx, "t");
  FPP_CELL* r = design->create_cell(rx, "r");
  FPP_CELL* s = design->create_cell(ser, "s");
  d->add_child(t);
  d->add_child(r);
  t->add_child(s);
  FPP_CELL* lone_d = design->create_cell(duplex, "lone_d");
  FPP_CELL* lone_t = design->create_cell(tx, "lone_t");
  lone_d->add_child(lone_t);
  FPP_CELL* outside = design->create_cell(tx, "outside");
  struct ROW {
    FPP_CELL* cell;
    FPP_CELL* partner;
  };
  for (const ROW& row : {ROW{t, r}, ROW{r, t}, ROW{s, d}, ROW{d, d}, ROW{lone_t, nullptr}, ROW{outside, nullptr}}) {
    EXPECT_EQ(m_module->get_paired_channel_cell(row.cell), row.partner) << row.cell->name();
  }

  FPP_DEVICE* device = m_module->get_fpp_device();
  FPP_LOCATION* ld = device->create_location(duplex, "LD");
  FPP_LOCATION* lt = device->create_location(tx, "LT");
  FPP_LOCATION* lr = device->create_location(rx, "LR");
  FPP_LOCATION* ls = device->create_location(ser, "LS");
  ld->add_child(lt);
  ld->add_child(lr);
  lt->add_child(ls);
  FPP_LOCATION* lone = device->create_location(rx, "LONE");
  EXPECT_EQ(m_module->get_paired_channel_location(lt), lr);
  EXPECT_EQ(m_module->get_paired_channel_location(lr), lt);
  EXPECT_EQ(m_module->get_paired_channel_location(ls), ld);
  EXPECT_EQ(m_module->get_paired_channel_location(lone), nullptr);
}

// The basic model lifts (GPIO, no value) from I/O clusters inside transceiver clusters, and
// (IO_FUNCTION, GPIO) with it.
TEST_F(RwModuleTest, BasicModelRemovesGpioRequirementsInsideTransceiverClusters) {
  make_recording_module({true});
  const HSSI_FPP_COMMON_SYMBOLS& sym = *m_module->get_common_symbols();
  FPP_DESIGN* design = m_module->get_fpp_design();
  FPP_CELL* channel = design->create_cell(cluster(HINF_CLUSTER_TYPE_RX_CHANNEL), "rx");
  const FPP_SYMBOL other_value = FPP_SYMBOL::use("DIFF_IO");
  struct ROW {
    const char* name;
    bool inside;
    bool gpio;
    FPP_SYMBOL function;  // null: no IO_FUNCTION requirement
    bool keeps_gpio;
    bool keeps_function;
  };
  const ROW rows[] = {
      {"outside", false, true, sym.GPIO, true, true},        // no transceiver ancestor: unchanged
      {"inside", true, true, FPP_SYMBOL(), false, false},      // loses (GPIO, null)
      {"inside_fn", true, true, sym.GPIO, false, false},       // and (IO_FUNCTION, GPIO)
      {"inside_other", true, true, other_value, false, true},  // another function value stays
      {"no_gpio", true, false, sym.GPIO, false, true},         // without (GPIO, null): unchanged
  };
  std::vector<FPP_CELL*> cells;
  for (const ROW& row : rows) {
    FPP_CELL* cell = design->create_cell(sym.IO_CLUSTER, row.name);
    if (row.inside) channel->add_child(cell);
    if (row.gpio) cell->add_requirement(sym.GPIO);
    if (row.function) cell->add_requirement(sym.IO_FUNCTION, row.function);
    cells.push_back(cell);
  }
  HSSI_FPP_BASIC_MODEL model;
  model.m_fpp_design = design;
  model.m_module = m_module.get();
  model.m_device_data = m_module->get_device_data();
  model.m_symbol_table = m_module->get_symbol_table();
  EXPECT_TRUE(model.remove_gpio_requirement_from_hssi_pads());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const ROW& row = rows[i];
    EXPECT_EQ(cells[i]->has_requirement(sym.GPIO, FPP_SYMBOL::NULL_VALUE), row.keeps_gpio) << row.name;
    if (row.function) {
      EXPECT_EQ(cells[i]->has_requirement(sym.IO_FUNCTION, row.function), row.keeps_function) << row.name;
    }
  }
  model.m_fpp_design = nullptr;
  EXPECT_EQ(expect_internal_error([&] { model.remove_gpio_requirement_from_hssi_pads(); }).text(), "m_fpp_design != NULL");
}

// The RJ triplet limit reads the option's value of the library's load, as the floorplanner does:
// setting it later changes nothing. (The test run with the option given before load is
// registered in CMakeLists.txt.)
TEST_F(RwModuleTest, RjTripletLimitIsTheLoadTimeOption) {
  const char* options = std::getenv("HSSI_OPTIONS");
  const bool on_at_load = options != nullptr && std::string(options).find("rw_hssi_rj_can_use_all_channel=on") != std::string::npos;
  EXPECT_EQ(HSSI_RW_FPP_RJ::triplet_channel_limit(), on_at_load ? 3 : 2);
  cfg_set_value("rw_hssi_rj_can_use_all_channel", on_at_load ? "off" : "on");
  EXPECT_EQ(HSSI_RW_FPP_RJ::triplet_channel_limit(), on_at_load ? 3 : 2);
  EXPECT_EQ(HSSI_RW_FPP_RJ::triplet_channel_limit(), s_rj_can_use_all_channel ? 3 : 2);
}

// The placer's texts name a supply's requirement by the supply's user name; other requirements
// keep the placer's own name.
TEST_F(RwModuleTest, SupplyRequirementsHaveTheSuppliesUserNames) {
  make_recording_module({});
  std::string text;
  ASSERT_TRUE(m_module->user_requirement(HSSI_FPP_POWER_SUPPLY::power_supply_symbol(19), &text));
  EXPECT_EQ(text, "VCCT_TRB");
  ASSERT_TRUE(m_module->user_requirement(HSSI_FPP_POWER_SUPPLY::power_supply_symbol(9), &text));
  EXPECT_EQ(text, "POWER_SUPPLY_9");
  EXPECT_FALSE(m_module->user_requirement(FPP_SYMBOL::use("HSSI"), &text));
}
