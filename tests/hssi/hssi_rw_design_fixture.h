// Fixture of the RW netlist-operation tests: RW-S1 current, a design read from the repository or
// from text, the flow's netlist set to it, and an atom-modification utility and a transceiver view
// for it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/msg/msg.h"
#include "host/netlist/amm.h"
#include "host/netlist/design_file.h"
#include "periph/hssi/hssi_device_info.h"
#include "periph/hssi/hssi_fxmm_util.h"
#include "periph/hssi/hssi_netlist_util.h"
#include "tests/hssi/hssi_framework_fixture.h"

class HssiRwDesignTest : public HssiFrameworkTest {
 protected:
  void SetUp() override {
    HssiFrameworkTest::SetUp();
    use_part("RW-S1");
    hssi_install_netlist_util_factory();
  }
  void TearDown() override {
    HSSI_FXMM_UTIL::delete_instance();
    CUT_HSSI_NETLIST_UTIL::set_factory(nullptr);
    if (!m_text_path.empty()) std::filesystem::remove(m_text_path);
    HssiFrameworkTest::TearDown();
  }

  // Reads a design file of the repository (a path below the source directory).
  void read_file(const std::string& relative) {
    const char* dir = std::getenv("HSSI_SOURCE_DIR");
    read_path(std::string(dir != nullptr ? dir : ".") + "/" + relative);
  }
  // Reads a design given as text.
  void read_text(const std::string& text) {
    m_text_path = (std::filesystem::temp_directory_path() / ("hssi_rw_design_" + std::to_string(::getpid()) + ".hssi")).string();
    std::ofstream(m_text_path) << text;
    read_path(m_text_path);
  }

  CDB_ATOM_NODE* atom(const std::string& path) const { return design.netlist->find_atom(path); }

  // "<id name>: <text>" of every posted message, sub-messages indented by two blanks.
  static std::vector<std::string> posted() {
    std::vector<std::string> out;
    for (const MSG_RECORD& m : msg_log()) {
      out.push_back(m.id_name + ": " + m.text);
      for (const MSG_RECORD& sub : m.subs) out.push_back("  " + sub.id_name + ": " + sub.text);
    }
    return out;
  }

  DESIGN_FILE design;
  std::unique_ptr<AMM_ATOM_MOD_UTILITY> amu;
  std::unique_ptr<HSSI_DEVICE_INFO> info;

 private:
  void read_path(const std::string& path) {
    design = DESIGN_FILE();
    std::string error;
    ASSERT_TRUE(hssi_design_file_read(path, &design, &error)) << error;
    PFLOW_ENV::get()->set_netlist(design.netlist.get());
    amu = std::make_unique<AMM_ATOM_MOD_UTILITY>(design.netlist.get());
    info = std::make_unique<HSSI_DEVICE_INFO>(DMGR_UTILITY::get_current_device(), hssi_get_device_data(), true, true);
  }

  std::string m_text_path;
};
