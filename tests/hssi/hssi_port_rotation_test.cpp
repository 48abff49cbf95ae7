// The rotation framework: the family dispatch of the rotator, the KOLVANEV rotation's answers,
// ownership, and the module destructor ending the process-wide mapping.
#include "periph/hssi/hssi_port_rotation.h"

#include <gtest/gtest.h>

#include "host/base/mem.h"
#include "periph/hssi/hssi_logical_physical_mapping.h"
#include "periph/hssi/hssi_port_rotation_tv.h"
#include "tests/hssi/hssi_tv_module_fixture.h"

namespace {

// Checks that a rotator picks a rotation by device family, that the KOLVANEV rotation changes
// nothing, and that the module's end clears the process-wide mapping. Each test starts with a
// module built from one configuration, which the rotations work on. Rotations belong to the
// caller, while family rotators belong to the rotator that registered them.
class PortRotationTest : public TvModuleTest {
 protected:
  void SetUp() override {
    TvModuleTest::SetUp();
    use_config(config(1));
    make_module();
  }
};

TEST_F(PortRotationTest, FamiliesGetTheirOwnRotatorsAndRotations) {
  // Taken before the first allocation, so the final comparison covers the rotator, its family
  // rotators and both rotations.
  const long live_before = mem_live_count("HSSI");
  auto* rotator = new HSSI_PORT_ROTATOR();
  EXPECT_EQ(rotator->create_port_rotation(m_module.get()), nullptr);

  HSSI_PORT_ROTATION* termolav = rotator->get_port_rotation(m_module.get(), DEV_FAMILY_TERMOLAV);
  const std::map<int, HSSI_PORT_ROTATOR*> registered = rotator->get_family_rotators();
  ASSERT_EQ(registered.size(), 3u);
  // Families 49 and 9 share a class but need separate objects, because the rotator deletes its
  // family rotators and a shared one would be deleted twice.
  EXPECT_NE(registered.at(49), registered.at(9));
  EXPECT_NE(dynamic_cast<HSSI_TERMOLAV_PORT_ROTATOR*>(registered.at(49)), nullptr);
  EXPECT_NE(dynamic_cast<HSSI_TERMOLAV_PORT_ROTATOR*>(registered.at(9)), nullptr);
  EXPECT_NE(dynamic_cast<HSSI_KOLVANEV_PORT_ROTATOR*>(registered.at(8)), nullptr);
  EXPECT_NE(dynamic_cast<HSSI_TERMOLAV_PORT_ROTATION*>(termolav), nullptr);
  EXPECT_EQ(termolav->get_hssi_module(), m_module.get());

  // A second call registers nothing new and hands out an independent object.
  HSSI_PORT_ROTATION* family9 = rotator->get_port_rotation(m_module.get(), 9);
  EXPECT_EQ(rotator->get_family_rotators(), registered);
  EXPECT_NE(family9, termolav);
  EXPECT_NE(dynamic_cast<HSSI_TERMOLAV_PORT_ROTATION*>(family9), nullptr);

  // RW is not among the three registered families (49, 9 and 8), so the lookup ends in an internal
  // error, not a null result.
  EXPECT_EQ(expect_internal_error([&] { rotator->get_port_rotation(m_module.get(), DEV_FAMILY_RW); }).text(),
            "family_specific_port_rotator != NULL");

  // The caller deletes the rotations, then the rotator, which deletes the family rotators.
  delete termolav;
  delete family9;
  delete rotator;
  EXPECT_EQ(mem_live_count("HSSI"), live_before);
}

TEST_F(PortRotationTest, KolvanevRotationDoesNothingAndGatesTheFxmmStepsOff) {
  HSSI_PORT_ROTATOR rotator;
  HSSI_PORT_ROTATION* rotation = rotator.get_port_rotation(m_module.get(), DEV_FAMILY_KOLVANEV);
  ASSERT_NE(dynamic_cast<HSSI_KOLVANEV_PORT_ROTATION*>(rotation), nullptr);
  rotation->fixup_netlist_for_clock_input_rotation();
  rotation->fixup_netlist_for_output_port_rotation();
  // True means success with nothing to do, unlike the false answers below, which switch steps off.
  EXPECT_TRUE(rotation->fixup_netlist_for_control_plane_bonding());
  EXPECT_FALSE(rotation->are_fxmm_interface_sources_placed());
  EXPECT_FALSE(rotation->is_buffered_iport_type(static_cast<DB_INPUT_PORT_TYPE>(6726)));
  EXPECT_FALSE(rotation->is_cgb_clock_source_without_iport(100));
  EXPECT_TRUE(rotation->get_buffered_swaps().empty());
  EXPECT_TRUE(HSSI_LOGICAL_PHYSICAL_MAPPING::get()->get_previously_updated_atoms().empty());
  delete rotation;
}

TEST_F(PortRotationTest, TheModuleDestructorDeletesTheMapping) {
  // One mapping for atom 7 and recording switched off make the old state differ from a fresh
  // mapping in both respects checked below.
  HSSI_LOGICAL_PHYSICAL_MAPPING::get()->add_port_mapping(7, static_cast<DB_INPUT_PORT_TYPE>(6726), static_cast<DB_INPUT_PORT_TYPE>(6727));
  HSSI_LOGICAL_PHYSICAL_MAPPING::get()->set_recording(false);
  m_module.reset();
  EXPECT_TRUE(HSSI_LOGICAL_PHYSICAL_MAPPING::get()->get_previously_updated_atoms().empty());
  EXPECT_TRUE(HSSI_LOGICAL_PHYSICAL_MAPPING::get()->is_recording());
  // The checks above called get() after the module was gone, so the test ends that mapping itself.
  HSSI_LOGICAL_PHYSICAL_MAPPING::destroy();
}

}  // namespace
